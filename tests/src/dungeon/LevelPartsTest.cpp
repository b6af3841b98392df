// The exit portal (its cost, one effect, the re-arm, a cost that is no whole number), obstacles'
// range, see-through scenery between the hero and the camera, and the minimap camera's one turn.
#include <gtest/gtest.h>

#include "RoomFixtures.h"
#include "engine/data/Layers.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Renderer.h"
#include "src/dungeon/LevelParts.h"
#include "src/resources/AssetLoader.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {

// Runs portals, obstacles, see-through scenery and the minimap camera in a stepped battle scene
// and checks their state after chosen frames. The base fixture writes the effect and shader assets
// during set-up, so a derived fixture has to choose what exists before it calls the base SetUp. A
// portal test scripts the cost Lua will report, builds the portal, teleports the hero in and out
// of its trigger and reads the recorded Lua calls. The see-through tests put walls on the line
// from the hero to the camera and compare shaders after a step.
class LevelPartsTest : public room_fixtures::RoomTest {
 protected:
  void addContent(const std::filesystem::path& c) override {
    auto asset = [&](const std::string& name, const std::string& doc) {
      testing_support::writeFile(c / "assets" / (name + ".json"), doc);
    };
    // The root names differ from the last part of the asset paths, so a test that finds the effect
    // named "shuijingta_chuansongmen" and not "costly_gate" shows that the instance is named after
    // its path.
    asset("Arts/FX/Prefab/map/shuijingta_chuansongmen", R"({"kind":"template","root":{"name":"costly_gate"}})");
    asset("Arts/FX/Prefab/map/chuansongmen_02_01", R"({"kind":"template","root":{"name":"free_gate"}})");
    if (withShader) asset("Shaders/ObstructTransparent", R"({"kind":"data","class":"Shader","fields":{}})");
  }
  // Read while SetUp writes the assets; changing it afterwards has no effect.
  bool withShader = true;

  // The cost is the text of a Lua table, such as "{5}", which Battle.getConsumeTili will return.
  // It is set before the object becomes active, since LevelChange has read it by the time this
  // returns. Keeping the object inactive while it is built means LevelChange starts with its box
  // already sized and placed.
  LevelChange* portal(const std::string& cost) {
    setReturn("Battle.getConsumeTili", cost);
    SceneObject* o = SceneObject::create("portal");
    o->setActive(false);
    o->setPosition(Vec3(5, 0, 5));
    auto* box = o->addComponent<engine::BoxCollider>();
    // With the portal at (5, 0, 5) and the centre raised by 1, the box spans 4 to 6 in x and z and
    // 0 to 2 in y, so a hero at the origin is outside and one at (5, 0, 5) is inside.
    box->setSize(Vec3(2, 2, 2));
    box->setCenter(Vec3(0, 1, 0));
    box->setIsTrigger(true);
    auto* lc = o->addComponent<LevelChange>();
    o->setActive(true);
    settle();
    return lc;
  }
  void walkIn() {
    hero->sceneObject()->setPosition(Vec3(5, 0, 5));
    step(2);
  }
  // A second entry needs the hero outside first, so tests call this between two walkIn calls.
  void walkOut() {
    hero->sceneObject()->setPosition(Vec3(0));
    step(2);
  }
};

