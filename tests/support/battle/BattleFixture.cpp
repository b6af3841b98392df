/*
 * Builds and tears down the battle scene that tests run in, and gives them helpers for units,
 * rooms and Lua answers. SetUp works in layers: content is written and packed on disk, then the
 * managers, Lua, UI, camera, ground colliders, path graph and animator controller are made, and
 * makeBattle runs last unless autoBattle says no. Waiting is done by polling: stepUntil steps
 * single frames through stepAndWait until its condition holds. Recorded calls and prepared answers
 * live in the Lua table Fake, which the helpers reach by running small chunks of code.
 */
#include "support/battle/BattleFixture.h"


#include "app/Classes.h"
#include "engine/assets/Bundle.h"
#include "engine/assets/IoWorker.h"
#include "engine/assets/Resources.h"
#include "engine/core/Device.h"
#include "engine/core/Runtime.h"
#include "engine/core/World.h"
#include "engine/data/Layers.h"
#include "engine/nav/NavWorld.h"
#include "engine/physics/Colliders.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/audio/Audio.h"
#include "engine/ui/EventCamera.h"
#include "src/battle/BattleClasses.h"
#include "src/core/BuildSettings.h"
#include "src/core/GlobalDefine.h"
#include "src/core/LuaManager.h"
#include "src/dungeon/Room.h"
#include "src/resources/AssetBundleManager.h"
#include "src/resources/AssetManager.h"
#include "src/resources/AssetPosition.h"
#include "tools/pack/Packer.h"

#include <lua.hpp>

