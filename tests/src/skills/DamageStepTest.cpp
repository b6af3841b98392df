// The damage step: hit frames, the sector's filters, scene entities, the single target and the
// camera shakes, over stepped frames with the fake Battle module.
#include <gtest/gtest.h>

#include "engine/data/Layers.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Renderer.h"
#include "src/battle/BattleCameras.h"
#include "src/battle/EntityController.h"
#include "src/skills/SkillActionDealDamage.h"
#include "src/skills/SkillActionEffect.h"
#include "SkillStepFixture.h"

using namespace tessar;
using engine::Vec3;
using skills_testing::Names;

namespace {

// Skills are written as Lua text, and their results are read from the recorded Battle calls, the
// entity callbacks and the camera. A sector hit makes its Battle call even when it found nobody,
// so tests can wait for the call and then look at the list.
class DamageStepTest : public skills_testing::SkillStepTest {
 protected:
  // A sector skill: the effect step "main" at the caster, then the damage step.
  void castSector(const std::string& range, const std::string& frames = "3", const std::string& extra = "") {
    // The effect step is added first and handed to the damage step, because the sector is measured
    // around the effect's object. Callers preload "main" for it. `extra` runs last, with s, e and
    // d all in scope.
    cast(R"(
      local e = SkillActionEffect() e.m_skill = s e.m_effectPoint = "" e:SetAnim("main") e.m_effectTime = 2 s:AddAction(e)
      local d = SkillActionDealDamage() d.m_skill = s d.m_aoeType = 1 d.m_aoeRange = ")" + range +
         R"(" d.m_hitFrame = ")" + frames + R"(" d.m_effectAction = e s:AddAction(d) )" + extra);
  }
  // A single-target skill on the caster's target.
  void castSingle(const std::string& frames, bool role = false, const std::string& extra = "") {
    // No effect step is needed here: the hit goes by the caster's m_target, which must be set
    // before the cast.
    cast(R"(local d = SkillActionDealDamage() d.m_skill = s d.m_hitFrame = ")" + frames + R"(" d.bAttackRole = )" +
         (role ? "true" : "false") + " s:AddAction(d) " + extra);
  }
  // Adds the component when the camera has none, so a test can read the flag before any skill has
  // shaken it.
  CameraShake* shake() { return mainCamera->getOrAddComponent<CameraShake>(); }
};

TEST_F(DamageStepTest, HitsStartOnTheirFramesOnePerFrame) {
  // Hit frames count at 30 a second and the test steps 0.02 s. Frame 10 is 0.333 s, first reached
  // in step 17 (0.34 s), and frame 20 is 0.667 s, reached in step 34 (0.68 s). At speed 2 the
  // times are 0.167 s and 0.333 s, so steps 9 and 17.
  struct Case {
    bool role;
    const char* speed;
    std::vector<int> frames;  // frames after the cast in which a hit starts
  } cases[] = {
      {false, "1", {17, 34, 35}},  // 0.333 s, 0.667 s, then the twin one frame later
      {true, "2", {9, 17, 18}},    // halved by the attack speed
      {false, "2", {17, 34, 35}},  // without attack role the speed does not count
      {true, "0", {17, 34, 35}},   // an unusable speed counts as 1
  };
  Actor* target = unit("t", Vec3(0, 0, 2));
  for (auto& c : cases) {
    caster->setAttrValue("atk_speed", 1);
    // Replaces the value set just before, so the case's own text decides the speed, including the
    // unusable "0".
    caster->m_attr["atk_speed"] = c.speed;
    caster->m_target = target->sceneObject();
    clearCalls();
    caster->m_skill.clear();
    castSingle("10,20,20", c.role);
    std::vector<int> got;
    int before = 0;
    for (int f = 1; f <= 40; ++f) {
      step();
      int n = callCount("Battle.calSkillDamage");
      // Adds one entry per step however far the count rose, so two hits in the same step would
      // leave the list short and fail the comparison.
      if (n > before) got.push_back(f);
      before = n;
    }
    EXPECT_EQ(got, c.frames) << "role " << c.role << " speed " << c.speed;
    EXPECT_EQ(listed("Battle.calSkillDamage"), Names{"t"});
  }
}

TEST_F(DamageStepTest, SectorTakesLiveEnemiesWithinScaledRadiusAndAngleOnce) {
  preload({"main"});
  caster->sceneObject()->setLocalScale(Vec3(1.5f));
  // Radius 2 x 1.5 x 1.5 = 4.5 around the main effect at the caster, 60 x 1.5 = 90 degrees each side.
  unit("front", Vec3(0, 0, 4));
  // About 3.93 away at 83 degrees: outside the unscaled 60 degrees but inside the scaled 90.
  unit("side", Vec3(3.9f, 0, 0.5f));
  unit("far", Vec3(0, 0, 4.9f));
  // About 2.24 away, well within the radius, so the angle alone keeps it out.
  unit("behind", Vec3(-1, 0, -2));
  // This unit, the dead one and the pet all stand inside the sector, so each is left out for what
  // it is and not for its place.
  unit("ally", Vec3(0, 0, 2), ActorCamp::Camp_A);
  unit("dead", Vec3(1, 0, 2))->m_death = true;
  unit("pet", Vec3(-1, 0, 2))->m_actorType = ActorType::Pet;
  // Its child carries a second collider inside the sector, so one actor can be met twice but must
  // be listed once.
  Actor* twice = unit("twice", Vec3(1, 0, 1));
  auto* extra = engine::SceneObject::create("extraCollider", twice->sceneObject());
  extra->setLocalPosition(Vec3(0, 1, 0));
  extra->addComponent<engine::BoxCollider>();
  Actor* twin = unit("twin", Vec3(-2, 0, 1));
  twin->m_uniqueId = "front";  // the same unit as "front" to the battle
  castSector("2,60");
  ASSERT_NE(framesUntilCall("Battle.calSkillDamage"), -1);
  EXPECT_EQ(listed("Battle.calSkillDamage"), (Names{"front", "side", "twice"}));
}

TEST_F(DamageStepTest, ScaleThreeMakesTheSectorAFullCircle) {
  preload({"main"});
  // The angle becomes 60 x 3 = 180 degrees each side and the radius 1 x 3 x 3 = 9, so a unit
  // straight behind at 3 is hit.
  caster->sceneObject()->setLocalScale(Vec3(3));
  unit("behind", Vec3(0, 0, -3));
  castSector("1,60");
  ASSERT_NE(framesUntilCall("Battle.calSkillDamage"), -1);
  EXPECT_EQ(listed("Battle.calSkillDamage"), Names{"behind"});
}

TEST_F(DamageStepTest, HeroSectorsDamageEntitiesByTypeAndSkillIdMonstersNever) {
  preload({"main"});
  lua("Hits = {}");
  // Builds an entity that a sector can find, with a collider and the Entity layer, and counts its
  // damage in the Lua table Hits under its name. The global `ent` is reused, so the callback is
  // attached before the next entity replaces it.
  auto entity = [&](const std::string& name, int type, int beAtk, const Vec3& pos) {
    engine::SceneObject* o = engine::SceneObject::create(name);
    o->setPosition(pos);
    o->setLayer(engine::Layers::nameToLayer("Entity"));
    o->addComponent<engine::BoxCollider>();
    auto* ec = o->addComponent<EntityController>();
    ec->iObjectType = type;
    ec->beAtkSkillId = beAtk;
    ec->m_uniqueId = name;
    setGlobal("ent", ec);
    lua("ent:SetLuaOnDamageCallback(function() Hits['" + name + "'] = (Hits['" + name + "'] or 0) + 1 end)");
    return o;
  };
  // Type 4 takes damage whatever its skill id. Type 5 needs beAtkSkillId to match the skill:
  // rune's 100 does, seal's 7 does not. Type 3 takes none, though it stands in the sector.
  entity("crate", 4, 0, Vec3(0, 0, 1));
  entity("rune", 5, 100, Vec3(1, 0, 1));
  entity("seal", 5, 7, Vec3(-1, 0, 1));
  entity("sign", 3, 0, Vec3(0, 0, 2));
  castSector("3,90");
  ASSERT_NE(framesUntilCall("Battle.calSkillDamage"), -1);
  auto r = lua("return Hits.crate or 0, Hits.rune or 0, Hits.seal or 0, Hits.sign or 0");
  EXPECT_EQ(r[0].asNumber(), 1);
  EXPECT_EQ(r[1].asNumber(), 1);
  EXPECT_EQ(r[2].asNumber(), 0);
  EXPECT_EQ(r[3].asNumber(), 0);
  EXPECT_EQ(listed("Battle.calSkillDamage"), Names{}) << "entities are damaged directly, not listed";

  lua("Hits = {}");
  // The same entities are still standing, so the caster's type is what changes the result.
  caster->m_actorType = ActorType::Normal_Monster;
  caster->m_skill.clear();
  castSector("3,90");
  ASSERT_NE(framesUntilCall("Battle.calSkillDamage"), -1);
  EXPECT_TRUE(lua("return next(Hits) == nil")[0].asBool()) << "a monster's sector leaves entities alone";
}

TEST_F(DamageStepTest, SingleTargetHitsTheActorOrOnlyTheEntity) {
  Actor* target = unit("t", Vec3(0, 0, 2));
  caster->m_target = target->sceneObject();
  castSingle("1", false, "s:AddAction(SkillAction()) d:addShakeParam(0, 1, 5, 5, 1)");  // a plain step keeps it playing
  ASSERT_NE(framesUntilCall("Battle.calSkillDamage"), -1);
  EXPECT_EQ(listed("Battle.calSkillDamage"), Names{"t"});
  step(5);  // its shake is over

  // A scene entity as the target: its damage only, no Lua call and no shake.
  engine::SceneObject* crate = engine::SceneObject::create("crate");
  // The crate has no collider: a single-target hit takes its target from m_target without
  // searching the surroundings.
  auto* ec = crate->addComponent<EntityController>();
  setGlobal("ent", ec);
  lua("EntHits = 0 ent:SetLuaOnDamageCallback(function() EntHits = EntHits + 1 end)");
  caster->m_target = crate;
  caster->m_skill.clear();
  clearCalls();
  CameraShake* cam = shake();
  castSingle("1", false, "d:addShakeParam(0, 1, 5, 5, 1)");
  step(10);
  EXPECT_EQ(lua("return EntHits")[0].asNumber(), 1);
  EXPECT_EQ(callCount("Battle.calSkillDamage"), 0);
  EXPECT_FALSE(cam->shaking);
}

TEST_F(DamageStepTest, ShakesFollowTheirKeyAndOutliveAnInterrupt) {
  preload({"main"});
  // Key 1 shakes when the hit found an enemy and stays still when it did not. Keys 0 and 2 shake
  // even with nobody in the sector.
  struct Case {
    int key;
    bool enemy;
    bool shakes;
  } cases[] = {{1, true, true}, {1, false, false}, {0, false, true}, {2, false, true}};
  for (auto& c : cases) {
    caster->m_skill.clear();
    CameraShake* cam = shake();
    // Cleared by hand so that a shake from the case before cannot pass for this one's.
    cam->shaking = false;
    Actor* e = c.enemy ? unit("e", Vec3(0, 0, 1)) : nullptr;
    castSector("2,90", "3", "d:addShakeParam(" + std::to_string(c.key) + ", 3, 5, 5, 0.1)");
    ASSERT_NE(framesUntilCall("Battle.calSkillDamage"), -1);
    EXPECT_FALSE(cam->shaking) << "the shake waits 0.04 s";
    // The wait of 0.04 s is two steps, and the third makes sure it is over.
    step(3);
    EXPECT_EQ(cam->shaking, c.shakes) << "key " << c.key << " enemy " << c.enemy;
    // Removed so that the next case without an enemy really has an empty sector.
    if (e) engine::destroy(e->sceneObject());
    step(10);  // the shake is over
  }

  // Interrupted while the hit waits: that hit still shakes, the later ones never come.
  caster->m_skill.clear();
  CameraShake* cam = shake();
  cam->shaking = false;
  clearCalls();
  castSector("2,90", "3,20", "d:addShakeParam(0, 3, 5, 5, 0.1)");
  ASSERT_NE(framesUntilCall("Battle.calSkillDamage"), -1);
  skill()->InterruptSkill();
  step(3);
  EXPECT_TRUE(cam->shaking);
  // The second hit, at frame 20, would come in step 34 of the play. The first came around step 5,
  // so these 33 steps in all go past it.
  step(30);
  EXPECT_EQ(callCount("Battle.calSkillDamage"), 1);
}

TEST_F(DamageStepTest, AChainedCastFiresOnlyItsOwnHits) {
  Actor* target = unit("t", Vec3(0, 0, 2));
  caster->m_target = target->sceneObject();
  castSingle("10", false, "s:AddAction(SkillAction())");
  // The first play's hit was due in step 17, so after these 5 it would fall 12 steps into the new
  // play. The 16 steps below cover that moment and must stay without a call.
  step(5);
  skill()->Reset();  // chained into itself before its hit came; the new play's hit is 17 frames on
  step(16);
  EXPECT_EQ(callCount("Battle.calSkillDamage"), 0);
  step();
  EXPECT_EQ(callCount("Battle.calSkillDamage"), 1);
  step(30);
  EXPECT_EQ(callCount("Battle.calSkillDamage"), 1) << "the first cast's hit does not fire as well";
}

TEST_F(DamageStepTest, ShakesAddedBeforeTheCasterOrASpeedChangeStillMeetTheirHits) {
  preload({"main"});
  unit("e", Vec3(0, 0, 1));
  // The shake is added while the skill has no caster; the speed changes before the cast.
  lua(R"(
    local s = SkillBase() s.m_skillID = 100
    local e = SkillActionEffect() e.m_skill = s e.m_effectPoint = "" e:SetAnim("main") e.m_effectTime = 2 s:AddAction(e)
    local d = SkillActionDealDamage() d.m_skill = s d.m_aoeType = 1 d.m_aoeRange = "2,90" d.m_hitFrame = "6"
    d.bAttackRole = true d.m_effectAction = e d:addShakeParam(0, 6, 5, 5, 1) s:AddAction(d)
    caster:AddSkill(100, s))");
  // The shake was given for frame 6 before any speed was known. The hit then moves from 0.2 s to
  // 0.2 / 1.5 = 0.133 s, because bAttackRole makes the speed count, and the shake must still be
  // matched to it.
  caster->setAttrValue("atk_speed", 1.5f);
  CameraShake* cam = shake();
  caster->playSkill(100);
  ASSERT_NE(framesUntilCall("Battle.calSkillDamage"), -1);
  step(3);
  EXPECT_TRUE(cam->shaking);
}

TEST_F(DamageStepTest, ASectorWithoutAnEffectStepIsAnErrorAndCallsNoLua) {
  unit("e", Vec3(0, 0, 1));
  // m_effectAction is set, but to a plain step that has no effect object to measure from. Ten
  // steps are 0.2 s, enough for both hits at 0.033 s and 0.067 s.
  cast(R"(
    local p = SkillAction() p.m_skill = s s:AddAction(p)
    local d = SkillActionDealDamage() d.m_skill = s d.m_aoeType = 1 d.m_aoeRange = "2,90" d.m_hitFrame = "1,2"
    d.m_effectAction = p s:AddAction(d))");
  step(10);
  EXPECT_EQ(callCount("Battle.calSkillDamage"), 0);
  EXPECT_TRUE(log.contains("a sector hit needs m_effectAction"));
}

TEST_F(DamageStepTest, RangeDisplayDrawsTheSectorTheHitTests) {
  preload({"main"});
  // The hit waits until frame 30, a full second, so the outline checked after one step is drawn at
  // the start and not by the hit.
  cast(R"(
    local e = SkillActionEffect() e.m_skill = s e.m_effectPoint = "" e:SetAnim("main") e.m_effectTime = 2 s:AddAction(e)
    local d = SkillActionDealDamage() d.m_skill = s d.m_aoeType = 1 d.m_aoeRange = "2,45" d.m_hitFrame = "30"
    d.m_effectAction = e d.bShowRange = true s:AddAction(d))");
  step();
  // The effect step was added first, so it is entry 0, and the line is drawn on its object.
  auto* eff = dynamic_cast<SkillActionEffect*>(skill()->m_listAction[0].get());
  ASSERT_TRUE(eff && eff->m_effectObj);
  auto* line = eff->m_effectObj->getComponent<engine::LineRenderer>();
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(line->positionCount(), 100);
  Vec3 c = eff->m_effectObj->position();
  // Of the 100 points the first and last are the centre, which closes the shape. Points 1 to 98
  // form the arc of radius 2, from -45 to 45 degrees, with atan2(x, z) measuring from +z.
  Vec3 first = line->position(1) - c, last = line->position(98) - c;
  EXPECT_NEAR(glm::length(first), 2, 1e-4f);
  EXPECT_NEAR(glm::degrees(std::atan2(first.x, first.z)), -45, 0.01f);
  EXPECT_NEAR(glm::degrees(std::atan2(last.x, last.z)), 45, 0.01f);
  EXPECT_EQ(line->position(0), c);
  EXPECT_EQ(line->position(99), c);
}

}  // namespace
