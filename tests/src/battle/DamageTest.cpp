// The receiving end of a hit: shields, misses, blocks, numbers, the blood bar, shakes, kills and
// the base death.
#include <gtest/gtest.h>

#include "engine/ui/Label.h"
#include "engine/ui/ProgressBar.h"
#include "src/battle/BattleCameras.h"
#include "src/battle/PlayerController.h"
#include "src/core/UILuaTransform.h"
#include "src/skills/SkillBase.h"
#include "src/ui/UISimpleJoystick.h"
#include "src/units/CSBuffs.h"
#include "support/TestSupport.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {

// Counts the base death's runs.
class CountingActor : public Actor {
  ENGINE_CLASS(CountingActor, Actor)

 public:
  // The test type stays out of the Lua bindings.
  static void describe(engine::ClassBuilder<CountingActor>& b) { b.hiddenFromLua(); }
  int deaths = 0;
  // The count goes up first and the base death still runs, so a test sees both the number of
  // deaths and their real effects.
  void OnDeath() override {
    ++deaths;
    Actor::OnDeath();
  }
};

// Builds a window template with a label on the root and another on a child named Label. Plain
// labels are read from the root, the block label from the child.
std::string labelWindow(const std::string& name) {
  return R"({"kind":"template","root":{"name":")" + name + R"(","components":[{"type":"Label","fields":{"text":""}}],
      "children":[{"name":"Label","components":[{"type":"Label"}]}]}})";
}
// The root has no label of its own, only a Sprite and a Label child, because the critical layout
// moves these two apart by the length of the number.
std::string critLabel(const std::string& name) {
  return R"({"kind":"template","root":{"name":")" + name + R"(","components":[{"type":"PoolCritLb"}],
      "children":[{"name":"Sprite"},{"name":"Label","components":[{"type":"Label","fields":{"text":""}}]}]}})";
}

// Sets up one monster, the hero and a pet, and sends hits through Actor::DealDamage. Results are
// read from the attributes, from the label windows and pool labels under the UI camera, and from
// the recorded calls into Lua. Windows open asynchronously, so a test has to settle or step before
// it looks for one, while pool labels are there as soon as the call returns.
class DamageTest : public battle_testing::BattleTest {
 protected:
  void addContent(const std::filesystem::path& c) override {
    // The path follows the window name: a window opened as Battle/missLabel is read from
    // UI/Battle/missLabel.json. Each template a hit may open has to exist here.
    for (const char* n : {"xishouLabel", "missLabel", "missPetLabel", "missPlayerLabel", "blockLabel", "addBloodLabel",
                          "BeheadLabel", "addMagicLabel", "tipLabel"})
      testing_support::writeFile(c / "assets/UI/Battle" / (std::string(n) + ".json"), labelWindow(n));
    testing_support::writeFile(c / "assets/UI/Battle/critLabel.json", critLabel("critLabel"));
    testing_support::writeFile(c / "assets/UI/Battle/critPetLabel.json", critLabel("critPetLabel"));
  }
  void SetUp() override {
    // The base set-up comes first because the spawns, the battle object and the Lua replies below
    // all rely on it.
    BattleTest::SetUp();
    m = spawn<CountingActor>("m1", Vec3(1, 0, 1));
    m->m_uniqueId = "m1";
    setHp(m, 100, 100);
    hero = spawn<PlayerController>("player", Vec3(-1, 0, -1), "Player");
    hero->m_actorType = ActorType::Player;
    hero->m_uniqueId = "hero";
    setHp(hero, 100, 100);
    // A pet's kill is credited through this link, so it must point at the hero before any hit.
    battle->m_playerController = hero;
    pet = spawn("pet", Vec3(0, 0, 2));
    pet->m_actorType = ActorType::Pet;
    // The reply of Battle.DealDamage decides whether a hit was blocked. By default it was not.
    setReturn("Battle.DealDamage", "{false}");
  }
  static void setHp(Actor* a, float hp, float upper) {
    a->setAttrValue("hp", hp);
    a->setAttrValue("upper_hp", upper);
  }
  // The label windows of that name now open under the UI camera.
  std::vector<SceneObject*> windows(const std::string& name) {
    std::vector<SceneObject*> out;
    // The whole name is compared, prefix included, and windows already on their way out are
    // skipped, so the count covers open ones only.
    for (SceneObject* c : uiCamera->children())
      if (c->name() == "UI/" + name && !c->destroying()) out.push_back(c);
    return out;
  }
  static std::string text(SceneObject* o) {
    auto* l = o ? o->getComponent<engine::Label>() : nullptr;
    // A missing object or label gives a text of its own, so it can't be taken for a label that is
    // empty.
    return l ? l->text() : "<no label>";
  }
  // The pool labels out of their pools, by template name.
  std::vector<SceneObject*> shown(const std::string& root) {
    std::vector<SceneObject*> out;
    // The match is by part of the name and depends on case: petLabel does not match critPetLabel.
    // Inactive labels are not counted.
    for (SceneObject* c : uiCamera->children())
      if (c->name().find(root) != std::string::npos && c->activeSelf()) out.push_back(c);
    return out;
  }
  // Gives the actor an absorbing buff. The Lua replies are set before addBuff so that the formula
  // yields cap as the shield's limit, and absorbed then presets how much of it is used up. Returns
  // null when no shield came about.
  CSBuffAbsorb* giveShield(Actor* a, int cap, int absorbed) {
    Fake_makeSkill(a, 7);
    setReturn("TableData.getBuffById", "{ { trigger_value = 'f' } }");
    setReturn("Battle.executionFormula", "{" + std::to_string(cap) + "}");
    a->addBuff(40, 18, 10, "nil", "nil", 7);
    CSBuffAbsorb* s = a->isAbsorbBuff();
    if (s) s->curDamage = absorbed;
    return s;
  }
  void Fake_makeSkill(Actor* a, int id) {
    setGlobal("who", a);
    lua("Fake.makeSkill(" + std::to_string(id) + ", who)");
  }
  CountingActor* m = nullptr;
  PlayerController* hero = nullptr;
  Actor* pet = nullptr;
};

