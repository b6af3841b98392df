// The host's battle input lines on a small battle scene (the touch input and a hero), parsed from
// real scripts and injected by game time, and the per-second state line of a replayed battle.
#include <gtest/gtest.h>

#include "app/BattleTrace.h"
#include "app/InputScript.h"
#include "engine/core/Device.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "src/battle/ActionMrg.h"
#include "src/battle/PlayerController.h"
#include "src/battle/PlayerInput.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {
// Every request that reaches a state, as "type" or "type:first parameter".
std::vector<std::string> requests;

// Walks straight to its point at 4 m/s, so a run has positions that move.
class WalkState : public ActionBase {
  ENGINE_CLASS(WalkState, ActionBase)

 public:
  using ActionBase::ActionBase;
  Vec3 to{0};
  void doStart(const engine::ValueArray& p) override {
    requests.push_back(std::to_string(int(m_actionType)) + (p.empty() ? "" : ":" + p[0].toText()));
    if (p.size() >= 3) to = Vec3(p[0].asNumber(), p[1].asNumber(), p[2].asNumber());
    else to = m_masterActor->sceneObject()->position();
  }
  void doUpdate(float dt) override {
    SceneObject* o = m_masterActor->sceneObject();
    Vec3 d = to - o->position();
    // At 4 m/s a frame of 0.02 s covers 0.08. The last, shorter step lands exactly on the target,
    // and the same test keeps a distance of zero out of the division.
    float len = glm::length(d), stepLen = 4 * dt;
    o->setPosition(len <= stepLen ? to : o->position() + d * (stepLen / len));
  }
};

// Notes the request and does nothing else, so a test can see that an order arrived without the
// effects of a real action.
class RecordState : public ActionBase {
  ENGINE_CLASS(RecordState, ActionBase)

 public:
  using ActionBase::ActionBase;
  void doStart(const engine::ValueArray& p) override {
    requests.push_back(std::to_string(int(m_actionType)) + (p.empty() ? "" : ":" + p[0].toText()));
  }
};

// A script that does not parse fails the test here, but an empty one is returned so that the test
// can run on without dereferencing an empty result.
app::InputScript script(const std::string& text) {
  std::string err;
  auto s = app::InputScript::parse(text, err);
  EXPECT_TRUE(s) << err;
  return s ? *s : app::InputScript();
}

class HostBattleInputTest : public battle_testing::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    requests.clear();
    for (int t = 2; t <= 10; ++t) ActionMrg::registerState<RecordState>(ActionType(t));
    ActionMrg::registerState<WalkState>(ActionType::Move);
    ActionMrg::registerState<WalkState>(ActionType::MoveJoy);
  }
  // The touch input on the battle object and a hero set on the battle; false when none is wanted.
  void makeHero(bool withInput = true) {
    if (withInput) input = battleObj->addComponent<PlayerInput>();
    heroObj = makeUnitObject("player", Vec3(0, 0, 0), "Player");
    hero = heroObj->addComponent<PlayerController>();
    heroObj->setActive(true);
    hero->Init();
    battle->SetPlayer(heroObj);
    step(12);  // the input's 0.2 s set-up
    // A failed ASSERT leaves this helper, not the test that called it.
    ASSERT_TRUE(settle());
    requests.clear();
    clearCalls();
    log.clear();
  }
  // The host's loop: what is due goes in before each frame.
  // The script's clock starts at the first call.
  void play(app::InputScript& s, int frames, float dt = 0.02f) {
    // A negative start means the clock is not running yet. Later calls go on with the same clock,
    // so a test that plays a second script first sets scriptStart back to -1.
    if (scriptStart < 0) scriptStart = engine::Time::time();
    for (int i = 0; i < frames; ++i) {
      // Time is read before the step, so the first frame injects at 0 and five frames of 0.02 s
      // reach 0.08.
      s.inject(engine::Time::time() - scriptStart);
      step(1, dt);
    }
  }
  Vec3 heroAt() const { return heroObj->position(); }

  float scriptStart = -1;
  PlayerInput* input = nullptr;
  SceneObject* heroObj = nullptr;
  PlayerController* hero = nullptr;
};

