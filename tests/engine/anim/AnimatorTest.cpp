/*
 * Checks the Animator: layers, plays, cross-fades, clip events, parameter-driven transitions and
 * changes of controller. Each test gets its own controller from makeController and an EventSink
 * beside the animator, then asks for a state and steps frames of a known length. Positions are
 * read as normalised time, seconds played divided by clip length, so most expectations are small
 * sums over the clip lengths. A request and the frames after it must stay in order, because
 * blends, events and transitions advance only with frames.
 */
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "support/TestSupport.h"
#include "AnimTestSupport.h"

using namespace engine;
using anim_test::EventSink;
using testing_support::stepFrames;

namespace {

class AnimatorTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ctrl = anim_test::makeController();
    obj = SceneObject::create("Model");
    sink = obj->addComponent<EventSink>();
    anim = obj->addComponent<Animator>();
    anim->setController(ctrl.get());
  }
  // Built anew for each test, so clip events, parameters and transitions added by one test do not
  // reach the next. The animator is given a raw pointer; ownership stays here.
  std::unique_ptr<AnimatorController> ctrl;
  SceneObject* obj = nullptr;
  EventSink* sink = nullptr;
  Animator* anim = nullptr;
};

TEST_F(AnimatorTest, StartsInEachLayersDefaultStateAndAdvancesByGameTime) {
  EXPECT_EQ(anim->layerCount(), 2);
  EXPECT_EQ(anim->layerName(1), "Upper");
  EXPECT_EQ(anim->layerIndex("Upper"), 1);
  EXPECT_EQ(anim->currentState(0).name, "idle");
  EXPECT_EQ(anim->currentState(1).name, "wave");
  stepFrames(3, 0.25f);
  // Three frames make 0.75 s, which is 0.75 of the 1 s idle clip and 0.375 of the 2 s wave clip.
  EXPECT_FLOAT_EQ(anim->currentState(0).normalizedTime, 0.75f);
  EXPECT_FLOAT_EQ(anim->currentState(1).normalizedTime, 0.375f);
  // Half the game speed, half the progress.
  Time::setTimeScale(0.5f);
  stepFrames(2, 0.25f);
  // Two frames of 0.25 s at half scale add 0.25 to the 0.75 reached before. The looping state
  // reports 1 here and does not wrap to 0.
  EXPECT_FLOAT_EQ(anim->currentState(0).normalizedTime, 1.0f);
}

TEST_F(AnimatorTest, PlayFindsTheLayerAndTakesTheGivenOrKeptTime) {
  EXPECT_TRUE(anim->play("wave"));  // layer -1: the first layer that has it
  EXPECT_EQ(anim->currentState(1).name, "wave");
  EXPECT_EQ(anim->currentState(0).name, "idle");

  // The start time is normalised, not in seconds: 0.5 is 0.25 s into the 0.5 s clip. The 0.125 s
  // frame after it adds another 0.25.
  EXPECT_TRUE(anim->play("run", -1, 0.5f));
  EXPECT_FLOAT_EQ(anim->currentState(0).normalizedTime, 0.5f);
  stepFrames(1, 0.125f);
  EXPECT_FLOAT_EQ(anim->currentState(0).normalizedTime, 0.75f);
  // No time given: a state that plays keeps its time; another one starts from its beginning.
  anim->play("run");
  EXPECT_FLOAT_EQ(anim->currentState(0).normalizedTime, 0.75f);
  anim->play("idle");
  EXPECT_FLOAT_EQ(anim->currentState(0).normalizedTime, 0.f);

  // A given layer is searched alone, so wave, which lives on layer 1, is not found on layer 0. A
  // refused play leaves the current state as it was.
  EXPECT_FALSE(anim->play("wave", 0));
  EXPECT_FALSE(anim->play("fly"));
  EXPECT_TRUE(log.contains(LogKind::Warning, "\"fly\" not found"));
  EXPECT_EQ(anim->currentState(0).name, "idle");
  EXPECT_TRUE(anim->hasState(0, "attack"));
  EXPECT_FALSE(anim->hasState(1, "attack"));
}

