// The battle scene's services: rolls through the Lua formulas, walkability, the enemy search,
// effect speed and duration, rooms, the save archive, relive, and the scene's pools.
#include <gtest/gtest.h>

#include "engine/core/Device.h"
#include "engine/physics/Colliders.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Tweens.h"
#include "src/battle/PlayerController.h"
#include "src/core/ArchivesHelper.h"
#include "src/core/MyPlayerPrefs.h"
#include "src/dungeon/Room.h"
#include "src/skills/SkillBase.h"
#include "src/skills/TimedEffects.h"
#include "src/units/BattleLabelManager.h"
#include "src/units/PetController.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {
// These tests call the services of the battle scene directly and compare results, logged messages
// and recorded Lua calls. Formulas are replaced through setReturn, whose table lists the values
// the Lua function gives back, so a test decides what the C++ side receives. Objects that were
// just placed need syncTransforms before a physics query can find them, and loads or delayed work
// need settle, step or stepUntil. SetPlayer comes before the calls that act on the hero. Map
// lookups rely on a root object named map1, with rooms below it that carry a node id. Pools, saved
// preferences and the static instances are shared state, so the order of calls within a test
// matters.
class BattleSceneTest : public battle_testing::BattleTest {};

// A roll of 0..99 is critical when it is at most a hundred times the formula's result, and a miss
// when it is above that. The dodge formula therefore gives the chance to hit. At 0 only a roll of
// 0 passes, about 20 of 2000 rolls; at 0.99 the highest roll, 99, still passes.
TEST_F(BattleSceneTest, CritAndMissRollAgainstTheFormulasChance) {
  Actor* a = spawn("a", Vec3(0));
  Actor* d = spawn("d", Vec3(1, 0, 0));
  // Each row: the formula's result and how many of 2000 seeded rolls come out true.
  struct Case {
    const char* result;
    int critLow, critHigh, missLow, missHigh;
  } cases[] = {
      {"0", 1, 60, 1940, 1999},      // a roll of 0 counts as critical (and as a hit) even at 0
      {"0.99", 2000, 2000, 0, 0},    // at 0.99 every roll of 0..99 is critical, none misses
      {"1", 2000, 2000, 0, 0},
      {"'0.5'", 900, 1100, 900, 1100},  // a numeric text serves as well
  };
  for (auto& c : cases) {
    setReturn("Battle.formula_fight_crit", std::string("{") + c.result + "}");
    setReturn("Battle.formula_fight_dodge", std::string("{") + c.result + "}");
    int crits = 0, misses = 0;
    for (int i = 0; i < 2000; ++i) {
      // The bool results add up as 0 or 1, so the sums are the numbers of crits and misses.
      crits += battle->isCrit(a, d);
      misses += battle->isMiss(a, d);
    }
    EXPECT_GE(crits, c.critLow) << c.result;
    EXPECT_LE(crits, c.critHigh) << c.result;
    EXPECT_GE(misses, c.missLow) << c.result;
    EXPECT_LE(misses, c.missHigh) << c.result;
  }
  // The attacker's crit and the defender's resilience go to the formula in this order. Different
  // values, 7 and 3, would reveal a swap.
  a->setAttrValue("crit", 7);
  d->setAttrValue("resilience", 3);
  battle->isCrit(a, d);
  auto args = callArgs("Battle.formula_fight_crit");
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(args[0].asNumber(), 7);
  EXPECT_EQ(args[1].asNumber(), 3);
}

