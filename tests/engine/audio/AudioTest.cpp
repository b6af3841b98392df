/*
 * Plays clips on an AudioSource, moves time on with stepFrames and reads the outcome from
 * isPlaying and from AudioLog. The log is static and shared, so the fixture empties it before and
 * after each test, and indices such as played()[0] count from the test's own first sound. The last
 * test takes the same path with the clip and the source built from JSON.
 */
#include <gtest/gtest.h>

#include "engine/audio/Audio.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Document.h"
#include "engine/data/Template.h"
#include "support/TestSupport.h"

using namespace engine;
using testing_support::stepFrames;

namespace {

class AudioTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    AudioLog::clear();
    obj = SceneObject::create("UIAudio");
    src = obj->addComponent<AudioSource>();
  }
  void TearDown() override {
    AudioLog::clear();
    WorldTest::TearDown();
  }
  // The frame counts in the tests follow from these lengths, 0.3 s and 2 s; changing one means
  // recounting the steps.
  AudioClip step1{"role_foot_step_1", 0.3f};
  AudioClip music{"bgm", 2};
  SceneObject* obj = nullptr;
  AudioSource* src = nullptr;
};

TEST_F(AudioTest, OneShotsAreRecordedWithTheirVolumeAndEndAfterTheClip) {
  src->volume = 0.5f;
  src->playOneShot(&step1);
  // The volume given here multiplies the source's own: 0.5 * 0.5 gives the 0.25 expected in the
  // second entry.
  src->playOneShot(&step1, 0.5f);
  ASSERT_EQ(AudioLog::played().size(), 2u);
  EXPECT_EQ(AudioLog::played()[0].source, "UIAudio");
  EXPECT_EQ(AudioLog::played()[0].clip, "role_foot_step_1");
  EXPECT_TRUE(AudioLog::played()[0].oneShot);
  EXPECT_FLOAT_EQ(AudioLog::played()[0].volume, 0.5f);
  EXPECT_FLOAT_EQ(AudioLog::played()[1].volume, 0.25f);
  EXPECT_EQ(AudioLog::count("role_foot_step_1"), 2);
  EXPECT_TRUE(src->isPlaying());
  // Two frames make 0.25 s, short of the 0.3 s clip; the third reaches 0.375 s and ends it.
  stepFrames(2, 0.125f);
  EXPECT_TRUE(src->isPlaying());
  stepFrames(1, 0.125f);
  EXPECT_FALSE(src->isPlaying());
}

TEST_F(AudioTest, PlayStopAndLoopOnRealTime) {
  src->clip = &music;
  src->play();
  Time::setTimeScale(0);  // sound goes on while the game is paused
  stepFrames(8, 0.125f);
  EXPECT_TRUE(src->isPlaying());
  // Sixteen frames make exactly 2 s, so a clip counts as over once its full length is reached.
  stepFrames(8, 0.125f);
  EXPECT_FALSE(src->isPlaying());
  src->loop = true;
  src->play();
  // 40 frames are 5 s, two and a half lengths of the clip, so without the loop it would have
  // ended.
  stepFrames(40, 0.125f);
  EXPECT_TRUE(src->isPlaying());
  src->stop();
  EXPECT_FALSE(src->isPlaying());
  // Two calls to play give two entries; the passes of the loop add none.
  EXPECT_EQ(AudioLog::count("bgm"), 2);
  EXPECT_FALSE(AudioLog::played()[0].oneShot);
}

TEST_F(AudioTest, NothingPlaysWithoutAClipOrOnADisabledSource) {
  src->play();
  src->playOneShot(nullptr);
  EXPECT_TRUE(log.contains(LogKind::Warning, "has no clip to play"));
  EXPECT_TRUE(log.contains(LogKind::Error, "PlayOneShot was called with a null audio clip"));
  src->setEnabled(false);
  src->playOneShot(&step1);
  EXPECT_TRUE(AudioLog::played().empty());
  src->setEnabled(true);
  src->mute = true;
  src->playOneShot(&step1);
  // A muted source still records the sound, at volume 0, unlike a disabled one.
  EXPECT_FLOAT_EQ(AudioLog::played().at(0).volume, 0);
}

TEST_F(AudioTest, PlayOnAwakeStartsTheClipWhenShown) {
  SceneObject* o = SceneObject::create("Ambient");
  // Hidden before the component is added, so the clip can be set before the source wakes. The test
  // leaves playOnAwake at its default.
  o->setActive(false);
  auto* a = o->addComponent<AudioSource>();
  a->clip = &music;
  EXPECT_TRUE(AudioLog::played().empty());
  o->setActive(true);
  EXPECT_TRUE(a->isPlaying());
  EXPECT_EQ(AudioLog::count("bgm"), 1);
  o->setActive(false);
  EXPECT_FALSE(a->isPlaying());
}

TEST_F(AudioTest, SourcesAndClipsLoadFromDocuments) {
  registerAudioClasses();
  std::string error;
  auto clip = createAssetFromDocument(
      nlohmann::json::parse(R"({"kind": "data", "class": "AudioClip", "fields": {"length": 0.25}})"),
      "Arts/Sound/role_foot_step_2", nullptr, &error);
  ASSERT_TRUE(clip) << error;
  auto tpl = Template::fromJson(nlohmann::json::parse(R"({"kind": "template", "root": {"name": "Door",
      "components": [{"type": "AudioSource", "fields": {"clip": {"asset": "Arts/Sound/role_foot_step_2"},
        "volume": 0.8, "loop": false, "playOnAwake": true}}]}})"),
                                [&](const std::string&) { return clip.get(); }, &error);
  ASSERT_TRUE(tpl) << error;
  SceneObject* door = instantiate(*tpl);
  auto* a = door->getComponent<AudioSource>();
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(a->volume, 0.8f);
  // Instantiating alone starts the sound; no frame has been stepped yet.
  ASSERT_EQ(AudioLog::played().size(), 1u);
  EXPECT_EQ(AudioLog::played()[0].clip, "Arts/Sound/role_foot_step_2");
  EXPECT_FLOAT_EQ(AudioLog::played()[0].volume, 0.8f);
  stepFrames(2, 0.125f);
  EXPECT_FALSE(a->isPlaying());
}

}  // namespace
