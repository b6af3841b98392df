// The battle's label queue: release intervals by length, the pause, and labels that went or lack
// their components.
#include <gtest/gtest.h>

#include "engine/ui/Label.h"
#include "src/skills/TimedEffects.h"
#include "src/ui/ResetTweenPos.h"
#include "src/units/BattleLabelManager.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {

// Feeds labels to a queue and ticks it by hand with chosen time steps, so the release intervals
// can be checked without the scene's frame time. A waiting label is inactive; its release places
// and activates it, re-anchors its tween and enables its delayed destruction. The last test
// instead goes through an actor and the battle's own queue, which the scene's frames drive.
class LabelQueueTest : public battle_testing::BattleTest {
 protected:
  // A label as the windows carry them: a position tween re-anchored by ResetTweenPos and a
  // destroy-after-delay component that waits disabled until release.
  SceneObject* label(const std::string& name, bool full = true) {
    SceneObject* o = SceneObject::create(name);
    if (full) {
      o->addComponent<engine::PositionTween>();
      o->addComponent<ResetTweenPos>()->_offsetY = 40;
      auto* d = o->addComponent<DestroySelfDelayTime>();
      // Long enough that no released label is destroyed while a test still looks at it.
      d->delayTime = 100;
      d->setEnabled(false);
    }
    return o;
  }
  BattleLabelManager q;
};

TEST_F(LabelQueueTest, ReleaseIntervalsShortenWithTheQueueAndOneLabelGoesPerTick) {
  std::vector<SceneObject*> labels;
  for (int i = 0; i < 10; ++i) {
    labels.push_back(label("l" + std::to_string(i)));
    q.AddLabel(Vec3(float(i), 0, 0), labels.back());
    EXPECT_FALSE(labels.back()->activeSelf());
  }
  // Ticks of 0.012 s; a label goes once the interval is passed.
  std::vector<int> releaseTicks;
  int t = 0;
  for (; t < 200 && !q.labelList.empty(); ++t) {
    // A shrinking list marks a release. Ten recorded ticks for ten labels also prove that no tick
    // released two.
    size_t before = q.labelList.size();
    q.Update(0.012f);
    if (q.labelList.size() < before) releaseTicks.push_back(t);
  }
  ASSERT_EQ(releaseTicks.size(), 10u);
  std::vector<int> gaps;
  for (size_t i = 1; i < releaseTicks.size(); ++i) gaps.push_back(releaseTicks[i] - releaseTicks[i - 1]);
  // 9 queued: 0.02 s; 8, 7, 6: 0.05 s; 5 and fewer: 0.1 s (in whole ticks past the interval).
  std::vector<int> expected = {2, 5, 5, 5, 9, 9, 9, 9, 9};
  // The timer starts again from zero at a release and must pass the interval: 2 ticks make 0.024
  // s, 5 make 0.06 s (4 would be 0.048 s) and 9 make 0.108 s (8 would be 0.096 s).
  EXPECT_EQ(gaps, expected);
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(labels[i]->activeSelf());
    EXPECT_EQ(labels[i]->position(), Vec3(float(i), 0, 0));
    EXPECT_TRUE(labels[i]->getComponent<DestroySelfDelayTime>()->enabled());
    EXPECT_EQ(labels[i]->getComponent<engine::PositionTween>()->to, Vec3(float(i), 40, 0)) << "re-anchored";
  }
}

TEST_F(LabelQueueTest, AnIdleQueueReleasesANewLabelOnTheNextTick) {
  // Time builds up while the queue is empty, so the interval has long passed when the label
  // arrives.
  q.Update(5);
  SceneObject* l = label("late");
  q.AddLabel(Vec3(1, 2, 0), l);
  q.Update(0.001f);
  EXPECT_TRUE(l->activeSelf());
  EXPECT_EQ(q.time, 0);
}

TEST_F(LabelQueueTest, ALabelDestroyedWhileWaitingIsDroppedAndMissingPartsAreSkipped) {
  SceneObject* gone = label("gone");
  SceneObject* bare = label("bare", false);
  q.AddLabel(Vec3(0), gone);
  q.AddLabel(Vec3(3, 0, 0), bare);
  // Destroyed at once, without waiting for a frame, so the queue meets a dead entry in the very
  // next update.
  engine::destroyImmediate(gone);
  q.Update(1);
  EXPECT_TRUE(q.labelList.empty()) << "the gone label gave its turn to the next";
  EXPECT_TRUE(bare->activeSelf());
  EXPECT_EQ(bare->position(), Vec3(3, 0, 0));
  engine::Handle<SceneObject> kept = label("kept");
  q.AddLabel(Vec3(0), kept.get());
  q.ClearAllLabel();
  // A pending destruction would be carried out in this frame, which gives the check of the handle
  // its meaning.
  step(1);
  EXPECT_TRUE(q.labelList.empty());
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->activeSelf()) << "cleared labels stay hidden, not destroyed";
}

TEST_F(LabelQueueTest, TheActorsQueuedLabelsWaitAtItsOverheadPoint) {
  Actor* a = spawn("m1", Vec3(1, 0, 1));
  Vec3 p;
  ASSERT_TRUE(a->labelPoint(p));
  auto labels = battle->battleLabelManager;
  SceneObject* w = label("hp");
  w->addComponent<engine::Label>();
  // A loss of -3 is a gain and is written as "+3".
  a->setLoseHpPosEx(false, -3, w);
  ASSERT_EQ(labels->labelList.size(), 1u);
  EXPECT_EQ(labels->labelList[0]->pos, p);
  EXPECT_EQ(w->getComponent<engine::Label>()->text(), "+3");
  EXPECT_FALSE(w->activeSelf());
  step(10);
  EXPECT_TRUE(w->activeSelf());
}

}  // namespace
