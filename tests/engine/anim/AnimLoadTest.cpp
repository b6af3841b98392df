// Animators, clips and controllers built from data documents the way content is loaded.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "engine/anim/AnimClasses.h"
#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/data/Document.h"
#include "engine/data/Template.h"
#include "support/TestSupport.h"
#include "AnimTestSupport.h"

using namespace engine;
using nlohmann::json;
using testing_support::stepFrames;

namespace {

// Builds controllers, clips and template objects from inline JSON, then checks the resulting
// fields, the logged errors and playback over stepped frames. The tests share one path: a document
// is loaded under an asset name, kept in a map, and found there by the resolver when a later
// document refers to that name. An asset therefore has to be loaded before the template that names
// it is parsed. The map owns the assets, so the raw pointers the tests hold last only as long as
// their entries.
class AnimLoadTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    registerAnimClasses();
    // The returned class is dropped; the call is made so that templates below can name "EventSink"
    // as a component type.
    anim_test::EventSink::staticClass();
  }
  Object* load(const std::string& name, const json& doc) {
    std::string error;
    auto obj = createAssetFromDocument(doc, name, resolver(), &error);
    // Not fatal: on failure a null is stored and returned, so callers that use the result assert
    // on it first.
    EXPECT_TRUE(obj) << error;
    Object* raw = obj.get();
    // Loading a second document under the same name destroys the first object and leaves earlier
    // pointers to it dangling.
    assets[name] = std::move(obj);
    return raw;
  }
  AssetResolver resolver() {
    // Captures the fixture and looks the name up at call time; an unknown name gives null.
    return [this](const std::string& n) -> Object* {
      auto it = assets.find(n);
      return it == assets.end() ? nullptr : it->second.get();
    };
  }
  std::map<std::string, std::unique_ptr<Object>> assets;
};

// States start with their layer index, so layer 0 gets idle, attack_01 and empty, and layer 1 gets
// wave. The optional fourth value is the state's speed, and "empty" names no clip.
const json kController = json::parse(R"({
  "kind": "data", "class": "AnimatorController",
  "fields": {
    "layers": ["Base Layer", "Upper"],
    "clips": [["idle", 1.0, true], ["attack_01", 0.8, false, [[0.4, "OnHit", "first"]]], ["wave", 2, true]],
    "states": [[0, "idle", "idle"], [0, "attack_01", "attack_01", 2], [1, "wave", "wave"], [0, "empty"]],
    "parameters": [["go", "trigger"], ["fast", "bool", true]],
    "transitions": [[0, "idle", "attack_01", 0.1, -1, "go", "if"]]
  }
})");

TEST_F(AnimLoadTest, AControllerDocumentGivesLayersClipsStatesAndParameters) {
  auto* ctrl = dynamic_cast<AnimatorController*>(load("Anim/hero", kController));
  ASSERT_NE(ctrl, nullptr);
  ASSERT_EQ(ctrl->layers().size(), 2u);
  EXPECT_EQ(ctrl->layers()[1].name, "Upper");
  EXPECT_EQ(ctrl->layers()[0].states.size(), 3u);
  EXPECT_FLOAT_EQ(ctrl->layers()[0].states[1].speed, 2.f);
  ASSERT_NE(ctrl->findClip("attack_01"), nullptr);
  EXPECT_FLOAT_EQ(ctrl->findClip("attack_01")->length, 0.8f);
  ASSERT_EQ(ctrl->findClip("attack_01")->events().size(), 1u);
  EXPECT_EQ(ctrl->findClip("attack_01")->events()[0].stringParameter, "first");
  EXPECT_EQ(ctrl->parameters().size(), 2u);
  EXPECT_EQ(ctrl->layers()[0].transitions.size(), 1u);
}

// There is no "layers" field here, yet one layer is expected, so index 0 is valid while -1 and 99
// are out of range. Each list's good entries must survive their bad neighbours.
TEST_F(AnimLoadTest, BadControllerEntriesAreLoggedAndSkipped) {
  json doc = json::parse(R"({
    "kind": "data", "class": "AnimatorController",
    "fields": {
      "clips": [["idle", 1, true], [5], "x"],
      "states": [[0, "idle", "idle"], ["zero", "run"], [-1, "neg"], [99, "far"]],
      "parameters": [["p", "colour"]],
      "transitions": [[0, "idle"]]
    }
  })");
  auto* ctrl = dynamic_cast<AnimatorController*>(load("Anim/bad", doc));
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(ctrl->animationClips().size(), 1u);
  ASSERT_EQ(ctrl->layers().size(), 1u);
  EXPECT_EQ(ctrl->layers()[0].states.size(), 1u);
  EXPECT_TRUE(ctrl->parameters().empty());
  EXPECT_TRUE(log.contains(LogKind::Error, "bad state entry"));
  EXPECT_TRUE(log.contains(LogKind::Error, "bad clip entry"));
  EXPECT_TRUE(log.contains(LogKind::Error, "bad parameter entry"));
  EXPECT_TRUE(log.contains(LogKind::Error, "bad transition entry"));
}

