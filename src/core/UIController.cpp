/*
 * Opens, tracks and closes UI windows. Open and OpenAsync send the loader a "UI/" path with the
 * optional callback boxed into the arguments; the loader's reply reaches LoadCallback, which
 * builds the window under the camera's object, records it in m_dicPanel and runs the callback.
 * Closing looks the window up there by the same prefixed path. All of this relies on awake()
 * having found the loader and the camera.
 */
#include "src/core/UIController.h"

#include "engine/core/Barrier.h"
#include "engine/data/Template.h"
#include "src/core/GameLogger.h"
#include "src/core/Util.h"

namespace tessar {

using engine::SceneObject;

engine::Handle<UIController> UIController::_instance;
void UIController::defaultCallGlobalMethod(const std::string& f, const engine::ValueArray& a) {
  Util::CallGlobalMethod(f, a);
}
// Held as a replaceable function, so the focus notice can be redirected; an empty one turns it
// off.
std::function<void(const std::string&, const engine::ValueArray&)> UIController::callGlobalMethod =
    &UIController::defaultCallGlobalMethod;

namespace {
// CloseAll compares these with whole object names. The first has the full path form because
// LoadCallback names a window after its asset path.
const char* const kKeptChildren[] = {"UI/Loading/Loading", "TopSprite", "BotSprite"};
}

// An empty delegate becomes a null value, which LoadCallback treats as no callback.
engine::Value UIController::boxDelegate(OpenDelegate fn) {
  if (!fn) return {};
  return engine::Value(std::shared_ptr<engine::Opaque>(std::make_shared<OpenDelegateBox>(std::move(fn))));
}

void describeUIControllerLua(engine::ClassBuilder<UIController>& b);

void UIController::describe(engine::ClassBuilder<UIController>& b) {
  describeUIControllerLua(b);
  b.staticField("_instance", &UIController::_instance);
  b.ref("m_assetLoader", &UIController::m_assetLoader, engine::kLua);
  b.ref("m_camera", &UIController::m_camera, engine::kLua);
  b.ref("m_3dCamera", &UIController::m_3dCamera, engine::kLua);
  b.ref("m_uiAudio", &UIController::m_uiAudio, engine::kLua);
  b.method("CloseAll", &UIController::CloseAll);
  b.method("Close", &UIController::Close);
  b.method("removeBattleDamageLabel", &UIController::removeBattleDamageLabel);
}

UIController* UIController::getInstance() { return _instance.get(); }

void UIController::awake() {
  _instance = this;
  SceneObject* so = sceneObject();
  so->dontDestroyOnLoad();
  // The loader is whichever component on this object serves window assets.
  for (auto& c : so->components())
    if (dynamic_cast<WindowAssetLoader*>(c.get())) {
      m_assetLoader = c.get();
      break;
    }
  // Without this child the three references stay unset; LoadCallback then refuses to create
  // windows and CloseAll does nothing.
  if (SceneObject* cam = so->findChild("Camera")) {
    m_camera = cam->getComponent<engine::EventCamera>();
    m_3dCamera = cam->getComponent<engine::Camera>();
    m_uiAudio = cam->getComponent<engine::AudioSource>();
  }
}

void UIController::onDestroy() {
  // Cleared only while it still refers to this object, since a later controller's awake() may have
  // taken it over.
  if (_instance.get() == this) _instance.reset();
}

// The reference is stored as a general component, so each use casts it to the loader interface and
// must handle null.
WindowAssetLoader* UIController::loader() const { return dynamic_cast<WindowAssetLoader*>(m_assetLoader.get()); }

engine::ValueArray UIController::argsFor(OpenDelegate cb) const {
  engine::ValueArray args;
  if (cb) args.push_back(boxDelegate(std::move(cb)));
  return args;
}

void UIController::Open(const std::string& uiName) { Open(uiName, nullptr); }

void UIController::Open(const std::string& uiName, OpenDelegate callBack) {
  WindowAssetLoader* l = loader();
  if (!l) {
    GameLogger::LogError("[UIController] Open() error: no asset loader for UI/" + uiName);
    return;
  }
  // The reply may come after this controller is gone, so the lambda holds a handle and drops the
  // reply when that reads null.
  engine::Handle<UIController> self(this);
  l->LoadAssetSubArgs("UI/" + uiName, [self](const std::string& n, engine::Object* a, const engine::ValueArray& args) {
    if (self) self->LoadCallback(n, a, args);
  }, argsFor(std::move(callBack)));
}

void UIController::OpenAsync(const std::string& uiName, OpenDelegate callBack) {
  WindowAssetLoader* l = loader();
  if (!l) {
    GameLogger::LogError("[UIController] OpenAsync() error: no asset loader for UI/" + uiName);
    return;
  }
  engine::Handle<UIController> self(this);
  l->LoadAssetSubArgsAsync("UI/" + uiName, [self](const std::string& n, engine::Object* a, const engine::ValueArray& args) {
    if (self) self->LoadCallback(n, a, args);
  }, argsFor(std::move(callBack)));
}

engine::Object* UIController::GetAssetObject(const std::string& uiName) {
  WindowAssetLoader* l = loader();
  return l ? l->GetAsset("UI/" + uiName) : nullptr;
}

void UIController::LoadCallback(const std::string& uiName, engine::Object* ui, const engine::ValueArray& args) {
  // A window is only made from a template that arrived; nothing is created from nothing.
  auto* tpl = ui && ui->isA(engine::Template::staticClass()) ? static_cast<engine::Template*>(ui) : nullptr;
  if (!tpl) {
    GameLogger::LogError("[UIController] LoadCallback() error: can not load window asset:" + uiName);
    return;
  }
  SceneObject* parent = m_camera ? m_camera->sceneObject() : nullptr;
  if (!parent) {
    GameLogger::LogError("[UIController] LoadCallback() error: no UI camera for " + uiName);
    return;
  }
  SceneObject* window = engine::instantiate(*tpl);
  if (!window) {
    GameLogger::LogError("[UIController] LoadCallback() error: can not create window:" + uiName);
    return;
  }
  window->setName(uiName);
  window->setParent(parent, false);
  // Set after parenting, because local position and scale are relative to the parent.
  window->setLocalPosition(engine::Vec3(0));
  window->setLocalScale(engine::Vec3(1));
  // The key is the name the loader passes back, so Close finds the window only if that equals the
  // requested path. Opening the same name again points the entry at the newer window.
  m_dicPanel[uiName] = window;
  // Runs last, so the callback receives a window already named, placed and registered, and may
  // even close it.
  if (!args.empty() && !args[0].isNull()) {
    if (auto box = std::dynamic_pointer_cast<OpenDelegateBox>(args[0].asOpaque()); box && box->fn)
      engine::guarded("UIController open callback", [&] { box->fn(window); });
  }
}

// Close("Bag") acts on the entry "UI/Bag"; a name with no entry returns before anything is
// unloaded.
void UIController::Close(const std::string& uiName) {
  std::string name = "UI/" + uiName;
  auto it = m_dicPanel.find(name);
  if (it == m_dicPanel.end()) return;
  // A window already gone (CloseAll, its own destroy) is not destroyed again.
  if (SceneObject* w = it->second.get()) engine::destroy(w);
  m_dicPanel.erase(it);
  if (WindowAssetLoader* l = loader()) l->UnloadAssetSub(name);
}

// Forgets the window and unloads its asset as Close does, but leaves the window object itself
// alive.
void UIController::removeBattleDamageLabel(const std::string& uiName) {
  std::string name = "UI/" + uiName;
  auto it = m_dicPanel.find(name);
  if (it == m_dicPanel.end()) return;
  m_dicPanel.erase(it);
  if (WindowAssetLoader* l = loader()) l->UnloadAssetSub(name);
}

void UIController::CloseAll() {
  SceneObject* cam = m_camera ? m_camera->sceneObject() : nullptr;
  if (!cam) return;
  // Loops over a copy, so changes to the camera's child list during destruction cannot disturb the
  // iteration.
  std::vector<SceneObject*> kids = cam->children();
  for (SceneObject* c : kids) {
    bool keep = false;
    for (const char* k : kKeptChildren) keep = keep || c->name() == k;
    // The window's m_dicPanel entry and loaded asset remain until Close is called for its name.
    if (!keep) engine::destroy(c);
  }
}

void UIController::onApplicationFocus(bool focus) {
  if (callGlobalMethod) callGlobalMethod("LuaOnApplicationFocus", {engine::Value(focus)});
}

}  // namespace tessar
