/*
 * Steps frames of fixed length and checks where tweens and springs have moved an object and when
 * they report the end. A tween advances a factor between 0 and 1 by frame time over duration,
 * shapes it by method or curve and applies the value between from and to. At the end it notifies
 * callbacks and a named method on a receiver, then disables itself. Springs instead close part of
 * the remaining distance each frame and run on real time.
 */
#include "engine/core/Time.h"
#include "engine/ui/Spring.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Tweens.h"
#include "support/TestSupport.h"

using namespace engine;

namespace {

// Receives a tween's finished message.
class FinishReceiver : public Component {
  ENGINE_CLASS(FinishReceiver, Component)

 public:
  // The tween finds the method by this string, so it has to match the name given in
  // callWhenFinished.
  static void describe(ClassBuilder<FinishReceiver>& b) { b.method("OnTweenDone", &FinishReceiver::onDone); }
  void onDone(const Value& v) {
    ++calls;
    tween = v.asObjectOf<Tween>();
  }
  int calls = 0;
  Tween* tween = nullptr;
};

class TweenTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    obj = SceneObject::create("Label");
  }
  // From 0 to 100 in x, so the x position reads as the factor in percent: 70 means 0.7.
  PositionTween* positionTween(float duration) {
    auto* t = obj->addComponent<PositionTween>();
    t->from = {0, 0, 0};
    t->to = {100, 50, 0};
    t->duration = duration;
    return t;
  }
  SceneObject* obj = nullptr;
};

TEST_F(TweenTest, PositionFollowsTheFactorAndFinishesOnce) {
  auto* t = positionTween(1);
  int finished = 0;
  t->onFinished.add([&] {
    ++finished;
    EXPECT_EQ(Tween::current(), t);
  });
  testing_support::stepFrames(5, 0.1f);
  EXPECT_NEAR(obj->localPosition().x, 50, 1e-3);
  EXPECT_NEAR(obj->localPosition().y, 25, 1e-3);
  EXPECT_EQ(finished, 0);
  // Eleven frames in total for a duration of one second, so rounding in the sum of ten steps of
  // 0.1 cannot leave the tween just short of its end.
  testing_support::stepFrames(6, 0.1f);
  EXPECT_NEAR(obj->localPosition().x, 100, 1e-4);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(t->enabled());
  testing_support::stepFrames(5, 0.1f);
  EXPECT_EQ(finished, 1);
}

TEST_F(TweenTest, FinishedMessageGoesToTheReceiver) {
  auto* t = positionTween(0.2f);
  auto* r = SceneObject::create("Receiver")->addComponent<FinishReceiver>();
  t->eventReceiver = r->sceneObject();
  t->callWhenFinished = "OnTweenDone";
  // Runs 0.5 seconds for a tween of 0.2, so a message repeated after the end would show up in the
  // count.
  testing_support::stepFrames(10, 0.05f);
  EXPECT_EQ(r->calls, 1);
  EXPECT_EQ(r->tween, t);
}

TEST_F(TweenTest, ReverseResetAndReplay) {
  auto* t = positionTween(1);
  int finished = 0;
  t->onFinished.add([&] { ++finished; });
  testing_support::stepFrames(12, 0.1f);
  ASSERT_EQ(finished, 1);
  // Starts the finished, disabled tween again from its end: three frames back give 0.7. Arriving
  // at the start counts as a second finish.
  t->playReverse();
  testing_support::stepFrames(3, 0.1f);
  EXPECT_NEAR(obj->localPosition().x, 70, 1e-3);
  testing_support::stepFrames(10, 0.1f);
  EXPECT_NEAR(obj->localPosition().x, 0, 1e-4);
  EXPECT_EQ(finished, 2);
  t->playForward();
  // Applies the start value at once; the position is checked before another frame runs.
  t->resetToBeginning();
  EXPECT_NEAR(obj->localPosition().x, 0, 1e-4);
  testing_support::stepFrames(2, 0.1f);
  EXPECT_NEAR(obj->localPosition().x, 20, 1e-3);
}

TEST_F(TweenTest, DelayAndRealTime) {
  auto* t = positionTween(1);
  t->delay = 0.3f;
  testing_support::stepFrames(3, 0.1f);
  EXPECT_NEAR(obj->localPosition().x, 0, 1e-3);
  // The delay does not count as progress: 0.5 seconds have passed, 0.3 of them waiting, so the
  // factor is 0.2.
  testing_support::stepFrames(2, 0.1f);
  EXPECT_NEAR(obj->localPosition().x, 20, 1e-3);

  // Game-time tweens stand still at time scale 0; real-time ones go on.
  auto* other = SceneObject::create("Other");
  // Added before the sprite it fades, so the tween cannot depend on finding one at creation. The
  // duration is left at its default, and the 0.5 expected after half a second relies on that being
  // one second.
  auto* a = other->addComponent<AlphaTween>();
  other->addComponent<Sprite>();
  a->from = 1;
  a->to = 0;
  a->ignoreTimeScale = true;
  Time::setTimeScale(0);
  testing_support::stepFrames(5, 0.1f);
  EXPECT_NEAR(obj->localPosition().x, 20, 1e-3);
  EXPECT_NEAR(other->getComponent<Sprite>()->alpha(), 0.5f, 1e-3);
  // The time scale is global and has to be put back for whatever runs next.
  Time::setTimeScale(1);
}