TEST_F(DamageTest, AShieldPassesNoMoreThanEachHitAndAbsorbsMisses) {
  CSBuffAbsorb* s = giveShield(m, 100, 90);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->maxDamage, 100);
  // The shield counts the whole hit and goes from 90 to 120. The 20 above its limit pass through,
  // so hp falls from 100 to 80.
  m->DealDamage(hero, false, false, false, 30, 1, 7);
  EXPECT_EQ(m->getAttrValue("hp"), 80) << "30 on 90/100 passes 20";
  // The count rises to 150, which is 50 over the limit, but no hit passes more than its own size.
  // Hp therefore falls by 30 to 50, not to 30.
  m->DealDamage(hero, false, false, false, 30, 1, 7);
  EXPECT_EQ(m->getAttrValue("hp"), 50) << "the next 30 passes 30, not the whole overflow of 50";
  EXPECT_EQ(s->getOverDamage(), 50);
  // Half a point becomes 0, so the shield's count stays at 150. The hit still opens a shield
  // label, which makes the three counted below.
  m->DealDamage(hero, false, false, false, 0.5f, 1, 7);
  EXPECT_EQ(s->curDamage, 150) << "a hit is truncated before the shield takes it";
  settle();
  EXPECT_EQ(windows("Battle/xishouLabel").size(), 3u);

  // A fresh shield swallows a miss without a miss label.
  CSBuffAbsorb* t = giveShield(hero, 100, 0);
  ASSERT_NE(t, nullptr);
  // The shield is asked before the miss is handled: its count takes the 30 although the hit
  // missed, and hp is untouched.
  hero->DealDamage(m, true, false, false, 30, 1, 7);
  settle();
  EXPECT_EQ(t->curDamage, 30);
  EXPECT_TRUE(windows("Battle/missPlayerLabel").empty());
  EXPECT_EQ(hero->getAttrValue("hp"), 100);
}