TEST_F(BattleSceneTest, MissingFormulaResultsGiveNoCritNoMissBlockZeroAndTimeZero) {
  Actor* a = spawn("a", Vec3(0));
  // {n = 0} stands for a function that returns nothing at all, while the dodge formula returns a
  // text that is no number. Both count as a missing result, unlike the text '0.5', which converts.
  setReturn("Battle.formula_fight_crit", "{n = 0}");
  setReturn("Battle.formula_fight_dodge", "{'not a number'}");
  setReturn("Battle.getBlockPer", "{n = 0}");
  setReturn("Battle.getEffectTime", "{n = 0}");
  // A missing result is not treated as a chance of 0. At 0, about 2 of 200 rolls would be critical
  // and about 198 would miss, so many rolls are needed to show that neither ever happens here.
  for (int i = 0; i < 200; ++i) {
    EXPECT_FALSE(battle->isCrit(a, a));
    EXPECT_FALSE(battle->isMiss(a, a));
  }
  EXPECT_EQ(battle->getBlockPer(), 0);
  EXPECT_EQ(battle->getEffectTime("x"), 0);
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "formula_fight_crit gave no number"));
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "getBlockPer"));
}

TEST_F(BattleSceneTest, TheSameSeedRollsTheSameBattle) {
  Actor* a = spawn("a", Vec3(0));
  setReturn("Battle.formula_fight_crit", "{0.3}");
  auto rolls = [&] {
    // Seeding at the start of each run puts the generator back to the same state, so the 64 rolls,
    // written as a string of 1 and 0, have to match one by one.
    engine::Random::seed(77);
    std::string s;
    for (int i = 0; i < 64; ++i) s += battle->isCrit(a, a) ? '1' : '0';
    return s;
  };
  EXPECT_EQ(rolls(), rolls());
}

TEST_F(BattleSceneTest, TheTurnSpeedIsAtLeastFive) {
  struct Case {
    const char* value;
    float speed;
  } cases[] = {{"0", 5}, {"-3", 5}, {"4", 5}, {"8", 8}, {"nil", 5}};
  for (auto& c : cases) {
    lua(std::string("InputManager.ACTOR_ROTATE_SPEED = ") + c.value);
    // The Lua setting is read in start(), so each row has to start the battle again. Values below
    // 5, and a missing one, are raised to 5; 8 is kept.
    battle->start();
    EXPECT_EQ(battle->ACTOR_ROTATE_SPEED, c.speed) << c.value;
  }
}

TEST_F(BattleSceneTest, CanMoveFindsWalkableGroundWithinFiveUnits) {
  struct Case {
    Vec3 p;
    bool ok;
  } cases[] = {{{0, 0, 0}, true},   {{0, 4.9f, 0}, true}, {{0, 5.1f, 0}, false}, {{0, -4.9f, 0}, true},
               {{0, -5.1f, 0}, false}, {{30, 0, 0}, false}, {{30, 0, 30}, false}};
  // Ground on another layer does not count.
  SceneObject* rock = SceneObject::create("rock");
  // The box is 1 high and centred at -0.5, so its top is at height 0, right under the point (30,
  // 0, 30). Only its layer keeps that point from being walkable.
  rock->setPosition(Vec3(30, -0.5f, 30));
  rock->addComponent<engine::BoxCollider>()->setSize(Vec3(4, 1, 4));
  engine::Physics::syncTransforms();
  for (auto& c : cases) EXPECT_EQ(LevelBattle::canMove(c.p), c.ok) << c.p.x << "," << c.p.y << "," << c.p.z;
}

