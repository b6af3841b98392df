#pragma once
// A battle scene for tests: packed content (the pooled assets, bars, label windows, effects) served
// by the real loaders, the window manager with its UI camera, the real Lua interpreter with a fake
// `Battle` module (and the other tables the battle calls) that records calls and answers what the
// test set, the battle object (LevelBattle, its loader, PoolMrg), the main camera and a walkable
// floor with a step, a steep slope and a wall, scanned into a path graph. Random is seeded; frames
// are stepped by hand.
//
//   Actor* m = spawn<Actor>("m1", {1, 0, 0});
//   setReturn("Battle.getSkillWarningTime", "{0.5, 'Fire!'}");
//   step(10);
//   EXPECT_EQ(callCount("Battle.onUseSkill"), 1);
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Shared.h"
#include "engine/physics/CharacterController.h"
#include "src/battle/Actor.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PoolMrg.h"
#include "src/core/TimerManager.h"
#include "src/core/UIController.h"
#include "src/dungeon/MapMaker.h"
#include "src/resources/AssetLoader.h"
#include "engine/lua/LuaValue.h"
#include "support/TestSupport.h"

namespace battle_testing {

// The content folder the fixture packs; tests may add files before SetUp packs it.
void writeBattleContent(const std::filesystem::path& contentDir);
// The drop template, its box effects (cube01..05 but cube04; the box animation lasts
// 1 s), and coin and skill-point templates with particles (the point's lifetime 3 s) and a trail.
void writeDropContent(const std::filesystem::path& contentDir);

class BattleTest : public testing_support::WorldTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Content added to the folder before it is packed.
  virtual void addContent(const std::filesystem::path&) {}
  // Whether SetUp builds the battle object (false: the test builds it itself with makeBattle).
  virtual bool autoBattle() const { return true; }

  void makeBattle();
  // Steps frames of one physics step each (0.02 s), the default, so one frame = one actor step.
  void step(int frames = 1, float dt = 0.02f);
  // Steps until `done` holds, giving the loader's worker time between frames; false at the limit.
  template <class F>
  bool stepUntil(F done, int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      stepAndWait();
    }
    return done();
  }
  void stepAndWait();
  // Until the battle loader holds nothing in flight (the pools filled, effects arrived).
  bool settle();

  // An actor of class T on a capsule controller with an animator playing the fixture's clips.
  template <class T = tessar::Actor>
  T* spawn(const std::string& name, const engine::Vec3& pos, const std::string& layer = "Monster") {
    engine::SceneObject* go = makeUnitObject(name, pos, layer);
    T* a = go->addComponent<T>();
    go->setActive(true);
    return a;
  }
  engine::SceneObject* makeUnitObject(const std::string& name, const engine::Vec3& pos, const std::string& layer);

  // A map without its generator: a map maker known to the battle and the map object "map1", to
  // which addRoom adds rooms (node id, data room id) placed and turned by yaw in degrees.
  tessar::MapMaker* makeMap();
  engine::SceneObject* addRoom(int nodeId, int dataRoomId, const engine::Vec3& pos, float yaw = 0);

  // Lua.
  engine::ValueArray lua(const std::string& code);
  std::string luaError(const std::string& code);
  // Pushes a native object into the Lua global `name`.
  void setGlobal(const std::string& name, engine::Object* obj);
  // The fake module: calls recorded by full name ("Battle.onUseSkill"), answers set as Lua code
  // (a table of results or a function computing them), functions made missing.
  int callCount(const std::string& fullName);
  // The arguments of the n-th call (1-based; negative counts from the end), as Lua shows them.
  engine::ValueArray callArgs(const std::string& fullName, int n = -1);
  void setReturn(const std::string& fullName, const std::string& luaResults);
  void setMissing(const std::string& fullName);
  void clearCalls();

  testing_support::TempDir dir;
  std::string oldUser;
  engine::SceneObject* battleObj = nullptr;
  tessar::LevelBattle* battle = nullptr;
  tessar::AssetLoader* loader = nullptr;
  tessar::PoolMrg* pools = nullptr;
  engine::SceneObject* uiRoot = nullptr;
  engine::SceneObject* uiCamera = nullptr;
  tessar::UIController* ui = nullptr;
  engine::SceneObject* mainCamera = nullptr;
  engine::SceneObject* floor = nullptr;
  std::unique_ptr<QAV::TimerManager> timers;
  std::unique_ptr<engine::AnimatorController> controller;
  int timerHook = -1;
};

}  // namespace battle_testing
