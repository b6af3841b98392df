// Lua-driven components: objects built by LuaObjGenerate, their functions called at creation,
// start, each physics step and destruction, and every reference released when they go.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "HostFixture.h"
#include "engine/core/World.h"
#include "engine/lua/LuaValue.h"
#include "engine/physics/Colliders.h"
#include "src/core/SingleLuaCtrller.h"
#include "src/core/TriggerCallLuaMethod.h"
#include "src/core/UILuaBehaviour.h"
#include "src/core/UILuaController.h"
#include "src/core/UILuaTransform.h"

using namespace tessar;
using engine::SceneObject;
using engine::Value;
using testing_support::stepFrames;

namespace {
// The stub GenerateObj stands in for the script side: it gives the component functions that append
// to the calls list, so a test can compare the whole order of events as one text. The globals
// failStep and failDestroy are unset at first and make a callback raise an error after it has
// noted its call. The transmit function is set just on components that offer the setter, which is
// why the held reference counts differ between the two controllers.
const char* kMain = R"(
  function Init() end
  function Main() end
  calls = {}
  local function note(s) calls[#calls + 1] = s end
  LuaObjGenerate = {}
  function LuaObjGenerate.GenerateObj(fileName, comp)
    note('generate ' .. fileName)
    local obj = { file = fileName }
    comp:SetAwakeFunc(function(go) note('awake ' .. go.name) end)
    comp:SetStartFunc(function() note('start') end)
    comp:SetFixedUpdateFunc(function() note('step') if failStep then error('step callback failed') end end)
    comp:SetDestroyFunc(function() note('destroy') if failDestroy then error('destroy failed') end end)
    if comp.SetTransmitTableFunc then
      comp:SetTransmitTableFunc(function(a, b) note('transmit ' .. tostring(a) .. ' ' .. tostring(b)) end)
    end
    return obj
  end
  Window = {}
  function Window.Awake(go) note('window awake') end
  function Window.OnDestroy() note('window destroy') end
  Dungeon = { enter = function(p) note('enter ' .. p) end }
)";

class LuaComponents : public core_lua_testing::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    startHost(kMain);
    state = LuaManager::Instance()->Lua();
  }
  // Joins the notes so far with commas; an empty list gives an empty text, which the tests use to
  // show that no Lua call was made.
  std::string calls() { return run("return table.concat(calls, ',')")[0].asString(); }
  // An inactive object, so fields can be set before the creation step runs on activation.
  template <class T>
  T* addInactive(const char* name, SceneObject** out = nullptr) {
    SceneObject* go = SceneObject::create(name);
    go->setActive(false);
    if (out) *out = go;
    return go->addComponent<T>();
  }
  engine::lua::State* state = nullptr;
};

TEST_F(LuaComponents, ControllerBuildsItsLuaObjectAndCallsItsFunctions) {
  SceneObject* go;
  auto* c = addInactive<UILuaController>("panel", &go);
  c->m_LuaFileName = "UI.Panel";
  SceneObject* part = SceneObject::create("part", go);
  c->m_ArrTransform = {part};
  c->m_arrPair = {{"slot", part}};
  // The count is taken before activation, because creating the component's Lua object is what adds
  // the references measured below.
  long base = state->liveRefs();
  go->setActive(true);
  // One frame of 0.02 s runs the start function and exactly one physics step, giving the single
  // "step" in the expected text.
  stepFrames(1, 0.02f);
  EXPECT_EQ(calls(), "generate UI.Panel,awake panel,start,step");
  EXPECT_EQ(c->m_luaObj.get("file").asString(), "UI.Panel");
  EXPECT_EQ(c->GetTransform(0), part);
  EXPECT_EQ(c->GetTransform("slot"), part);
  // The awake, start, step, destroy and transmit functions make five, and the object returned by
  // GenerateObj makes the sixth.
  EXPECT_EQ(state->liveRefs(), base + 6) << "five functions and the Lua object";
  engine::lua::pushObject(state->L(), c);
  lua_setglobal(state->L(), "ctrl");
  // The number stored first under 'k' is replaced by a table. GetTransform takes the native index
  // counted from 0, while the arrays read as Lua tables count from 1, so m_arrPair[1][1] is the
  // key of the first pair.
  auto r = run(R"(
    ctrl:SetObject('k', 1) ctrl:SetObject('k', { 2 })
    ctrl:TransmitObjs({ 'a', 7 })
    return ctrl:GetObject('k')[1], ctrl:GetObject('never') == nil, ctrl:GetTransform(0) == ctrl:GetTransform('slot'),
           ctrl.m_luaObj.file, ctrl.m_LuaFileName, #ctrl.m_ArrTransform, ctrl.m_arrPair[1][1]
  )");
  EXPECT_EQ(r[0].asNumber(), 2) << "SetObject twice keeps the second value";
  EXPECT_TRUE(r[1].asBool());
  EXPECT_TRUE(r[2].asBool());
  EXPECT_EQ(r[3].asString(), "UI.Panel");
  EXPECT_EQ(r[4].asString(), "UI.Panel");
  EXPECT_EQ(r[5].asNumber(), 1);
  EXPECT_EQ(r[6].asString(), "slot");
  EXPECT_NE(calls().find("transmit a 7"), std::string::npos);
  // Both ends of the index range and an unknown key have to come back as Lua errors that pcall can
  // catch.
  for (const char* bad : {"ctrl:GetTransform(1)", "ctrl:GetTransform(-1)", "ctrl:GetTransform('nokey')"})
    EXPECT_FALSE(run(std::string("return pcall(function() return ") + bad + " end)")[0].asBool()) << bad;
  // The new start function takes the place of the old one, so the count rises from 6 to 7 only
  // through the table held under 'k'.
  run("ctrl:SetStartFunc(function() end)");
  EXPECT_EQ(state->liveRefs(), base + 7) << "the replaced start function is released (the SetObject table is held)";
  engine::destroy(go);
  stepFrames(1, 0.01f);
  EXPECT_NE(calls().find("destroy"), std::string::npos);
  EXPECT_EQ(state->liveRefs(), base) << "every held reference, the transmit function too, goes with the component";
}