TEST_F(BattleSceneTest, GetEnemyListsLiveActorsOfOtherCampsOnceAndNeverTrapsOrPets) {
  // Sets camp, type and id by hand, so that each actor below differs from a valid enemy in one
  // respect and tests one rule of the search.
  auto actorAt = [&](const char* n, Vec3 p, ActorCamp camp, ActorType type) {
    Actor* a = spawn(n, p);
    a->m_actorCamp = camp;
    a->m_actorType = type;
    a->m_uniqueId = n;
    return a;
  };
  Actor* foe = actorAt("foe", Vec3(1, 0, 0), ActorCamp::Monster, ActorType::Normal_Monster);
  // The overlap query can report an actor once for each collider. The second collider makes sure
  // that the result still lists the foe only once.
  foe->sceneObject()->addComponent<engine::SphereCollider>()->setRadius(0.4f);  // a second collider
  actorAt("friend", Vec3(0, 0, 1), ActorCamp::Camp_A, ActorType::Normal_Monster);
  actorAt("trap", Vec3(-1, 0, 0), ActorCamp::Monster, ActorType::Trap);
  actorAt("pet", Vec3(0, 0, -1), ActorCamp::Camp_B, ActorType::Pet);
  // The dead boss stands about 1.41 from the centre, inside the radius of 2, so only its death
  // excludes it. The far one, at 9, fails on distance alone.
  Actor* dead = actorAt("dead", Vec3(1, 0, 1), ActorCamp::Monster, ActorType::Boss);
  dead->m_death = true;
  actorAt("far", Vec3(9, 0, 0), ActorCamp::Monster, ActorType::Boss);
  engine::Physics::syncTransforms();
  auto found = battle->getEnemy(ActorCamp::Camp_A, Vec3(0), 2);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], foe);
}

TEST_F(BattleSceneTest, EffectSpeedRescalesParticlesAndIgnoresBadSpeeds) {
  SceneObject* eff = SceneObject::create("eff");
  // The particle system sits on a child, so the speed change has to search below the effect's
  // root.
  auto* ps = SceneObject::create("p", eff)->addComponent<engine::ParticleSystem>();
  ps->startDelay = 0.4f;
  // The rows share one particle system and run in order. Zero, negative and NaN speeds change
  // nothing, so the delay is still 0.4 when the last row halves it to 0.2 and doubles the
  // playback.
  struct Case {
    float speed, delay, playback;
  } cases[] = {{1, 0.4f, 1}, {0, 0.4f, 1}, {-2, 0.4f, 1}, {std::nanf(""), 0.4f, 1}, {2, 0.2f, 2}};
  for (auto& c : cases) {
    battle->chnageEffectSpeed(eff, c.speed);
    EXPECT_FLOAT_EQ(ps->startDelay, c.delay) << c.speed;
    EXPECT_FLOAT_EQ(ps->simulationSpeed, c.playback) << c.speed;
  }
  EXPECT_TRUE(log.contains(engine::LogKind::Warning, "not a positive number"));
  // An effect without particles has a duration of 0, not an error.
  EXPECT_EQ(battle->getEffectDuration(SceneObject::create("empty")), 0);
  ps->duration = 1;
  ps->startLifetime = 0.5f;
  EXPECT_FLOAT_EQ(battle->getEffectDuration(eff), 1.2f) << "delay 0.2 plus the longer of duration and lifetime";
}

TEST_F(BattleSceneTest, RoomsAreFoundByNodeIdUnderTheMapRoot) {
  SceneObject* map = SceneObject::create("map1");
  SceneObject* room = SceneObject::create("room7", map);
  room->setPosition(Vec3(10, 0, 0));
  room->addComponent<Room>()->m_NodeId = 7;
  EXPECT_EQ(battle->getRoomTransformById(7), room);
  EXPECT_EQ(battle->getRoomTransformById(8), nullptr);
  // Positions from the server are relative to their room: x 1 in a room at x 10 becomes 11 in the
  // world.
  EXPECT_EQ(battle->getActorPosByServer(7, Vec3(1, 0, 0)), Vec3(11, 0, 0));
  EXPECT_EQ(battle->getActorPosByServer(8, Vec3(1, 0, 0)), Vec3(1, 0, 0)) << "unknown node: unchanged";
  Actor* hero = spawn("hero", Vec3(12, 0, 3));
  // This is the reverse conversion: world (12, 0, 3) minus the room's (10, 0, 0) gives (2, 0, 3).
  Vec3 local = hero->getPlayerLoaclPos(7);
  EXPECT_NEAR(local.x, 2, 1e-4f);
  EXPECT_NEAR(local.z, 3, 1e-4f);
  hero->sendEnterRoom2Server(7);
  auto args = callArgs("Battle.enterRoom");
  EXPECT_EQ(args[0].asNumber(), 7);
}