TEST_F(AnimatorTest, ClipLengthTimesANonLoopingStateAtEverySpeed) {
  struct Case {
    float animatorSpeed;
    // The count is 1 / (speed * 0.125): 8 at speed 1, 4 at speed 2 and 16 at speed 0.5.
    int framesToEnd;  // frames of 0.125 s until normalised time reaches 1
  } cases[] = {{1, 8}, {2, 4}, {0.5f, 16}};
  for (auto c : cases) {
    anim->speed = c.animatorSpeed;
    // The explicit 0 rewinds attack, which the previous case left at its end. Without a time, a
    // state that already plays would stay where it is.
    anim->play("attack", -1, 0);
    stepFrames(c.framesToEnd - 1, 0.125f);
    EXPECT_LT(anim->currentState(0).normalizedTime, 1.f) << c.animatorSpeed;
    stepFrames(1, 0.125f);
    EXPECT_FLOAT_EQ(anim->currentState(0).normalizedTime, 1.f) << c.animatorSpeed;
    EXPECT_FLOAT_EQ(anim->currentState(0).length, 1.f);
    EXPECT_FALSE(anim->currentState(0).loop);
  }
}

TEST_F(AnimatorTest, CrossFadeBlendsForItsDurationThenTheNewStateIsCurrent) {
  // Puts idle at 0.125 before the blend starts, so its progress can be told from that of run. One
  // more frame takes idle to 0.25, while run, half as long, gains 0.25 from 0.
  stepFrames(1, 0.125f);
  EXPECT_TRUE(anim->crossFade("run", 0.25f));
  EXPECT_TRUE(anim->isInTransition(0));
  EXPECT_EQ(anim->currentState(0).name, "idle");
  EXPECT_EQ(anim->nextState(0).name, "run");
  stepFrames(1, 0.125f);
  EXPECT_TRUE(anim->isInTransition(0));
  // Both run during the blend.
  EXPECT_FLOAT_EQ(anim->currentState(0).normalizedTime, 0.25f);
  EXPECT_FLOAT_EQ(anim->nextState(0).normalizedTime, 0.25f);
  // Asking again for the state being blended to does not restart the blend.
  anim->crossFade("run", 0.25f);
  // The second 0.125 s frame completes the 0.25 s blend. Had the repeated request restarted it,
  // the blend would still be running here.
  stepFrames(1, 0.125f);
  EXPECT_FALSE(anim->isInTransition(0));
  EXPECT_EQ(anim->currentState(0).name, "run");
  EXPECT_FLOAT_EQ(anim->currentState(0).normalizedTime, 0.5f);
  EXPECT_EQ(anim->nextState(0).name, "");
  // Cross-fading to the state that plays, with no time given, changes nothing.
  anim->crossFade("run", 0.25f, -1, Animator::kNoTime);
  EXPECT_FALSE(anim->isInTransition(0));
  EXPECT_FLOAT_EQ(anim->currentState(0).normalizedTime, 0.5f);
  // With a time, it blends into a fresh play of it.
  anim->crossFade("run", 0.25f, -1, 0);
  EXPECT_TRUE(anim->isInTransition(0));
  EXPECT_FLOAT_EQ(anim->nextState(0).normalizedTime, 0.f);
}

TEST_F(AnimatorTest, CrossFadeDuringABlendContinuesFromTheBlendsTarget) {
  anim->crossFade("run", 0.5f);
  stepFrames(1, 0.125f);
  // The first blend has done 0.125 s of its 0.5 s. The new request makes its target, run, the
  // current state at once and drops idle; the new blend of 0.25 s then takes two frames.
  anim->crossFade("attack", 0.25f, 0);
  EXPECT_EQ(anim->currentState(0).name, "run");
  EXPECT_EQ(anim->nextState(0).name, "attack");
  stepFrames(2, 0.125f);
  EXPECT_EQ(anim->currentState(0).name, "attack");
  EXPECT_FALSE(anim->isInTransition(0));
  // A zero duration is a plain play.
  anim->crossFade("idle", 0);
  EXPECT_EQ(anim->currentState(0).name, "idle");
  EXPECT_FALSE(anim->isInTransition(0));
}

