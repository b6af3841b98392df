// The effect and display helpers: particles through a pause, restarts on an animation event, the
// texture sweep and its restart, the screen-fit scale, the UV scroll's ends, materials and render
// queues, parts they lack, and templates naming every helper.
#include <gtest/gtest.h>

#include "engine/core/Device.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/fx/CurveAnimation.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/UiRoot.h"
#include "src/skills/FxComponents.h"
#include "src/skills/SkillUtil.h"
#include "SkillStepFixture.h"
#include "support/TestSupport.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec2;
using engine::Vec3;

namespace {

// Runs without a battle: the objects are built by hand and time moves in fixed frames of 0.02 s,
// so frame counts in the tests translate directly, 50 frames to a second.
class FxComponentTest : public testing_support::WorldTest {
 protected:
  static void step(int frames = 1) { testing_support::stepFrames(frames, 0.02f); }
  // A looping particle system (with one below it when `child`), already playing.
  static engine::ParticleSystem* particles(const std::string& name, bool child = false) {
    SceneObject* o = SceneObject::create(name);
    auto* ps = o->addComponent<engine::ParticleSystem>();
    // Far longer than these tests run, so time() counts up without wrapping to a new loop.
    ps->duration = 100;
    if (child) {
      SceneObject* c = SceneObject::create(name + "_child");
      c->setParent(o, false);
      c->addComponent<engine::ParticleSystem>()->duration = 100;
    }
    ps->play();
    return ps;
  }
  // Valid only for systems made with child set, since it takes the first child without a check.
  static engine::ParticleSystem* childOf(engine::ParticleSystem* ps) {
    return ps->sceneObject()->children()[0]->getComponent<engine::ParticleSystem>();
  }
};

TEST_F(FxComponentTest, UnscaledAndRealTimeParticlesPlayThroughAPause) {
  step(50);  // a second of the game has passed before the real-time one is made
  auto* plain = particles("plain");
  auto* unscaled = particles("unscaled", true);
  unscaled->sceneObject()->addComponent<IngnoreTimeScale>();
  auto* real = particles("real", true);
  real->sceneObject()->addComponent<RealTimeParticle>();
  // Stops game time, so ten frames of 0.02 s add 0.2 s of real time only. The tolerance of 0.021
  // allows one frame either way; counting from start-up would add the first second and give about
  // 1.2.
  engine::Time::setTimeScale(0);
  step(10);
  EXPECT_FLOAT_EQ(plain->time(), 0);
  EXPECT_NEAR(unscaled->time(), 0.2f, 0.021f);
  EXPECT_NEAR(childOf(unscaled)->time(), unscaled->time(), 1e-5f) << "with the systems below";
  EXPECT_NEAR(real->time(), 0.2f, 0.021f) << "counted from its creation, not from start-up";
  EXPECT_FLOAT_EQ(childOf(real)->time(), 0) << "without the systems below";
  // The time scale is global and would otherwise stay at 0 after this test. The checks above are
  // EXPECTs, which do not leave the function, so this line is reached.
  engine::Time::setTimeScale(1);
}

TEST_F(FxComponentTest, AHitShowsTheTargetAndTheLatestHitStartsItsHideDelay) {
  // A delay of 0 means that the target is not hidden again. With 0.5 s, hits at 0 and 0.3 s are
  // checked at 0.6 s, when a delay counted from the first hit would have run out, and at 0.9 s,
  // past 0.3 + 0.5.
  struct Case {
    float hideDelay;
    bool shownAtEnd;
  } cases[] = {{0, true}, {0.5f, false}};
  for (auto& c : cases) {
    SceneObject* fx = SceneObject::create("fx");
    fx->setActive(false);
    auto* ev = SceneObject::create("model")->addComponent<PlayParticleOnAniEvent>();
    ev->target = fx;
    ev->hideDelay = c.hideDelay;
    EXPECT_TRUE(ev->sceneObject()->sendMessage("hit")) << "animation events reach it by name";
    EXPECT_TRUE(fx->activeSelf());
    step(15);  // 0.3 s
    ev->hit();
    step(15);
    EXPECT_TRUE(fx->activeSelf()) << c.hideDelay << ": the second hit restarted the delay";
    step(15);
    EXPECT_EQ(fx->activeSelf(), c.shownAtEnd) << c.hideDelay;
  }
}

TEST_F(FxComponentTest, ParticlesRestartOnActivationWithTheGameSecondAsSeed) {
  step(80);  // 1.6 s of game time
  auto* ps = particles("burst");
  ps->sceneObject()->addComponent<PlayParticleOnEnable>();
  ps->sceneObject()->setActive(false);
  ps->sceneObject()->setActive(true);
  // 1.6 s of game time gives 1: the fraction is cut off, not rounded up to 2.
  EXPECT_EQ(ps->randomSeed, 1u);
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_FLOAT_EQ(ps->time(), 0);
}

TEST_F(FxComponentTest, TheSweepCountsItsPassesUnmasksAfterTheLastAndRestarts) {
  SceneObject* button = SceneObject::create("city");
  engine::Material shared;
  button->addComponent<engine::MeshRenderer>()->setSharedMaterial(&shared);
  auto* sweep = button->addComponent<EffectMoveTexture>();
  sweep->Is_edge = true;
  step(15);
  EXPECT_EQ(sweep->m_TimesCount, 1) << "15 physics steps a pass";
  engine::Material* m = sweep->m_Mat.get();
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m, &shared) << "the renderer's own copy";
  EXPECT_EQ(m->getInt("_is_show_edge"), 1);
  // Adds 60 to the first 15 physics steps: 75 steps make five passes. The mask is checked one step
  // later.
  step(60);
  EXPECT_EQ(sweep->m_TimesCount, 5);
  step(1);
  EXPECT_EQ(m->getFloat("_is_use_mask"), 0);
  float y = sweep->m_y;
  // The band moves 0.1 a step. A pass starts at -0.7 and so covers 1.5 in its 15 steps.
  step(10);
  EXPECT_NEAR(sweep->m_y, y + 1.f, 1e-4f) << "the band keeps moving after the last pass";
  // Setting the count back starts the whole effect over: the mask comes on again and the band
  // returns to its start at once, with no frame between.
  sweep->SetTimesCount(0);
  EXPECT_EQ(m->getFloat("_is_use_mask"), 1);
  EXPECT_FLOAT_EQ(sweep->m_y, -0.7f);
  step(15);
  EXPECT_EQ(sweep->m_TimesCount, 1);
  EXPECT_EQ(m->getFloat("_is_use_mask"), 1);
}

