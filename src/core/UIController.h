#pragma once
// The window manager: opens windows from the assets "UI/" + name as children of the UI camera,
// remembers the last window opened under each name, closes them, and passes focus changes to Lua.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/audio/Audio.h"
#include "engine/core/Component.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventCamera.h"
#include "src/core/WindowAssetLoader.h"

namespace tessar {

class UIController : public engine::Component {
  ENGINE_CLASS(UIController, engine::Component)

 public:
  using OpenDelegate = std::function<void(engine::SceneObject*)>;
  using CreateDelegate = std::function<void(engine::SceneObject*)>;

  // An OpenDelegate travelling in an argument array.
  struct OpenDelegateBox : engine::Opaque {
    explicit OpenDelegateBox(OpenDelegate f) : fn(std::move(f)) {}
    const char* typeName() const override { return "UIController.OpenDelegate"; }
    OpenDelegate fn;
  };
  static engine::Value boxDelegate(OpenDelegate fn);

  static void describe(engine::ClassBuilder<UIController>& b);

  static engine::Handle<UIController> _instance;
  engine::Handle<engine::Component> m_assetLoader;  // implements WindowAssetLoader
  engine::Handle<engine::EventCamera> m_camera;
  engine::Handle<engine::Camera> m_3dCamera;
  engine::Handle<engine::AudioSource> m_uiAudio;
  std::map<std::string, engine::Handle<engine::SceneObject>> m_dicPanel;

  static UIController* getInstance();

  void Open(const std::string& uiName);
  void Open(const std::string& uiName, OpenDelegate callBack);
  void OpenAsync(const std::string& uiName, OpenDelegate callBack);
  engine::Object* GetAssetObject(const std::string& uiName);
  void LoadCallback(const std::string& uiName, engine::Object* ui, const engine::ValueArray& args);
  void Close(const std::string& uiName);
  void removeBattleDamageLabel(const std::string& uiName);
  void CloseAll();
  void Pair2Dic() {}  // does nothing, by definition

  // How the focus change reaches Lua ("LuaOnApplicationFocus"): the call bridge; tests replace it.
  static std::function<void(const std::string& function, const engine::ValueArray& args)> callGlobalMethod;
  // The hook's value at start: Util::CallGlobalMethod.
  static void defaultCallGlobalMethod(const std::string& function, const engine::ValueArray& args);

  void awake() override;
  void onApplicationFocus(bool focus) override;
  void onDestroy() override;

 private:
  WindowAssetLoader* loader() const;
  engine::ValueArray argsFor(OpenDelegate cb) const;
};

}  // namespace tessar
