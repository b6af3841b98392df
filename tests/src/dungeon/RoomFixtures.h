#pragma once
// Small hand-built dungeon floors for the room component tests: a "map1" root whose children are
// room objects with a "Bounds" box, an "objs" child and whatever a test adds, the map maker's
// tree of nodes over them, and a state that holds the hero in a moving action.
#include <string>

#include "engine/physics/Colliders.h"
#include "src/battle/ActionBase.h"
#include "src/battle/ActionMrg.h"
#include "src/battle/PlayerController.h"
#include "src/dungeon/MapMaker.h"
#include "src/dungeon/Room.h"
#include "support/battle/BattleFixture.h"

namespace room_fixtures {

// A state that only holds its type, so the hero counts as moving (or not) while a test decides.
class HeldState : public tessar::ActionBase {
  ENGINE_CLASS(HeldState, tessar::ActionBase)

 public:
  using ActionBase::ActionBase;
};

class RoomTest : public battle_testing::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    tessar::ActionMrg::registerState<HeldState>(tessar::ActionType::MoveJoy);
    map = engine::SceneObject::create("map1");
    mapMaker = engine::SceneObject::create("MapMaker")->addComponent<tessar::MapMaker>();
    battle->m_mapMaker = mapMaker;
  }

  // A room object under "map1" at `pos` with a "Bounds" box of `size` (full size; no collider when
  // `collider` is false, no "Bounds" at all when `bounds` is false) and an "objs" child, and its
  // node under `parent` (the tree's root when there is none yet).
  tessar::MapNode* addRoom(tessar::MapNode* parent, engine::Vec3 pos, engine::Vec3 size, bool bounds = true,
                           bool collider = true, bool objs = true) {
    auto node = engine::makeShared<tessar::MapNode>();
    node->m_NodeId = nextId++;
    engine::SceneObject* room = engine::SceneObject::create("room" + std::to_string(node->m_NodeId), map);
    room->setPosition(pos);
    if (bounds) {
      engine::SceneObject* b = engine::SceneObject::create("Bounds", room);
      if (collider) {
        auto* box = b->addComponent<engine::BoxCollider>();
        box->setSize(size);
        box->setEnabled(false);  // a box to read, never in the way
      }
    }
    if (objs) engine::SceneObject::create("objs", room);
    node->m_instantiate = room;
    node->m_transform = room;
    tessar::MapNode* raw = node.get();
    if (parent) parent->m_children.push_back(node);
    else mapMaker->m_nodeRoot = node;
    return raw;
  }

  tessar::PlayerController* makeHero(engine::Vec3 pos) {
    hero = spawn<tessar::PlayerController>("hero", pos, "Player");
    hero->sceneObject()->setTag("Player");
    return hero;
  }
  void setMoving(bool moving) {
    hero->transSelfAction(moving ? tessar::ActionType::MoveJoy : tessar::ActionType::Idle, engine::ValueArray{});
  }

  engine::SceneObject* map = nullptr;
  tessar::MapMaker* mapMaker = nullptr;
  tessar::PlayerController* hero = nullptr;
  int nextId = 1001;
};

}  // namespace room_fixtures