TEST_F(FxComponentTest, TheScreenFitScaleFollowsTheScreenAndTheUiRoot) {
  // 640 x 1136 is the shape that needs no scaling. Doubling both sides keeps the ratio; a square
  // screen is wider by (1136 / 1136) / (640 / 1136) = 1.775, and only x takes it up.
  struct Case {
    int w, h;
    Vec3 want;
  } cases[] = {{640, 1136, {1, 1, 1}}, {1280, 2272, {1, 1, 1}}, {1136, 1136, {1.775f, 1, 1}}};
  for (auto& c : cases) {
    engine::device().screenWidth = c.w;
    engine::device().screenHeight = c.h;
    SceneObject* root = SceneObject::create("ui");
    root->addComponent<engine::UiRoot>()->fitWidth = false;
    SceneObject* fx = SceneObject::create("fit");
    fx->setParent(root, false);
    fx->addComponent<EffectAdjustScreen>();
    step();
    EXPECT_NEAR(glm::length(fx->localScale() - c.want), 0, 1e-4f) << c.w << "x" << c.h;
    engine::destroy(root);
    step();
  }
}

TEST_F(FxComponentTest, AOneWayScrollEndsAfterTwoWidthsOrOneHeight) {
  engine::Texture2D tex;
  // At speed 1 a frame moves the offset by 0.02: two widths take 100 frames and one height takes
  // 50, plus the frame on which the end is noticed. The repeating case expects -1, the value that
  // ended keeps when the loop runs out.
  struct Case {
    float sx, sy;
    bool repeat;
    int endFrame;  // -1: never within the test
  } cases[] = {{1, 0, false, 101}, {0, 1, false, 51}, {1, 0, true, -1}};
  for (auto& c : cases) {
    engine::Material mat;
    mat.setMainTexture(&tex);
    SceneObject* o = SceneObject::create("water");
    o->addComponent<engine::MeshRenderer>()->setSharedMaterial(&mat);
    auto* uv = o->addComponent<UvScrollAnimation>();
    uv->m_fScrollSpeedX = c.sx;
    uv->m_fScrollSpeedY = c.sy;
    uv->m_bRepeat = c.repeat;
    uv->m_bAutoDestruct = true;
    engine::Handle<SceneObject> h(o);
    int ended = -1;
    for (int f = 1; f <= 130 && ended < 0; ++f) {
      step();
      // The handle is asked first: once the object has destroyed itself, uv dangles and must not
      // be read.
      if (!h || !uv->enabled()) ended = f;
    }
    EXPECT_NEAR(ended, c.endFrame, 1) << c.sx << " " << c.sy << " " << c.repeat;
    if (c.repeat) {
      EXPECT_TRUE(h);
      // 130 frames at 0.02 add up to 2.6, so a wrapped offset lies near 0.6.
      Vec2 off = mat.mainTextureOffset();
      EXPECT_GE(off.x, 0);
      EXPECT_LT(off.x, 1) << "the offset wraps";
      engine::destroy(o);
    } else {
      EXPECT_FALSE(h) << "destroyed at its end";
    }
    // Lets the destruction finish while mat, a local of this round, still exists.
    step();
  }
}

