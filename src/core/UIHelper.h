#pragma once
// Small operations the Lua window scripts call: Lua functions wrapped as toolkit callbacks, and
// recolouring, flipping and callback lists of labels, sprites, tweens and buttons.
#include <functional>

#include "engine/core/SceneObject.h"
#include "engine/lua/LuaRef.h"
#include "engine/ui/Callbacks.h"
#include "engine/ui/EventListener.h"
#include "src/core/UIController.h"

struct lua_State;

namespace tessar {

class UIHelper {
 public:
  // A Lua function as a toolkit delegate; Lua gets these as values it can hand back to the toolkit.
  class LuaDelegate : public engine::UiDelegate {
   public:
    explicit LuaDelegate(engine::lua::Function f) : fn(std::move(f)) {}
    void invoke(const engine::ValueArray& args) override { fn.callVoid(args); }
    // Whether both hold the same Lua function (raw equality).
    bool sameFunction(const engine::lua::Function& other) const;
    engine::lua::Function fn;
  };

  static engine::EventListener::VoidDelegate VoidDelegate(const engine::lua::Function& func);
  static UIController::OpenDelegate OpenDelegate(const engine::lua::Function& func);
  static engine::EventListener::VectorDelegate VectorDelegate(const engine::lua::Function& func);
  static engine::EventListener::BoolDelegate BoolDelegate(const engine::lua::Function& func);
  static std::function<void()> EventDelegate(const engine::lua::Function& func);
  static std::function<void()> RepositionDelegate(const engine::lua::Function& func);

  static void test();
  static void ChangeColor(engine::SceneObject* tf, const engine::Color& col);
  static void ChangeLabelColor(engine::SceneObject* tf, const engine::Color& col);
  // Errors (no sprite, no tween) throw; the Lua binding turns them into Lua errors.
  static void ChangeSpriteFlip(engine::SceneObject* tf, int type);
  static void TweenerFinishedAdd(engine::SceneObject* obj, const engine::lua::Function& func);
  static void TweenerFinishedRemoveAll(engine::SceneObject* obj);
  static void UIButtonOnClickAdd(engine::SceneObject* obj, const engine::lua::Function& func);
  static void UIButtonOnClickRemove(engine::SceneObject* obj, const engine::lua::Function& func);
  static void UIButtonOnClickRemoveAll(engine::SceneObject* obj);

  // Makes UIHelper, the Lua members of UIController and EventListener.Get visible to Lua.
  static void registerLua(lua_State* L);
  // The toolkit's callback lists as Lua sees them: button.onClick, toggle.onChange,
  // progressBar.onChange, tween.onFinished (read-only values for EventDelegate.Add/Remove/Set).
  // Run before the classes are registered with a state.
  static void ExtendToolkitClasses();
};

}  // namespace tessar