namespace battle_testing {

using engine::SceneObject;
using engine::Vec3;

namespace {
SceneObject* box(const std::string& name, const Vec3& pos, const Vec3& size, const std::string& layer,
                 const Vec3& euler = Vec3(0)) {
  SceneObject* o = SceneObject::create(name);
  o->setPosition(pos);
  o->setEulerAngles(euler);
  // A negative lookup result becomes layer 0 instead of being passed on as a layer index.
  o->setLayer(std::max(0, engine::Layers::nameToLayer(layer)));
  o->addComponent<engine::BoxCollider>()->setSize(size);
  return o;
}
}  // namespace

void BattleTest::SetUp() {
  WorldTest::SetUp();
  tessar::app::registerAllClasses();
  tessar::battle::resetStatics();
  engine::Random::seed(20261226);
  // Kept so that TearDown can put the process-wide path back after it has pointed into this test's
  // folder.
  oldUser = engine::Paths::userData();
  tessar::GlobalDefine::reset();
  tessar::BuildSettings::reset();
  writeBattleContent(dir / "content");
  // Runs after the standard files are written and before packing, so an override can add files or
  // replace standard ones.
  addContent(dir / "content");
  std::string error;
  ASSERT_TRUE(tessar_pack::pack({(dir / "content").string(), (dir / "user").string()}, error)) << error;
  engine::Paths::setUserData((dir / "user").string());
  tessar::AssetPosition::Instance().Init();
  // Destroyed first, so that Instance() does not hand back a manager that was set up for another
  // test's content.
  tessar::AssetBundleManager::DestroyInstance();
  auto* abm = tessar::AssetBundleManager::Instance();
  abm->IsCanUseManifest = true;
  abm->InitDepandList();
  SceneObject* am = SceneObject::create("AssetManager");
  am->addComponent<tessar::AssetManager>();

  timers = std::make_unique<QAV::TimerManager>();
  // The hook captures this fixture and checks the pointer, because timers is released separately
  // from the hook.
  timerHook = engine::Runtime::addHook(engine::Phase::Update, [this] {
    if (timers) timers->Update();
  });

  SceneObject* luaHost = SceneObject::create("LuaManager");
  auto* lm = luaHost->addComponent<tessar::LuaManager>();
  // The Lua state is expected only after a frame has run, so the check and InitStart must follow
  // this step.
  testing_support::stepFrames(1);
  ASSERT_TRUE(lm->Lua()) << "the Lua state did not open";
  lm->InitStart();

  uiRoot = SceneObject::create("UIController");
  // Kept inactive while the loader, camera child and controller are added, so they become active
  // together on a complete object.
  uiRoot->setActive(false);
  uiRoot->addComponent<tessar::AssetLoader>();
  uiCamera = SceneObject::create("Camera", uiRoot);
  uiCamera->addComponent<engine::EventCamera>();
  uiCamera->addComponent<engine::Camera>();
  uiCamera->addComponent<engine::AudioSource>();
  ui = uiRoot->addComponent<tessar::UIController>();
  uiRoot->setActive(true);

  mainCamera = SceneObject::create("Main Camera");
  mainCamera->setTag("MainCamera");
  mainCamera->setPosition(Vec3(0, 12, -12));
  mainCamera->lookAt(Vec3(0));
  mainCamera->addComponent<engine::Camera>();

  // Ground: a floor with its top at 0, a step 0.2 high, a 60-degree slope, and a wall off the walk layer.
  floor = box("Floor", Vec3(0, -0.5f, 0), Vec3(40, 1, 40), "walkable");
  // Centred at y 0.1 with height 0.2, it spans 0 to 0.2 and so rests on the floor.
  box("Step", Vec3(4, 0.1f, 0), Vec3(2, 0.2f, 2), "walkable");
  box("Slope", Vec3(-6, 1, 0), Vec3(4, 0.2f, 4), "walkable", Vec3(0, 0, 60));
  // Spans y 0 to 3 and z 5.75 to 6.25.
  box("Wall", Vec3(0, 1.5f, 6), Vec3(6, 3, 0.5f), "Default");

  SceneObject* navObj = SceneObject::create("Nav");
  auto* nav = navObj->addComponent<engine::NavWorld>();
  engine::NavMeshSource quad;
  quad.vertices = {{-20, 0, -20}, {-20, 0, 20}, {20, 0, 20}, {20, 0, -20}};
  quad.triangles = {0, 1, 2, 0, 2, 3};
  nav->addNavMeshGraph(quad, Vec3(0), Vec3(0), 1);
  nav->scan();

  controller = std::make_unique<engine::AnimatorController>();
  controller->setName("UnitController");
  // Each clip gets a state of the same name on layer 0; the flag tells whether it loops.
  for (auto [clip, len, loop] : std::initializer_list<std::tuple<const char*, float, bool>>{
           {"idle", 1.f, true}, {"run", 0.8f, true}, {"attack_01", 1.2f, false}, {"die", 1.f, false},
           {"stun", 1.f, true}, {"enter", 1.5f, false}, {"out", 1.f, false}, {"idle02", 1.f, true}}) {
    controller->addClip(clip, len, loop);
    controller->addState(0, clip, clip);
  }
  if (autoBattle()) makeBattle();
  // Drops what set-up logged, so a test starts with an empty log.
  log.clear();
}

// Needs the ui made by SetUp. The pool parent is assigned while the battle object is still
// inactive, so it is in place when the components start.
void BattleTest::makeBattle() {
  ui->Open("Battle/UIBattle");
  battleObj = SceneObject::create("Battle");
  battleObj->setActive(false);
  SceneObject* objs = SceneObject::create("BattleObjs", battleObj);
  loader = battleObj->addComponent<tessar::AssetLoader>();
  battle = battleObj->addComponent<tessar::LevelBattle>();
  pools = battleObj->addComponent<tessar::PoolMrg>();
  pools->m_BattleObjsParent = objs;
  battleObj->setActive(true);
  // Waiting on settle alone would not do: it succeeds at once if both loader lists are still
  // empty. The pool instance has to appear first.
  ASSERT_TRUE(stepUntil([] { return tessar::PoolMrg::GetInstance() != nullptr; })) << "the pools were never filled";
  ASSERT_TRUE(settle());
}

// The runtime is reset before the timers its hook uses and before the controller, whose raw
// pointer the units' animators were given.
void BattleTest::TearDown() {
  engine::Runtime::reset();
  timers.reset();
  engine::Bundle::unloadAll(true);
  engine::Resources::unloadAll();
  tessar::AssetBundleManager::DestroyInstance();
  tessar::AssetPosition::Instance().m_AssetPath_Dict.clear();
  engine::Paths::setUserData(oldUser);
  tessar::GlobalDefine::reset();
  tessar::BuildSettings::reset();
  tessar::battle::resetStatics();
  controller.reset();
  WorldTest::TearDown();
}

void BattleTest::step(int frames, float dt) { testing_support::stepFrames(frames, dt); }

void BattleTest::stepAndWait() {
  // Letting the worker finish first means the frame that follows can pick up its results.
  engine::IoWorker::waitIdle();
  testing_support::stepFrames(1, 0.02f);
}

bool BattleTest::settle() {
  return stepUntil([this] {
    // With no battle loader there is nothing to wait for, so this counts as settled.
    tessar::AssetLoader* l = loader;
    return !l || (l->m_WaitLoaded_List.empty() && l->m_WaitLoading_List.empty());
  });
}

SceneObject* BattleTest::makeUnitObject(const std::string& name, const Vec3& pos, const std::string& layer) {
  SceneObject* go = SceneObject::create(name);
  // Returned inactive, so that spawn can add the actor before anything on the object starts.
  go->setActive(false);
  go->setPosition(pos);
  go->setLayer(std::max(0, engine::Layers::nameToLayer(layer)));
  auto* cc = go->addComponent<engine::CharacterController>();
  cc->setRadius(0.3f);
  cc->setHeight(1.6f);
  // Half the height is 0.8, so a centre at 0.81 leaves the capsule's bottom 0.01 above the feet.
  cc->setCenter(Vec3(0, 0.81f, 0));  // the object's origin is at the unit's feet
  go->addComponent<engine::Animator>()->setController(controller.get());
  return go;
}

tessar::MapMaker* BattleTest::makeMap() {
  SceneObject* makerObj = SceneObject::create("MapMaker");
  makerObj->addComponent<tessar::AssetLoader>();
  auto* maker = makerObj->addComponent<tessar::MapMaker>();
  if (battle) battle->m_mapMaker = maker;
  // Both makeMap and addRoom create the map object if it is absent, so they work in either order.
  if (!SceneObject::find("map1")) SceneObject::create("map1");
  return maker;
}

SceneObject* BattleTest::addRoom(int nodeId, int dataRoomId, const Vec3& pos, float yaw) {
  SceneObject* map = SceneObject::find("map1");
  if (!map) map = SceneObject::create("map1");
  SceneObject* o = SceneObject::create("room" + std::to_string(nodeId), map);
  o->setPosition(pos);
  o->setEulerAngles(Vec3(0, yaw, 0));
  auto* room = o->addComponent<tessar::Room>();
  room->m_NodeId = nodeId;
  room->m_dataRoom = engine::makeShared<tessar::DataRoom>();
  room->m_dataRoom->m_DataRoomId = dataRoomId;
  room->m_DataRoomId = dataRoomId;
  return o;
}

engine::ValueArray BattleTest::lua(const std::string& code) {
  return tessar::LuaManager::Instance()->Lua()->doString(code, "=test");
}

// Code that runs without throwing is recorded as a test failure, and an empty string is returned.
std::string BattleTest::luaError(const std::string& code) {
  try {
    lua(code);
  } catch (const std::exception& e) {
    return e.what();
  }
  ADD_FAILURE() << "expected a Lua error from: " << code;
  return {};
}

void BattleTest::setGlobal(const std::string& name, engine::Object* obj) {
  lua_State* L = tessar::LuaManager::Instance()->Lua()->L();
  engine::lua::pushObject(L, obj);
  // Pops the pushed object, leaving the stack as it was.
  lua_setglobal(L, name.c_str());
}

int BattleTest::callCount(const std::string& fullName) {
  // A function that was never called has no list, which gives 0.
  auto r = lua("local l = Fake.calls['" + fullName + "'] return l and #l or 0");
  return int(r[0].asNumber());
}

engine::ValueArray BattleTest::callArgs(const std::string& fullName, int n) {
  // With three calls recorded, n = -1 gives i = 3 and n = -3 gives i = 1. An index with no call
  // returns no values. Unpacking up to c.n keeps nil arguments, which the length operator could
  // cut off.
  return lua("local l = Fake.calls['" + fullName + "'] or {} local i = " + std::to_string(n) +
             " if i < 0 then i = #l + 1 + i end local c = l[i] if not c then return end return unpack(c, 1, c.n)");
}

void BattleTest::setReturn(const std::string& fullName, const std::string& luaResults) {
  lua("Fake.returns['" + fullName + "'] = " + luaResults);
}

void BattleTest::setMissing(const std::string& fullName) { lua("Fake.missing['" + fullName + "'] = true"); }

// Only the record is replaced; answers and missing functions stay set.
void BattleTest::clearCalls() { lua("Fake.calls = {}"); }

}  // namespace battle_testing