// A hero who is missed shows the player label whoever attacked. For the monster the attacker
// decides: a pet has its own label, and the hero or no attacker at all gives the common one.
TEST_F(DamageTest, MissLabelsFollowTheDefenderAndTheAttackersKind) {
  struct Case {
    Actor* defender;
    Actor* attacker;
    const char* window;
  } cases[] = {{hero, m, "Battle/missPlayerLabel"}, {hero, pet, "Battle/missPlayerLabel"},
               {m, pet, "Battle/missPetLabel"},     {m, hero, "Battle/missLabel"},
               {m, nullptr, "Battle/missLabel"},    {hero, nullptr, "Battle/missPlayerLabel"}};
  for (auto& c : cases) {
    // Labels of earlier cases may still be open, so each case compares with the count before its
    // own hit.
    size_t before = windows(c.window).size();
    c.defender->DealDamage(c.attacker, true, false, false, 10, 1, 1);
    settle();
    EXPECT_EQ(windows(c.window).size(), before + 1) << c.window;
    EXPECT_EQ(c.defender->getAttrValue("hp"), 100) << "a miss costs nothing";
  }
}

TEST_F(DamageTest, ABlockShowsHalfRoundedDownWhileTheFullDamageApplies) {
  setReturn("Battle.DealDamage", "{true}");
  m->DealDamage(hero, false, false, false, 7, 1, 3);
  settle();
  // A block changes only what is shown: hp loses the full 7, while the label reads 7 / 2 rounded
  // down, 3.
  EXPECT_EQ(m->getAttrValue("hp"), 93);
  auto w = windows("Battle/blockLabel");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(text(w[0]->findChild("Label")), "3");
  auto args = callArgs("Battle.DealDamage");
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(args[0].asString(), "0");
  EXPECT_EQ(args[1].asNumber(), 3);
  EXPECT_EQ(args[4].asNumber(), 7);

  // No result at all: not blocked, the number shows the damage.
  setMissing("Battle.DealDamage");
  m->DealDamage(hero, false, false, false, 7, 1, 3);
  settle();
  EXPECT_EQ(windows("Battle/blockLabel").size(), 1u);
  auto numbers = shown("monsterLoseHpLabel");
  // A single number proves two things: the unblocked hit took one from the pool, and the blocked
  // hit before it took none.
  ASSERT_EQ(numbers.size(), 1u);
  EXPECT_EQ(text(numbers[0]), "7");
}

TEST_F(DamageTest, HealsShowPlusAndNeverFlashTypeTwoIsManaAndZeroStillKillsAtZero) {
  setHp(m, 50, 100);
  size_t effects = pools->monsterBeHitEffs.size();
  // Negative damage heals, so -5 takes hp from 50 to 55 and the label shows the amount with a
  // plus.
  m->DealDamage(hero, false, false, false, -5, 1, 1);
  ASSERT_TRUE(stepUntil([&] { return !windows("Battle/addBloodLabel").empty(); }));
  EXPECT_EQ(m->getAttrValue("hp"), 55);
  auto w = windows("Battle/addBloodLabel");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(text(w[0]), "+5");
  EXPECT_EQ(pools->monsterBeHitEffs.size(), effects) << "no hit effect for a heal";
  m->DealDamage(hero, false, false, false, -500, 1, 1);
  EXPECT_EQ(m->getAttrValue("hp"), 100) << "a heal stops at upper_hp";

  m->setAttrValue("mp", 10);
  m->setAttrValue("upper_mp", 20);
  // The sixth argument chooses what is hit: 1 is hp and 2 is mana. 15 from 10 mana stops at 0, and
  // the -50 below stops at upper_mp, 20. Hp stays at 100 throughout.
  m->DealDamage(hero, false, false, false, 15, 2, 1);
  EXPECT_EQ(m->getAttrValue("mp"), 0);
  EXPECT_EQ(m->getAttrValue("hp"), 100);
  m->DealDamage(hero, false, false, false, -50, 2, 1);
  EXPECT_EQ(m->getAttrValue("mp"), 20);
  settle();
  EXPECT_TRUE(shown("monsterLoseHpLabel").empty()) << "mana damage shows no number";
  EXPECT_EQ(m->deaths, 0);

  // Setting the attribute directly does not kill: the actor stands at 0 hp with no death run until
  // a hit arrives, even one of 0 without an attacker.
  setHp(m, 0, 100);
  m->DealDamage(nullptr, false, false, false, 0, 1, 1);
  EXPECT_EQ(m->deaths, 1) << "a zero hit on an actor at 0 hp not yet dead kills it";
  auto numbers = shown("monsterLoseHpLabel");
  // This is the first number of the whole test, as neither the heals nor the mana hits took one.
  ASSERT_EQ(numbers.size(), 1u);
  EXPECT_EQ(text(numbers[0]), "0");
}

