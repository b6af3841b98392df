// Monsters: their AI by kind, attack points around the hero, detection and the captain's alert,
// fall-back home, the tutorial boss and the two scripted exits.
#include "UnitsFixture.h"

#include "src/units/BaseAI.h"
#include "src/units/CSBuffBase.h"

using namespace tessar;
using engine::Vec3;
using units_testing::Request;

namespace {
// Builds monsters, heroes and detection spheres in a stepped scene and checks what the monsters do
// through their fields, the recorded state requests and the recorded Lua calls. Targeting claims
// one of four points around the hero, so several tests follow who holds which point as targets
// change. Detection leads from the sphere to the target, then to Lua for the cooldowns and, for a
// captain, on to the rest of its room. The scripted exits are timed in frames of 0.02 s, with
// checks just before and just after a change.
class MonsterTest : public units_testing::UnitsTest {};

// The kind alone does not decide: a Normal monster of type Trap gets no AI. Several kinds share
// the ordinary AI, and kinds 0, 5 and 11 end up with none.
TEST_F(MonsterTest, InitJoinsTheMonsterCampAndPicksTheAIByKind) {
  struct Case {
    int ai;
    ActorType type;
    const engine::ClassDesc* want;  // null: none made
  } cases[] = {
      {AiType::Normal, ActorType::Normal_Monster, &BaseAINormal::staticClass()},
      {AiType::Normal, ActorType::Trap, nullptr},
      {AiType::RunAway, ActorType::Normal_Monster, &ChestMonsterAI::staticClass()},
      {AiType::Worm, ActorType::Normal_Monster, &WormAI::staticClass()},
      {AiType::Explode, ActorType::Normal_Monster, &BaseAINormal::staticClass()},
      {AiType::Summon, ActorType::Normal_Monster, &BaseAINormal::staticClass()},
      {AiType::Captain, ActorType::Elite_Monster, &BaseAINormal::staticClass()},
      {AiType::GuideLevelBoss, ActorType::Boss, &BaseAINormal::staticClass()},
      {AiType::GuildBoss, ActorType::Guild_Boss, &GuildBossAI::staticClass()},
      {0, ActorType::Normal_Monster, nullptr},
      {5, ActorType::Normal_Monster, nullptr},
      {11, ActorType::Normal_Monster, nullptr},
  };
  int i = 0;
  for (auto& c : cases) {
    // Spread along x from -6 to 5, so each has its own place for the spawn position check.
    auto* m = spawn<MonsterController>("m" + std::to_string(i), Vec3(float(i) - 6, 0, 3));
    m->m_ai_type = c.ai;
    m->m_actorType = c.type;
    // Set to another camp first, so the check below shows that Init() itself puts the monster into
    // its camp.
    m->m_actorCamp = ActorCamp::Camp_A;
    m->Init();
    EXPECT_EQ(m->m_actorCamp, ActorCamp::Monster) << c.ai;
    EXPECT_EQ(m->SpawnPosition, m->sceneObject()->position());
    if (c.want) {
      ASSERT_TRUE(m->m_baseAi) << c.ai;
      // Compares the exact class, so a derived AI in place of the ordinary one would fail.
      EXPECT_EQ(m->m_baseAi->classDesc(), c.want) << c.ai;
      EXPECT_EQ(m->m_baseAi->m_masterActor.get(), m);
    } else {
      EXPECT_FALSE(m->m_baseAi) << c.ai;
    }
    ++i;
  }
  // A kind without an AI of its own keeps the one Lua gave.
  auto* kept = spawn<MonsterController>("kept", Vec3(5, 0, 5));
  kept->m_ai_type = 6;
  // A plain BaseAI set before Init(), so its survival can be told by its address.
  auto given = engine::makeShared<BaseAI>(kept);
  kept->m_baseAi = given;
  kept->Init();
  EXPECT_EQ(kept->m_baseAi.get(), given.get());
}

TEST_F(MonsterTest, FourMonstersTakeTheFourPointsAndAFifthPursuesTheHeroItself) {
  PlayerController* hero = makeHero(Vec3(0));
  // Each nearest a different point; the fifth comes last.
  const Vec3 at[] = {{3, 0, 0}, {0, 0, 3}, {-3, 0, 0}, {0, 0, -3}, {3, 0, 3}};
  // The order of the claims matters: the first four each find their nearest point free, and the
  // fifth finds all of them taken.
  std::vector<MonsterController*> ms;
  for (int i = 0; i < 5; ++i) {
    ms.push_back(makeMonster("m" + std::to_string(i), at[i]));
    ms.back()->SetTarget(hero->sceneObject());
  }
  for (int i = 0; i < 4; ++i) {
    // Both sides record the claim, the monster by index and the hero by holder, and they must
    // agree.
    EXPECT_EQ(ms[i]->m_attackPointIndex, i);
    EXPECT_EQ(hero->m_attackPointTarget[i].get(), ms[i]);
    EXPECT_EQ(ms[i]->getAttackPoint(), hero->m_attackPoints[i]);
  }
  // -1 means no point is held; the attack point is then the target's own position.
  EXPECT_EQ(ms[4]->m_attackPointIndex, -1);
  EXPECT_EQ(ms[4]->getAttackPoint(), Vec3(0));

  // A holder that changes target frees its point; the fifth takes it at its next update.
  ms[1]->SetTarget(nullptr);
  EXPECT_EQ(ms[1]->m_attackPointIndex, -1);
  // Without a target the answer is the origin, where the hero happens to stand as well.
  EXPECT_EQ(ms[1]->getAttackPoint(), Vec3(0));
  EXPECT_FALSE(hero->m_attackPointTarget[1].get());
  // The fifth monster stands at (3, 0, 3), but point 1 is the one free, so distance does not
  // matter here.
  EXPECT_EQ(ms[4]->updateAttackPoint(), hero->m_attackPoints[1]);
  EXPECT_EQ(ms[4]->m_attackPointIndex, 1);

  // A destroyed holder's point reads free.
  engine::destroy(ms[0]->sceneObject());
  // The destruction takes effect in this frame; after it the hero's entry for point 0 no longer
  // leads to a monster.
  step(1);
  ms[1]->SetTarget(hero->sceneObject());
  // Its old point 1 now belongs to the fifth monster and 2 and 3 are held, so it gets the point of
  // the destroyed one although others are nearer.
  EXPECT_EQ(ms[1]->m_attackPointIndex, 0);
  // The hero moved: the point moves with it.
  hero->sceneObject()->setPosition(Vec3(1, 0, 1));
  // Point 0 lies 0.6 from the hero on x: 1 + 0.6 = 1.6.
  EXPECT_EQ(ms[1]->getAttackPoint(), Vec3(1.6f, 0, 1));
}

TEST_F(MonsterTest, TiesKeepTheLowerIndexAndUnwalkablePointsAreNeverClaimed) {
  // Near the floor's east edge (x = 20): point 0 (+0.6 on x) hangs over nothing.
  PlayerController* hero = makeHero(Vec3(19.8f, 0, 0));
  // From x 21 the nearest would be point 0 at 20.4, which is beyond the edge. Points 1 and 3 are
  // both about 1.34 away and point 2, at 19.2, is 1.8 away.
  MonsterController* m = makeMonster("m", Vec3(21, 0, 0));
  m->SetTarget(hero->sceneObject());
  // Points 1 and 3 are equally near; the lower index wins.
  EXPECT_EQ(m->m_attackPointIndex, 1);
  // A target that is not the hero holds no point.
  MonsterController* other = makeMonster("o", Vec3(-3, 0, -3));
  // Changing to a target without points still gives back the point held on the hero.
  m->SetTarget(other->sceneObject());
  EXPECT_EQ(m->m_attackPointIndex, -1);
  EXPECT_FALSE(hero->m_attackPointTarget[1].get());
  EXPECT_EQ(m->getAttackPoint(), other->sceneObject()->position());
}

TEST_F(MonsterTest, AttractionDropsTheTargetAndTheDungeonModeRefusesAHeroOfAnotherRoom) {
  PlayerController* hero = makeHero(Vec3(0));
  MonsterController* m = makeMonster("m", Vec3(3, 0, 0));
  m->SetTarget(hero->sceneObject());
  ASSERT_EQ(m->m_attackPointIndex, 0);
  // While this is set, SetTarget() clears the target whatever it is given.
  m->m_bAttract = true;
  MonsterController* other = makeMonster("o", Vec3(-3, 0, -3));
  m->SetTarget(other->sceneObject());
  EXPECT_FALSE(m->m_target);
  // That call released nothing.
  EXPECT_EQ(hero->m_attackPointTarget[0].get(), m);
  m->m_bAttract = false;

  // A valid target is set first, so the refusal below shows as this one being kept, not as an
  // empty target.
  m->SetTarget(other->sceneObject());
  hero->m_roomId = 2;
  m->m_roomId = 1;
  // The value 4 makes SetTarget() compare rooms; with the hero in 2 and the monster in 1 the call
  // changes nothing.
  lua("GameMain.playerPosition = 4");
  m->SetTarget(hero->sceneObject());
  EXPECT_EQ(m->m_target.get(), other->sceneObject());
  hero->m_roomId = 1;
  m->SetTarget(hero->sceneObject());
  EXPECT_EQ(m->m_target.get(), hero->sceneObject());
  // Outside the dungeon mode rooms are not compared.
  lua("GameMain.playerPosition = 1");
  // Cleared first, as the hero is already the target and a refused call would otherwise go
  // unnoticed.
  m->SetTarget(nullptr);
  hero->m_roomId = 7;
  m->SetTarget(hero->sceneObject());
  EXPECT_EQ(m->m_target.get(), hero->sceneObject());
}

// ---- detection ----

class DetectTest : public units_testing::UnitsTest {
 protected:
  MonsterController* makeDetecting(const std::string& name, const Vec3& pos, int ai = AiType::Normal) {
    MonsterController* m = makeMonster(name, pos, ai);
    // The sphere starts at the view distance of 2 and grows to the pursuit distance of 5 once a
    // target is found; both changes are read from the stored sphere.
    m->_view_distance = 2;
    m->_pursuit_distance = 5;
    spheres[name] = addDetect(m, 2);
    return m;
  }
  std::map<std::string, engine::SphereCollider*> spheres;
};

TEST_F(DetectTest, AnEnemyEnteringActivatesTheMonsterAndPullsItsSpecialCooldowns) {
  PlayerController* hero = makeHero(Vec3(-10, 0, -10));
  MonsterController* m = makeDetecting("m", Vec3(0, 0, 0));
  SkillBase* normal = makeSkill(m, 5001, "m_bNormalSkill = true");
  SkillBase* special = makeSkill(m, 5002);
  // The cooldown comes as text and must be read as the number 3.5.
  setReturn("Battle.activeMonsterAndGetCd", "{'3.5'}");
  // A pet and a monster come near: nothing.
  auto* pet = spawn<Actor>("pet", Vec3(10, 0, 10), "Player");
  pet->m_actorType = ActorType::Pet;
  pet->m_actorCamp = ActorCamp::Camp_A;
  MonsterController* friendOf = makeMonster("friend", Vec3(10, 0, 11));
  // Both are created far away and moved in later, so they enter the sphere with their type and
  // camp already set.
  pet->sceneObject()->setPosition(Vec3(1, 0, 0));
  friendOf->sceneObject()->setPosition(Vec3(0, 0, 1));
  step(2);
  EXPECT_FALSE(m->m_target);
  EXPECT_EQ(callCount("Battle.activeMonsterAndGetCd"), 0);
  // No target yet: each stay tells Lua, with twice the view radius.
  EXPECT_GE(callCount("Battle.joyAttackCallLuaAndTarget"), 1);
  EXPECT_EQ(callArgs("Battle.joyAttackCallLuaAndTarget")[0].asNumber(), 4);

  hero->sceneObject()->setPosition(Vec3(1.5f, 0, 0));
  step(1);
  EXPECT_EQ(m->m_target.get(), hero->sceneObject());
  EXPECT_TRUE(m->m_bFirstActive);
  // The wider sphere now covers the pursuit distance.
  EXPECT_FLOAT_EQ(spheres["m"]->radius(), 5);
  EXPECT_EQ(callCount("Battle.activeMonsterAndGetCd"), 1);
  EXPECT_EQ(callArgs("Battle.activeMonsterAndGetCd")[0].toText(), "m");
  EXPECT_FLOAT_EQ(special->m_cd, 3.5f);
  // The answer goes to the special skill; the normal skill keeps its cooldown of 0.
  EXPECT_FLOAT_EQ(normal->m_cd, 0);
  // With a target the stays say nothing more.
  int stays = callCount("Battle.joyAttackCallLuaAndTarget");
  step(3);
  EXPECT_EQ(callCount("Battle.joyAttackCallLuaAndTarget"), stays);
}

TEST_F(DetectTest, NoCooldownFromLuaKeepsTheCooldownsAndTheAlertGoesOn) {
  PlayerController* hero = makeHero(Vec3(-10, 0, -10));
  MonsterController* captain = makeDetecting("captain", Vec3(0), AiType::Captain);
  captain->m_actorType = ActorType::Elite_Monster;
  SkillBase* special = makeSkill(captain, 5002);
  MonsterController* idle = makeMonster("idle", Vec3(5, 0, 5));
  // No function, a text that is no number, and no value at all: in none of these cases may the
  // cooldown change or the alert be lost.
  for (const char* answer : {"missing", "{'soon'}", "{}"}) {
    SCOPED_TRACE(answer);
    if (std::string(answer) == "missing") setMissing("Battle.activeMonsterAndGetCd");
    else {
      // The mark set by the first case has to go, or the function would stay missing for the other
      // two.
      lua("Fake.missing['Battle.activeMonsterAndGetCd'] = nil");
      setReturn("Battle.activeMonsterAndGetCd", answer);
    }
    // Each round starts over: targets cleared and the hero out of the sphere for two frames, so
    // that his return counts as entering again.
    captain->SetTarget(nullptr);
    idle->SetTarget(nullptr);
    hero->sceneObject()->setPosition(Vec3(-10, 0, -10));
    step(2);
    // The message must come from this round, not from the one before.
    log.clear();
    special->m_cd = 100;
    hero->sceneObject()->setPosition(Vec3(1, 0, 0));
    step(1);
    EXPECT_EQ(captain->m_target.get(), hero->sceneObject());
    // Not exactly 100, because the cooldown keeps running during the step.
    EXPECT_GT(special->m_cd, 99);
    EXPECT_TRUE(log.contains("activeMonsterAndGetCd"));
    EXPECT_EQ(idle->m_target.get(), hero->sceneObject());
  }
}

TEST_F(DetectTest, TheCaptainAlertsItsRoomButOnlyTheTargetlessShowTheMark) {
  PlayerController* hero = makeHero(Vec3(-10, 0, -10));
  setReturn("Battle.activeMonsterAndGetCd", "{0}");
  MonsterController* captain = makeDetecting("captain", Vec3(0), AiType::Captain);
  MonsterController* calm = makeMonster("calm", Vec3(6, 0, 6));
  MonsterController* busy = makeMonster("busy", Vec3(6, 0, 7));
  MonsterController* elsewhere = makeMonster("elsewhere", Vec3(7, 0, 6));
  MonsterController* dead = makeMonster("dead", Vec3(7, 0, 7));
  MonsterController* other = makeMonster("other", Vec3(-7, 0, 7));
  // The captain and four others share room 3; one of them is dead, so three can be alerted.
  for (auto* m : {captain, calm, busy, dead, other}) m->m_roomId = 3;
  elsewhere->m_roomId = 4;
  dead->m_death = true;
  // Gives this monster a target before the alert. It still turns to the hero, but shows no mark.
  busy->SetTarget(other->sceneObject());
  hero->sceneObject()->setPosition(Vec3(1, 0, 0));
  step(1);
  // Waits for the mark's effect to load, as the target is set before it can appear.
  ASSERT_TRUE(settle());
  for (auto* m : {captain, calm, busy, other}) EXPECT_EQ(m->m_target.get(), hero->sceneObject()) << m->sceneObject()->name();
  EXPECT_FALSE(elsewhere->m_target);
  EXPECT_FALSE(dead->m_target);
  auto marked = [](MonsterController* m) { return m->sceneObject()->findChild("buff_faxian(Clone)") != nullptr; };
  EXPECT_TRUE(marked(calm));
  EXPECT_TRUE(marked(other));
  EXPECT_FALSE(marked(busy));
  EXPECT_FALSE(marked(captain));
  EXPECT_FALSE(marked(elsewhere));
  // The mark hangs at the monster's own height above its origin.
  EXPECT_EQ(calm->sceneObject()->findChild("buff_faxian(Clone)")->localPosition(), Vec3(0, calm->m_high, 0));
}

TEST_F(DetectTest, ADetectionAreaWithoutItsSphereTurnsItselfOff) {
  MonsterController* m = makeMonster("m", Vec3(0));
  // The child object gets no sphere collider, so the component finds nothing to work with and is
  // disabled as soon as it is added.
  engine::SceneObject* d = engine::SceneObject::create("detect", m->sceneObject());
  auto* area = d->addComponent<MonsterDetectArea>();
  EXPECT_FALSE(area->enabled());
  EXPECT_TRUE(log.contains("\"detect\" sphere"));
}

TEST_F(DetectTest, FallBackSendsTheMonsterHomeWhole) {
  PlayerController* hero = makeHero(Vec3(-10, 0, -10));
  setReturn("Battle.activeMonsterAndGetCd", "{0}");
  MonsterController* m = makeDetecting("m", Vec3(2, 0, 2));
  m->setAttrValue("upper_hp", 100);
  m->setAttrValue("hp", 40);
  auto* buff = new CSBuffBase(m, 7, "nil", "nil");
  buff->resetData(10, BuffType::Sign);
  m->m_buffs.emplace_back(buff);
  // One unit from the monster, so within its view radius of 2.
  hero->sceneObject()->setPosition(Vec3(3, 0, 2));
  step(1);
  ASSERT_EQ(m->m_target.get(), hero->sceneObject());
  ASSERT_NE(m->m_attackPointIndex, -1);
  // Remembered now, because falling back resets the monster's index.
  int held = m->m_attackPointIndex;
  // Away from the spawn position and with changed state, so that each thing the fall-back restores
  // differs from its value beforehand.
  m->sceneObject()->setPosition(Vec3(5, 0, 5));
  m->m_bFirstBeHit = false;
  m->transSelfAction(ActionType::Move, engine::ValueArray{1, 0, 1});
  // The door triggers reach it through its AI.
  m->m_baseAi->doFallback();
  EXPECT_FALSE(m->m_target);
  EXPECT_FALSE(hero->m_attackPointTarget[size_t(held)].get());
  EXPECT_TRUE(m->m_bFirstBeHit);
  // The buff stays; falling back does not clear the list.
  EXPECT_EQ(m->m_buffs.size(), 1u);
  EXPECT_EQ(callCount("Battle.monsterDoFallCallLua"), 1);
  EXPECT_EQ(m->sceneObject()->position(), Vec3(2, 0, 2));
  // Health rises from 40 to the upper value of 100.
  EXPECT_FLOAT_EQ(m->getAttrValue("hp"), 100);
  EXPECT_TRUE(m->IsIdle());
  // The sphere shrinks from the pursuit distance back to the view distance, ready for a new
  // detection.
  EXPECT_FLOAT_EQ(spheres["m"]->radius(), 2);
  // An AI of an actor that is no monster does nothing.
  auto* plain = spawn<Actor>("plain", Vec3(-3, 0, 3));
  BaseAI ai(plain);
  ai.doFallback();
  // Still the one call made for the monster above.
  EXPECT_EQ(callCount("Battle.monsterDoFallCallLua"), 1);
}

// ---- the tutorial boss ----

TEST_F(MonsterTest, TheTutorialBossRagesOnceBelowItsShareAndThenNeverDies) {
  PlayerController* hero = makeHero(Vec3(-5, 0, 0));
  MonsterController* boss = makeMonster("boss", Vec3(0), AiType::GuideLevelBoss, ActorType::Boss);
  // 50 of 100 is exactly the share, and the rage needs less than that, so 49 sets it off.
  boss->setAttrValue("upper_hp", 100);
  boss->setAttrValue("hp", 50);
  step(1);
  EXPECT_FALSE(boss->isCastLastSkill);  // at the share exactly: no rage
  boss->setAttrValue("hp", 49);
  step(1);
  EXPECT_TRUE(boss->isCastLastSkill);
  EXPECT_EQ(callCount("GuideManager.onTipShow"), 1);
  EXPECT_EQ(callArgs("GuideManager.onTipShow")[0].toText(), "OnGuideBossCrazy");
  EXPECT_EQ(callCount("GuideManager.GetBoss"), 1);
  EXPECT_TRUE(boss->m_baseAi->m_bPause);
  EXPECT_TRUE(hero->m_bBackCitying);
  // isCastLastSkill stays set, so further frames below the share do not repeat the tip.
  step(3);
  EXPECT_EQ(callCount("GuideManager.onTipShow"), 1);
  // The rage already counts as the last skill: this death is refused and no skill is created
  // either.
  boss->OnDeath();
  EXPECT_FALSE(boss->m_death);
  EXPECT_EQ(callCount("Battle.createSkill"), 0);
}

TEST_F(MonsterTest, TheTutorialBossKilledBeforeItsRageCastsItsLastSkillOnce) {
  MonsterController* boss = makeMonster("boss", Vec3(0), AiType::GuideLevelBoss, ActorType::Boss);
  // No rage has happened yet, so the refused death makes up for it: the skill is created, added to
  // the boss and requested as an attack.
  boss->OnDeath();
  EXPECT_FALSE(boss->m_death);
  EXPECT_TRUE(boss->isCastLastSkill);
  ASSERT_EQ(callCount("Battle.createSkill"), 1);
  EXPECT_EQ(callArgs("Battle.createSkill")[0].asNumber(), 2056);
  EXPECT_TRUE(boss->skillById(2056));
  Request r = lastOf("boss");
  EXPECT_EQ(r.type, ActionType::Attack);
  EXPECT_EQ(r.param[0].toText(), "2056");
  // The flag set by the first call keeps the second from creating the skill again.
  boss->OnDeath();
  EXPECT_EQ(callCount("Battle.createSkill"), 1);
  // Any other kind dies and is sent to the Dead state.
  MonsterController* m = makeMonster("m", Vec3(3, 0, 3));
  m->OnDeath();
  EXPECT_TRUE(m->m_death);
  EXPECT_EQ(lastOf("m").type, ActionType::Dead);
}

// ---- the scripted exits ----

TEST_F(MonsterTest, AnExplodingMonsterBlastsHidesReportsAndGoes) {
  MonsterController* m = makeMonster("boom", Vec3(0), AiType::Explode);
  m->m_aiParam = "5008";
  // Outlives the object as a null handle, so the final destruction can be seen without touching
  // the monster.
  engine::Handle<engine::SceneObject> obj(m->sceneObject());
  m->onDisappear();
  // Taken off the list at once, long before the object goes.
  EXPECT_TRUE(battle->m_monsterList.empty());
  EXPECT_FALSE(m->_bCanBeHit);
  EXPECT_TRUE(m->m_baseAi->m_bPause);
  Request r = lastOf("boom");
  EXPECT_EQ(r.type, ActionType::Attack);
  EXPECT_EQ(r.param[0].toText(), "5008");
  step(74);  // 1.48 s
  EXPECT_TRUE(obj->activeSelf());
  // 76 frames are 1.52 s, so the hiding falls between 1.48 and 1.52 s.
  step(2);
  EXPECT_FALSE(obj->activeSelf());
  // 100 frames in all, 2.0 s: hidden but not yet reported. Two frames later the report is made.
  step(24);
  EXPECT_EQ(callCount("Battle.OnMonsterDeath"), 0);
  step(2);
  EXPECT_EQ(callCount("Battle.OnMonsterDeath"), 1);
  EXPECT_TRUE(m->m_death);
  // 200 frames in all; the object outlives its report by about 2 s and is gone by frame 203, at
  // 4.06 s.
  step(98);
  EXPECT_TRUE(obj.get());
  step(3);
  EXPECT_FALSE(obj.get());
}

TEST_F(MonsterTest, AnExplodingMonsterWithoutASkillIdStillVanishes) {
  // Even "50.5" is refused, so a number with a fraction does not count as a skill id.
  for (const char* param : {"", "boom", "50.5"}) {
    SCOPED_TRACE(param);
    units_testing::requests().clear();
    MonsterController* m = makeMonster("boom", Vec3(0), AiType::Explode);
    m->m_aiParam = param;
    engine::Handle<engine::SceneObject> obj(m->sceneObject());
    log.clear();
    m->onDisappear();
    EXPECT_TRUE(log.contains("m_aiParam"));
    EXPECT_TRUE(requestsOf("boom").empty());
    // 205 frames are 4.1 s, the whole exit, which runs on the same schedule without the attack.
    step(205);
    EXPECT_FALSE(obj.get());
  }
  // One report for each of the three rounds; the calls are not cleared in between.
  EXPECT_EQ(callCount("Battle.OnMonsterDeath"), 3);
}

TEST_F(MonsterTest, AChestMonsterWandersUntilItsTimeRunsOutThenVanishesWithItsEffect) {
  PlayerController* hero = makeHero(Vec3(-5, 0, 0));
  MonsterController* m = makeMonster("chest", Vec3(0), AiType::RunAway);
  // Lasts for one frame of 0.02 s but not for two.
  m->m_surviveTime = 0.03f;
  // 0.06 s pass here, more than the survival time, yet the monster still moves afterwards: the
  // time does not run before it has been found.
  step(3);
  EXPECT_TRUE(requestsOf("chest").empty());  // not found yet
  m->m_bFirstActive = true;
  step(1);
  ASSERT_EQ(requestsOf("chest").size(), 1u);
  Request r = lastOf("chest");
  EXPECT_EQ(r.type, ActionType::Move);
  backToIdle(m);
  // Idle again, it would ask for another move if it had time left.
  step(5);
  EXPECT_EQ(requestsOf("chest").size(), 1u);  // its time ran out: it stands still
  EXPECT_LE(m->m_surviveTime, 0);

  // The hero aims at the monster, so its exit has to clear his target too.
  hero->SetTarget(m->sceneObject());
  engine::Handle<engine::SceneObject> obj(m->sceneObject());
  m->onDisappear();
  EXPECT_FALSE(obj->activeSelf());
  EXPECT_FALSE(hero->m_target);
  EXPECT_FALSE(m->_bCanBeHit);
  EXPECT_TRUE(battle->m_monsterList.empty());
  EXPECT_TRUE(static_cast<ChestMonsterAI*>(m->m_baseAi.get())->m_bDisappear);
  // Hidden and reported within the call, where the exploding kind takes about 2 s.
  EXPECT_EQ(callCount("Battle.OnMonsterDeath"), 1);
  // The effect loads over some frames, so it is looked for only after this.
  ASSERT_TRUE(settle());
  engine::SceneObject* eff = engine::SceneObject::find("skillmonster_chuchang_01(Clone)");
  ASSERT_TRUE(eff);
  EXPECT_EQ(eff->position(), Vec3(0));
  // 2.02 s after the effect has settled, the hidden object itself is destroyed.
  step(101);
  EXPECT_FALSE(obj.get());
}

TEST_F(MonsterTest, AnOrdinaryMonsterOnlyLeavesTheListOnDisappear) {
  MonsterController* m = makeMonster("m", Vec3(0));
  m->onDisappear();
  EXPECT_TRUE(battle->m_monsterList.empty());
  EXPECT_TRUE(m->_bCanBeHit);
  EXPECT_TRUE(m->sceneObject()->activeSelf());
  // 4 s are well past the moment at which an exploding monster would have reported.
  step(200);
  EXPECT_EQ(callCount("Battle.OnMonsterDeath"), 0);
  EXPECT_TRUE(requestsOf("m").empty());
}

TEST_F(MonsterTest, LuaSeesTheMonsterButNotItsAI) {
  MonsterController* m = makeMonster("m", Vec3(0));
  // Hands the monster to Lua under a global name, so the script below works on the same object
  // that C++ reads afterwards.
  setGlobal("m", m);
  auto r = lua(
      "m.m_aiParam = '12' m.percent = 0.25 m.m_monsterName = 'Grub' "
      "local p = m:getAttackPoint() "
      "return m.m_attackPointIndex, p.x, m.SpawnPosition.x, m.m_lifeTimeExplode, type(m.m_baseAi.doUpdate)");
  EXPECT_EQ(m->m_aiParam, "12");
  EXPECT_FLOAT_EQ(m->percent, 0.25f);
  EXPECT_EQ(m->m_monsterName, "Grub");
  // No target was set, so no point is held and the attack point is the origin.
  EXPECT_EQ(r[0].asNumber(), -1);
  EXPECT_EQ(r[1].asNumber(), 0);
  EXPECT_EQ(r[3].asNumber(), 10);
  // m_baseAi can be indexed from Lua, but its doUpdate is not offered there and reads as nil.
  EXPECT_EQ(r[4].toText(), "nil");
}
}  // namespace
