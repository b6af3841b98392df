/*
 * Joins the Lua window scripts and the UI toolkit in both directions: Lua functions become toolkit
 * callbacks, and callback lists and window calls become values and functions that Lua can use. A
 * std::function can't be compared with another, so a callback that must be removable goes into its
 * list with a LuaDelegate as tag, and removal looks through the tags for the same Lua function.
 * The functions that take a lua_State read their arguments from its stack first and only then
 * change lists or call the UIController.
 */
#include "src/core/UIHelper.h"

#include <lua.hpp>

#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/lua/LuaBind.h"
#include "engine/ui/Button.h"
#include "engine/ui/DragDropItem.h"
#include "engine/ui/Label.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Panel.h"
#include "engine/ui/ProgressBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Spring.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/Tweens.h"
#include "engine/ui/UiRoot.h"
#include "engine/ui/WidgetCollider.h"

namespace tessar {

using engine::SceneObject;
using engine::lua::Function;

// Puts both functions on the one stack and compares them there as values, without running a
// metamethod. Two closures created from the same piece of Lua source can be different values, so a
// script should keep the function it added if it wants to remove it later.
bool UIHelper::LuaDelegate::sameFunction(const Function& other) const {
  lua_State* L = fn.state();
  // Without a state, or with functions from two states, there is no common stack to compare on, so
  // the answer is false.
  if (!L || other.state() != L) return false;
  fn.push(L);
  other.push(L);
  bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

// The closure captures a copy of the Function, not the reference, because the toolkit may call it
// long after func has gone. The other wrappers below do the same and differ only in the arguments
// they pass to Lua.
engine::EventListener::VoidDelegate UIHelper::VoidDelegate(const Function& func) {
  return [func](SceneObject* o) { func.callVoid({engine::Value(o)}); };
}
UIController::OpenDelegate UIHelper::OpenDelegate(const Function& func) {
  return [func](SceneObject* o) { func.callVoid({engine::Value(o)}); };
}
engine::EventListener::VectorDelegate UIHelper::VectorDelegate(const Function& func) {
  return [func](SceneObject* o, engine::Vec2 d) { func.callVoid({engine::Value(o), engine::Value(d)}); };
}
engine::EventListener::BoolDelegate UIHelper::BoolDelegate(const Function& func) {
  return [func](SceneObject* o, bool s) { func.callVoid({engine::Value(o), engine::Value(s)}); };
}
std::function<void()> UIHelper::EventDelegate(const Function& func) {
  return [func] { func.callVoid({}); };
}
std::function<void()> UIHelper::RepositionDelegate(const Function& func) {
  return [func] { func.callVoid({}); };
}

void UIHelper::test() { engine::logInfo("CS-------------------------------test"); }

void UIHelper::ChangeLabelColor(SceneObject* tf, const engine::Color& col) {
  if (!tf) return;
  // Disabled labels are skipped and keep their old colour, also after they are enabled again.
  for (engine::Label* l : tf->getComponentsInChildren<engine::Label>())
    if (l->enabled()) l->setColor(col);
}

void UIHelper::ChangeColor(SceneObject* tf, const engine::Color& col) {
  if (!tf) return;
  ChangeLabelColor(tf, col);
  // Half grey with full alpha doubles as the signal for a disabled look: {0.5, 0.5, 0.5, 1} also
  // turns the enabled sprites gray, while {0.5, 0.5, 0.5, 0.8} recolours labels only. Other
  // colours leave the gray flag of the sprites as it is.
  if (col == engine::Color{0.5f, 0.5f, 0.5f, 1.f}) {
    for (engine::Sprite* s : tf->getComponentsInChildren<engine::Sprite>())
      if (s->enabled()) s->setGray(true);
  }
}

void UIHelper::ChangeSpriteFlip(SceneObject* tf, int type) {
  engine::Sprite* s = tf ? tf->getComponent<engine::Sprite>() : nullptr;
  if (!s) throw std::runtime_error("ChangeSpriteFlip: the object has no sprite");
  // The number is cast without a range check, so the caller has to pass a value that SpriteFlip
  // defines.
  s->setFlip(engine::SpriteFlip(type));
}

namespace {
// Gives the one tween that getComponent finds, so further tweens on the same object are not
// reached. It throws rather than returning null, which lets the callers use the result directly;
// op puts the caller's name in the message.
engine::Tween* firstTween(SceneObject* obj, const char* op) {
  engine::Tween* t = obj ? obj->getComponent<engine::Tween>() : nullptr;
  if (!t) throw std::runtime_error(std::string(op) + ": the object has no tween");
  return t;
}
}  // namespace

// The callback goes in without a LuaDelegate tag, so EventDelegate.Remove can't recognise it. It
// leaves the list when the whole list is cleared, by TweenerFinishedRemoveAll or
// EventDelegate.Set.
void UIHelper::TweenerFinishedAdd(SceneObject* obj, const Function& func) {
  firstTween(obj, "TweenerFinishedAdd")->onFinished.add(EventDelegate(func));
}

void UIHelper::TweenerFinishedRemoveAll(SceneObject* obj) { firstTween(obj, "TweenerFinishedRemoveAll")->onFinished.clear(); }

// An object without a button is ignored here and in the two removal methods, unlike the tween
// methods, which throw.
void UIHelper::UIButtonOnClickAdd(SceneObject* obj, const Function& func) {
  engine::Button* b = obj ? obj->getComponent<engine::Button>() : nullptr;
  if (!b) return;
  auto tag = std::make_shared<LuaDelegate>(func);
  b->onClick.add(EventDelegate(func), tag);
}

void UIHelper::UIButtonOnClickRemove(SceneObject* obj, const Function& func) {
  engine::Button* b = obj ? obj->getComponent<engine::Button>() : nullptr;
  if (!b) return;
  // An entry with no tag, or with a tag of another type, fails the cast and is passed over, so
  // only callbacks that carry a Lua function can match.
  b->onClick.removeFirst([&](const engine::UiCallback& cb) {
    auto* d = dynamic_cast<LuaDelegate*>(cb.tag.get());
    return d && d->sameFunction(func);
  });
}

void UIHelper::UIButtonOnClickRemoveAll(SceneObject* obj) {
  if (engine::Button* b = obj ? obj->getComponent<engine::Button>() : nullptr) b->onClick.clear();
}

// ---- Lua side ----
namespace {
using namespace engine::lua;

// A toolkit callback list as a Lua value: the owner and which of its lists.
struct CallbackListRef : engine::Opaque {
  // Held as a handle because a script can keep this value longer than the component lives; get()
  // then gives null instead of a list inside a dead object.
  engine::Handle<engine::Object> owner;
  // Takes a plain Object so that one struct serves buttons, toggles, progress bars and tweens; the
  // function itself knows the real type.
  engine::UiCallbackList* (*list)(engine::Object*) = nullptr;
  const char* typeName() const override { return "UiCallbackList"; }
  engine::UiCallbackList* get() const {
    engine::Object* o = owner.get();
    return o ? list(o) : nullptr;
  }
};

// Adds a read-only property to a class that is already described, by filling a second description
// of the same name and merging it in. The member is a template argument so that the inner lambda
// needs no capture and can be stored as the plain function pointer in CallbackListRef.
template <class T, engine::UiCallbackList T::*member>
void addListField(const char* name) {
  auto* d = new engine::ClassDesc;
  d->name = T::staticClass().name;
  engine::ClassBuilder<T> b(*d);
  b.property(
      name, engine::FieldKind::Other,
      [](T* o) {
        auto ref = std::make_shared<CallbackListRef>();
        ref->owner = engine::Handle<engine::Object>(o);
        // The owner was set from a T*, so the cast back down reaches the same object.
        ref->list = [](engine::Object* x) { return &(static_cast<T*>(x)->*member); };
        return engine::Value(std::shared_ptr<engine::Opaque>(ref));
      },
      [](T*, const engine::Value&) {}, engine::kLua | engine::kReadOnly);
  engine::lua::extendClass(T::staticClass(), *d);
}

// Tells two failures apart: a value that is no callback list is an argument error, while a list
// whose component has gone gets its own message. The result points into the component, so use it
// at once and don't store it.
engine::UiCallbackList& checkList(lua_State* L, int i) {
  auto ref = std::dynamic_pointer_cast<CallbackListRef>(
      toValue(L, i).isOpaque() ? toValue(L, i).asOpaque() : std::shared_ptr<engine::Opaque>());
  if (!ref) argError(L, i, "a callback list (button.onClick, toggle.onChange, progressBar.onChange, tween.onFinished)");
  engine::UiCallbackList* list = ref->get();
  if (!list) luaL_error(L, "the callback list's object has been destroyed");
  return *list;
}

// A Lua function, or a delegate made by UIHelper.EventDelegate.
Function checkCallback(lua_State* L, int i) {
  if (lua_isfunction(L, i)) return Function(L, i);
  // Unwrapping gives the original function, so a callback added as a plain function can be removed
  // through a delegate made from it, and the other way round.
  if (auto d = std::dynamic_pointer_cast<UIHelper::LuaDelegate>(engine::delegateOf(toValue(L, i)))) return d->fn;
  argError(L, i, "a function or UIHelper.EventDelegate(fn)");
  return {};
}

// Uses the same kind of tag as UIButtonOnClickAdd, so UIButtonOnClickRemove and
// EventDelegate.Remove each find callbacks added by either route.
void addCallback(engine::UiCallbackList& list, const Function& f) {
  list.add(UIHelper::EventDelegate(f), std::make_shared<UIHelper::LuaDelegate>(f));
}

int listAdd(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  engine::UiCallbackList& list = checkList(L, 1);
  addCallback(list, checkCallback(L, 2));
  return 0;
}
int listSet(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  engine::UiCallbackList& list = checkList(L, 1);
  // Check the new callback before clearing: a bad argument then raises its error while the old
  // callbacks are still in the list.
  Function f = checkCallback(L, 2);
  list.clear();
  addCallback(list, f);
  return 0;
}
int listRemove(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  engine::UiCallbackList& list = checkList(L, 1);
  Function f = checkCallback(L, 2);
  // Lua gets the result as a boolean, so a script can tell whether its function was in the list.
  lua_pushboolean(L, list.removeFirst([&](const engine::UiCallback& cb) {
    auto* d = dynamic_cast<UIHelper::LuaDelegate*>(cb.tag.get());
    return d && d->sameFunction(f);
  }));
  return 1;
}

// Serves all six delegate names in registerLua. The signatures need no separate versions, because
// LuaDelegate receives its arguments as one array and hands them on to Lua whatever their number.
int pushDelegate(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  engine::lua::checkType(L, 1, LUA_TFUNCTION);
  Function f(L, 1);
  pushValue(L, engine::Value(std::shared_ptr<engine::Opaque>(std::make_shared<UIHelper::LuaDelegate>(std::move(f)))));
  return 1;
}

// A window-opened callback from Lua: a Lua function or a delegate value; nil for none.
UIController::OpenDelegate openArg(lua_State* L, int i) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  // A missing argument and an explicit nil both give an empty delegate, so Open("Login") and
  // Open("Login", nil) act alike.
  if (lua_isnoneornil(L, i)) return nullptr;
  if (lua_isfunction(L, i)) return UIHelper::OpenDelegate(Function(L, i));
  auto d = engine::delegateOf(toValue(L, i));
  if (!d) {
    // A boxed C++ delegate is taken out and passed on as it is, without a further wrapper.
    auto box = std::dynamic_pointer_cast<UIController::OpenDelegateBox>(toValue(L, i).asOpaque());
    if (box) return box->fn;
    argError(L, i, "a function or a delegate");
  }
  // The captured d shares ownership, which keeps the delegate alive until the window is opened and
  // the callback is dropped.
  return [d](SceneObject* o) { d->invoke({engine::Value(o)}); };
}

int luaOpen(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  auto* self = checkObject<UIController>(L, 1);
  std::string name = Arg<std::string>::get(L, 2);
  UIController::OpenDelegate cb = openArg(L, 3);
  return protect(L, [&] {
    // Calls the two-argument Open even when Lua gave no callback; cb is then empty. Since cb is
    // moved from, this lambda may run only once.
    self->Open(name, std::move(cb));
    return 0;
  });
}
int luaOpenAsync(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  auto* self = checkObject<UIController>(L, 1);
  std::string name = Arg<std::string>::get(L, 2);
  UIController::OpenDelegate cb = openArg(L, 3);
  return protect(L, [&] {
    self->OpenAsync(name, std::move(cb));
    return 0;
  });
}
int luaGetAssetObject(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  auto* self = checkObject<UIController>(L, 1);
  std::string name = Arg<std::string>::get(L, 2);
  // The lambda's return value is a count, as in the functions around it, so the object travels out
  // through this variable and is pushed afterwards.
  engine::Object* o = nullptr;
  protect(L, [&] {
    o = self->GetAssetObject(name);
    return 0;
  });
  pushObject(L, o);
  return 1;
}
int luaLoadCallback(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  auto* self = checkObject<UIController>(L, 1);
  std::string name = Arg<std::string>::get(L, 2);
  engine::Object* ui = toObject(L, 3);
  engine::ValueArray args = Arg<engine::ValueArray>::get(L, 4);
  return protect(L, [&] {
    self->LoadCallback(name, ui, args);
    return 0;
  });
}
int luaTest(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  UIHelper::test();
  return 0;
}
int luaGetInstance(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 1);
  pushObject(L, UIController::getInstance());
  return 1;
}
}  // namespace

