/*
 * Steps a test world by fixed frames and checks how timed effects behave. A curve animation waits
 * out its delay, moves its object over its duration and reports its end once per play. Speed
 * changes divide the stored times, while the time scale slows the effect's own timer.
 * replayEffect() resets a whole tree, and an attachment spawns a copy of a template after a delay
 * and replaces it on replay. Most checks use steps of 0.125 seconds, which add up exactly in
 * floating point.
 */
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/fx/CurveAnimation.h"
#include "engine/fx/EffectAttach.h"
#include "engine/fx/FxClasses.h"
#include "engine/render/RenderClasses.h"
#include "engine/fx/EffectReplay.h"
#include "engine/render/ParticleSystem.h"
#include "support/TestSupport.h"

using namespace engine;
using testing_support::stepFrames;

namespace {

using EffectTest = testing_support::WorldTest;

// Adds a straight rise along y: the keys run from 0 to 1 and the value scale of 2 makes the full
// motion 2 units.
CurveAnimation* addRise(SceneObject* o, float delay, float duration) {
  auto* c = o->addComponent<CurveAnimation>();
  c->delayTime = delay;
  c->durationTime = duration;
  CurveInfo rise;
  rise.applyType = CurveApply::Position;
  rise.axis = Vec3(0, 1, 0);
  rise.keys = {{0, 0}, {1, 1}};
  rise.valueScale = 2;
  c->curves.push_back(rise);
  return c;
}

TEST_F(EffectTest, ACurveMovesItsObjectAfterTheDelayAndEndsOnce) {
  SceneObject* o = SceneObject::create("jump");
  o->setLocalPosition(Vec3(1, 0, 0));
  CurveAnimation* c = addRise(o, 0.25f, 0.5f);
  int ends = 0;
  c->endListener = [&](AnimatedEffect*) { ++ends; };
  // Two steps reach 0.25, exactly the end of the delay, so the object has not moved. Two more
  // reach 0.5, which is 0.25 into a duration of 0.5: progress 0.5 and a height of 0.5 * 2 = 1.
  stepFrames(2, 0.125f);
  EXPECT_EQ(o->localPosition(), Vec3(1, 0, 0));
  stepFrames(2, 0.125f);  // half way
  EXPECT_NEAR(o->localPosition().y, 1, 1e-5);
  EXPECT_FLOAT_EQ(c->progress(), 0.5f);
  // The clock now stands at 1.0, past the end at 0.75, yet the height holds at 2 and the listener
  // has been called once.
  stepFrames(4, 0.125f);
  EXPECT_NEAR(o->localPosition().y, 2, 1e-5);
  EXPECT_TRUE(c->ended());
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(c->getAnimationState(), 0);
  // The value scale stretches the motion (a caller sets it to a distance).
  c->curve(0)->valueScale = 4;
  c->onResetReplayStage(true);
  EXPECT_EQ(o->localPosition(), Vec3(1, 0, 0));
  // Six steps make 0.75, the delay plus the duration, so the second play has just reached its full
  // height of 4 and calls the listener again.
  stepFrames(6, 0.125f);
  EXPECT_NEAR(o->localPosition().y, 4, 1e-5);
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(c->curve(5), nullptr);
}

TEST_F(EffectTest, TheSpeedHookShortensTheTimesAndTheTimerFollowsTheTimeScale) {
  SceneObject* o = SceneObject::create("slash");
  CurveAnimation* c = addRise(o, 0.5f, 1);
  c->onUpdateEffectSpeed(2, false);
  EXPECT_FLOAT_EQ(c->delayTime, 0.25f);
  EXPECT_FLOAT_EQ(c->durationTime, 0.5f);
  // Zero would be a division by zero, so the times keep the values from the earlier call.
  c->onUpdateEffectSpeed(0, false);  // refused
  EXPECT_FLOAT_EQ(c->durationTime, 0.5f);

  c->timeScale = 0.5f;
  // Four steps of 0.125 at half speed put the timer at 0.25 with a delta of 0.0625. That only just
  // uses up the shortened delay, so the curve has not ended.
  stepFrames(4, 0.125f);
  EXPECT_FLOAT_EQ(c->timer().time(), 0.25f);
  EXPECT_FLOAT_EQ(c->timer().deltaTime(), 0.0625f);
  EXPECT_FLOAT_EQ(c->timer().smoothDeltaTime(), 0.0625f);
  EXPECT_FALSE(c->ended());
}

TEST_F(EffectTest, ReplayResetsTheWholeTreeAndRestartsItsParticles) {
  SceneObject* root = SceneObject::create("box_effect");
  SceneObject* jump = SceneObject::create("jump", root);
  CurveAnimation* c = addRise(jump, 0, 0.25f);
  auto* ps = root->addComponent<ParticleSystem>();
  ps->loop = false;
  ps->duration = 0.5f;
  ps->startLifetime = 1;
  // After 0.75 seconds the curve (0.25) and the emission (0.5) are both over, but a particle lives
  // for 1 second, so some are still there for the replay to clear.
  stepFrames(6, 0.125f);
  EXPECT_TRUE(c->ended());
  EXPECT_FALSE(ps->isEmitting());
  EXPECT_GT(ps->particleCount(), 0);

  replayEffect(root, true);
  EXPECT_TRUE(c->isReplayMode());
  EXPECT_FALSE(c->ended());
  EXPECT_EQ(jump->localPosition(), Vec3(0));
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_TRUE(ps->isEmitting());
  stepFrames(2, 0.125f);
  EXPECT_TRUE(c->ended());
  // Without clearing, the earlier particles stay while the new play begins.
  int before = ps->particleCount();
  replayEffect(root, false);
  EXPECT_EQ(ps->particleCount(), before);
  // A null root is accepted and does nothing.
  replayEffect(nullptr, true);
}

TEST_F(EffectTest, AnAttachmentSpawnsItsTemplateAfterTheDelayAtItsSpeed) {
  registerFxClasses();
  registerRenderClasses();
  std::string error;
  // The second curve entry is malformed on purpose: it is logged and left out, so the spawned copy
  // has one curve.
  auto tpl = Template::fromJson(nlohmann::json::parse(R"({"kind": "template", "root": {"name": "slash_02", "components": [
      {"type": "ParticleSystem", "fields": {"startDelay": 0.5, "loop": false}},
      {"type": "CurveAnimation", "fields": {"delayTime": 0.4, "durationTime": 1,
        "curves": [[0, 1, [0, 1, 0], [[0, 0], [1, 1]]], [9, 1, [0, 0, 0], []]]}}]}})"),
                                nullptr, &error);
  ASSERT_TRUE(tpl) << error;
  SceneObject* o = SceneObject::create("slash");
  auto* attach = o->addComponent<EffectAttach>();
  // The attachment is given a bare pointer while tpl keeps ownership, so tpl has to stay alive
  // through the replay, which spawns from it again.
  attach->attachTemplate = tpl.get();
  attach->delayTime = 0.5f;
  attach->spawnSpeed = 2;
  attach->onUpdateEffectSpeed(2, false);  // a fast caster: the spawn comes sooner
  EXPECT_FLOAT_EQ(attach->delayTime, 0.25f);
  stepFrames(1, 0.125f);
  EXPECT_EQ(attach->spawned(), nullptr);
  stepFrames(1, 0.125f);
  SceneObject* copy = attach->spawned();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->parent(), o);
  auto* ps = copy->getComponent<ParticleSystem>();
  // A spawn speed of 2 halves the times on the copy: 0.5 becomes 0.25, and the curve's 0.4 and 1
  // become 0.2 and 0.5. The particle system's simulation speed is set to 2 as well.
  EXPECT_FLOAT_EQ(ps->startDelay, 0.25f);
  EXPECT_FLOAT_EQ(ps->simulationSpeed, 2);
  auto* curve = copy->getComponent<CurveAnimation>();
  EXPECT_EQ(curve->curveCount(), 1);
  EXPECT_TRUE(log.contains(LogKind::Error, "a curve must be"));
  EXPECT_FLOAT_EQ(curve->delayTime, 0.2f);
  EXPECT_FLOAT_EQ(curve->durationTime, 0.5f);
  stepFrames(4, 0.125f);
  EXPECT_EQ(attach->spawned(), copy);  // once per play
  const ObjectId copyId = copy->id();
  // A replay takes the copy away and spawns a fresh one.
  replayEffect(o, true);
  // Three steps give 0.375, past the delay of 0.25, so the new copy exists. It is compared by id
  // because a new object could reuse the old one's address.
  stepFrames(3, 0.125f);
  ASSERT_NE(attach->spawned(), nullptr);
  EXPECT_NE(attach->spawned()->id(), copyId);
  EXPECT_EQ(Object::find(copyId), nullptr);
}

}  // namespace
