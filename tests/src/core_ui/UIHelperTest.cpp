/*
 * Runs Lua chunks against the UI bindings and checks what they did to native widgets, tweens,
 * buttons and windows. A test builds scene objects in C++, publishes them as Lua globals, runs a
 * chunk that calls a binding, then reads either the native state or a Lua value fetched by a
 * return chunk. One Lua state lives for the whole test, so globals set in one chunk are seen by
 * the next and by callbacks fired later. Components keep references to Lua functions, which is why
 * the world is reset before that state closes.
 */
#include <lua.hpp>

#include "WindowFixture.h"
#include "engine/core/Input.h"
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaValue.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventListener.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/ProgressBar.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/Tweens.h"
#include "engine/ui/UiRoot.h"
#include "engine/ui/WidgetCollider.h"
#include "src/core/CoreUiClasses.h"
#include "src/core/UIHelper.h"

using namespace engine;
using tessar::UIHelper;

namespace {

class UIHelperTest : public core_ui_test::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    tessar::registerCoreUiClasses();
    lua = std::make_unique<lua::State>();
    lua::registerAll(lua->L());
  }
  void TearDown() override {
    Runtime::reset();  // the world lets go of its Lua references before the state closes
    lua.reset();
    WindowTest::TearDown();
  }
  // lua_setglobal pops the value pushed just before it, so the stack ends at the height it had.
  void setGlobal(const char* name, Object* o) {
    lua::pushObject(lua->L(), o);
    lua_setglobal(lua->L(), name);
  }
  ValueArray run(const std::string& code) { return lua->doString(code); }
  // Runs code in a protected call from Lua itself; gives the error text, empty on success.
  std::string luaError(const std::string& code) {
    // The code is pasted into one line, so a Lua line comment inside it would swallow the closing
    // end. The and/or form works because an empty string counts as true in Lua; success therefore
    // gives '' and not tostring(e).
    auto r = run("local ok, e = pcall(function() " + code + " end) return ok and '' or tostring(e)");
    return r.at(0).asString();
  }
  std::unique_ptr<lua::State> lua;
};

