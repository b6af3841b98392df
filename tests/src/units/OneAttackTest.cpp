// One attack end to end through the real states: a tap on a monster, the pursuit along its planned
// path, the attack with the skill Lua built, the damage step asking Lua for the hit, Lua's hit back
// through DealDamage, the number and blood bar, the death, the drop and the removal.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Input.h"
#include "engine/render/Camera.h"
#include "engine/core/World.h"
#include "engine/ui/Label.h"
#include "engine/ui/ProgressBar.h"
#include "src/battle/ActionAttack.h"
#include "src/battle/ActionPursuit.h"
#include "src/battle/PlayerController.h"
#include "src/battle/PlayerInput.h"
#include "src/skills/SkillBase.h"
#include "src/units/BaseAI.h"
#include "src/units/DropItem.h"
#include "src/units/MonsterController.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {

// What the game's scripts do on this road, in the fake module: the hero's normal skill (a single
// hit on frame 10 of a 1.2 s swing), the hit's size (60), and a monster's death report dropping
// item 1 where it fell.
const char* kRoadLua = R"LUA(
Fake.returns["Battle.createSkill"] = function(id, actor)
  local s = SkillBase()
  s.m_skillID = id
  s.m_bNormalSkill = true
  s.m_bRequireTarget = true
  s.m_skillDis = 1.5
  s.m_animName = "attack_01"
  local d = SkillActionDealDamage()
  d.m_skill = s
  d.m_hitFrame = "10"
  s:AddAction(d)
  actor:updateNormalSkill(s)
end
Fake.returns["Battle.calSkillDamage"] = function(atk, defenders, id)
  for _, d in ipairs(defenders) do d:DealDamage(atk, false, false, false, 60, 1, id) end
end
Fake.returns["Battle.actionDeadCallLua"] = function(a)
  if a.m_actorType ~= ActorType.Player then a:OnMonsterDeath() end
end
Fake.returns["Battle.OnMonsterDeath"] = function(room, id, uid, a)
  local p = a.sceneObject.position
  LevelBattle.getInstance():showDropItem("drop-" .. uid, 1, 3, p, p + Vector3.New(0.5, 0, 0), 0)
end
Fake.returns["TableData.getItemDataById"] = function() return { quality = "2", icon = "sword", type1 = "1" } end
)LUA";

class OneAttackTest : public battle_testing::BattleTest {
 protected:
  void addContent(const std::filesystem::path& c) override { battle_testing::writeDropContent(c); }
  void SetUp() override {
    BattleTest::SetUp();
    input = battleObj->addComponent<PlayerInput>();
    hero = spawn<PlayerController>("player", Vec3(0), "Player");
    hero->m_actorType = ActorType::Player;
    hero->m_actorCamp = ActorCamp::Camp_A;
    hero->Init();
    hero->setAttrValue("speed", 5);
    hero->m_normalSkillId = 1001;
    battle->SetPlayer(hero->sceneObject());
    monster = spawn<MonsterController>("m1", Vec3(7, 0, 3));
    monster->m_actorType = ActorType::Normal_Monster;
    monster->m_actorCamp = ActorCamp::Monster;
    monster->m_uniqueId = "m1";
    monster->Init();
    battle->addMonster2List(monster);
    monster->setAttrValue("hp", 100);
    monster->setAttrValue("upper_hp", 100);
    step();
    monster->m_baseAi.reset();  // the monster stands: the road is the hero's
    lua(kRoadLua);
    setGlobal("hero", hero);
    lua("Battle.createSkill(hero.m_normalSkillId, hero)");  // the hero's set-up, as the scripts run it
    step(30);  // the input's set-up, and the physics clock past one move interval
    ASSERT_TRUE(settle());
    clearCalls();
  }
  void tap(const Vec3& world) {
    Vec3 screen = engine::Camera::main()->worldToScreenPoint(world);
    engine::Input::pressMouse(0, engine::Vec2(screen.x, screen.y));
    step();
    engine::Input::releaseMouse(0, engine::Input::mousePosition());
  }
  std::vector<SceneObject*> numbers() {
    std::vector<SceneObject*> out;
    for (SceneObject* c : uiCamera->children())
      if (c->name().find("monsterLoseHpLabel") != std::string::npos && c->activeSelf()) out.push_back(c);
    return out;
  }
  std::vector<DropItem*> drops() {
    std::vector<DropItem*> out;
    for (SceneObject* r : engine::World::get().activeScene()->rootObjects())
      if (auto* d = r->getComponent<DropItem>(); d && !r->destroying()) out.push_back(d);
    return out;
  }

  PlayerInput* input = nullptr;
  PlayerController* hero = nullptr;
  MonsterController* monster = nullptr;
};