TEST_F(DamageTest, KillsAreCreditedOnceAndAPetsKillGoesToTheHero) {
  struct Case {
    Actor* attacker;
    Actor* credited;
  } cases[] = {{hero, hero}, {pet, hero}, {nullptr, nullptr}};
  for (auto& c : cases) {
    int heroKills = hero->m_KillNum, petKills = pet->m_KillNum;
    // One monster serves all rounds: its hp is refilled and its death flag cleared, otherwise the
    // next blow would count as a hit on a dead actor.
    setHp(m, 10, 100);
    m->m_death = false;
    int deaths = m->deaths;
    m->DealDamage(c.attacker, false, false, false, 10, 1, 1);
    EXPECT_EQ(m->deaths, deaths + 1);
    EXPECT_TRUE(m->m_death);
    EXPECT_EQ(hero->m_KillNum, heroKills + (c.credited == hero ? 1 : 0));
    EXPECT_EQ(pet->m_KillNum, petKills);
    // Hit again while dead: no kill, no second death.
    m->DealDamage(hero, false, false, false, 10, 1, 1);
    EXPECT_EQ(m->deaths, deaths + 1);
    EXPECT_EQ(hero->m_KillNum, heroKills + (c.credited == hero ? 1 : 0));
  }
}

TEST_F(DamageTest, TheHeroTakesItsAttackerAndRemembersItOnceUnlessUnhittable) {
  Actor* m2 = spawn("m2", Vec3(3, 0, 3));
  m2->m_uniqueId = "m2";
  hero->_bCanBeHit = false;
  hero->DealDamage(m, false, false, false, 10, 1, 1);
  // The attacker becomes the target before the unhittable check stops the hit, so the target is
  // set although hp and the hit count do not change.
  EXPECT_EQ(hero->m_target.get(), m->sceneObject());
  EXPECT_EQ(hero->getAttrValue("hp"), 100) << "unhittable: no damage";
  EXPECT_EQ(hero->m_beHitCount, 0);
  hero->_bCanBeHit = true;
  hero->DealDamage(m, false, false, false, 10, 1, 1);
  hero->DealDamage(m2, false, false, false, 10, 1, 1);
  EXPECT_EQ(hero->m_target.get(), m->sceneObject()) << "the first attacker stays the target";
  // The monster has attacked twice and m2 once, yet each of them is listed once.
  ASSERT_EQ(hero->m_BeAtks.size(), 2u);
  EXPECT_EQ(hero->m_beHitCount, 2);
  // The hero's killing blow drops the victim from its attackers.
  setHp(m, 5, 100);
  m->DealDamage(hero, false, false, false, 10, 1, 1);
  // Of the two attackers only m2 remains after the monster's death, so the list does not keep the
  // dead one.
  ASSERT_EQ(hero->m_BeAtks.size(), 1u);
  EXPECT_EQ(hero->m_BeAtks[0].get(), m2);
  // Returning to town ignores the hit entirely.
  m2->m_bBackCitying = true;
  m2->DealDamage(hero, false, false, false, 10, 1, 1);
  // The hit stops before it is counted and before a target is taken, unlike the unhittable hero
  // above, who still took one.
  EXPECT_EQ(m2->m_beHitCount, 0);
  EXPECT_FALSE(m2->m_target);
}

TEST_F(DamageTest, ADraggedJoystickKeepsTheHerosTargetAndAttackersAsTheyAre) {
  auto* stick = SceneObject::create("Joystick")->addComponent<UISimpleJoystick>();
  // Dragging is asked through the static instance, so the test stick has to be put there for the
  // hit to see it.
  UISimpleJoystick::instance = stick;
  stick->isDragging = true;
  hero->DealDamage(m, false, false, false, 10, 1, 1);
  EXPECT_FALSE(hero->m_target);
  EXPECT_TRUE(hero->m_BeAtks.empty());
  EXPECT_EQ(hero->getAttrValue("hp"), 90) << "the hit itself still lands";
  stick->isDragging = false;
  // The same attack repeated after the release now sets the target and the attacker, so it was the
  // drag alone that held them back.
  hero->DealDamage(m, false, false, false, 10, 1, 1);
  EXPECT_EQ(hero->m_target.get(), m->sceneObject());
  EXPECT_EQ(hero->m_BeAtks.size(), 1u);
  engine::destroyImmediate(stick->sceneObject());
  EXPECT_FALSE(UISimpleJoystick::IsDragging()) << "no joystick: not dragging";
}

