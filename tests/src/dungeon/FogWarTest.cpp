// The fog of war: the square over the rooms, the mask and its pixels, the brush radius by map
// size, reveals only while the hero is not idle, the projector and its matrices, the fade, the
// switches that keep it off, and a hero at the square's edge and outside it.
#include <gtest/gtest.h>

#include "RoomFixtures.h"
#include "engine/platform/Prefs.h"
#include "engine/render/GlobalFog.h"
#include "engine/ui/Sprite.h"
#include "src/core/MyPlayerPrefs.h"
#include "src/dungeon/FogWar.h"

using namespace tessar;
using engine::Vec3;

namespace {

class FogWarTest : public room_fixtures::RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    castMaterial.setName("WarFogCast");
    castMaterial.setFloat("_MaskAlpha", 1);
    castMaterial.setColor("_FogOfWarColor", engine::Color{0.1f, 0.2f, 0.3f, 1});
    fog = mainCamera->addComponent<FogWar>();
    fog->m_WarFogCastMaterial = &castMaterial;
    fog->m_fogCoverLayer = 1u << 8;
    lua("GameMain.playerPosition = 4");
  }
  // Rooms whose boxes, widened by their full size, span x and z from -30 to 50.
  void workedRooms() {
    MapNode* root = addRoom(nullptr, Vec3(0), Vec3(30, 2, 30));
    addRoom(root, Vec3(40, 0, 40), Vec3(10, 2, 10));
  }
  void start(Vec3 heroAt) {
    makeHero(heroAt);
    battle->SetPlayer(hero->sceneObject());
    step(30);  // past the first reveal's half second
  }
  int alpha(int x, int y) { return fog->mask()->getPixel32(x, y).a; }
  int cleared() {
    int n = 0;
    for (auto& p : fog->mask()->pixels32()) n += p.a < 255;
    return n;
  }
  engine::Material castMaterial;
  FogWar* fog = nullptr;
};

TEST_F(FogWarTest, TheSquareCoversTheRoomsAndTheFirstRevealClearsASoftDisc) {
  workedRooms();
  start(Vec3(10, 0, 10));
  EXPECT_FLOAT_EQ(fog->m_ProjectorRidus, 40);
  EXPECT_EQ(fog->m_topLeft, Vec3(-30, 0, 50));
  EXPECT_EQ(fog->m_topRight, Vec3(50, 0, 50));
  EXPECT_EQ(fog->m_bottomLeft, Vec3(-30, 0, -30));
  EXPECT_EQ(fog->m_bottomRight, Vec3(50, 0, -30));
  EXPECT_FLOAT_EQ(fog->CalcProjectorRidus(), 40);

  engine::Texture2D* mask = fog->mask();
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->width(), 128);
  EXPECT_EQ(mask->height(), 128);
  EXPECT_EQ(mask->name(), "War Fog Texture");
  EXPECT_EQ(mask->wrapMode, engine::TextureWrap::Clamp);
  EXPECT_EQ(mask->getPixel32(0, 0), (engine::Color32{0, 0, 0, 255}));
  // The hero stands at column 64, row 64; the brush is 3 pixels.
  struct Pixel {
    int dx, dy, alpha;
  } pixels[] = {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {1, 1, 0}, {2, 0, 81}, {2, 1, 136}, {-2, -2, 247}, {3, 0, 255}, {0, 3, 255}};
  for (const Pixel& p : pixels) EXPECT_EQ(alpha(64 + p.dx, 64 + p.dy), p.alpha) << p.dx << "," << p.dy;
  EXPECT_EQ(mask->getPixel32(66, 64).r, 0) << "only alpha changes";
  EXPECT_EQ(cleared(), 25);

  // The cast material is the camera's own copy, handed the mask; the projector looks down on the
  // square's centre and casts onto the cover layers only.
  engine::Material* own = fog->m_WarFogCastMaterial.get();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, &castMaterial);
  EXPECT_EQ(own->getTexture("_FogOfWarTex"), mask);
  engine::Projector* p = fog->m_projectorFogCast.get();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->sceneObject()->name(), "WarFogCastProjector");
  EXPECT_EQ(p->sceneObject()->position(), Vec3(10, 0, 10));
  EXPECT_TRUE(p->orthographic);
  EXPECT_FLOAT_EQ(p->orthographicSize, 40);
  EXPECT_FLOAT_EQ(p->nearClipPlane, -100);
  EXPECT_FLOAT_EQ(p->farClipPlane, 100);
  EXPECT_EQ(p->material.get(), own);
  EXPECT_EQ(p->ignoreLayers, ~(1u << 8));

  // Going with the camera, it takes its projector and mask along.
  engine::Handle<engine::SceneObject> projector(p->sceneObject());
  engine::destroyImmediate(fog);
  step();
  EXPECT_FALSE(projector);
}