TEST_F(LevelPartsTest, ACostlyPortalAsksOnceAndAgainAfterThreeSeconds) {
  makeHero(Vec3(0));
  LevelChange* lc = portal("{5}");
  EXPECT_EQ(lc->_ti, 5);
  ASSERT_TRUE(lc->m_OpenEffect);
  EXPECT_EQ(lc->m_OpenEffect->name(), "shuijingta_chuansongmen");
  EXPECT_FALSE(lc->getComponent<engine::BoxCollider>()->enabled());
  walkIn();
  EXPECT_EQ(callCount("Battle.showConsumeTiliDialog"), 0) << "closed until Lua opens it";
  walkOut();
  setGlobal("gate", lc);
  // Opening goes through Lua, as scripts do it; the second call must find the effect already made
  // and add no other child.
  lua("gate:OnLevelChange() gate:OnLevelChange()");
  EXPECT_TRUE(lc->m_bCreateEff);
  EXPECT_EQ(lc->sceneObject()->childCount(), 1) << "one effect for two opens";
  walkIn();
  ASSERT_EQ(callCount("Battle.showConsumeTiliDialog"), 1);
  EXPECT_EQ(callArgs("Battle.showConsumeTiliDialog")[0].asNumber(), 5);
  EXPECT_EQ(callCount("Battle.doDelivery"), 0);
  walkOut();
  walkIn();
  EXPECT_EQ(callCount("Battle.showConsumeTiliDialog"), 1) << "within 3 s";
  walkOut();
  // These 150 frames come on top of the six stepped since the first entry, which carries the
  // portal past its 3 s. The hero is already outside, so the next walkIn is a fresh entry.
  step(150);
  EXPECT_FALSE(lc->m_IsTriggered);
  walkIn();
  EXPECT_EQ(callCount("Battle.showConsumeTiliDialog"), 2);
  // Destroyed within 3 s of an entry, the portal is left alone by its re-arm.
  engine::destroyImmediate(lc->sceneObject());
  // Long enough for the pending re-arm to come due after its portal is gone.
  step(160);
}

TEST_F(LevelPartsTest, AFreePortalPlaysItsSoundAndDelivers) {
  makeHero(Vec3(0));
  // The cost is the string '0', not a number: text that reads as a whole number is accepted, and
  // zero selects the free effect and direct delivery.
  LevelChange* lc = portal("{'0'}");
  EXPECT_EQ(lc->_ti, 0);
  ASSERT_TRUE(lc->m_OpenEffect);
  EXPECT_EQ(lc->m_OpenEffect->name(), "chuansongmen_02_01");
  lc->OnLevelChange();
  // The monster stands in the open trigger before the hero arrives and is removed again, so the
  // single sound counted later can only come from the hero.
  SceneObject* monster = spawn("m", Vec3(5, 0, 5))->sceneObject();
  step(2);
  EXPECT_EQ(callCount("SoundManager.PlaySound"), 0) << "only the hero counts";
  engine::destroyImmediate(monster);
  walkIn();
  ASSERT_EQ(callCount("SoundManager.PlaySound"), 1);
  EXPECT_EQ(callArgs("SoundManager.PlaySound")[0].asNumber(), 14);
  EXPECT_EQ(callCount("Battle.doDelivery"), 1);
  EXPECT_EQ(callCount("Battle.showConsumeTiliDialog"), 0);
}

TEST_F(LevelPartsTest, APortalWithoutAWholeNumberCostStaysClosed) {
  makeHero(Vec3(0));
  // In order: no value at all, text that is no number, a fraction, and a whole number beyond the
  // 32-bit limit of 2147483647.
  for (const char* cost : {"{}", "{'abc'}", "{2.5}", "{'99999999999'}"}) {
    SCOPED_TRACE(cost);
    log.clear();
    LevelChange* lc = portal(cost);
    EXPECT_TRUE(log.contains(engine::LogKind::Error, "getConsumeTili gave no whole number"));
    EXPECT_FALSE(lc->usable());
    lc->OnLevelChange();
    EXPECT_FALSE(lc->getComponent<engine::BoxCollider>()->enabled());
    EXPECT_FALSE(lc->m_bCreateEff);
    // The collider is still disabled, so physics would report no entry; calling the handler
    // directly shows that the component itself refuses too.
    lc->onTriggerEnter(hero->getComponent<engine::CharacterController>());
    EXPECT_FALSE(lc->m_IsTriggered);
    engine::destroyImmediate(lc->sceneObject());
  }
  EXPECT_EQ(callCount("Battle.showConsumeTiliDialog") + callCount("Battle.doDelivery"), 0);
}