TEST_F(UIHelperTest, ChangeColorGreysSpritesOnlyForTheExactGrey) {
  auto* tf = SceneObject::create("Panel");
  auto* label = tf->addComponent<Label>();
  auto* child = SceneObject::create("Icon", tf);
  auto* sprite = child->addComponent<Sprite>();
  auto* hidden = SceneObject::create("Hidden", tf);
  auto* hiddenLabel = hidden->addComponent<Label>();
  // The inactive child shows that the recolouring passes over hidden objects: its label must stay
  // white.
  hidden->setActive(false);
  setGlobal("tf", tf);

  // Only the alpha differs from the exact grey, and that is enough to leave the sprite white while
  // the label still takes the colour.
  run("UIHelper.ChangeColor(tf, Color(0.5, 0.5, 0.5, 0.99))");
  EXPECT_EQ(label->color(), (Color{0.5f, 0.5f, 0.5f, 0.99f}));
  EXPECT_EQ(sprite->color(), (Color{1, 1, 1, 1}));
  EXPECT_EQ(hiddenLabel->color(), (Color{1, 1, 1, 1}));

  // 0.5 and 1 have exact floating-point forms, so the exact match does not depend on rounding on
  // the way from Lua. The sprite turns black, not grey.
  run("UIHelper.ChangeColor(tf, Color(0.5, 0.5, 0.5, 1))");
  EXPECT_EQ(sprite->color(), (Color{0, 0, 0, 1}));
  run("UIHelper.ChangeColor(tf, Color(1, 1, 1, 1))");  // white does not restore grey sprites
  EXPECT_EQ(label->color(), (Color{1, 1, 1, 1}));
  EXPECT_EQ(sprite->color(), (Color{0, 0, 0, 1}));

  // The sprite is still black from the step before; starting from white, an unwanted greying by
  // ChangeLabelColor would show.
  sprite->setColor({1, 1, 1, 1});
  run("UIHelper.ChangeLabelColor(tf, Color(0.5, 0.5, 0.5, 1))");
  EXPECT_EQ(label->color(), (Color{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(sprite->color(), (Color{1, 1, 1, 1}));
}

TEST_F(UIHelperTest, SpriteFlipAndItsError) {
  auto* s = SceneObject::create("S");
  auto* sprite = s->addComponent<Sprite>();
  auto* bare = SceneObject::create("Bare");
  setGlobal("s", s);
  setGlobal("bare", bare);
  run("UIHelper.ChangeSpriteFlip(s, 2)");
  EXPECT_EQ(sprite->flip(), SpriteFlip::Vertically);
  // luaError gives an empty text when the call succeeds, and find then returns npos, so this fails
  // both for a missing error and for a different one.
  EXPECT_NE(luaError("UIHelper.ChangeSpriteFlip(bare, 1)").find("no sprite"), std::string::npos);
}

TEST_F(UIHelperTest, TweenFinishCallbacksFromLua) {
  auto* o = SceneObject::create("O");
  auto* t = o->addComponent<PositionTween>();
  t->to = {10, 0, 0};
  t->duration = 0.2f;
  setGlobal("o", o);
  setGlobal("bare", SceneObject::create("Bare"));
  run("count = 0; UIHelper.TweenerFinishedAdd(o, function() count = count + 1 end)");
  // Ten frames of 0.05 s make 0.5 s, well past the 0.2 s tween, so a count of 1 also shows that
  // the callback is not repeated on the frames after the finish.
  testing_support::stepFrames(10, 0.05f);
  EXPECT_EQ(run("return count").at(0).asInt(), 1);

  run("UIHelper.TweenerFinishedRemoveAll(o)");
  // The tween must really run a second time: left finished, it would keep count at 1 even with the
  // callback still attached.
  t->resetToBeginning();
  t->playForward();
  testing_support::stepFrames(10, 0.05f);
  EXPECT_EQ(run("return count").at(0).asInt(), 1);
  EXPECT_NE(luaError("UIHelper.TweenerFinishedAdd(bare, function() end)").find("no tween"), std::string::npos);
  EXPECT_NE(luaError("UIHelper.TweenerFinishedRemoveAll(bare)").find("no tween"), std::string::npos);
}

TEST_F(UIHelperTest, ButtonClickListByLuaFunction) {
  auto* b = SceneObject::create("B");
  auto* button = b->addComponent<Button>();
  button->onClick.add([] {});  // a native entry is never matched by removal
  setGlobal("b", b);
  setGlobal("bare", SceneObject::create("Bare"));
  run(R"(
    calls = {}
    f = function() calls[#calls + 1] = "f" end
    g = function() calls[#calls + 1] = "g" end
    UIHelper.UIButtonOnClickAdd(b, f)
    UIHelper.UIButtonOnClickAdd(b, g)
    UIHelper.UIButtonOnClickAdd(b, f)
    UIHelper.UIButtonOnClickRemove(b, g)
    UIHelper.UIButtonOnClickRemove(b, function() end)
    UIHelper.UIButtonOnClickAdd(bare, f)
    UIHelper.UIButtonOnClickRemove(bare, f)
    UIHelper.UIButtonOnClickRemoveAll(bare)
  )");
  // The native entry, f, g and f make four; removing g leaves three. The fresh anonymous function
  // equals no stored one, and the calls on the object without a Button do not touch this list.
  EXPECT_EQ(button->onClick.size(), 3u);
  button->onPointerClick();
  EXPECT_EQ(run("return table.concat(calls, ',')").at(0).asString(), "f,f");
  // Removing f takes out one of its two entries, not both: 3 becomes 2.
  run("UIHelper.UIButtonOnClickRemove(b, f)");
  EXPECT_EQ(button->onClick.size(), 2u);
  run("UIHelper.UIButtonOnClickRemoveAll(b)");
  EXPECT_TRUE(button->onClick.empty());
}

TEST_F(UIHelperTest, DelegatesCallLuaWithTheCallbackArguments) {
  // A touch on a real widget through the event camera reaches the Lua functions.
  auto* root = SceneObject::create("UI Root");
  root->addComponent<UiRoot>();
  root->addComponent<Panel>();
  SceneObject::create("Camera", root)->addComponent<EventCamera>();
  auto* btn = SceneObject::create("Btn", root);
  btn->addComponent<Sprite>()->setSize(100, 100);
  btn->addComponent<WidgetCollider>();
  setGlobal("btn", btn);
  run(R"(
    seen = {}
    local l = EventListener.Get(btn)
    l.onClick = UIHelper.VoidDelegate(function(go) seen[#seen + 1] = "click " .. tostring(go == btn) end)
    l.onPress = UIHelper.BoolDelegate(function(go, down) seen[#seen + 1] = "press " .. tostring(down) end)
    l.onDrag = UIHelper.VectorDelegate(function(go, d) seen[#seen + 1] = "drag " .. d.y end)
  )");
  // Each call replaces the touch list with a single touch and runs one frame, so every phase is
  // seen by exactly one frame. The delta is passed by hand and has to agree with the positions, as
  // in 613 - 568 = 45.
  auto step = [](TouchPhase ph, Vec2 p, Vec2 d) {
    Input::setTouches({Touch{0, p, d, ph}});
    Runtime::step(1.f / 30);
  };
  step(TouchPhase::Began, {320, 568}, {0, 0});
  step(TouchPhase::Ended, {320, 568}, {0, 0});
  step(TouchPhase::Began, {320, 568}, {0, 0});
  step(TouchPhase::Moved, {320, 613}, {0, 45});  // a drag beyond the click threshold
  step(TouchPhase::Ended, {320, 613}, {0, 0});
  // The release is reported before the click, and the second touch gives no click because it was
  // dragged.
  EXPECT_EQ(run("return table.concat(seen, ',')").at(0).asString(),
            "press true,press false,click true,press true,drag 45,press false");

  // An error inside the Lua function is logged by the event dispatch.
  run("EventListener.Get(btn).onClick = UIHelper.VoidDelegate(function() error('boom') end)");
  step(TouchPhase::Began, {320, 568}, {0, 0});
  step(TouchPhase::Ended, {320, 568}, {0, 0});
  // The Lua error does not come out of Runtime::step; it ends as an Exception entry that carries
  // the message.
  EXPECT_TRUE(log.contains(LogKind::Exception, "boom"));
}

TEST_F(UIHelperTest, NativeWrappersAndTheTestLine) {
  // The function keeps its whole argument list, so #got and the indexes show exactly what each
  // wrapper passed on.
  run("got = {}; fn = function(...) got = {...} end");
  lua::Function fn = lua->getFunction("fn");
  auto* o = SceneObject::create("Obj");
  UIHelper::VectorDelegate(fn)(o, {3, 4});
  setGlobal("o", o);
  auto r = run("return got[1] == o, got[2].x, got[2].y");
  EXPECT_TRUE(r.at(0).asBool());
  EXPECT_EQ(r.at(2).asNumber(), 4);
  UIHelper::BoolDelegate(fn)(o, true);
  EXPECT_TRUE(run("return got[2]").at(0).asBool());
  // This wrapper passes no arguments, so the table that held two values after the call before is
  // replaced by an empty one.
  UIHelper::RepositionDelegate(fn)();
  EXPECT_EQ(run("return #got").at(0).asInt(), 0);
  UIHelper::OpenDelegate(fn)(o);
  EXPECT_EQ(run("return got[1]").at(0).asObjectOf<SceneObject>(), o);
  run("UIHelper.test()");
  EXPECT_TRUE(log.contains(LogKind::Log, "CS-------------------------------test"));
}

TEST_F(UIHelperTest, LuaOpensWindowsThroughTheManager) {
  run(R"(
    opened = nil
    local ui = UIController.getInstance()
    ui:Open("Battle/critLabel", function(go) opened = go end)
    ui:Open("Battle/critLabel", UIHelper.OpenDelegate(function(go) opened2 = go end))
    ui:Open("Battle/critLabel")
    ui:Close("Battle/critLabel")
  )");
  Runtime::step(1.f / 30);
  auto* first = run("return opened").at(0).asObjectOf<SceneObject>();
  ASSERT_NE(first, nullptr);
  // Lua asked for "Battle/critLabel"; the window's object carries the name with "UI/" in front.
  EXPECT_EQ(first->name(), "UI/Battle/critLabel");
  EXPECT_EQ(run("return opened2").at(0).asObjectOf<SceneObject>()->parent(), camera);
  // Three opens less one close leave two windows under the camera.
  EXPECT_EQ(windowsNamed("UI/Battle/critLabel").size(), 2u);
}

}  // namespace

namespace {
TEST_F(UIHelperTest, EventDelegatesAttachToTheToolkitsCallbackLists) {
  auto* o = SceneObject::create("Controls");
  auto* button = o->addComponent<Button>();
  auto* toggle = o->addComponent<Toggle>();
  auto* bar = o->addComponent<ProgressBar>();
  auto* tween = o->addComponent<PositionTween>();
  setGlobal("button", button);
  setGlobal("toggle", toggle);
  setGlobal("bar", bar);
  setGlobal("tween", tween);
  // note makes a new closure on each call, so the function to be removed later is kept in the
  // global twice; Remove has to be given the same function again.
  run(R"(
    heard = {}
    local function note(what) return function() heard[#heard + 1] = what end end
    EventDelegate.Add(button.onClick, UIHelper.EventDelegate(note('click')))
    EventDelegate.Add(toggle.onChange, UIHelper.EventDelegate(note('toggle')))
    EventDelegate.Add(bar.onChange, note('bar'))   -- a plain function attaches too
    twice = note('twice')
    EventDelegate.Add(tween.onFinished, UIHelper.EventDelegate(note('tween')))
    EventDelegate.Add(tween.onFinished, twice)
  )");
  struct Case {
    UiCallbackList* list;
    const char* heard;
  } cases[] = {{&button->onClick, "click"}, {&toggle->onChange, "toggle"}, {&bar->onChange, "bar"},
               {&tween->onFinished, "tween,twice"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heard);
    // The closures look up the global heard when they run, so a fresh table is enough to separate
    // the cases. Firing one list at a time shows that each callback sits on its own list, and
    // "tween,twice" shows the order of adding.
    run("heard = {}");
    c.list->fire("test");
    EXPECT_EQ(run("return table.concat(heard, ',')")[0].asString(), c.heard);
  }
  EXPECT_TRUE(run("return EventDelegate.Remove(tween.onFinished, twice)")[0].asBool());
  // The first removal took the only entry for twice, so the second finds nothing and reports
  // false.
  EXPECT_FALSE(run("return EventDelegate.Remove(tween.onFinished, twice)")[0].asBool());
  // Set drops what was attached before: the list holds one entry afterwards, not the earlier click
  // callback and this one.
  run("EventDelegate.Set(button.onClick, function() heard = { 'only' } end)");
  button->onClick.fire("test");
  EXPECT_EQ(run("return heard[1]")[0].asString(), "only");
  EXPECT_EQ(button->onClick.size(), 1u);
  // The component itself is passed here instead of its onClick list, which must raise an error
  // naming the expected argument.
  EXPECT_NE(luaError("EventDelegate.Add(button, function() end)").find("a callback list"), std::string::npos);
  EXPECT_NE(luaError("EventDelegate.Add(button.onClick, 5)").find("a function or UIHelper.EventDelegate"), std::string::npos);
}
}  // namespace