TEST_F(BattleSceneTest, ABadLeftoverArchiveIsLoggedAndItsFolderStillDeleted) {
  ArchivesHelper::CreateDirectory(ArchivesHelper::folderName());
  // The file exists but holds no valid archive, so reading it must fail. The failure only logs a
  // warning and must not stop the deletion of the folder, or the bad archive would be met again.
  ArchivesHelper::CreateFile(ArchivesHelper::filePath(), "not an archive");
  ASSERT_TRUE(ArchivesHelper::IsDirectoryExists());
  battle->ResetArchivesData();
  EXPECT_FALSE(ArchivesHelper::IsDirectoryExists());
  EXPECT_TRUE(log.contains(engine::LogKind::Warning, "could not be read"));
}

// The grey camera effect is optional for the relive: without it a warning is logged and the rest
// of the work goes on. The battle is paused first, so that lifting the pause can be seen.
TEST_F(BattleSceneTest, RelivingWithoutAGreyCameraStillRevivesAndUnpauses) {
  auto* hero = spawn<PlayerController>("hero", Vec3(0), "Player");
  battle->SetPlayer(hero->sceneObject());
  battle->setPause(true);
  battle->RelivePlayer();
  EXPECT_FALSE(battle->getIsPause());
  EXPECT_TRUE(log.contains(engine::LogKind::Warning, "no CameraGray"));
}

TEST_F(BattleSceneTest, SetPlayerMakesTheHeroIdleAndFindsNoFogOutsideTheDungeon) {
  auto* hero = spawn<PlayerController>("hero", Vec3(0), "Player");
  // A wrong type is set on purpose, because SetPlayer has to overwrite whatever type the actor
  // had.
  hero->m_actorType = ActorType::Normal_Monster;
  battle->SetPlayer(hero->sceneObject());
  EXPECT_EQ(battle->m_playerController.get(), hero);
  EXPECT_EQ(hero->m_actorType, ActorType::Player);
  // With this Lua value set, SetPlayer looks for the fog component on the camera. The fixture's
  // camera has none, so the call logs an error and carries on.
  lua("GameMain.playerPosition = 4");
  battle->SetPlayer(hero->sceneObject());
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "can not find the FogWar Component on the camera!"));
}

TEST_F(BattleSceneTest, TheMonsterListAndOnlineActors) {
  Actor* m = spawn("m", Vec3(0));
  m->m_uniqueId = "u1";
  battle->addMonster2List(m);
  battle->addMonster2List(m);
  EXPECT_EQ(battle->getMonsterList().size(), 2u) << "no duplicate check";
  EXPECT_EQ(battle->getActorById("u1"), m);
  EXPECT_EQ(battle->getActorById("zz"), nullptr);
  // Removal takes out one entry, not every entry of that actor: two additions and one removal
  // leave one.
  battle->removeMonsterList(m);
  EXPECT_EQ(battle->getMonsterList().size(), 1u);
  setGlobal("lb", battle);
  EXPECT_TRUE(lua("return LevelBattle.getInstance() == lb and lb:getMonsterList()[1] ~= nil")[0].asBool());
}

// ---- pools ----

class PoolTest : public battle_testing::BattleTest {};