void UIHelper::registerLua(lua_State* L) {
  // The toolkit's classes join the registry on first use; make sure Lua sees them all.
  for (const engine::ClassDesc* c :
       {&engine::Widget::staticClass(), &engine::Sprite::staticClass(), &engine::TextureWidget::staticClass(),
        &engine::Label::staticClass(), &engine::Panel::staticClass(), &engine::UiRoot::staticClass(),
        &engine::WidgetCollider::staticClass(), &engine::EventCamera::staticClass(),
        &engine::EventListener::staticClass(), &engine::Button::staticClass(), &engine::ProgressBar::staticClass(),
        &engine::Slider::staticClass(), &engine::Toggle::staticClass(), &engine::ScrollView::staticClass(),
        &engine::DragScrollView::staticClass(), &engine::Grid::staticClass(), &engine::Table::staticClass(),
        &engine::DragDropItem::staticClass(), &engine::Tween::staticClass(), &engine::PositionTween::staticClass(),
        &engine::ScaleTween::staticClass(), &engine::AlphaTween::staticClass(), &engine::RotationTween::staticClass(),
        &engine::ColorTween::staticClass(), &engine::PositionSpring::staticClass(),
        &engine::PanelSpring::staticClass(), &engine::SpriteAtlas::staticClass(), &UIController::staticClass()})
    (void)c;
  // Functions bound through fn<> follow their C++ signature, so changing a parameter in UIHelper.h
  // also changes what scripts must pass.
  registerFunctions(L, "UIHelper",
                    {{"VoidDelegate", pushDelegate},
                     {"OpenDelegate", pushDelegate},
                     {"VectorDelegate", pushDelegate},
                     {"BoolDelegate", pushDelegate},
                     {"EventDelegate", pushDelegate},
                     {"RepositionDelegate", pushDelegate},
                     {"test", luaTest},
                     {"ChangeColor", fn<&UIHelper::ChangeColor>},
                     {"ChangeLabelColor", fn<&UIHelper::ChangeLabelColor>},
                     {"ChangeSpriteFlip", fn<&UIHelper::ChangeSpriteFlip>},
                     {"TweenerFinishedAdd", fn<&UIHelper::TweenerFinishedAdd>},
                     {"TweenerFinishedRemoveAll", fn<&UIHelper::TweenerFinishedRemoveAll>},
                     {"UIButtonOnClickAdd", fn<&UIHelper::UIButtonOnClickAdd>},
                     {"UIButtonOnClickRemove", fn<&UIHelper::UIButtonOnClickRemove>},
                     {"UIButtonOnClickRemoveAll", fn<&UIHelper::UIButtonOnClickRemoveAll>}});
  registerFunctions(L, "EventListener", {{"Get", fn<&engine::EventListener::get>}});
  registerFunctions(L, "EventDelegate", {{"Add", listAdd}, {"Set", listSet}, {"Remove", listRemove}});
  // Only the static way in is registered here; methods called on the instance are declared in
  // describeUIControllerLua.
  registerFunctions(L, "UIController", {{"getInstance", luaGetInstance}});
}

// Instance members of UIController that take callbacks; kept here with the rest of the Lua side.
void describeUIControllerLua(engine::ClassBuilder<UIController>& b) {
  // Open and OpenAsync have handwritten bindings because their last argument may be nil, a
  // function or a delegate value, which openArg sorts out.
  b.lua("Open", luaOpen);
  b.lua("OpenAsync", luaOpenAsync);
  b.lua("GetAssetObject", luaGetAssetObject);
  b.lua("LoadCallback", luaLoadCallback);
}

void UIHelper::ExtendToolkitClasses() {
  // The static's initialiser runs on the first call only, so calling this again does not add the
  // properties twice.
  static bool once = [] {
    addListField<engine::Button, &engine::Button::onClick>("onClick");
    addListField<engine::Toggle, &engine::Toggle::onChange>("onChange");
    addListField<engine::ProgressBar, &engine::ProgressBar::onChange>("onChange");
    addListField<engine::Tween, &engine::Tween::onFinished>("onFinished");
    return true;
  }();
  (void)once;
}

}  // namespace tessar