TEST_F(FxComponentTest, AScrollWithoutATexturedMaterialTurnsItselfOff) {
  // Has a material but no main texture, which is enough for the scroll to switch itself off.
  engine::Material bare;
  SceneObject* o = SceneObject::create("plain");
  o->addComponent<engine::MeshRenderer>()->setSharedMaterial(&bare);
  auto* uv = o->addComponent<UvScrollAnimation>();
  step(2);
  EXPECT_FALSE(uv->enabled());
  EXPECT_TRUE(log.contains("does not scroll"));
}

TEST_F(FxComponentTest, ExtraPassesFollowTheOwnMaterialAndQueuesReachActiveChildren) {
  engine::Material own, glow, rim;
  SceneObject* fx = SceneObject::create("fx");
  fx->addComponent<engine::ParticleSystem>();
  fx->addComponent<engine::ParticleSystemRenderer>()->setSharedMaterial(&own);
  auto* add = fx->addComponent<ParticleMatAdd>();
  // The empty slot in the middle is skipped, and the others keep their order after the system's
  // own material.
  add->m_AddMaterials = {engine::Handle<engine::Material>(&glow), {}, engine::Handle<engine::Material>(&rim)};
  SceneObject* lone = SceneObject::create("lone");
  lone->addComponent<ParticleMatAdd>()->m_AddMaterials = {engine::Handle<engine::Material>(&glow)};
  step();
  auto list = fx->getComponent<engine::ParticleSystemRenderer>()->sharedMaterials();
  EXPECT_EQ(list, (std::vector<engine::Material*>{&own, &glow, &rim}));
  EXPECT_TRUE(log.contains("lone needs a particle system"));

  SceneObject* top = SceneObject::create("top");
  engine::Material shared;
  auto* topR = top->addComponent<engine::MeshRenderer>();
  topR->setSharedMaterial(&shared);
  SceneObject* shown = SceneObject::create("shown");
  shown->setParent(top, false);
  auto* shownR = shown->addComponent<engine::MeshRenderer>();
  shownR->setSharedMaterial(&shared);
  SceneObject* hidden = SceneObject::create("hidden");
  hidden->setParent(top, false);
  auto* hiddenR = hidden->addComponent<engine::MeshRenderer>();
  hiddenR->setSharedMaterial(&shared);
  // Inactive before the queue component is added, so it is passed over and its material keeps the
  // old queue.
  hidden->setActive(false);
  int before = shared.renderQueue();
  top->addComponent<RendererQueue>()->m_rendererID = 3100;
  step();
  // material() gives the renderer's own copy, so the copies can be compared with the shared
  // material, which has to stay as it was.
  EXPECT_EQ(topR->material()->renderQueue(), 3100);
  EXPECT_EQ(shownR->material()->renderQueue(), 3100);
  EXPECT_EQ(hiddenR->material()->renderQueue(), before);
  EXPECT_EQ(shared.renderQueue(), before) << "own copies, the shared material unchanged";
}

TEST_F(FxComponentTest, HelpersLackingTheirPartsSkipAndLogOnce) {
  SceneObject* a = SceneObject::create("noparticles");
  a->addComponent<IngnoreTimeScale>();
  auto* ev = SceneObject::create("notarget")->addComponent<PlayParticleOnAniEvent>();
  SceneObject* arrow = SceneObject::create("arrow");
  arrow->addComponent<EffectArrowRotateToTarget>()->Init(nullptr, SceneObject::create("t"), 1);
  // Five rounds of hits and frames would give five lines of each message if the helpers logged
  // without remembering it.
  for (int i = 0; i < 5; ++i) {
    ev->hit();
    step();
  }
  EXPECT_EQ(log.count("noparticles has no particle system"), 1);
  EXPECT_EQ(log.count("notarget has no target"), 1);
  EXPECT_EQ(log.count("arrow lacks its source"), 1);
  EXPECT_EQ(arrow->position(), Vec3(0));
}