TEST_F(TweenTest, LoopPingPongAndCurves) {
  auto* t = positionTween(1);
  t->style = TweenStyle::PingPong;
  testing_support::stepFrames(13, 0.1f);  // up to 1, back to 0.7
  EXPECT_NEAR(obj->localPosition().x, 70, 1e-2);
  // Changing the style keeps the factor, so the loop goes on from 0.7.
  t->style = TweenStyle::Loop;
  t->playForward();
  testing_support::stepFrames(5, 0.1f);  // 0.7 -> 1.2 wraps to 0.2
  EXPECT_NEAR(obj->localPosition().x, 20, 1e-2);

  t->method = TweenMethod::EaseIn;
  EXPECT_NEAR(t->curveValue(0.5f), 0.25f, 1e-6);
  t->method = TweenMethod::EaseInOut;
  EXPECT_NEAR(t->curveValue(0.5f), 0.5f, 1e-6);
  t->method = TweenMethod::Linear;
  // Curve values are interpolated between neighbouring keys: 0.25 is halfway from (0, 0) to (0.5,
  // 1) and gives 0.5, and after 0.5 the curve stays at 1.
  t->curve = {{0, 0}, {0.5f, 1}, {1, 1}};
  EXPECT_NEAR(t->curveValue(0.25f), 0.5f, 1e-6);
  EXPECT_NEAR(t->curveValue(0.8f), 1.f, 1e-6);
}

TEST_F(TweenTest, BeginStartsFromTheCurrentValue) {
  obj->setLocalPosition({10, 0, 0});
  auto* t = PositionTween::begin(obj, 0.5f, {20, 0, 0});
  EXPECT_EQ(t->from, Vec3(10, 0, 0));
  // A quarter second of a half-second tween, so x is halfway from 10 to 20.
  testing_support::stepFrames(5, 0.05f);
  EXPECT_NEAR(obj->localPosition().x, 15, 1e-3);

  obj->addComponent<Sprite>()->setColor({1, 1, 1, 1});
  ColorTween::begin(obj, 0, {0, 0, 0, 1});  // zero duration: applied at once
  EXPECT_EQ(obj->getComponent<Sprite>()->color(), (Color{0, 0, 0, 1}));
  // Tweens of different types run side by side on one object. After half of their second the scale
  // is halfway from 1 to 3 and both are still enabled.
  auto* s = ScaleTween::begin(obj, 1, {3, 3, 3});
  auto* r = RotationTween::begin(obj, 1, {0, 0, 90});
  testing_support::stepFrames(5, 0.1f);
  EXPECT_NEAR(obj->localScale().x, 2, 1e-3);
  EXPECT_NEAR(obj->localEulerAngles().z, 45, 1e-2);
  EXPECT_TRUE(s->enabled() && r->enabled());
}

TEST_F(TweenTest, RemovingFinishCallbacksDuringTheNotificationStopsTheRest) {
  auto* t = positionTween(0.1f);
  int second = 0;
  // Empties the list while it is being notified. The second callback was already registered, but
  // must not run any more.
  t->onFinished.add([&] { t->onFinished.clear(); });
  t->onFinished.add([&] { ++second; });
  testing_support::stepFrames(3, 0.1f);
  EXPECT_EQ(second, 0);
  EXPECT_TRUE(t->onFinished.empty());
}

TEST_F(TweenTest, SpringConvergesOnRealTimeAndReportsOnce) {
  auto* s = PositionSpring::begin(obj, {100, 0, 0}, 10);
  int done = 0;
  s->onFinished = [&] {
    ++done;
    EXPECT_EQ(PositionSpring::current(), s);
  };
  // Stops game time, so the spring can move only if it uses real time.
  Time::setTimeScale(0);
  Runtime::step(0.1f);
  float first = obj->localPosition().x;
  EXPECT_NEAR(first, 100 * springFactor(10, 0.1f), 1e-3);
  testing_support::stepFrames(60, 0.1f);
  Time::setTimeScale(1);
  // Compared exactly: the spring has to set the target itself when close enough, since closing a
  // fraction of the gap each frame only approaches it.
  EXPECT_EQ(obj->localPosition(), Vec3(100, 0, 0));
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(s->enabled());
}

}  // namespace