// Pools have a fixed size and do not grow: a take from an empty pool gives null, so callers have
// to check. Taking a hit effect activates it, and giving it back deactivates it.
TEST_F(PoolTest, PoolsAreFilledOnceAndServeFirstInFirstOut) {
  PoolMrg* p = PoolMrg::GetInstance();
  ASSERT_EQ(p, pools);
  EXPECT_EQ(p->monsterBeHitEffs.size(), 10u);
  EXPECT_EQ(p->monsterLb.size(), 10u);
  EXPECT_EQ(p->critPetLb.size(), 5u);
  std::vector<SceneObject*> taken;
  for (int i = 0; i < 10; ++i) taken.push_back(p->getMonsterBeHitEff());
  EXPECT_EQ(p->getMonsterBeHitEff(), nullptr) << "the eleventh";
  EXPECT_TRUE(taken[0]->activeSelf());
  p->removeMonsterBeHitEff(taken[0]);
  EXPECT_FALSE(taken[0]->activeSelf());
  EXPECT_EQ(p->getMonsterBeHitEff(), taken[0]);
  SceneObject* a = p->getCoinObj();
  SceneObject* b = p->getCoinObj();
  // Ten coins minus two leaves eight, and a joins the end as the ninth. The eight older coins come
  // out first, and only then a again.
  p->removeCoinObj(a);
  for (int i = 0; i < 8; ++i) p->getCoinObj();
  EXPECT_EQ(p->getCoinObj(), a) << "given back to the end";
  (void)b;
  EXPECT_FALSE(p->getSkillPointObj()->activeSelf()) << "a skill point is handed out inactive";
  // Giving back null is accepted, so a caller may pass on the result of a take from an empty pool.
  p->removeMonsterBeHitEff(nullptr);
}

// Were the second give-back accepted, the pool would hold the same object twice and later hand it
// to two users at once. The size stays at 5 instead.
TEST_F(PoolTest, AGiveBackOfAnObjectAlreadyPooledIsIgnored) {
  SceneObject* e = pools->getDieEffs();
  pools->removeDieEffs(e);
  pools->removeDieEffs(e);
  EXPECT_EQ(pools->dieEffs.size(), 5u);
  EXPECT_TRUE(log.contains(engine::LogKind::Warning, "already in dieEffs"));
}

TEST_F(PoolTest, APlayedLabelReturnsAfterItsResetTime) {
  SceneObject* lb = pools->getMonsterLb();
  ASSERT_NE(lb, nullptr);
  EXPECT_EQ(pools->monsterLb.size(), 9u);
  lb->getComponent<PoolMonsterLb>()->play();
  EXPECT_TRUE(lb->getComponent<engine::PositionTween>()->enabled());
  step(20);  // 0.4 s
  EXPECT_EQ(pools->monsterLb.size(), 9u);
  // After 20 steps (0.4 s) the label is still out; after 26 (0.52 s) it is back and inactive. The
  // reset time lies between the two.
  step(6);
  EXPECT_EQ(pools->monsterLb.size(), 10u);
  EXPECT_FALSE(lb->activeSelf());
  SceneObject* crit = pools->getCritLb();
  // The label comes from critLb but returns to another pool, so critPetLb grows from 5 to 6 and
  // the sizes of these two pools are not constant.
  crit->getComponent<PoolCritLb>()->play(true);
  step(30);
  EXPECT_EQ(pools->critPetLb.size(), 6u) << "bPet sends it to the pet pool";
  SceneObject* gone = pools->getPlayerLb();
  gone->getComponent<PoolPlayerLb>()->play();
  // The label dies while its return is still pending. Its place is not refilled, so the pool stays
  // one short.
  engine::destroy(gone);
  step(30);
  EXPECT_EQ(pools->playerLb.size(), 4u) << "a destroyed label is not given back";
}

class FailedPoolTest : public battle_testing::BattleTest {
 protected:
  // Removes one effect and one label window from the test content before the pools are filled, so
  // that exactly these two loads fail.
  void addContent(const std::filesystem::path& c) override {
    std::filesystem::remove(c / "assets/Arts/FX/Prefab/skillhuman01/jida.json");
    std::filesystem::remove(c / "assets/UI/Battle/petLabel.json");
  }
};

// Each failed load empties only its own pool, and the pool manager still becomes available. A take
// from such a pool gives null, just as from a used-up one.
TEST_F(FailedPoolTest, AFailedAssetOrWindowIsSkippedAndTheRestFilled) {
  ASSERT_EQ(PoolMrg::GetInstance(), pools);
  EXPECT_TRUE(pools->playerBeHitEffs.empty());
  EXPECT_EQ(pools->petLb.size(), 0u);
  EXPECT_EQ(pools->coinObjs.size(), 10u);
  EXPECT_EQ(pools->critLb.size(), 5u);
  EXPECT_EQ(pools->getPlayerBeHitEff(), nullptr);
}
}  // namespace