TEST_F(AnimLoadTest, ATemplateAnimatorPlaysTheControllerItNames) {
  load("Anim/hero", kController);
  json tpl = json::parse(R"({
    "kind": "template",
    "root": {"name": "Hero", "components": [
      {"type": "EventSink"},
      {"type": "Animator", "fields": {"controller": {"asset": "Anim/hero"}, "speed": 0.5, "cullingMode": 1}}
    ]}
  })");
  std::string error;
  auto t = Template::fromJson(tpl, resolver(), &error);
  ASSERT_TRUE(t) << error;
  SceneObject* hero = instantiate(*t);
  auto* animator = hero->getComponent<Animator>();
  ASSERT_NE(animator, nullptr);
  EXPECT_FLOAT_EQ(animator->speed, 0.5f);
  EXPECT_EQ(animator->cullingMode, AnimatorCullingMode::CullUpdateTransforms);
  EXPECT_TRUE(animator->getBool("fast"));
  EXPECT_EQ(animator->currentState(0).name, "idle");
  // The attack state runs at 2 and the animator at 0.5: the 0.8 s clip takes 0.8 s.
  animator->setTrigger("go");
  // Only one of these two steps moves the attack clip: 0.2 s x 0.5 x 2 is 0.2 s of clip time, and
  // 0.2 / 0.8 gives the 0.25 expected below.
  stepFrames(1, 0.2f);
  stepFrames(1, 0.2f);  // the blend of 0.1 s (at the animator's speed) is over
  EXPECT_EQ(animator->currentState(0).name, "attack_01");
  EXPECT_FLOAT_EQ(animator->currentState(0).normalizedTime, 0.25f);
  // Clip time goes from 0.2 to 0.4 s, exactly the time of the OnHit event, so an event on the
  // step's end must fire.
  stepFrames(1, 0.2f);
  EXPECT_EQ(hero->getComponent<anim_test::EventSink>()->count("OnHit"), 1);
}

TEST_F(AnimLoadTest, ClipAssetsFeedTheClipBasedAnimation) {
  // Without a clipName the clip is found by the last part of its asset path, "open_door"; the next
  // document's clipName replaces "close". The malformed event is logged and the valid one kept.
  load("Arts/Anim/open_door", json::parse(R"({"kind": "data", "class": "AnimationClip",
      "fields": {"length": 0.5, "events": [[0.25, "OnHit", "door"], ["bad"]]}})"));
  load("Arts/Anim/close", json::parse(R"({"kind": "data", "class": "AnimationClip",
      "fields": {"clipName": "close_door", "length": 0.5, "loop": true}})"));
  EXPECT_TRUE(log.contains(LogKind::Error, "an event must be [time, method, text]"));
  json tpl = json::parse(R"({
    "kind": "template",
    "root": {"name": "Door", "components": [
      {"type": "EventSink"},
      {"type": "Animation", "fields": {"clip": {"asset": "Arts/Anim/open_door"},
        "clips": [{"asset": "Arts/Anim/open_door"}, {"asset": "Arts/Anim/close"}]}}
    ]}
  })");
  std::string error;
  auto t = Template::fromJson(tpl, resolver(), &error);
  ASSERT_TRUE(t) << error;
  SceneObject* door = instantiate(*t);
  auto* a = door->getComponent<Animation>();
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a->getClip("open_door"), nullptr);
  EXPECT_NE(a->getClip("close_door"), nullptr);
  // Plays its default clip on activation.
  EXPECT_TRUE(a->isPlaying("open_door"));
  // The first step ends on the event at 0.25 s and the second starts there, yet it must fire once.
  // The second reaches the 0.5 s length, and this clip doesn't loop, so playback stops.
  stepFrames(2, 0.25f);
  EXPECT_FALSE(a->isPlaying());
  EXPECT_EQ(door->getComponent<anim_test::EventSink>()->count("OnHit"), 1);
}

}  // namespace