// A critical uses the critical labels only when the hero or the pet deals it. The first two cases
// are criticals by the monster and still take the plain numbers, chosen by who is hit.
TEST_F(DamageTest, NumbersComeFromTheirPoolsAndCriticalsAreLaidOutByLength) {
  struct Case {
    Actor* defender;
    Actor* attacker;
    bool crit;
    float damage;
    const char* root;
  } cases[] = {{hero, m, true, 12, "playerLoseHpLabel"},
               {m, m, true, 12, "monsterLoseHpLabel"},
               {m, pet, false, 12, "petLabel"},
               {m, hero, true, 123, "critLabel"},
               {m, pet, true, 4, "critPetLabel"}};
  for (auto& c : cases) {
    // With 1000 hp no case kills its defender, so no death gets in the way of the labels.
    setHp(c.defender, 1000, 1000);
    size_t before = shown(c.root).size();
    c.defender->DealDamage(c.attacker, false, c.crit, false, c.damage, 1, 1);
    auto now = shown(c.root);
    ASSERT_EQ(now.size(), before + 1) << c.root;
    SceneObject* lb = now.back();
    if (std::string(c.root).rfind("crit", 0) == 0) {
      // Every character after the first shifts the layout by 15. "123" gives 45 - 15 = 30, so the
      // sprite sits at -30 and the label at 54 - 30 = 24; "4" gives 0 and 54.
      float l = 15.f * float(engine::floatText(c.damage).size()) - 15.f;
      EXPECT_EQ(lb->findChild("Sprite")->localPosition(), Vec3(-l, 0, 0)) << c.root;
      EXPECT_EQ(lb->findChild("Label")->localPosition(), Vec3(54 - l, 5, 0)) << c.root;
      EXPECT_EQ(text(lb->findChild("Label")), engine::floatText(c.damage));
    } else {
      EXPECT_EQ(text(lb), engine::floatText(c.damage));
    }
  }
}

TEST_F(DamageTest, TheCriticalLayoutAlsoServesWindowsAndTheBlockVariant) {
  SceneObject* w = SceneObject::create("w");
  SceneObject* mark = SceneObject::create("blockLabel", w);
  SceneObject::create("Label", w)->addComponent<engine::Label>();
  // The block variant moves the child named blockLabel where the critical one moves Sprite. "250"
  // has three characters, so the shift is 30 again: -30 for the mark and 24 for the label.
  m->setBlockLabelEx(w, 250);
  EXPECT_EQ(mark->localPosition(), Vec3(-30, 0, 0));
  EXPECT_EQ(w->findChild("Label")->localPosition(), Vec3(24, 5, 0));
  EXPECT_EQ(text(w->findChild("Label")), "250");
  Vec3 p;
  // labelPoint reports through its result whether it could give a point and writes it into p. The
  // layout call has put the window on that same point.
  ASSERT_TRUE(m->labelPoint(p));
  EXPECT_EQ(w->position(), p);
  SceneObject* sprite = SceneObject::create("Sprite", w);
  // A value of 0 gives no shift, so the sprite lands on the origin, while the label keeps the 250
  // written before.
  m->setLoseCritHpPos(w, 0);
  EXPECT_EQ(sprite->localPosition(), Vec3(0));
  EXPECT_EQ(text(w->findChild("Label")), "250") << "a zero keeps the text";
}