namespace {
class TestSceneTest : public battle_testing::BattleTest {
 protected:
  // A map root with one room at (10, 0, 0): a player spawn and two monster spawns.
  Room* makeRoom() {
    SceneObject* map = SceneObject::create("map1");
    SceneObject* r = SceneObject::create("room", map);
    r->setPosition(Vec3(10, 0, 0));
    auto* room = r->addComponent<Room>();
    // The node id and the data room id are separate numbers: 1 names the room's place in the map,
    // 501 its data. GetNodeIdByDataRoomId translates the second into the first.
    room->m_NodeId = 1;
    room->m_dataRoom = engine::makeShared<DataRoom>();
    room->m_dataRoom->m_DataRoomId = 501;
    // Spawn positions are local to the room, so the player's (1, 0, 0) ends up at world x 11.
    for (auto [sign, pos] : {std::pair{DataSpawn::Player, Vec3(1, 0, 0)}, {DataSpawn::Monster, Vec3(2, 0, 2)},
                             {DataSpawn::Enemy, Vec3(3, 0, 3)}, {DataSpawn::Monster, Vec3(2, 0, -2)}})
      room->m_dataRoom->m_spawnPoint.push_back(engine::makeShared<DataSpawn>(sign, pos));
    auto* mm = battleObj->addComponent<MapMaker>();
    mm->m_nodeRoot = engine::makeShared<MapNode>();
    // The root node has to refer to the room object, and the battle to the map maker, since the
    // spawn points are reached through this chain.
    mm->m_nodeRoot->m_instantiate = r;
    battle->m_mapMaker = mm;
    return room;
  }
};

TEST_F(TestSceneTest, TheTestSceneNeedsASpawnAndThenPlacesTheHeroAndTheMonsters) {
  // The first call runs before any map exists. It must only log the error, so the same battle can
  // be used again once the room is there.
  battle->LoadResCallback();
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "no root room with a spawn point"));
  makeRoom();
  EXPECT_EQ(MapMaker::GetNodeIdByDataRoomId(501), 1);
  EXPECT_EQ(MapMaker::GetNodeIdByDataRoomId(502), -1);
  setGlobal("lb", battle);
  // The callback of LoadRes sets the flag and places the actors in one go, so once stepUntil sees
  // the flag, LoadResCallback has already run.
  lua("loaded = false; lb:LoadRes(function() loaded = true; lb:LoadResCallback() end)");
  ASSERT_TRUE(stepUntil([&] { return lua("return loaded")[0].asBool(); }));
  SceneObject* hero = SceneObject::find("player");
  ASSERT_NE(hero, nullptr);
  EXPECT_NEAR(hero->position().x, 11, 1e-4f);
  // Both monster spawns (not the enemy one) got the test monster.
  engine::Physics::syncTransforms();
  // Looks for an actor in a sphere of radius 0.5 raised 0.8 above the ground point. The class must
  // be exactly Actor, so that the hero or another derived class does not count as a monster.
  auto monsterAt = [](Vec3 p) {
    for (engine::Collider* c : engine::Physics::overlapSphere(p + Vec3(0, 0.8f, 0), 0.5f))
      if (Actor* a = Actor::of(c->sceneObject()); a && a->classDesc() == &Actor::staticClass()) return true;
    return false;
  };
  EXPECT_TRUE(monsterAt(Vec3(12, 0, 2)));
  EXPECT_TRUE(monsterAt(Vec3(12, 0, -2)));
  EXPECT_FALSE(monsterAt(Vec3(13, 0, 3))) << "an enemy spawn is not a monster spawn";
  EXPECT_EQ(log.count("did not load"), 0);
}