TEST_F(AnimatorTest, EventsFireOnceAtTheirTimes) {
  struct Case {
    const char* label;
    float speed;
    // The hit frame is 0.5 / (speed * 0.125), so 4 at speed 1 and 2 at speed 2. The event at time
    // 0 comes with the first frame after the play, not during the call to play.
    int startFrame, hitFrame, endFrame;  // frames after the play, at 0.125 s each
  } cases[] = {{"speed 1", 1, 1, 4, 8}, {"speed 2", 2, 1, 2, 4}};
  for (auto c : cases) {
    sink->heard.clear();
    anim->speed = c.speed;
    anim->play("attack", -1, 0);
    const int base = Time::frameCount();
    // Twelve frames run past the end of the clip at both speeds, so the size check also shows that
    // a finished clip does not send its events again.
    stepFrames(12, 0.125f);
    ASSERT_EQ(sink->heard.size(), 3u) << c.label;
    EXPECT_EQ(sink->heard[0].method, "OnStart");
    EXPECT_EQ(sink->heard[0].frame - base, c.startFrame) << c.label;
    EXPECT_EQ(sink->heard[1].method, "OnHit");
    EXPECT_EQ(sink->heard[1].text, "blade");
    EXPECT_EQ(sink->heard[1].frame - base, c.hitFrame) << c.label;
    EXPECT_EQ(sink->heard[2].method, "OnEnd");
    EXPECT_EQ(sink->heard[2].frame - base, c.endFrame) << c.label;
  }
}

TEST_F(AnimatorTest, EventsOfALoopingClipFireOncePerPass) {
  AnimationClip* run = ctrl->findClip("run");  // 0.5 s
  run->addEvent({0, "OnStart", ""});
  run->addEvent({0.25f, "OnHit", "step"});
  anim->play("run", -1, 0);
  stepFrames(6, 0.125f);  // 0.75 s: passes start at 0 and 0.5; steps at 0.25 and 0.75
  EXPECT_EQ(sink->count("OnStart"), 2);
  EXPECT_EQ(sink->count("OnHit"), 2);
  // One frame spanning a whole pass and more still meets each event once per pass.
  sink->heard.clear();
  stepFrames(1, 1.0f);  // 0.75 .. 1.75: starts at 1.0 and 1.5, steps at 1.25 and 1.75
  EXPECT_EQ(sink->count("OnStart"), 2);
  EXPECT_EQ(sink->count("OnHit"), 2);
}

TEST_F(AnimatorTest, AnEventThatPlaysAnotherStateEndsTheOldClipsEvents) {
  // Both later events of the attack fall in one frame; the first switches state.
  sink->onHitDo = [&] { anim->play("idle", -1, 0); };
  // Starting at 0.25 s, the 1 s frame passes both the hit at 0.5 and the end at 1. The hook runs
  // on the hit, and the end event still due is dropped because attack no longer plays.
  anim->play("attack", -1, 0.25f);
  stepFrames(1, 1.0f);
  EXPECT_EQ(sink->count("OnHit"), 1);
  EXPECT_EQ(sink->count("OnEnd"), 0);
  EXPECT_EQ(anim->currentState(0).name, "idle");
}

TEST_F(AnimatorTest, AnEventNobodyTakesIsLogged) {
  // The event at 0.1 s falls inside the first 0.25 s frame, and EventSink binds no method under
  // this name.
  ctrl->findClip("idle")->addEvent({0.1f, "Missing", "x"});
  stepFrames(1, 0.25f);
  EXPECT_TRUE(log.contains(LogKind::Error, "AnimationEvent 'Missing' on animation 'idle' has no receiver"));
}

TEST_F(AnimatorTest, SwappingTheControllerStartsItsDefaultStates) {
  anim->play("attack", -1, 0.5f);
  auto other = std::make_unique<AnimatorController>();
  other->addClip("sheep_idle", 2, true);
  other->addState(0, "sheep_idle", "sheep_idle");
  Avatar sheepAvatar;
  anim->setController(other.get());
  anim->setAvatar(&sheepAvatar);
  // Setting an avatar and a culling mode after the swap leaves the new default state at its
  // beginning.
  anim->cullingMode = AnimatorCullingMode::CullUpdateTransforms;
  EXPECT_EQ(anim->layerCount(), 1);
  EXPECT_EQ(anim->currentState(0).name, "sheep_idle");
  EXPECT_FLOAT_EQ(anim->currentState(0).normalizedTime, 0.f);
  EXPECT_EQ(anim->avatar(), &sheepAvatar);
  ASSERT_EQ(anim->animationClips().size(), 1u);
  // And back.
  anim->setController(ctrl.get());
  // Coming back starts over in idle; the attack that played before the swap is not resumed.
  EXPECT_EQ(anim->currentState(0).name, "idle");
  EXPECT_EQ(anim->layerCount(), 2);
  // A destroyed controller leaves an animator that plays nothing.
  other.reset();
  anim->setController(nullptr);
  EXPECT_EQ(anim->layerCount(), 0);
  EXPECT_FALSE(anim->play("idle"));
  // A frame must also pass without a controller.
  stepFrames(1);
}