TEST_F(LuaComponents, ControllerWithoutFileBuildsNothingAndValidatesItsData) {
  // The file name is left empty, so activation makes no Lua call and the component holds no Lua
  // object. Transmitting then has no function to go to and throws.
  auto* c = addInactive<UILuaController>("empty");
  c->sceneObject()->setActive(true);
  EXPECT_EQ(calls(), "");
  EXPECT_FALSE(c->m_luaObj.valid());
  EXPECT_THROW(c->TransmitObjs({}), std::logic_error);
  SceneObject* go;
  auto* dup = addInactive<UILuaController>("dup", &go);
  dup->m_LuaFileName = "UI.Dup";
  // The pair list allows the same key twice but a lookup by name could not tell the two apart, so
  // creation stops with a log entry.
  dup->m_arrPair = {{"k", go}, {"k", go}};
  go->setActive(true);
  EXPECT_TRUE(log.contains("duplicate key 'k'"));
  EXPECT_EQ(calls(), "") << "a duplicate key stops creation before any Lua call";
  // With the generator gone the failure must be named in the log; activating the object does not
  // throw into the test.
  run("LuaObjGenerate = nil");
  SceneObject* go2;
  auto* missing = addInactive<UILuaController>("missing", &go2);
  missing->m_LuaFileName = "UI.X";
  go2->setActive(true);
  EXPECT_TRUE(log.contains("LuaObjGenerate.GenerateObj is missing"));
}

TEST_F(LuaComponents, ACallbackErrorIsLoggedWithItsTracebackAndTheNextFrameRuns) {
  SceneObject* go;
  auto* c = addInactive<SingleLuaCtrller>("room", &go);
  c->m_LuaFileName = "Battle.Scene.RoomLua";
  go->setActive(true);
  // The flag is set after activation, so the awake call has passed and the error comes from the
  // step callback, once for the one step in this frame.
  run("failStep = true");
  stepFrames(1, 0.02f);
  EXPECT_EQ(log.count("step callback failed"), 1);
  EXPECT_TRUE(log.contains(engine::LogKind::Exception, "stack traceback"));
  run("failStep = false calls = {}");
  // The same component steps again, twice in two frames, so an error in a callback does not switch
  // it off.
  stepFrames(2, 0.02f);
  EXPECT_EQ(calls(), "step,step");
}

TEST_F(LuaComponents, SingleControllerReleasesItsFunctionsEvenWhenDestroyFails) {
  long base = state->liveRefs();
  SceneObject* go;
  auto* c = addInactive<SingleLuaCtrller>("door", &go);
  c->m_LuaFileName = "Battle.Scene.Door";
  go->setActive(true);
  // This controller has no transmit setter and does not hold the generated object, so just the
  // awake, start, step and destroy functions are counted.
  EXPECT_EQ(state->liveRefs(), base + 4);
  // The destroy callback raises an error, yet the count must return to its base: releasing the
  // references may not depend on that call succeeding.
  run("failDestroy = true");
  engine::destroy(go);
  stepFrames(1, 0.01f);
  EXPECT_TRUE(log.contains("destroy failed"));
  EXPECT_EQ(state->liveRefs(), base);
}