TEST_F(FogWarTest, TheMatricesMapTheSquareOntoTheTexture) {
  workedRooms();
  start(Vec3(10, 0, 10));
  // Looking down (turned 90 degrees about x): right is +x, up is +z, the look axis +y.
  const engine::Mat4& v = fog->m_viewMatrix;
  EXPECT_NEAR(v[0][0], 1, 1e-6);   // right
  EXPECT_NEAR(v[2][1], 1, 1e-6);   // up
  EXPECT_NEAR(v[1][2], 1, 1e-6);   // look
  EXPECT_NEAR(v[3][0], -10, 1e-5);  // -(right . centre)
  EXPECT_NEAR(v[3][1], -10, 1e-5);
  const engine::Mat4& proj = fog->m_projMatrix;
  EXPECT_FLOAT_EQ(proj[0][0], 2.f / 80);
  EXPECT_FLOAT_EQ(proj[1][1], 2.f / 80);
  EXPECT_FLOAT_EQ(proj[3][3], 1);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite(proj[c][r])) << "the flat square's depth span is 0";
  struct Corner {
    Vec3 world;
    float u, v;
  } corners[] = {{Vec3(-30, 0, 50), 0, 1}, {Vec3(50, 0, -30), 1, 0}, {Vec3(10, 0, 10), 0.5f, 0.5f}};
  for (const Corner& c : corners) {
    Vec3 uv = fog->TransformWorldCoordToUVCoord(c.world);
    EXPECT_NEAR(uv.x, c.u, 1e-5) << c.world.x;
    EXPECT_NEAR(uv.y, c.v, 1e-5) << c.world.x;
  }
  EXPECT_EQ(fog->m_WarFogCastMaterial->getMatrix("_MatCastViewProj"), proj * v);
  fog->onApplicationFocus(false);
  EXPECT_FALSE(fog->m_IsOnFocus);
  fog->m_WarFogCastMaterial->setMatrix("_MatCastViewProj", engine::Mat4(1.f));
  fog->onApplicationFocus(true);
  EXPECT_TRUE(fog->m_IsOnFocus);
  EXPECT_EQ(fog->m_WarFogCastMaterial->getMatrix("_MatCastViewProj"), proj * v);
}

TEST_F(FogWarTest, TheBrushFollowsTheMapSize) {
  struct Case {
    float halfSide;
    int cleared;  // 25 for a brush of 3, 9 for 2; at 1 the four neighbours lie inside the cleared core
  } cases[] = {{40, 25}, {50, 9}, {100, 5}};
  MapNode* root = addRoom(nullptr, Vec3(0), Vec3(1));
  auto* box = root->m_instantiate->findChild("Bounds")->getComponent<engine::BoxCollider>();
  makeHero(Vec3(0));
  battle->m_playerController = hero;
  for (const Case& c : cases) {
    box->setSize(Vec3(c.halfSide, 1, c.halfSide));
    engine::destroyImmediate(fog);
    fog = mainCamera->addComponent<FogWar>();
    fog->Init();
    step(30);
    ASSERT_NE(fog->mask(), nullptr);
    EXPECT_EQ(cleared(), c.cleared) << "side " << 2 * c.halfSide;
  }
}

TEST_F(FogWarTest, OnlyAHeroWhoIsNotIdleClearsMoreAndClearedFogNeverReturns) {
  workedRooms();
  start(Vec3(10, 0, 10));
  int mask0 = fog->mask()->applyCount();
  hero->sceneObject()->setPosition(Vec3(10.5f, 0, 11.5f));
  step(20);
  EXPECT_EQ(cleared(), 25) << "an idle hero changes nothing";
  EXPECT_EQ(fog->mask()->applyCount(), mask0);
  // Moving three pixels east: the old disc stays, the new one joins it, once per rendered frame.
  setMoving(true);
  hero->sceneObject()->setPosition(Vec3(10 + 3 * 80.f / 128, 0, 10));
  step(2);
  EXPECT_EQ(fog->mask()->applyCount(), mask0 + 2);
  EXPECT_EQ(alpha(64, 64), 0);
  EXPECT_EQ(alpha(66, 64), 0) << "81 before, now one pixel from the hero";
  EXPECT_EQ(alpha(67, 64), 0);
  EXPECT_EQ(alpha(69, 64), 81);
  EXPECT_EQ(alpha(62, 64), 81) << "the far side of the first disc keeps its value";
  hero->sceneObject()->setPosition(Vec3(30, 0, -20));
  step(2);
  EXPECT_EQ(alpha(64, 64), 0);
  EXPECT_EQ(alpha(66, 64), 0);
}

TEST_F(FogWarTest, AHeroAtTheEdgeClearsInsideOnlyAndOneOutsideNothing) {
  workedRooms();
  start(Vec3(50, 0, 10));  // on the east edge: column 128, just past the mask
  EXPECT_EQ(alpha(127, 64), 0);
  EXPECT_EQ(alpha(126, 64), 81);
  EXPECT_EQ(cleared(), 10) << "the disc's western half, less its centre column";
  EXPECT_EQ(alpha(0, 64), 255) << "nothing wraps to the west edge";
  setMoving(true);
  for (Vec3 outside : {Vec3(60, 0, 10), Vec3(-40, 0, 10), Vec3(10, 0, 55), Vec3(10, 0, -31)}) {
    hero->sceneObject()->setPosition(outside);
    step();
    EXPECT_EQ(cleared(), 10) << outside.x << "," << outside.z;
  }
}