TEST_F(TestSceneTest, TheGuideArrowComesInALaterStepAlongThePath) {
  auto* hero = spawn<PlayerController>("hero", Vec3(0), "Player");
  battle->SetPlayer(hero->sceneObject());
  battle->DrawRoadArrow(Vec3(5, 0, 5));
  EXPECT_EQ(callCount("GuideManager.ShowGuideRoadArrow"), 0) << "never inside the call that asked";
  // The path is allowed up to 50 steps, one second, to arrive.
  ASSERT_TRUE(stepUntil([&] { return callCount("GuideManager.ShowGuideRoadArrow") == 1; }, 50));
  // The first argument must be a Lua list of at least two points, since a single point gives no
  // direction to draw.
  EXPECT_TRUE(lua("local c = Fake.calls['GuideManager.ShowGuideRoadArrow'][1] return type(c[1]) == 'table' and #c[1] >= 2")[0]
                  .asBool());
}

TEST_F(TestSceneTest, AMinimapPointWithoutGroundReportsMessage310AndDoesNotMove) {
  auto* hero = spawn<PlayerController>("hero", Vec3(0), "Player");
  battle->SetPlayer(hero->sceneObject());
  // The flag is set beforehand, so the check below proves that the refused move clears it.
  hero->m_bAutoOpenDoor = true;
  // The height of 11 is more than the 5 units that the ground search covers, so no walkable ground
  // is found although the map lies below.
  battle->movePlayerMinimap(Vec3(1, 11, 1));
  EXPECT_EQ(callCount("Battle.showErrorMsg"), 1);
  EXPECT_EQ(callArgs("Battle.showErrorMsg")[0].asNumber(), 310);
  EXPECT_FALSE(hero->m_bAutoOpenDoor);
  EXPECT_TRUE(hero->IsIdle());
}
}  // namespace