TEST_F(DamageTest, TheBloodBarShowsForThreeSecondsAndModeSevenFillsTheDuelSliders) {
  m->Init();
  settle();
  SceneObject* bar = m->m_bloodPrefab.get();
  ASSERT_NE(bar, nullptr);
  m->DealDamage(hero, false, false, false, 25, 1, 1);
  SceneObject* blood = bar->findChild("UIBlood");
  EXPECT_TRUE(blood->activeSelf());
  // The bar shows hp after the hit: 75 of 100.
  EXPECT_FLOAT_EQ(blood->findChild("Slider")->getComponent<engine::ProgressBar>()->value(), 0.75f);
  step(100);
  EXPECT_TRUE(blood->activeSelf()) << "2 s after the hit";
  m->DealDamage(hero, false, false, false, 25, 1, 1);
  // 120 frames are 2.4 s after the second hit but 4.4 s after the first, so a timer that had not
  // been restarted would have hidden the bar by now. 40 more make 3.2 s and it goes.
  step(120);
  EXPECT_TRUE(blood->activeSelf()) << "a new hit restarts the 3 s";
  step(40);
  EXPECT_FALSE(blood->activeSelf());

  // Duel mode: the battle window's two sliders, an upper value of 0 reading 0.
  lua("GameMain.playerPosition = 7");
  SceneObject* ui = SceneObject::create("UIBattleWin");
  ui->setTag("UIBattle");
  SceneObject* hp = SceneObject::create("hp", ui);
  hp->addComponent<engine::ProgressBar>();
  SceneObject::create("Label", hp)->addComponent<engine::Label>();
  SceneObject* mp = SceneObject::create("mp", ui);
  mp->addComponent<engine::ProgressBar>();
  SceneObject::create("Label", mp)->addComponent<engine::Label>();
  auto* parts = ui->addComponent<UILuaTransform>();
  // The sliders are looked up by these keys, not by the names of their objects.
  parts->m_dicTransform["PvpHpSlider"] = hp;
  parts->m_dicTransform["PvpMpSlider"] = mp;
  m->setAttrValue("mp", 5);
  m->setAttrValue("upper_mp", 0);
  m->DealDamage(hero, false, false, false, 10, 1, 1);
  // The two hits of 25 and this one of 10 leave 40 of 100 hp.
  EXPECT_FLOAT_EQ(hp->getComponent<engine::ProgressBar>()->value(), 0.4f);
  EXPECT_EQ(text(hp->findChild("Label")), "40");
  // With an upper value of 0 there is no ratio to form, so the slider reads 0, while its label
  // still shows the real 5.
  EXPECT_FLOAT_EQ(mp->getComponent<engine::ProgressBar>()->value(), 0);
  EXPECT_EQ(text(mp->findChild("Label")), "5");
}

TEST_F(DamageTest, TheHitEffectGoesBackAfterASecondToThePoolItCameFrom) {
  size_t before = pools->monsterBeHitEffs.size();
  m->DealDamage(hero, false, false, false, 1, 1, 1);
  EXPECT_EQ(pools->monsterBeHitEffs.size(), before - 1);
  // The effect must remember the pool it was taken from. Choosing the pool again by the actor's
  // kind at the time of return would go wrong after this change.
  m->m_actorType = ActorType::Pvp;  // its kind changes meanwhile
  step(45);
  // 45 frames are 0.9 s, so the effect is still out; at 55 frames, 1.1 s, it is back.
  EXPECT_EQ(pools->monsterBeHitEffs.size(), before - 1);
  step(10);
  EXPECT_EQ(pools->monsterBeHitEffs.size(), before);
  // The hero's effect goes back to the hero's pool.
  size_t heroBefore = pools->playerBeHitEffs.size();
  hero->DealDamage(m, false, false, false, 1, 1, 1);
  EXPECT_EQ(pools->playerBeHitEffs.size(), heroBefore - 1);
  step(60);
  EXPECT_EQ(pools->playerBeHitEffs.size(), heroBefore);

  // An effect destroyed while out is not given back; nor is one whose pool manager went.
  m->m_actorType = ActorType::Normal_Monster;
  // The next hit takes the effect at the front of the pool, so this pointer, read beforehand, is
  // the one to destroy while it is out.
  engine::SceneObject* first = pools->monsterBeHitEffs.front().get();
  m->DealDamage(hero, false, false, false, 1, 1, 1);
  engine::destroyImmediate(first);
  step(60);
  EXPECT_EQ(pools->monsterBeHitEffs.size(), before - 1);
  m->DealDamage(hero, false, false, false, 1, 1, 1);
  // The manager goes while an effect is still out, so the pending return has to notice that there
  // is no pool left when its second is over.
  engine::destroyImmediate(pools);
  step(60);
  EXPECT_EQ(PoolMrg::GetInstance(), nullptr);
}