TEST_F(FxComponentTest, FX2TargetFacesItsTargetAndStretchesItsCurve) {
  SceneObject* beam = SceneObject::create("beam");
  auto* curves = beam->addComponent<engine::CurveAnimation>();
  curves->curves.resize(2);
  auto* fx = beam->addComponent<FX2Target>();
  fx->m_animation = curves;
  // Picks the second curve. The target at (3, 0, 4) is 5 away, so that curve's valueScale becomes
  // 5 and the beam points along (0.6, 0, 0.8); the first curve stays at 1.
  fx->m_indexCurveInfo = 1;
  fx->Apply();  // no target: nothing
  EXPECT_FLOAT_EQ(curves->curves[1].valueScale, 1);
  SceneObject* t = SceneObject::create("t");
  t->setPosition(Vec3(3, 0, 4));
  fx->m_target = t;
  fx->Apply();
  EXPECT_FLOAT_EQ(curves->curves[1].valueScale, 5);
  EXPECT_FLOAT_EQ(curves->curves[0].valueScale, 1);
  EXPECT_NEAR(glm::length(beam->forward() - Vec3(0.6f, 0, 0.8f)), 0, 1e-4f);
}

// Templates naming each helper load through the battle loader with their fields.
class FxTemplateTest : public skills_testing::SkillStepTest {
 protected:
  // Adds one template that carries the helpers as component entries; the test that loads it reads
  // the field values given here back from the created object.
  void moreContent(const AssetWriter& asset) override {
    asset("Arts/FX/Prefab/helpers", skills_testing::fxTemplate("helpers", R"(
      {"type":"FX2Target","fields":{"m_indexCurveInfo":2}},
      {"type":"ResetCapBox"},
      {"type":"FlatShading","fields":{"targetPath":"Assets/Other"}},
      {"type":"RendererQueue","fields":{"m_rendererID":3000}},
      {"type":"EffectMoveTexture","fields":{"TimesTotal":2,"Is_edge":true}},
      {"type":"UvScrollAnimation","fields":{"m_fScrollSpeedY":0.5,"m_bRepeat":false}},
      {"type":"PlayParticleOnEnable"},
      {"type":"ReplayEffectOnEnable"},
      {"type":"PlayParticleOnAniEvent","fields":{"hideDelay":0.3}},
      {"type":"IngnoreTimeScale"},
      {"type":"RealTimeParticle"},
      {"type":"ParticleMatAdd"},
      {"type":"EffectAdjustScreen"},
      {"type":"EffectArrowRotateToTarget","fields":{"minDistance":2}})"));
  }
};

TEST_F(FxTemplateTest, TemplatesNamingEveryHelperLoadWithTheirFields) {
  preload({"helpers"});
  SceneObject* o = skills::instantiate(loader->GetAsset("Arts/FX/Prefab/helpers"), "test");
  ASSERT_NE(o, nullptr);
  ASSERT_NE(o->getComponent<FX2Target>(), nullptr);
  EXPECT_EQ(o->getComponent<FX2Target>()->m_indexCurveInfo, 2);
  EXPECT_NE(o->getComponent<ResetCapBox>(), nullptr);
  EXPECT_EQ(o->getComponent<FlatShading>()->targetPath, "Assets/Other");
  EXPECT_EQ(o->getComponent<RendererQueue>()->m_rendererID, 3000);
  EXPECT_EQ(o->getComponent<EffectMoveTexture>()->TimesTotal, 2);
  EXPECT_TRUE(o->getComponent<EffectMoveTexture>()->Is_edge);
  EXPECT_FLOAT_EQ(o->getComponent<UvScrollAnimation>()->m_fScrollSpeedY, 0.5f);
  EXPECT_FALSE(o->getComponent<UvScrollAnimation>()->m_bRepeat);
  EXPECT_FLOAT_EQ(o->getComponent<PlayParticleOnAniEvent>()->hideDelay, 0.3f);
  EXPECT_FLOAT_EQ(o->getComponent<EffectArrowRotateToTarget>()->minDistance, 2);
  // These have no field values in the template to compare, so finding each one by its registered
  // name is the check.
  for (const char* c : {"PlayParticleOnEnable", "ReplayEffectOnEnable", "IngnoreTimeScale", "RealTimeParticle",
                        "ParticleMatAdd", "EffectAdjustScreen"})
    EXPECT_NE(o->getComponent(*engine::ClassRegistry::find(c)), nullptr) << c;
  step(3);  // they run on an object without their parts without harm
}

TEST_F(FxTemplateTest, LuaSetsUpTheArrow) {
  SceneObject* arrow = SceneObject::create("arrow");
  arrow->addComponent<EffectArrowRotateToTarget>();
  // Makes the object reachable from the script, where Init is called as a method and fills source,
  // target and minDistance. The caster serves as both ends, because only the binding is tested.
  setGlobal("arrow", arrow);
  lua("arrow:GetComponent('EffectArrowRotateToTarget'):Init(caster.sceneObject, caster.sceneObject, 3)");
  auto* a = arrow->getComponent<EffectArrowRotateToTarget>();
  EXPECT_EQ(a->source.get(), caster->sceneObject());
  EXPECT_EQ(a->target.get(), caster->sceneObject());
  EXPECT_FLOAT_EQ(a->minDistance, 3);
}

}  // namespace