TEST_F(HostBattleInputTest, BattleLinesReachTheTouchInputByGameTime) {
  makeHero();
  auto s = script(
      "# walk, steer, let go, attack, skill\n"
      "0.1 move 2 0 0\n"
      "0.9 skill 42\n"
      "0.6 joy-end\n"
      "0.4 joy 0 1   # up the z axis\n"
      "0.8 attack-nearest\n");
  play(s, 5);  // to 0.08 s: nothing due
  EXPECT_TRUE(requests.empty());
  play(s, 15);  // to 0.38 s: walked toward the point
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].substr(0, 3), "11:") << "a walk by DoMove(point, false)";
  // Fifteen frames at 0.08 each give at most 1.2; the tolerance leaves room for frames lost while
  // the walk starts.
  EXPECT_NEAR(heroAt().x, 1.0f, 0.2f);
  EXPECT_NEAR(heroAt().z, 0.0f, 1e-4f);
  float xAtJoy = heroAt().x;
  play(s, 10);  // to 0.58 s: the held stick sends the hero each frame
  // One request from the walk, plus one for each of the ten frames in which the stick is held from
  // 0.4 s on.
  EXPECT_EQ(requests.size(), 11u);
  EXPECT_NEAR(heroAt().x, xAtJoy, 0.1f);
  EXPECT_GT(heroAt().z, 0.5f);
  play(s, 2);  // the stick let go: Idle, and no more orders
  EXPECT_TRUE(hero->IsIdle());
  size_t afterEnd = requests.size();
  Vec3 stopped = heroAt();
  play(s, 8);
  EXPECT_EQ(requests.size(), afterEnd);
  EXPECT_EQ(heroAt(), stopped);
  play(s, 8);  // to 0.94 s: the attack button, then the skill
  EXPECT_EQ(callCount("Battle.joyAttackCallLuaAndAtk"), 1);
  EXPECT_EQ(requests.back(), "4:42") << "the skill is played through the skill button's entry point";
  EXPECT_TRUE(s.finished());
  EXPECT_FALSE(log.contains("[input]"));
  EXPECT_FALSE(log.contains("[PlayerInput]"));
}

TEST_F(HostBattleInputTest, LinesWithoutTouchInputOrHeroAreLoggedOnceAndSkipped) {
  auto s = script("0 move 1 0 1\n0 joy 1 0\n0.1 skill 3\n0.1 attack-nearest\n0.3 joy-end\n0.4 skill 3\n");
  play(s, 25);
  EXPECT_TRUE(s.finished());
  // All six lines lack a touch input, yet one message is logged. Skipped lines still count as
  // done, so the script finishes.
  EXPECT_EQ(log.count("no touch input in the scene"), 1);
  makeHero(false);  // a hero on the battle, but nothing yet to steer it
  auto* in = battleObj->addComponent<PlayerInput>();
  in->setEnabled(true);
  step(12);
  // Taking the hero away after the set-up steps leaves the second case: an input that is present
  // but has nobody to steer.
  in->SetPlayerController(nullptr);
  log.clear();
  auto again = script("0 move 1 0 1\n0 joy 1 0\n0.1 skill 3\n0.1 attack-nearest\n0.3 joy-end\n0.4 skill 3\n");
  // Without this the new script would be timed from the start of the first one, and all its lines
  // would be due at once.
  scriptStart = -1;
  play(again, 25);
  EXPECT_EQ(log.count("the touch input has no hero"), 1);
  EXPECT_FALSE(log.contains("no hero is set")) << "the touch input is not called without one";
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(again.finished());
}