TEST_F(DamageTest, BonesShakeUpThenDownAndRestAtTheGroundHeight) {
  SceneObject* bone = SceneObject::create("Bip01", m->sceneObject());
  m->_ShakeTrans = {bone};
  m->m_ground_height = 0.3f;
  bone->setLocalPosition(Vec3(0.5f, 0.5f, 0.5f));
  m->DealDamage(hero, false, false, false, 1, 1, 1);
  EXPECT_TRUE(m->_shaking);
  m->shake();  // a running shake is not restarted
  step(1);
  // The bone moves 0.1 around the ground height: 0.3 + 0.1 on the first frame and 0.3 - 0.1 two
  // frames later.
  EXPECT_NEAR(bone->localPosition().y, 0.4f, 1e-5f);
  step(2);
  EXPECT_NEAR(bone->localPosition().y, 0.2f, 1e-5f);
  step(5);
  EXPECT_FALSE(m->_shaking);
  // The bone does not return to where it stood: x and z end at 0 and y at the ground height,
  // whatever they were before.
  EXPECT_EQ(bone->localPosition(), Vec3(0, 0.3f, 0));
  // The hero and traps are not shaken.
  hero->_ShakeTrans = {SceneObject::create("Bip01", hero->sceneObject())};
  hero->DealDamage(m, false, false, false, 1, 1, 1);
  EXPECT_FALSE(hero->_shaking);
}

TEST_F(DamageTest, ACriticalHitShakesTheMainCameraOnceAtATime) {
  auto* cam = mainCamera->addComponent<CameraShake>();
  m->DealDamage(hero, false, true, false, 1, 1, 1);
  EXPECT_TRUE(cam->shaking);
  step(3);
  // The first shake has run four frames here, counting the one inside the call. Started anew, it
  // would have run only seven frames, 0.14 s, after the steps below and would still be going.
  m->DealDamage(hero, false, true, false, 1, 1, 1);  // dropped, not restarted
  step(6);
  EXPECT_FALSE(cam->shaking) << "0.15 s and one more frame";
  EXPECT_EQ(mainCamera->localPosition(), Vec3(0, 12, -12));
}

TEST_F(DamageTest, DeathReportsTheHerosPositionDestroysTheBarsAndEndsTheBuffs) {
  // The hero is in a dungeon where its own death would be reported, so the zero calls below come
  // from the monster being the one that died.
  hero->m_bInNormalDungeon = true;
  m->Init();
  settle();
  m->addBuff(3, 5, 10, "nil", "nil", 0);
  ASSERT_TRUE(m->isSignBuff());
  SceneObject* bar = m->m_bloodPrefab.get();
  ASSERT_NE(bar, nullptr);
  m->OnDeath();
  step(1);
  EXPECT_TRUE(m->m_death);
  EXPECT_FALSE(m->m_bloodPrefab) << "the bar is destroyed";
  EXPECT_TRUE(m->m_buffs.empty());
  EXPECT_EQ(callCount("Battle.sendPlayerPos2Server"), 0) << "only the hero reports";
  m->OnMonsterDeath();
  // OnMonsterDeath is a separate call from OnDeath and passes four values to Lua, the third being
  // the actor's unique id.
  auto args = callArgs("Battle.OnMonsterDeath");
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[2].asString(), "m1");
}

