// The timed effect components, scripted entities, the animator wrapper with action effects, and
// the hurt flash.
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "src/battle/EntityController.h"
#include "src/skills/TimedEffects.h"
#include "src/units/AnimatorBehaviour.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {
// Exercises small components by stepping frames of 0.02 s and looking at the state they leave on
// their objects. The first group hides, shows, destroys or slows things after a delay, so its
// checks sit on both sides of the moment a timer fires. The entity group moves units through a
// trigger and follows the calls into Lua and the lifetime of the functions held there. The last
// group covers the animator wrapper, which passes play and speed calls on to its added parts, and
// the hurt flash, which can work only once it has collected its materials.
class TimedTest : public battle_testing::BattleTest {};

TEST_F(TimedTest, DelayDestroyArmsOnceOrOnEveryActivation) {
  SceneObject* once = SceneObject::create("once");
  once->addComponent<DelayDestroy>()->delayTime = 0.1f;
  engine::Handle<SceneObject> h(once);
  // Four frames are 0.08 s, short of the 0.1 s delay; eight are 0.16 s, past it. The handle turns
  // false once the object is gone, which a raw pointer could not show.
  step(4);
  EXPECT_TRUE(h);
  step(4);
  EXPECT_FALSE(h);

  SceneObject* pooled = SceneObject::create("pooled");
  // The object is inactive while the component is added and its fields are set, so the activation
  // below is the first to see isStartDestroy as false.
  pooled->setActive(false);
  auto* d = pooled->addComponent<DelayDestroy>();
  d->isStartDestroy = false;
  d->delayTime = 0.1f;
  // Re-armed on each activation: a deactivation before it fires and a new activation start over.
  pooled->setActive(true);
  step(3);
  pooled->setActive(false);
  pooled->setActive(true);
  // Six frames since the first activation make 0.12 s, which would have destroyed the object had
  // the old delay kept running. Since the second activation only 0.06 s have passed.
  step(3);
  engine::Handle<SceneObject> p(pooled);
  EXPECT_TRUE(p) << "the second activation re-armed the delay";
  step(3);
  EXPECT_FALSE(p);
}

TEST_F(TimedTest, DelayDestroyTakesTheParentOnlyWhenThereIsOne) {
  SceneObject* parent = SceneObject::create("parent");
  SceneObject* child = SceneObject::create("child", parent);
  auto* d = child->addComponent<DelayDestroy>();
  d->isDestroyParent = true;
  d->delayTime = 0.02f;
  // With isDestroyParent set but no parent to take, the component must fall back to its own object
  // instead of doing nothing.
  SceneObject* lone = SceneObject::create("lone");
  auto* l = lone->addComponent<DelayDestroy>();
  l->isDestroyParent = true;
  l->delayTime = 0.02f;
  engine::Handle<SceneObject> hp(parent), hl(lone);
  step(3);
  EXPECT_FALSE(hp);
  EXPECT_FALSE(hl) << "no parent: only its own object";
}

TEST_F(TimedTest, DelaysHideThenShowAndDestroySelfGoesAfterItsTime) {
  SceneObject* o = SceneObject::create("delayed");
  SceneObject::create("inner", o);
  o->addComponent<Delay>()->delayTime = 0.1f;
  step(1);
  EXPECT_FALSE(o->activeInHierarchy());
  // The delay has to run on while the object it belongs to is inactive, otherwise it could never
  // show the object again.
  step(7);
  EXPECT_TRUE(o->activeInHierarchy());

  SceneObject* holder = SceneObject::create("holder");
  SceneObject* a = SceneObject::create("a");
  auto* dao = holder->addComponent<DelayActiveObjects>();
  // The listed object is hidden and shown, not the holder that carries the component.
  dao->objs = {a};
  dao->delayTime = 0.1f;
  step(1);
  EXPECT_FALSE(a->activeSelf());
  step(7);
  EXPECT_TRUE(a->activeSelf());

  SceneObject* s = SceneObject::create("self");
  s->addComponent<DestroySelfDelayTime>()->delayTime = 0.1f;
  engine::Handle<SceneObject> hs(s);
  step(4);
  EXPECT_TRUE(hs);
  step(4);
  EXPECT_FALSE(hs);
}