TEST_F(HostBattleInputTest, AButtonLinePressesTheNamedObject) {
  SceneObject* btn = SceneObject::create("BtnSkill1");
  btn->setParent(uiRoot);
  int clicks = 0;
  btn->addComponent<engine::Button>()->onClick.add([&] { ++clicks; });
  SceneObject::create("Plain");
  // Names may contain spaces, as in "Missing One", while spaces at the end of a line are dropped,
  // as after the second BtnSkill1.
  auto s = script("0 button " + uiRoot->name() + "/BtnSkill1\n0.1 button BtnSkill1  \n0.1 button Missing One\n0.2 button Plain\n");
  play(s, 15);
  EXPECT_EQ(clicks, 2) << "by path and by name";
  EXPECT_TRUE(log.contains("no active object 'Missing One'"));
  EXPECT_TRUE(log.contains("'Plain' takes no presses"));
  btn->setActive(false);
  auto again = script("0 button BtnSkill1\n");
  scriptStart = -1;
  play(again, 2);
  EXPECT_EQ(clicks, 2) << "an inactive button takes no press";
}

TEST(HostBattleInputParse, BadBattleLinesNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"0 joy 1", "line 1: joy needs a ground direction"},
      {"0 joy 0 0", "joy-end lets go"},
      {"0 joy 1 0 2", "unexpected '2' after joy"},
      {"0 tap 1 1\n1 move 1 2", "line 2: move needs a world point"},
      {"0 skill", "skill needs a whole skill id"},
      {"0 skill fire", "skill needs a whole skill id"},
      {"0 skill 3.5", "unexpected '.5' after skill"},
      {"0 attack-nearest now", "unexpected 'now'"},
      {"\n\n0 button   # only a comment", "line 3: button needs an object path or name"},
      {"0 joystick 1 0", "unknown event 'joystick'"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_FALSE(app::InputScript::parse(c.text, err)) << c.text;
    EXPECT_NE(err.find(c.error), std::string::npos) << c.text << " gave: " << err;
  }
}

// ---- the replay check ----

class HostBattleTraceTest : public HostBattleInputTest {
 protected:
  // A small battle: the hero walks and steers, three monsters lose seeded hp each second.
  std::vector<std::string> playOnce(bool reversedSpawns) {
    makeHero();
    std::vector<Actor*> monsters;
    const char* ids[] = {"m1", "m2", "m3"};
    for (int k = 0; k < 3; ++k) {
      // Reversing changes the order of creation alone: id and position both come from i, so m3,
      // made first, still stands at x = 4.
      int i = reversedSpawns ? 2 - k : k;
      Actor* m = spawn(std::string("mon") + ids[i], Vec3(2.f + i, 0, 1));
      m->m_uniqueId = ids[i];
      m->setAttrValue("hp", 100);
      monsters.push_back(m);
    }
    // The random losses are drawn in this order, so sorting by id gives a monster the same draws
    // whichever was made first.
    std::sort(monsters.begin(), monsters.end(), [](Actor* a, Actor* b) { return a->m_uniqueId < b->m_uniqueId; });
    auto s = script("0.2 move 3 0 -2\n1.1 joy -1 1\n2.2 joy-end\n2.5 move 0 0 0\n");
    log.clear();
    const float fps = 50;
    float start = engine::Time::time();
    std::vector<std::string> lines;
    for (long frame = 1; frame <= 4 * long(fps); ++frame) {
      s.inject(engine::Time::time() - start);
      step(1, 1 / fps);
      // On every 50th frame the hp drops before the trace runs, so the line for that second
      // already holds the new values.
      if (frame % long(fps) == 0)
        for (Actor* m : monsters) m->setAttrValue("hp", m->getAttrValue("hp") - float(engine::Random::range(1, 20)));
      app::traceBattleSecond(frame, fps);
    }
    for (const auto& l : log.lines())
      if (l.text.find("[battle] state at") != std::string::npos) lines.push_back(l.text);
    return lines;
  }
};