TEST_F(LuaComponents, DestroyFunctionRunsBeforeTheReferencesAreReleased) {
  long base = state->liveRefs();
  SceneObject* go;
  auto* c = addInactive<UILuaController>("dialog", &go);
  c->m_LuaFileName = "UI.Dialog";
  go->setActive(true);
  engine::lua::pushObject(state->L(), c);
  lua_setglobal(state->L(), "dlg");
  // This replaces the stub's destroy function with one that reads the Lua object and sets a start
  // function while the component is going away. The references must therefore be released after
  // the call: earlier, seenObj would be lost; without a release afterwards, the new start function
  // would stay held.
  run(R"(dlg:SetDestroyFunc(function()
    seenObj = dlg.m_luaObj ~= nil and dlg.m_luaObj.file
    dlg:SetStartFunc(function() end)  -- set during destruction, released with the rest
  end))");
  engine::destroy(go);
  stepFrames(1, 0.01f);
  EXPECT_EQ(run("return seenObj")[0].asString(), "UI.Dialog") << "the Lua object is still held while the destroy function runs";
  EXPECT_EQ(state->liveRefs(), base);

  SceneObject* go2;
  auto* room = addInactive<SingleLuaCtrller>("room", &go2);
  engine::lua::pushObject(state->L(), room);
  lua_setglobal(state->L(), "room");
  // No file name is set here, so the functions come from these two setters alone, called before
  // the object is activated. The awake function set inside the destroy function is the late
  // reference that must not survive.
  run(R"(room:SetStartFunc(function() end)
    room:SetDestroyFunc(function() room:SetAwakeFunc(function() end) end))");
  go2->setActive(true);
  engine::destroy(go2);
  stepFrames(1, 0.01f);
  EXPECT_EQ(state->liveRefs(), base) << "a function set by the destroy function is released too";
}

TEST_F(LuaComponents, DestroyedComponentUsedFromLuaIsALuaError) {
  SceneObject* go;
  auto* c = addInactive<SingleLuaCtrller>("gone", &go);
  go->setActive(true);
  engine::lua::pushObject(state->L(), c);
  lua_setglobal(state->L(), "gone");
  engine::destroy(go);
  stepFrames(1);
  // Lua may keep its handle longer than the component lives. Using it then gives an error that
  // names the class, and IsNull lets a script test the handle first.
  auto r = run("local ok, err = pcall(function() gone:SetStartFunc(function() end) end) return ok, err, IsNull(gone)");
  EXPECT_FALSE(r[0].asBool());
  EXPECT_NE(r[1].asString().find("attempt to use a destroyed SingleLuaCtrller object"), std::string::npos);
  EXPECT_TRUE(r[2].asBool());
}

TEST_F(LuaComponents, BehaviourCallsItsModuleAndSkipsMissingFunctions) {
  SceneObject* go;
  auto* b = addInactive<UILuaBehaviour>("window", &go);
  // Window defines Awake and OnDestroy but no Start, so the missing function is logged while the
  // other two are still called.
  b->m_luaModule = "Window";
  go->setActive(true);
  stepFrames(1);
  EXPECT_TRUE(log.contains("Lua function not found: Window.Start"));
  engine::destroy(go);
  stepFrames(1);
  EXPECT_EQ(calls(), "window awake,window destroy");
}

TEST_F(LuaComponents, TransformGivesNamedPartsToNativeCodeAndLua) {
  SceneObject* go;
  auto* t = addInactive<UILuaTransform>("bars", &go);
  SceneObject* hp = SceneObject::create("hp", go);
  t->m_arrPair = {{"PvpHpSlider", hp}};
  go->setActive(true);
  EXPECT_EQ(t->GetTransform("PvpHpSlider"), hp);
  engine::lua::pushObject(state->L(), t);
  lua_setglobal(state->L(), "bars");
  // The local d is read before the property is replaced and still gives the old part afterwards.
  // The assignment swaps the whole dictionary, so the old key is unknown to native code from then
  // on.
  auto r = run("local d = bars.m_dicTransform; bars.m_dicTransform = { other = d.PvpHpSlider }; return d.PvpHpSlider");
  EXPECT_EQ(r[0].asObject(), hp);
  EXPECT_EQ(t->GetTransform("other"), hp);
  EXPECT_THROW(t->GetTransform("PvpHpSlider"), std::out_of_range);
}

TEST_F(LuaComponents, TriggerCallsLuaOnlyForTheObjectNamedPlayer) {
  SceneObject* volume;
  auto* trig = addInactive<TriggerCallLuaMethod>("volume", &volume);
  trig->module = "Dungeon";
  trig->func = "enter";
  trig->param = "room3";
  volume->setActive(true);
  auto* other = SceneObject::create("Player")->addComponent<engine::BoxCollider>();
  // The handler is called directly with a collider, so the test needs no physics step and no
  // overlap.
  trig->onTriggerEnter(other);
  EXPECT_EQ(calls(), "") << "the name test is case-sensitive";
  auto* hero = SceneObject::create("player")->addComponent<engine::BoxCollider>();
  trig->onTriggerEnter(hero);
  EXPECT_EQ(calls(), "enter room3");
  // This function name is handled natively: the volume switches itself off, although the module
  // still names a Lua table.
  trig->func = "hideSelf";
  trig->onTriggerEnter(hero);
  EXPECT_FALSE(volume->activeSelf());
  EXPECT_EQ(calls(), "enter room3") << "hideSelf makes no Lua call";
}
}  // namespace