TEST_F(LevelPartsTest, ObstaclesReachStrictlyLessThanTheirRadius) {
  auto* o = SceneObject::create("rock")->addComponent<Obstacles>();
  o->Radious = 2;
  // With the centre at (1, 1, 1) and radius 2, x = 3 lies exactly 2 away and is out, while x =
  // 2.998 is in. The cases along y show that height counts as well.
  o->sceneObject()->setPosition(Vec3(1, 1, 1));
  struct Case {
    Vec3 at;
    bool in;
  } cases[] = {{Vec3(3, 1, 1), false}, {Vec3(1 + 2 * 0.999f, 1, 1), true}, {Vec3(1, 3, 1), false},
               {Vec3(1, 1 + 1.99f, 1), true}, {Vec3(1), true}};
  for (const Case& c : cases) EXPECT_EQ(o->InRange(c.at), c.in) << c.at.x << "," << c.at.y;
  engine::ValueArray targets = lua("return ObstacleTarget.Player, ObstacleTarget.Monster, ObstacleTarget.All");
  ASSERT_EQ(targets.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(targets[size_t(i)].asNumber(), i);
}

class SeeThroughTest : public LevelPartsTest {
 protected:
  // The loader is added before ObstructTransparent, and a step followed by settle() lets the
  // shader arrive, so tests start with the component initialised.
  void SetUp() override {
    LevelPartsTest::SetUp();
    makeHero(Vec3(0));
    hero->sceneObject()->addComponent<AssetLoader>();
    see = hero->sceneObject()->addComponent<ObstructTransparent>();
    step();
    settle();
    // The camera sits at (0, 12, -12); the ray leaves from (0, 1, 0) toward it.
    dir = glm::normalize(Vec3(0, 12, -12));
  }
  // A wall on the ray, `along` units from the raised origin.
  SceneObject* wall(const std::string& name, float along, const std::string& layer = "Obstruct") {
    SceneObject* w = SceneObject::create(name);
    // The direction is (0, 0.707, -0.707), so a wall 5 units along sits near (0, 4.54, -3.54).
    w->setPosition(Vec3(0, 1, 0) + dir * along);
    w->setLayer(engine::Layers::nameToLayer(layer));
    w->addComponent<engine::BoxCollider>()->setSize(Vec3(3, 0.4f, 0.4f));
    w->addComponent<engine::MeshRenderer>()->setSharedMaterial(&stone);
    return w;
  }
  // Goes through material() because the shader is swapped on the renderer's own material; the
  // shared stone would show no change.
  engine::Shader* shaderOf(SceneObject* w) { return w->getComponent<engine::MeshRenderer>()->material()->shader(); }
  engine::Material stone{engine::Shader::find("Custom/Stone")};
  ObstructTransparent* see = nullptr;
  Vec3 dir;
};

TEST_F(SeeThroughTest, ScenerySeeThroughWhileOnTheLineAndRestoredTogether) {
  ASSERT_TRUE(see->m_IsInited);
  engine::Shader* trans = see->m_TransShader.get();
  engine::Shader* original = stone.shader();
  SceneObject* near = wall("Pillar", 5);
  SceneObject* farTwin = wall("Pillar", 10);
  SceneObject* other = wall("Arch", 12);
  // The crate is nearest to the hero, 3 units along, yet the pillar behind it at 5 still changes:
  // other layers neither change nor block the line.
  SceneObject* plain = wall("Crate", 3, "Default");
  step();
  EXPECT_EQ(shaderOf(near), trans);
  EXPECT_EQ(shaderOf(plain), original) << "off the layer Obstruct";
  EXPECT_EQ(stone.shader(), original) << "the renderer's own copy changes, not the shared material";
  // Disabling the box takes the wall off the line but keeps its renderer, so its shader can still
  // be checked.
  near->getComponent<engine::BoxCollider>()->setEnabled(false);
  step();
  EXPECT_EQ(shaderOf(farTwin), original) << "a name already stored counts as the same obstruction";
  EXPECT_EQ(shaderOf(near), trans) << "kept until the line is clear";
  farTwin->getComponent<engine::BoxCollider>()->setEnabled(false);
  step();
  EXPECT_EQ(shaderOf(other), trans);
  // One entry for both pillars, because entries go by name, and one for the arch.
  EXPECT_EQ(see->m_StoreObj_Dict.size(), 2u);
  other->getComponent<engine::BoxCollider>()->setEnabled(false);
  step();
  EXPECT_TRUE(see->m_StoreObj_Dict.empty());
  EXPECT_EQ(shaderOf(near), original);
  EXPECT_EQ(shaderOf(other), original);
}

TEST_F(SeeThroughTest, TheLineEndsAtTwentyUnitsAndDestroyedOrZeroLinesAreSafe) {
  // With the camera 25 units away, an obstruction 21 units along stays as it is.
  mainCamera->setPosition(dir * 25.f);
  // The box is 0.4 thick and the ray slanted, so its near face lies about 20.7 units along, still
  // beyond the limit of 20.
  SceneObject* far = wall("Far", 21);
  step();
  EXPECT_EQ(shaderOf(far), stone.shader());
  engine::destroyImmediate(far);
  mainCamera->setPosition(Vec3(0, 12, -12));
  SceneObject* w = wall("Wall", 5);
  step();
  EXPECT_EQ(see->m_StoreObj_Dict.size(), 1u);
  // The stored entry outlives the wall, so the restore on the next step meets an object that no
  // longer exists.
  engine::destroyImmediate(w);
  step();
  EXPECT_TRUE(see->m_StoreObj_Dict.empty()) << "a destroyed obstruction is skipped on restore";
  // A camera on the actor gives no line at all: nothing is made see-through, what was is restored.
  SceneObject* w2 = wall("Wall2", 5);
  step();
  // The wall has to be stored first, or the empty dictionary checked below would prove nothing.
  ASSERT_EQ(see->m_StoreObj_Dict.size(), 1u);
  mainCamera->setPosition(hero->sceneObject()->position());
  step();
  EXPECT_TRUE(see->m_StoreObj_Dict.empty());
  EXPECT_EQ(shaderOf(w2), stone.shader());
}

class NoShaderTest : public LevelPartsTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp, which is where the assets are written.
    withShader = false;
    LevelPartsTest::SetUp();
  }
};