TEST_F(AnimatorTest, TriggersAndExitTimesTakeTransitions) {
  ctrl->addParameter("attack", AnimatorParameterType::Trigger);
  ctrl->addParameter("speed", AnimatorParameterType::Float, 0);
  // The trigger transition is taken below while run plays, although it does not name run as its
  // source. The other two apply in idle and in attack.
  ctrl->addTransition(0, {"", "attack", 0.125f, -1, "attack", ConditionMode::If, 0});
  ctrl->addTransition(0, {"idle", "run", 0.125f, -1, "speed", ConditionMode::Greater, 0.5f});
  ctrl->addTransition(0, {"attack", "idle", 0.125f, 1.0f, "", ConditionMode::If, 0});
  EXPECT_TRUE(anim->hasParameter("attack"));

  anim->setFloat("speed", 0.2f);
  // 0.2 is not greater than the threshold of 0.5, so idle stays. The later value of 1 passes it.
  stepFrames(1, 0.125f);
  EXPECT_FALSE(anim->isInTransition(0));
  anim->setFloat("speed", 1.f);
  stepFrames(1, 0.125f);
  EXPECT_EQ(anim->nextState(0).name, "run");
  // Blends here last 0.125 s, one frame: the frame that meets the condition starts the blend, and
  // the next one completes it.
  stepFrames(1, 0.125f);
  EXPECT_EQ(anim->currentState(0).name, "run");

  anim->setTrigger("attack");
  stepFrames(1, 0.125f);
  EXPECT_EQ(anim->nextState(0).name, "attack");
  EXPECT_FALSE(anim->getBool("attack"));  // taken by the transition
  stepFrames(1, 0.125f);
  EXPECT_EQ(anim->currentState(0).name, "attack");
  // Lowered so that idle, once reached, has no reason to go on to run.
  anim->setFloat("speed", 0);
  // The attack leaves by its exit time.
  stepFrames(6, 0.125f);
  EXPECT_EQ(anim->currentState(0).name, "attack");
  stepFrames(1, 0.125f);
  EXPECT_EQ(anim->nextState(0).name, "idle");

  // Setting an unknown parameter only logs a warning and does not create it, so the read below
  // gives false.
  anim->setBool("nope", true);
  EXPECT_TRUE(log.contains(LogKind::Warning, "parameter 'nope' does not exist"));
  EXPECT_FALSE(anim->getBool("nope"));
}

TEST_F(AnimatorTest, OverrideControllerReadsAndSwapsTheClipsOfAnother) {
  AnimatorOverrideController over;
  EXPECT_TRUE(over.animationClips().empty());
  over.setRuntimeAnimatorController(ctrl.get());
  // The override controller has no clips of its own and shows the four of the controller behind
  // it.
  EXPECT_EQ(over.animationClips().size(), 4u);
  ASSERT_NE(over.findClip("attack"), nullptr);
  EXPECT_FLOAT_EQ(over.findClip("attack")->length, 1.f);
  AnimationClip slow("attack_slow", 3, false);
  // The override is keyed by the original clip's name. The state is still called attack, and only
  // its clip, and so its length, changes from 1 to 3.
  over.setOverride("attack", &slow);
  anim->setController(&over);
  anim->play("attack", -1, 0);
  EXPECT_FLOAT_EQ(anim->currentState(0).length, 3.f);
}

TEST_F(AnimatorTest, DestroyingTheObjectInAnEventStopsCleanly) {
  // A handle can still be asked after its object is gone, while the fixture's raw pointers must
  // not be used then.
  Handle<SceneObject> held(obj);
  sink->onHitDo = [&] { destroyImmediate(obj); };
  anim->play("attack", -1, 0);
  // The hit comes in the fourth of these frames, so the other four run with the animator already
  // destroyed.
  stepFrames(8, 0.125f);
  EXPECT_FALSE(held);
}

}  // namespace