TEST_F(TimedTest, TimeScaleSlowsForItsRealTimeAndRestoresTheSpeedItFound) {
  engine::Time::setTimeScale(0.8f);
  auto* ts = SceneObject::create("slow")->addComponent<TimeScale>();
  ts->startScaleTime();
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.2f);
  ts->startScaleTime();
  // Taking the current speed again on a restart would store 0.2, and the game would stay slow
  // after the effect ended.
  EXPECT_FLOAT_EQ(ts->preScale, 0.8f) << "a restart keeps the first speed";
  // At a scale of 0.2 these 95 frames are only 0.38 s of game time. The speed is back after 2.1 s
  // of real time, so the component must count unscaled time.
  step(95, 0.02f);  // 1.9 s of real time
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.2f);
  step(10, 0.02f);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.8f);
  ts->scale = 0;
  ts->startScaleTime();
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.8f) << "a scale of 0 changes nothing";
  EXPECT_TRUE(log.contains(engine::LogKind::Warning, "not a positive number"));
  // The time scale is static state, so it is put back to 1 by hand.
  engine::Time::setTimeScale(1);
}

TEST_F(TimedTest, CameraGrayWithoutItsShaderDrawsNothingAndLogs) {
  auto* g = mainCamera->addComponent<CameraGray>();
  ASSERT_TRUE(settle());
  step(1);
  float amount = -1;
  EXPECT_FALSE(g->renderImage(amount));
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "can not find shader:Shaders/CameraGray"));
  g->grayScaleAmount = 3;
  // Update2 limits the amount to 1, so the 3 set above comes back as 1.
  g->Update2();
  EXPECT_EQ(g->grayScaleAmount, 1);
}

// ---- entities ----

class EntityTest : public battle_testing::BattleTest {};

// The two trigger calls filter differently: entering counts for the hero alone, leaving counts for
// any collider. The monster therefore passes through first, adding an exit but no enter, and the
// hero then goes in and stays.
TEST_F(EntityTest, TheHeroEntersAnyColliderLeavesAndEveryStepCalls) {
  SceneObject* e = SceneObject::create("chest");
  auto* trig = e->addComponent<engine::BoxCollider>();
  trig->setSize(Vec3(2));
  trig->setIsTrigger(true);
  auto* ent = e->addComponent<EntityController>();
  EXPECT_EQ(ent->m_EntityType, ENTITY_TYPE::ET_COMMON_DESTORY_ITEM);
  EXPECT_EQ(ent->m_uniqueId, "0");
  setGlobal("ent", ent);
  lua("enters, exits, steps, hits = 0, 0, 0, 0\n"
      "ent:SetLuaTriggerCallback(function() enters = enters + 1 end)\n"
      "ent:SetLuaExitTriggerCallback(function() exits = exits + 1 end)\n"
      "ent:SetFixedUpdateFunc(function() steps = steps + 1 end)\n"
      "ent:SetLuaOnDamageCallback(function() hits = hits + 1 end)");
  // Both units start 5 away from the trigger at the origin, so neither overlaps it before its own
  // move.
  SceneObject* monster = makeUnitObject("monster", Vec3(5, 0, 0), "Monster");
  monster->setActive(true);
  SceneObject* hero = makeUnitObject("hero", Vec3(-5, 0, 0), "Player");
  hero->setActive(true);
  step(1);
  monster->setPosition(Vec3(0));
  step(2);
  monster->setPosition(Vec3(5, 0, 0));
  step(2);
  hero->setPosition(Vec3(0));
  step(2);
  auto r = lua("return enters, exits, steps");
  EXPECT_EQ(r[0].asNumber(), 1) << "only the hero enters";
  EXPECT_EQ(r[1].asNumber(), 1) << "the monster's exit counts";
  // The steps above are 1 + 2 + 2 + 2 frames, with one fixed step in each.
  EXPECT_EQ(r[2].asNumber(), 7);
  ent->OnDamage();
  EXPECT_EQ(lua("return hits")[0].asNumber(), 1);
  // The comparison runs in Lua, so the enum constant and the field must arrive there as equal
  // values.
  EXPECT_EQ(lua("return ENTITY_TYPE.ET_COMMON_DESTORY_ITEM == ent.m_EntityType")[0].asBool(), true);
}

TEST_F(EntityTest, ReplacedAndDestroyedEntitiesReleaseTheirLuaReferences) {
  auto* ent = SceneObject::create("e")->addComponent<EntityController>();
  setGlobal("ent", ent);
  // The table holds its values weakly and the do block ends the local's life, so after a
  // collection the entry survives only if the entity still refers to the function.
  lua("setmetatable(probe_refs or {}, {}); weak = setmetatable({}, {__mode = 'v'})\n"
      "do local f = function() end; weak[1] = f; ent:SetFixedUpdateFunc(f) end\n"
      "ent:SetFixedUpdateFunc(function() end)\n"
      "collectgarbage('collect'); collectgarbage('collect')");
  EXPECT_TRUE(lua("return weak[1] == nil")[0].asBool()) << "the replaced function was let go";
  lua("do local f = function() end; weak[2] = f; ent:SetLuaTriggerCallback(f) end");
  // The global ent stays set in Lua, so the function has to be released when the entity is
  // destroyed, not when its Lua value is collected.
  engine::destroyImmediate(ent->sceneObject());
  lua("collectgarbage('collect'); collectgarbage('collect')");
  EXPECT_TRUE(lua("return weak[2] == nil")[0].asBool()) << "released with the entity";
}

