/*
 * Checks the Animation component, which plays clips by name without a controller. The fixture puts
 * it on one object with an event recorder, and the tests then start clips and step frames of 0.25
 * s, a length that adds up without rounding.
 */
#include <gtest/gtest.h>

#include "engine/anim/Animation.h"
#include "engine/core/World.h"
#include "support/TestSupport.h"
#include "AnimTestSupport.h"

using namespace engine;
using anim_test::EventSink;
using testing_support::stepFrames;

namespace {

class AnimationTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    open.addEvent({0.5f, "OnHit", "creak"});
    obj = SceneObject::create("Trap");
    sink = obj->addComponent<EventSink>();
    anim = obj->addComponent<Animation>();
    // Clips are registered by address, so they are fixture members and outlive the test body.
    anim->addClip(&open);
    anim->addClip(&die);
    anim->addClip(&spin);
  }
  AnimationClip open{"open", 1, false};
  AnimationClip die{"die", 2, false};
  AnimationClip spin{"spin", 0.5f, true};
  SceneObject* obj = nullptr;
  EventSink* sink = nullptr;
  Animation* anim = nullptr;
};

TEST_F(AnimationTest, APlayedClipRunsForItsLengthAtItsSpeed) {
  EXPECT_FALSE(anim->isPlaying());
  EXPECT_TRUE(anim->play("open"));
  EXPECT_TRUE(anim->isPlaying("open"));
  stepFrames(3, 0.25f);
  EXPECT_TRUE(anim->isPlaying());
  // The fourth frame of 0.25 s completes the clip's 1 s.
  stepFrames(1, 0.25f);
  EXPECT_FALSE(anim->isPlaying());
  EXPECT_EQ(sink->count("OnHit"), 1);

  // At speed 2 the 2 s clip needs only 1 s, again four frames.
  anim->state("die")->speed = 2;
  anim->play("die");
  stepFrames(4, 0.25f);
  EXPECT_FALSE(anim->isPlaying("die"));
}

TEST_F(AnimationTest, PlayStopsTheOthersAndDoesNotRewindTheSameClip) {
  anim->play("spin");
  stepFrames(1, 0.25f);
  anim->play("spin");
  // A second play of the running clip keeps 0.25; a rewind would give 0.
  EXPECT_DOUBLE_EQ(anim->state("spin")->time, 0.25);
  anim->play("open");
  EXPECT_FALSE(anim->isPlaying("spin"));
  EXPECT_TRUE(anim->isPlaying("open"));
  // A looping clip plays until stopped.
  anim->play("spin");
  stepFrames(10, 0.25f);
  EXPECT_TRUE(anim->isPlaying("spin"));
  anim->stop();
  EXPECT_FALSE(anim->isPlaying());
}

TEST_F(AnimationTest, MissingClipsAreRefusedAndTheDefaultClipPlaysOnActivation) {
  EXPECT_FALSE(anim->play("open_door"));
  EXPECT_TRUE(log.contains(LogKind::Warning, "open_door could not be played"));
  EXPECT_EQ(anim->getClip("open_door"), nullptr);
  EXPECT_EQ(anim->getClip("die"), &die);
  EXPECT_EQ(anim->clipCount(), 3);

  obj->setActive(false);
  // Set while the object is inactive, so that the activation is what starts it.
  anim->clip = &die;
  obj->setActive(true);
  EXPECT_TRUE(anim->isPlaying("die"));
}

}  // namespace