TEST_F(FogWarTest, TheFadeLowersTheMaskAlphaEveryTickAndEndsItsTimer) {
  workedRooms();
  auto* distance = mainCamera->addComponent<engine::GlobalFog>();
  distance->setEnabled(false);
  start(Vec3(10, 0, 10));
  engine::Material* m = fog->m_WarFogCastMaterial.get();
  battle->fogTweenAlpha();
  EXPECT_EQ(m->hideFlags, engine::kDontSave | engine::kDontUnloadUnused);
  EXPECT_TRUE(distance->enabled());
  EXPECT_EQ(distance->fogColor, (engine::Color{0.1f, 0.2f, 0.3f, 1}));
  std::vector<float> written;
  for (int i = 0; i < 60 && timers->IsExistLoopTimer("TweenTimer"); ++i) {
    step(1, 0.03f);
    float a = m->getFloat("_MaskAlpha");
    if (written.empty() || a != written.back()) written.push_back(a);
  }
  ASSERT_EQ(written.size(), 34u);
  EXPECT_NEAR(written[0], 0.97f, 1e-5);
  EXPECT_NEAR(written[1], 0.94f, 1e-5);
  EXPECT_NEAR(written.back(), -0.02f, 1e-4);
  EXPECT_FALSE(timers->IsExistLoopTimer("TweenTimer"));

  // A second fade while one runs only sets the distance fog again.
  m->setFloat("_MaskAlpha", 1);
  battle->fogTweenAlpha();
  distance->setEnabled(false);
  log.clear();
  battle->fogTweenAlpha();
  EXPECT_TRUE(distance->enabled());
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "same name timer"));
}

TEST_F(FogWarTest, SwitchesAndMissingRoomsKeepTheFogOff) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* error;  // null: off without a word
  } cases[] = {
      {"bShowFog stored as 0", [this] { workedRooms(); engine::Prefs::setInt("bShowFog", 0); }, nullptr},
      {"no map maker", [this] { workedRooms(); battle->m_mapMaker = nullptr; }, "can not find MapMaker!"},
      {"root without Bounds", [this] { addRoom(nullptr, Vec3(0), Vec3(30), false); }, "can not find Bounds!"},
      {"root without its box", [this] { addRoom(nullptr, Vec3(0), Vec3(30), true, false); },
       "can not find Bounds's BoxCollider!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Prefs::deleteKey("bShowFog");
    mapMaker->m_nodeRoot = nullptr;
    battle->m_mapMaker = mapMaker;
    c.arrange();
    engine::destroyImmediate(fog);
    fog = mainCamera->addComponent<FogWar>();
    fog->m_WarFogCastMaterial = &castMaterial;
    log.clear();
    if (!hero) makeHero(Vec3(0));
    battle->SetPlayer(hero->sceneObject());
    step(30);
    EXPECT_FALSE(fog->m_bShowFog);
    EXPECT_EQ(fog->mask(), nullptr);
    EXPECT_FALSE(fog->m_projectorFogCast);
    if (c.error) {
      EXPECT_TRUE(log.contains(engine::LogKind::Error, c.error));
    }
    fog->TweenTextureAlpha();
    EXPECT_FALSE(timers->IsExistLoopTimer("TweenTimer"));
  }
  // A room without Bounds below the root drops out of the range with its subtree.
  engine::Prefs::deleteKey("bShowFog");
  mapMaker->m_nodeRoot = nullptr;
  MapNode* root = addRoom(nullptr, Vec3(0), Vec3(30, 2, 30));
  MapNode* bare = addRoom(root, Vec3(100, 0, 0), Vec3(10), false);
  addRoom(bare, Vec3(200, 0, 0), Vec3(10));
  EXPECT_TRUE(fog->InitMaskRange());
  EXPECT_FLOAT_EQ(fog->m_ProjectorRidus, 30);
  // The stored "hide_fog" disables the component instead.
  MyPlayerPrefs::SetInt("hide_fog", 1);
  battle->SetPlayer(hero->sceneObject());
  EXPECT_FALSE(fog->enabled());
  MyPlayerPrefs::DeleteKey("hide_fog");
}

TEST_F(FogWarTest, TheMaskShowsOnTheBattleScreensTexture) {
  engine::SceneObject* root = engine::SceneObject::create("UI Root");
  engine::SceneObject* cam = engine::SceneObject::create("Camera", root);
  auto* widget = engine::SceneObject::create("Texture2", cam)->addComponent<engine::TextureWidget>();
  workedRooms();
  start(Vec3(10, 0, 10));
  EXPECT_EQ(widget->mainTexture(), fog->mask());
}

}  // namespace