TEST_F(HostBattleTraceTest, TheSameBattleTwiceGivesTheSameStateLines) {
  std::vector<std::string> first = playOnce(false);
  ASSERT_EQ(first.size(), 4u);
  EXPECT_NE(first[0].find("[battle] state at 1 s: "), std::string::npos) << first[0];
  EXPECT_NE(first[0].find("(4 actors)"), std::string::npos) << first[0];
  for (size_t i = 1; i < first.size(); ++i) EXPECT_NE(first[i], first[i - 1]) << "the state moved on";
  // Running the fixture's steps by hand gives the second battle a new scene inside one test;
  // gtest's own TearDown later ends that second one.
  TearDown();
  SetUp();
  EXPECT_EQ(playOnce(true), first) << "the same run, its monsters made in another order";
}

TEST_F(HostBattleTraceTest, TheStateFollowsPositionsHpAndDeath) {
  makeHero();
  Actor* m = spawn("mon", Vec3(2, 0, 0));
  m->m_uniqueId = "m1";
  m->setAttrValue("hp", 50);
  app::BattleState base = app::battleState();
  EXPECT_EQ(base.actors, 2);
  EXPECT_EQ(app::battleState().hash, base.hash);
  m->setAttrValue("hp", 49);
  app::BattleState hp = app::battleState();
  EXPECT_NE(hp.hash, base.hash);
  m->m_death = true;
  EXPECT_NE(app::battleState().hash, hp.hash);
  m->m_death = false;
  Vec3 at = m->sceneObject()->position();
  m->sceneObject()->setPosition(at + Vec3(0, 0, 0.001f));
  EXPECT_NE(app::battleState().hash, hp.hash);
  // With death and position put back, the hash returns to its earlier value: it depends on the
  // present state and not on the way there.
  m->sceneObject()->setPosition(at);
  EXPECT_EQ(app::battleState().hash, hp.hash);
}

TEST(HostBattleTrace, OneLineAtTheEndOfEachSimulatedSecond) {
  // Without a battle nothing is logged; the second boundaries come from the frame count.
  testing_support::LogCapture log;
  for (long f = 1; f <= 90; ++f) app::traceBattleSecond(f, 30);
  EXPECT_FALSE(log.contains("[battle] state"));
  // The hash is printed as 16 hex digits with leading zeros, so 0xabc is filled up with thirteen
  // of them.
  EXPECT_EQ(app::battleStateLine(3, {0xabcull, 7}), "[battle] state at 3 s: 0000000000000abc (7 actors)");
}

TEST(HostBattleTrace, LowFrameRatesDropNoPhysicsStep) {
  engine::Runtime::reset();
  int saved = engine::Runtime::maxPhysicsStepsPerFrame;
  testing_support::OnExit restore([&] { engine::Runtime::maxPhysicsStepsPerFrame = saved; });
  for (float fps : {2.f, 5.f, 30.f, 60.f, 240.f}) {
    SCOPED_TRACE(fps);
    // Each rate has to be worked out from the engine's own limit, not from the value that the rate
    // before left behind.
    engine::Runtime::maxPhysicsStepsPerFrame = saved;
    engine::Runtime::maxPhysicsStepsPerFrame = app::physicsStepsPerFrame(fps);
    int steps = 0;
    int hook = engine::Runtime::addHook(engine::Phase::PhysicsStep, [&] { ++steps; });
    int before = steps;
    for (int i = 0; i < int(fps) * 2; ++i) engine::Runtime::step(1 / fps);
    engine::Runtime::removeHook(hook);
    // At 2 fps a frame lasts 0.5 s and needs 25 steps of 0.02 s, so four frames give 100. At 240
    // fps most of the 480 frames have no step at all. One step either way is allowed for rounding.
    EXPECT_NEAR(steps - before, 100, 1) << "two simulated seconds of 0.02 s steps";
  }
  EXPECT_EQ(app::physicsStepsPerFrame(60), saved) << "fast rates keep the engine's limit";
}

}  // namespace