TEST_F(DamageTest, TheHerosDeathReportsItsPlaceInItsRoomAtOnceBetweenThePeriodicReports) {
  makeMap();
  // This room is there to be passed over: its data room is 2, while the hero is in 3.
  addRoom(5, 2, Vec3(20, 0, 0));
  addRoom(7, 3, Vec3(-4, 0, 2), 90);  // the room's forward along world x
  hero->m_bInNormalDungeon = true;
  hero->m_roomId = 3;
  // 240 frames are 4.8 s and 20 more make 5.2 s, just past the first period. The 100 after that
  // end well before the second.
  step(240);
  EXPECT_EQ(callCount("Battle.sendPlayerPos2Server"), 0) << "4.8 s";
  step(20);
  ASSERT_EQ(callCount("Battle.sendPlayerPos2Server"), 1) << "every 5 s";
  step(100);  // two seconds into the next period
  hero->DealDamage(m, false, false, false, 150, 1, 1);
  ASSERT_TRUE(hero->m_death);
  ASSERT_EQ(callCount("Battle.sendPlayerPos2Server"), 2) << "the death reports at once";
  auto args = callArgs("Battle.sendPlayerPos2Server");
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0].asNumber(), 7) << "the node of the hero's data room";
  // The hero at (-1, 0, -1) is (3, 0, -3) from the room at (-4, 0, 2). Turned by 90 degrees, the
  // room's forward is world +x and its right is world -z, which gives 3 on both local axes.
  Vec3 local = args[1].asVec3();
  // The hero stands 3 along the room's forward and 3 to its right.
  EXPECT_NEAR(local.x, 3, 1e-4f);
  EXPECT_NEAR(local.y, 0, 1e-4f);
  EXPECT_NEAR(local.z, 3, 1e-4f);
  // Six more seconds go beyond a whole period, so a report that still ran would have been sent.
  step(300);
  EXPECT_EQ(callCount("Battle.sendPlayerPos2Server"), 2) << "a dead hero reports no more";
}

TEST_F(DamageTest, LuaSeesTheDamagePathAndTheLabels) {
  setGlobal("m", m);
  setGlobal("hero", hero);
  lua("m:DealDamage(hero, false, false, false, 30, 1, 1)");
  EXPECT_EQ(m->getAttrValue("hp"), 70);
  // A Lua nil stands for no attacker, and the damage applies as usual: 70 - 30 = 40.
  lua("m:DealDamage(nil, false, false, false, 30, 1, 1)");
  EXPECT_EQ(m->getAttrValue("hp"), 40);
  lua("m:showLabel('Battle/tipLabel', 'hello', Color(1, 0, 0, 1))");
  // The amount comes in with the sign of damage, so -4 is shown as a gain of 4.
  lua("m:showAddMagicLabel(-4) m:showBeheadLabel()");
  ASSERT_TRUE(stepUntil([&] { return !windows("Battle/addMagicLabel").empty(); }));
  auto w = windows("Battle/tipLabel");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(text(w[0]), "hello");
  ASSERT_EQ(windows("Battle/addMagicLabel").size(), 1u);
  EXPECT_EQ(text(windows("Battle/addMagicLabel")[0]), "+4");
  EXPECT_EQ(windows("Battle/BeheadLabel").size(), 1u);
  // Without a shield the null pointer has to reach Lua as nil, so that a script can test for it.
  EXPECT_TRUE(lua("return m:isAbsorbBuff() == nil")[0].asBool());
}

TEST_F(DamageTest, AMissOrShieldLabelArrivingAfterItsActorIsPlacedWhereTheHitWas) {
  // Windows already on their way make the next opens of the same name wait for them.
  for (const char* n : {"Battle/missLabel", "Battle/BeheadLabel"}) ui->OpenAsync(n, nullptr);
  Vec3 kept;
  // The point is taken while the actor still stands, as afterwards there is no one left to ask.
  ASSERT_TRUE(m->labelPoint(kept));
  m->DealDamage(hero, true, false, false, 1, 1, 1);
  m->showBeheadLabel();
  ASSERT_TRUE(windows("Battle/missLabel").empty()) << "the window must arrive after the actor went";
  engine::destroyImmediate(m->sceneObject());
  // Two windows of each name are awaited: the one opened ahead, which nobody places, and the one
  // the actor asked for before it was destroyed.
  ASSERT_TRUE(stepUntil([&] { return windows("Battle/missLabel").size() == 2 && windows("Battle/BeheadLabel").size() == 2; }));
  auto placed = [&](const std::string& n) {
    int count = 0;
    for (SceneObject* w : windows(n)) count += glm::length(w->position() - kept) < 1e-5f;
    return count;
  };
  // One of the two miss windows stands at the kept point, so the place was stored with the request
  // and not read from the actor on arrival.
  EXPECT_EQ(placed("Battle/missLabel"), 1);
  EXPECT_EQ(placed("Battle/BeheadLabel"), 0) << "other labels of a gone actor are not placed";
}

}  // namespace