TEST_F(NoShaderTest, AMissingShaderIsLoggedAndLeavesTheActorPlain) {
  makeHero(Vec3(0));
  hero->sceneObject()->addComponent<AssetLoader>();
  auto* see = hero->sceneObject()->addComponent<ObstructTransparent>();
  step();
  settle();
  EXPECT_FALSE(see->m_IsInited);
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "load shader fail, name:Shaders/ObstructTransparent"));
}

TEST_F(LevelPartsTest, TheMinimapTurnsOnceToTheMapRoot) {
  // A map yaw of 45 gives a roll of -180, and the yaw of 0 further down gives -135; both fit -(yaw
  // + 135).
  map->setEulerAngles(Vec3(0, 45, 0));
  auto* cam = SceneObject::create("MinimapCamera")->addComponent<MinimapCamera>();
  step();
  EXPECT_TRUE(cam->bMinimapRot);
  EXPECT_EQ(cam->player.get(), map);
  engine::Quat roll = engine::eulerToQuat(Vec3(0, 0, -180));
  // A quaternion and its negative are the same rotation, so the dot product is compared by
  // absolute value.
  EXPECT_NEAR(std::abs(glm::dot(cam->sceneObject()->rotation(), roll)), 1, 1e-6);
  map->setEulerAngles(Vec3(0, 90, 0));
  step();
  EXPECT_NEAR(std::abs(glm::dot(cam->sceneObject()->rotation(), roll)), 1, 1e-6) << "never again";

  // Without "map1" it waits for one; with bComBattle set it removes itself without turning.
  engine::destroyImmediate(map);
  auto* waiting = SceneObject::create("Mini2")->addComponent<MinimapCamera>();
  step(3);
  EXPECT_FALSE(waiting->bMinimapRot);
  SceneObject::create("map1");
  step();
  EXPECT_TRUE(waiting->bMinimapRot);
  EXPECT_NEAR(std::abs(glm::dot(waiting->sceneObject()->rotation(), engine::eulerToQuat(Vec3(0, 0, -135)))), 1, 1e-6);
  SceneObject* doneObj = SceneObject::create("Mini3");
  auto* done = doneObj->addComponent<MinimapCamera>();
  setGlobal("mini", done);
  // A "map1" exists by now, so the missing turn is due to the flag, which is set before the
  // component's first step.
  lua("mini.bComBattle = true");
  step(2);
  EXPECT_EQ(doneObj->getComponent<MinimapCamera>(), nullptr);
  EXPECT_EQ(doneObj->rotation(), engine::Quat(1, 0, 0, 0));
}

}  // namespace
