/*
 * Drives the UI effect classes through real Lua scripts and checks the outcome on the C++ side.
 * Each test gets a fresh Lua state with the registered classes bound to it, and setGlobal hands
 * scene objects and components to the scripts by name. The class state is reset before and after a
 * test, and the world is reset before the Lua state closes.
 */
#include <lua.hpp>

#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaValue.h"
#include "engine/render/Camera.h"
#include "engine/ui/Tweens.h"
#include "src/ui/UiEffectClasses.h"
#include "src/ui/ClickEffectManager.h"
#include "src/ui/ResetTweenPos.h"
#include "src/ui/UIEffectManager.h"
#include "engine/core/Runtime.h"
#include "support/TestSupport.h"

using namespace engine;

namespace {

class UiLuaTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Clears what an earlier test left in the effect classes before the registration and the new
    // Lua state are set up.
    tessar::resetUiEffectState();
    tessar::registerUiEffectClasses();
    lua = std::make_unique<lua::State>();
    lua::registerAll(lua->L());
  }
  void TearDown() override {
    Runtime::reset();  // the world lets go of its Lua references before the state closes
    lua.reset();
    tessar::resetUiEffectState();
    WorldTest::TearDown();
  }
  // pushObject leaves the wrapped object on the Lua stack and lua_setglobal pops it, so the stack
  // ends level.
  void setGlobal(const char* name, Object* o) {
    lua::pushObject(lua->L(), o);
    lua_setglobal(lua->L(), name);
  }
  std::unique_ptr<lua::State> lua;
};

TEST_F(UiLuaTest, EffectsAndTapExclusionsFromLua) {
  auto* window = SceneObject::create("Window");
  auto* tpl = SceneObject::create("Eff", window);
  auto* holder = SceneObject::create("Holder");
  setGlobal("tpl", tpl);
  setGlobal("holder", holder);
  auto r = lua->doString(R"(
    local a = UIEffectManager.Play(tpl)
    local b = UIEffectManager.Play(tpl, Vector3(1, 2, 3))
    local c = UIEffectManager.Play(tpl, holder, Vector3(4, 5, 6))
    UIEffectManager.RemoveEffect(b)
    return #UIEffectManager.effects, c
  )");
  // Three plays less the removed b leave two entries. The second result is c, whose parent shows
  // that the overload with a holder was chosen from the Lua arguments.
  EXPECT_EQ(r.at(0).asInt(), 2);
  EXPECT_EQ(r.at(1).asObjectOf<SceneObject>()->parent(), holder);
  lua->doString("UIEffectManager.Clear()");
  EXPECT_TRUE(tessar::UIEffectManager::effects.empty());

  auto* m = tessar::ClickEffectManager::Instance();
  // Registered from C++ and removed from Lua, so both sides must reach the same singleton and the
  // same object.
  m->RegisterNeedntGameObject(tpl);
  lua->doString("ClickEffectManager.Instance():UnRegisterNeedntGameObject(tpl)");
  EXPECT_TRUE(m->NeedntGameObject.empty());
  m->RegisterNeedntGameObject(tpl);
  lua->doString("ClickEffectManager.Instance():ClearNeedntGameObject()");
  EXPECT_TRUE(m->NeedntGameObject.empty());

  // A tap from Lua without a camera only logs.
  lua->doString("ClickEffectManager.Instance():ShowClickEffect(nil, tpl)");
  // The nil camera reaches C++ as a null one, and the call ends with this message rather than a
  // Lua error.
  EXPECT_TRUE(log.contains(LogKind::Log, "uicamera null"));
}

TEST_F(UiLuaTest, ResetTweenPosFromLua) {
  auto* label = SceneObject::create("critLabel");
  auto* tp = label->addComponent<PositionTween>();
  auto* r = label->addComponent<tessar::ResetTweenPos>();
  r->_offsetX = 5;
  label->setLocalPosition({1, 2, 3});
  setGlobal("r", r);
  lua->doString("r:resetPos()");
  // x is 1 + 5 = 6, y has no offset and stays 2, and z is set to 0 although the label stands at 3.
  EXPECT_EQ(tp->to, Vec3(6, 2, 0));
}

}  // namespace