// ---- animator wrapper and hurt flash ----

class AnimTest : public battle_testing::BattleTest {};

TEST_F(AnimTest, PlayingAStateShowsItsActionEffectAndPartsWithoutTheStateKeepTheirs) {
  Actor* a = spawn("M", Vec3(0));
  SceneObject* atk = SceneObject::create("atk");
  SceneObject* run = SceneObject::create("run");
  a->loadActionEffect("M_attack_01", atk);
  a->loadActionEffect("M_run", run);
  // A second effect under a name already taken is refused with a warning. Had it replaced the
  // first, atk would belong to both states.
  a->loadActionEffect("M_run", atk);
  EXPECT_TRUE(log.contains(engine::LogKind::Warning, "the first is kept"));
  // The animator is given a raw pointer, so the controller is owned here and has to outlive the
  // weapon, which is destroyed further down.
  auto weaponCtl = std::make_unique<engine::AnimatorController>();
  weaponCtl->addClip("idle", 1, true);
  weaponCtl->addState(0, "idle", "idle");
  auto* weapon = SceneObject::create("weapon", a->sceneObject())->addComponent<engine::Animator>();
  weapon->setController(weaponCtl.get());
  a->m_animator->AddAnimator(weapon);
  a->m_animator->Play("attack_01");
  EXPECT_TRUE(atk->activeSelf());
  EXPECT_FALSE(run->activeSelf());
  EXPECT_EQ(a->m_animator->m_animator->currentState(0).name, "attack_01");
  EXPECT_EQ(weapon->currentState(0).name, "idle") << "a part without the state keeps its own";
  EXPECT_FLOAT_EQ(a->m_animator->GetAnimLen("attack_01"), 1.2f);
  EXPECT_EQ(a->m_animator->GetAnimLen("nope"), 0);
  EXPECT_EQ(a->m_animator->GetAnimByName("nope"), nullptr);
  a->m_animator->SetSpeed(2);
  // The speed reaches the added part as well as the main animator. After the part is destroyed the
  // list must cope with the dead entry.
  EXPECT_EQ(weapon->speed, 2);
  engine::destroyImmediate(weapon->sceneObject());
  a->m_animator->SetSpeed(3);  // a destroyed part is skipped
  EXPECT_EQ(a->m_animator->speed(), 3);
}

TEST_F(AnimTest, AWrapperWithoutAnimatorDoesNothingAndLogsOnce) {
  auto* w = SceneObject::create("bare")->addComponent<AnimatorBehaviour>();
  w->Play("idle");
  w->CrossFade("run", 0.2f);
  EXPECT_EQ(w->GetAnimLen("idle"), 0);
  EXPECT_EQ(w->GetAnimByName("idle"), nullptr);
  // Four calls were made without an animator and together they log one message. The queries still
  // return usable values, 0 and null.
  EXPECT_EQ(log.count("animation calls do nothing"), 1);
}

TEST_F(AnimTest, HurtFlashLastsFromTheLastHitAndNeedsItsMaterials) {
  SceneObject* model = SceneObject::create("model");
  auto mat = std::make_unique<engine::Material>();
  model->addComponent<engine::SkinnedMeshRenderer>()->setSharedMaterials({mat.get()});
  auto* hurt = model->addComponent<HurtColor>();
  hurt->ShowHurtColor();
  // The flash is refused, not postponed: the component collects its materials about a second after
  // it starts, and the 50 frames below take it past that point.
  step(2);
  EXPECT_FALSE(hurt->m_IsHurting) << "within the first second there are no materials yet";
  step(50);
  ASSERT_FALSE(hurt->m_ActorMaterials.empty());
  engine::Material* m = hurt->m_ActorMaterials[0].get();
  EXPECT_EQ(m->getColor("_IllumColor"), hurt->m_HurtOldColor);
  hurt->ShowHurtColor();
  step(10);  // 0.2 s
  hurt->ShowHurtColor();
  // This is 0.4 s after the first hit but 0.2 s after the second, so the colour is still red only
  // if the second hit restarted the 0.3 s. Six more frames make 0.32 s and end it.
  step(10);
  EXPECT_EQ(m->getColor("_IllumColor"), hurt->m_HurtColor) << "red until 0.3 s after the second hit";
  step(6);
  EXPECT_EQ(m->getColor("_IllumColor"), hurt->m_HurtOldColor);
}
}  // namespace
