#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderClasses.h"
#include "support/TestSupport.h"

using namespace engine;
using testing_support::stepFrames;

namespace {

class ParticleTest : public testing_support::WorldTest {
 protected:
  // A one-shot burst: emits for `duration`, each particle lives `lifetime`.
  ParticleSystem* make(const char* name, float duration, float lifetime, SceneObject* parent = nullptr) {
    SceneObject* o = SceneObject::create(name, parent);
    auto* ps = o->addComponent<ParticleSystem>();
    ps->loop = false;
    ps->duration = duration;
    ps->startLifetime = lifetime;
    ps->emissionRate = 8;
    return ps;
  }
};

TEST_F(ParticleTest, AOneShotSystemLivesForItsDurationPlusTheLastParticlesLifetime) {
  ParticleSystem* ps = make("Hit", 1, 0.5f);
  ps->startDelay = 0.25f;
  EXPECT_TRUE(ps->isPlaying());  // plays on activation
  stepFrames(2, 0.125f);
  EXPECT_EQ(ps->particleCount(), 0);  // still in its start delay
  stepFrames(2, 0.125f);
  EXPECT_EQ(ps->particleCount(), 2);
  stepFrames(8, 0.125f);  // 1.5 s: emission ended at 1.25
  EXPECT_FALSE(ps->isEmitting());
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_TRUE(ps->isAlive());
  stepFrames(4, 0.125f);  // 2.0 s: the last particle (born at 1.25) is gone at 1.75
  EXPECT_FALSE(ps->isAlive());
  EXPECT_TRUE(ps->isStopped());
  EXPECT_FALSE(ps->isPlaying());
}

TEST_F(ParticleTest, SimulationSpeedScalesTheGameTime) {
  ParticleSystem* ps = make("Fast", 1, 0.5f);
  ps->simulationSpeed = 2;
  stepFrames(6, 0.125f);  // 0.75 s of game time is 1.5 s for the system
  EXPECT_FALSE(ps->isEmitting());
  stepFrames(1, 0.125f);
  EXPECT_FALSE(ps->isAlive());
  // Paused game time: nothing moves.
  ParticleSystem* slow = make("Slow", 1, 0.5f);
  Time::setTimeScale(0);
  stepFrames(10, 0.125f);
  EXPECT_FLOAT_EQ(slow->time(), 0);
}

TEST_F(ParticleTest, SimulateAdvancesByTheGivenTimeAndLeavesTheSystemPaused) {
  ParticleSystem* ps = make("Ui", 1, 0.5f);
  ps->loop = true;
  ps->simulate(0.25f);
  EXPECT_FLOAT_EQ(ps->time(), 0.25f);
  EXPECT_TRUE(ps->isPaused());
  EXPECT_EQ(ps->particleCount(), 2);
  stepFrames(4, 0.125f);  // the game clock no longer moves it
  EXPECT_FLOAT_EQ(ps->time(), 0.25f);
  // Without restarting, calls add up (a caller driving it by real time each frame).
  ps->simulate(0.5f, true, false);
  EXPECT_FLOAT_EQ(ps->time(), 0.75f);
  ps->simulate(0.5f, true, false);
  EXPECT_FLOAT_EQ(ps->time(), 0.25f);  // looped
  // Restarting starts over without the particles of before.
  ps->simulate(0.125f);
  EXPECT_FLOAT_EQ(ps->time(), 0.125f);
  EXPECT_EQ(ps->particleCount(), 1);
  ps->play();
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_FLOAT_EQ(ps->time(), 0.125f);  // a paused system resumes
}

TEST_F(ParticleTest, StopClearRestartAndChildren) {
  ParticleSystem* root = make("Effect", 2, 1);
  ParticleSystem* child = make("Sparks", 2, 1, root->sceneObject());
  EXPECT_EQ(root->withChildren().size(), 2u);
  stepFrames(4, 0.125f);
  EXPECT_EQ(child->particleCount(), 4);

  root->stop();
  EXPECT_TRUE(root->isStopped());
  EXPECT_TRUE(child->isStopped());
  EXPECT_TRUE(root->isAlive());  // the particles fade out
  EXPECT_FALSE(root->isAlive(false) && root->isEmitting());
  stepFrames(8, 0.125f);
  EXPECT_FALSE(root->isAlive());

  root->play();
  stepFrames(2, 0.125f);
  root->clear(false);
  EXPECT_EQ(root->particleCount(), 0);
  EXPECT_EQ(child->particleCount(), 2);
  root->stop(true, ParticleStopBehavior::StopEmittingAndClear);
  EXPECT_FALSE(root->isAlive());

  root->restart();
  EXPECT_TRUE(child->isPlaying());
  EXPECT_FLOAT_EQ(child->time(), 0);
  // Hiding the object ends its play; showing it plays again from the start.
  stepFrames(2, 0.125f);
  root->sceneObject()->setActive(false);
  EXPECT_FALSE(root->isAlive());
  root->sceneObject()->setActive(true);
  EXPECT_TRUE(root->isPlaying());
  EXPECT_FLOAT_EQ(root->time(), 0);
}

TEST_F(ParticleTest, ZeroDurationAndHugeStepsStayBounded) {
  ParticleSystem* ps = make("Odd", 0, 0.1f);
  ps->loop = true;
  ps->maxParticles = 50;
  ps->emissionRate = 1e6f;
  ps->simulate(1000);
  EXPECT_LE(ps->particleCount(), 50);
  stepFrames(1);
}

TEST_F(ParticleTest, MainValuesComeFromTemplatesAndScaleOverTheTree) {
  registerRenderClasses();
  std::string error;
  auto tpl = Template::fromJson(nlohmann::json::parse(R"({"kind": "template", "root": {"name": "hit",
      "components": [{"type": "ParticleSystem", "fields": {"duration": 0.6, "loop": false, "startDelay": 0.1,
        "startLifetime": 0.4, "startSize": 2, "startSpeed": 3, "startRotation": 0.5, "gravityModifier": 1,
        "simulationSpeed": 1.5, "emissionRate": 20}}],
      "children": [{"name": "glow", "components": [{"type": "ParticleSystem", "fields": {"startSize": 4}}]}]}})"),
                                nullptr, &error);
  ASSERT_TRUE(tpl) << error;
  SceneObject* eff = instantiate(*tpl);
  auto* ps = eff->getComponent<ParticleSystem>();
  ASSERT_NE(ps, nullptr);
  EXPECT_FLOAT_EQ(ps->duration, 0.6f);
  EXPECT_FALSE(ps->loop);
  EXPECT_FLOAT_EQ(ps->startDelay, 0.1f);
  EXPECT_FLOAT_EQ(ps->startLifetime, 0.4f);
  EXPECT_FLOAT_EQ(ps->simulationSpeed, 1.5f);
  EXPECT_FLOAT_EQ(ps->emissionRate, 20);
  // Scaling an effect: every system of the tree, then the object.
  auto all = ps->withChildren();
  ASSERT_EQ(all.size(), 2u);
  for (auto* p : all) {
    p->startSize *= 1.5f;
    p->startSpeed *= 1.5f;
    p->startRotation *= 1.5f;
    p->gravityModifier *= 1.5f;
  }
  EXPECT_FLOAT_EQ(ps->startSize, 3);
  EXPECT_FLOAT_EQ(ps->startSpeed, 4.5f);
  EXPECT_FLOAT_EQ(ps->startRotation, 0.75f);
  EXPECT_FLOAT_EQ(ps->gravityModifier, 1.5f);
  EXPECT_FLOAT_EQ(all[1]->startSize, 6);
  // The effect lasts its delay plus its duration plus the last particle's life, at its speed:
  // (0.1 + 0.6 + 0.4) / 1.5 = 0.733 s.
  stepFrames(5, 0.125f);
  EXPECT_TRUE(ps->isAlive(false));
  stepFrames(1, 0.125f);
  EXPECT_FALSE(ps->isAlive(false));
}

}  // namespace