namespace {
class SmallPartsTest : public battle_testing::BattleTest {};

TEST_F(SmallPartsTest, AHitEffectFollowsTheActorAndGoesAfterItsDelay) {
  Actor* a = spawn("m", Vec3(2, 0, 0));
  a->showEffect("hit/flash");
  ASSERT_TRUE(settle());
  // The effect is found through its DelayDestroy component; true includes inactive children in the
  // search.
  auto* d = a->sceneObject()->getComponentInChildren<DelayDestroy>(true);
  ASSERT_NE(d, nullptr);
  SceneObject* eff = d->sceneObject();
  EXPECT_EQ(eff->parent(), a->sceneObject());
  EXPECT_FLOAT_EQ(d->delayTime, 1.2f);
  engine::Handle<SceneObject> h(eff);
  // The delay of 1.2 s takes 60 steps; 70 steps, 1.4 s, leave a margin.
  step(70);
  EXPECT_FALSE(h);
}

TEST_F(SmallPartsTest, ALuaAISkillIsUsedOnce) {
  Actor* a = spawn("m", Vec3(2, 0, 0));
  auto s = engine::makeShared<SkillBase>();
  s->m_skillID = 55;
  a->AddSkill(55, s.get());
  // Naming the skill here makes the next step use it. Afterwards both the skill and this id are
  // gone, so a Lua AI has to add a skill again for every use.
  a->m_luaAISkillId = 55;
  s->Reset();
  step(1);
  EXPECT_EQ(a->skillById(55), nullptr);
  EXPECT_EQ(a->m_luaAISkillId, 0);
}

// An obstacle enters the battle's list when the component is added and leaves it when its object
// is destroyed, so the list holds no dead entries.
TEST_F(SmallPartsTest, ObstaclesListThemselvesWhileTheyLive) {
  auto* o = SceneObject::create("rock")->addComponent<Obstacles>();
  o->sceneObject()->setPosition(Vec3(3, 0, 0));
  ASSERT_EQ(battle->obstacleList.size(), 1u);
  EXPECT_EQ(o->Radious, 1);
  EXPECT_FLOAT_EQ(Obstacles::Offset, 0.1f);
  EXPECT_EQ(o->mTarget, ObstacleTarget::Player);
  EXPECT_TRUE(o->InRange(Vec3(3.5f, 0, 0)));
  // The range excludes its edge: with a Radious of 1, a point 0.5 away is inside and one exactly 1
  // away is outside.
  EXPECT_FALSE(o->InRange(Vec3(4, 0, 0)));
  engine::destroyImmediate(o->sceneObject());
  EXPECT_TRUE(battle->obstacleList.empty());
}

TEST_F(SmallPartsTest, TheSavedPositionIsRestoredOnlyOnARestoredMap) {
  SceneObject* map = SceneObject::create("map1");
  SceneObject* r = SceneObject::create("room", map);
  r->setPosition(Vec3(5, 0, 0));
  r->addComponent<Room>()->m_NodeId = 3;
  auto* mm = battleObj->addComponent<MapMaker>();
  battle->m_mapMaker = mm;
  auto* hero = spawn<PlayerController>("hero", Vec3(0), "Player");
  battle->SetPlayer(hero->sceneObject());
  // The position is saved relative to the room together with its node id. Node 3 stands at (5, 0,
  // 0), so (1, 0, 2) is restored as (6, 0, 2).
  MyPlayerPrefs::SetObject("save_player_cur_pos", Vec3(1, 0, 2));
  MyPlayerPrefs::SetInt("save_player_cur_nodeid", 3);
  mm->RestorePlayerPosition();
  EXPECT_NEAR(hero->sceneObject()->position().x, 0, 1e-4f) << "not a restored map";
  mm->m_IsUseRestoreMap = true;
  mm->RestorePlayerPosition();
  EXPECT_NEAR(hero->sceneObject()->position().x, 6, 1e-4f);
  EXPECT_NEAR(hero->sceneObject()->position().z, 2, 1e-4f);
  // Preferences are shared state, so the keys are removed to keep the saved position from reaching
  // another reader.
  MyPlayerPrefs::DeleteKey("save_player_cur_pos");
  MyPlayerPrefs::DeleteKey("save_player_cur_nodeid");
}

TEST_F(SmallPartsTest, TheBattlesEndClearsTheRestoreFlagAndTheLabels) {
  MyPlayerPrefs::SetInt("IsUseRestoreMap", 1);
  MyPlayerPrefs::SetInt("handle_close_door_obj", 7);
  // The manager is held in a local because it is still read after the battle object has been
  // destroyed.
  auto labels = battle->battleLabelManager;
  labels->AddLabel(Vec3(0), engine::SceneObject::create("waiting"));
  labels->time = 0;
  battle->setPause(true);
  float before = labels->time;
  step(5);
  EXPECT_EQ(labels->time, before) << "the label queue stops while paused";
  EXPECT_EQ(labels->labelList.size(), 1u);
  battle->setPause(false);
  // Two labels are waiting now. Six steps, 0.12 s, release one of them and leave the other, so the
  // queue is not empty when the battle ends.
  labels->AddLabel(Vec3(0), engine::SceneObject::create("waiting too"));
  step(6);
  EXPECT_EQ(labels->labelList.size(), 1u);
  // Destroying the battle object must reset the restore flag to 0, delete the door key and empty
  // the label queue, or the next battle would start with leftovers.
  engine::destroyImmediate(battleObj);
  EXPECT_EQ(MyPlayerPrefs::GetInt("IsUseRestoreMap"), 0);
  EXPECT_FALSE(MyPlayerPrefs::HasKey("handle_close_door_obj"));
  EXPECT_TRUE(labels->labelList.empty()) << "the queue is emptied with the battle";
  EXPECT_EQ(LevelBattle::getInstance(), nullptr) << "the static reads null once the battle is gone";
  EXPECT_EQ(PoolMrg::GetInstance(), nullptr);
}
}  // namespace