TEST_F(OneAttackTest, ATapOnAMonsterPursuesAttacksHitsThroughLuaKillsDropsAndRemovesIt) {
  engine::Handle<SceneObject> monsterObj(monster->sceneObject());
  SkillBase* skill = hero->skillById(1001);
  ASSERT_NE(skill, nullptr) << "Lua's createSkill put the normal skill in the table";
  ASSERT_EQ(hero->m_normalSkill.get(), skill);

  // The tap: the hero takes the monster and pursues it along a planned path.
  tap(monster->sceneObject()->position() + Vec3(0, 1, 0));
  EXPECT_EQ(hero->m_target.get(), monster->sceneObject());
  auto* pursuit = dynamic_cast<ActionPursuit*>(hero->m_curAction.get());
  ASSERT_NE(pursuit, nullptr) << int(hero->getCurStatusType());
  EXPECT_EQ(pursuit->m_destination, monster->sceneObject()->position());
  ASSERT_TRUE(stepUntil([&] { return pursuit->m_path.has_value() || hero->getCurStatusType() != ActionType::Pursuit; }, 50));
  ASSERT_TRUE(pursuit->m_path);
  EXPECT_GE(pursuit->m_path->size(), 2u);
  EXPECT_TRUE(hero->getComponent<engine::Animator>()->currentState(0).isName("run"));

  // The pursuit ends in range, in an attack with the normal skill.
  int frames = 0;
  while ((hero->getCurStatusType() == ActionType::Pursuit) && frames < 300) {
    step();
    ++frames;
  }
  ASSERT_TRUE((hero->getCurStatusType() == ActionType::Attack)) << int(hero->getCurStatusType());
  float gap = glm::length(hero->sceneObject()->position() - monster->sceneObject()->position());
  EXPECT_LE(gap, 1.5f);
  EXPECT_GT(gap, 1.0f) << "stopped at the skill's reach";
  EXPECT_LT(frames, 120) << "about 6.3 units at speed 5";
  EXPECT_EQ(callCount("Battle.createSkill"), 0) << "the skill was already in the table";
  EXPECT_EQ(callCount("Battle.playSkillCallLua"), 1);
  EXPECT_EQ(callCount("Battle.onUseSkill"), 1);
  EXPECT_EQ(skill->m_attacked.get(), monster->sceneObject());

  // Frame 10 of the swing (a third of a second): the damage step asks Lua, Lua hits back.
  ASSERT_TRUE(stepUntil([&] { return callCount("Battle.calSkillDamage") > 0; }, 40));
  auto asked = callArgs("Battle.calSkillDamage");
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].asObject(), hero);
  EXPECT_EQ(asked[2].asNumber(), 1001);
  EXPECT_EQ(monster->getAttrValue("hp"), 40);
  EXPECT_EQ(callCount("Battle.DealDamage"), 1) << "the block question";
  ASSERT_TRUE(settle());
  auto shown = numbers();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->getComponent<engine::Label>()->text(), "60");
  SceneObject* bar = monster->m_bloodPrefab.get();
  ASSERT_NE(bar, nullptr);
  SceneObject* blood = bar->findChild("UIBlood");
  EXPECT_TRUE(blood->activeSelf());
  EXPECT_FLOAT_EQ(blood->findChild("Slider")->getComponent<engine::ProgressBar>()->value(), 0.4f);
  EXPECT_FALSE(monster->m_death);

  // The swing ends, Idle engages again from range, and the second hit kills.
  ASSERT_TRUE(stepUntil([&] { return monster->m_death; }, 200));
  EXPECT_EQ(monster->getAttrValue("hp"), 0);
  EXPECT_EQ(callCount("Battle.calSkillDamage"), 2);
  EXPECT_EQ(callCount("Battle.playSkillCallLua"), 2);
  EXPECT_EQ(hero->m_KillNum, 1);
  EXPECT_TRUE((monster->getCurStatusType() == ActionType::Dead));
  EXPECT_FALSE(monster->m_bloodPrefab) << "the bar went with the death";
  EXPECT_FALSE(monster->sceneObject()->activeSelf()) << "hidden at once";
  EXPECT_EQ(hero->m_target.get(), nullptr);
  EXPECT_EQ(callCount("Battle.actionDeadCallLua"), 1);
  auto report = callArgs("Battle.OnMonsterDeath");
  ASSERT_EQ(report.size(), 4u);
  EXPECT_EQ(report[2].asString(), "m1");

  // The drop Lua asked for falls beside the body, and the body is removed 2.5 s after the death.
  ASSERT_TRUE(stepUntil([&] { return !drops().empty() && drops()[0]->_box; }, 100));
  DropItem* d = drops()[0];
  EXPECT_EQ(d->_itemUid, "drop-m1");
  EXPECT_EQ(d->_itemId, 1);
  ASSERT_TRUE(monsterObj);
  step(150);
  EXPECT_FALSE(monsterObj) << "removed";
  EXPECT_TRUE(battle->m_monsterList.empty());
  EXPECT_FALSE(d->_bDrop) << "landed";
  EXPECT_NEAR(d->sceneObject()->position().x, 7.5f, 1e-4f);

  // The hero, its target gone, idles; nothing hits again.
  EXPECT_TRUE(hero->IsIdle());
  EXPECT_EQ(callCount("Battle.calSkillDamage"), 2);
  EXPECT_EQ(callCount("Battle.actionDeadCallLua"), 1);
}

}  // namespace
