/*
 * Builds one mask for the whole map and keeps erasing it around the hero. Init fixes the order:
 * room boxes give a square, the square gives the projector and both matrices, and a copy of the
 * material carries the mask and the combined matrix. From then on onPreRender drives the erasing
 * while the hero is not idle, turning his offset from the top-left corner into a pixel. The
 * corners and the radius feed both the projection and the pixel arithmetic, so they must change
 * together. TweenTextureAlpha separately fades the material through a looping timer.
 */
#include "src/dungeon/FogWar.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/Colliders.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/Sprite.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/core/TimerManager.h"
#include "src/dungeon/MapMaker.h"

namespace tessar {

using engine::Mat4;
using engine::SceneObject;
using engine::Vec3;

namespace {
// The room box of a node: the world position of its "Bounds" and the collider's full size.
bool roomBox(const MapNode* node, Vec3& pos, Vec3& size, const char* who) {
  SceneObject* room = node ? node->m_instantiate.get() : nullptr;
  SceneObject* bounds = room ? room->findChild("Bounds") : nullptr;
  if (!bounds) {
    engine::logError(std::string(who) + " can not find Bounds!");
    return false;
  }
  auto* box = bounds->getComponent<engine::BoxCollider>();
  if (!box) {
    engine::logError(std::string(who) + " can not find Bounds's BoxCollider!");
    return false;
  }
  // Both outputs are written only once the two lookups have succeeded, so a caller that gets false
  // must not use them.
  pos = bounds->position();
  size = box->size();
  return true;
}
}  // namespace

FogWar::FogWar() = default;
FogWar::~FogWar() = default;

void FogWar::describe(engine::ClassBuilder<FogWar>& b) {
  using F = FogWar;
  b.ref("m_viewer", &F::m_viewer, engine::kLua);
  // The corners and the radius are read-only for Lua because the matrices and the pixel arithmetic
  // are derived from them.
  b.field("m_topLeft", &F::m_topLeft, engine::kLua | engine::kReadOnly);
  b.field("m_topRight", &F::m_topRight, engine::kLua | engine::kReadOnly);
  b.field("m_bottomLeft", &F::m_bottomLeft, engine::kLua | engine::kReadOnly);
  b.field("m_bottomRight", &F::m_bottomRight, engine::kLua | engine::kReadOnly);
  b.field("m_fogCoverLayer", &F::m_fogCoverLayer);
  b.field("m_fogOfWarTexSize", &F::m_fogOfWarTexSize);
  b.field("m_projecterEulerAngle", &F::m_projecterEulerAngle);
  b.field("m_brushSize", &F::m_brushSize);
  b.field("m_edgeSmoothValue", &F::m_edgeSmoothValue);
  b.asset("m_WarFogCastMaterial", &F::m_WarFogCastMaterial);
  b.field("m_IsOnFocus", &F::m_IsOnFocus, engine::kLua | engine::kReadOnly);
  b.field("m_ProjectorRidus", &F::m_ProjectorRidus, engine::kLua | engine::kReadOnly);
  b.field("m_bShowFog", &F::m_bShowFog, engine::kLua | engine::kReadOnly);
}

void FogWar::Init() {
  // Any stored value turns the fog off: the frame writes the key when the device is too slow.
  m_bShowFog = !engine::Prefs::hasKey("bShowFog");
  if (!m_bShowFog) return;
  if (!InitMaskRange()) {
    engine::logError("FogWar::Init() no map range to cover, the fog stays off");
    m_bShowFog = false;
    return;
  }
  // The order matters: the projector takes the material the handle holds at that moment, so the
  // copy must exist first, and the matrices are computed from the projector's rotation and
  // position.
  CreateMaterial();
  CreateWarFogTexture(m_fogOfWarTexSize, m_fogOfWarTexSize);
  CreateCastProjecter();
  CreateFogOfWarProjecterMatrix();
  if (engine::Material* m = m_WarFogCastMaterial.get()) {
    setCastMatrix(m);
    m->setTexture("_FogOfWarTex", m_WarFogTex.get());
  }
  // Half a second later one disc is cleared without the idle check, so a hero who has not moved
  // yet gets his opening too. The handle turns the callback into a no-op if the component is gone
  // by then.
  if (auto* timers = QAV::TimerManager::self) {
    engine::Handle<FogWar> self(this);
    timers->AddOneTimer(0.5f, [self](const engine::ValueArray&) {
      if (FogWar* f = self.get()) f->_RealModifyWarFogTex();
    });
  }
  SetUITexture();
}

bool FogWar::InitMaskRange() {
  LevelBattle* lb = LevelBattle::getInstance();
  PlayerController* hero = lb ? lb->m_playerController.get() : nullptr;
  if (!hero) {
    engine::logError("FogOfWar3D::InitMaskRange() player is null !");
    return false;
  }
  m_viewer = hero->sceneObject();
  MapMaker* mm = lb->m_mapMaker.get();
  if (!mm) {
    engine::logError("FogWar::InitMaskRange() can not find MapMaker!");
    return false;
  }
  // The limits start inside out, so the first room replaces all four. If no room is found xmin
  // stays above xmax, which the test below rejects.
  float xmin = 10000, xmax = -10000, zmin = 10000, zmax = -10000;
  IterNode4FillRange(mm->m_nodeRoot.get(), xmin, xmax, zmin, zmax);
  if (!(xmin < xmax) || !(zmin < zmax)) {
    engine::logError("FogWar::InitMaskRange() no room gave its Bounds, nothing to cover");
    return false;
  }
  // The longer side decides, so the covered area is always a square. With x from -10 to 30 and z
  // from -10 to 10, r is 20 and the centre is (10, 0), which puts the top left at (-10, 20) and
  // the bottom right at (30, -20).
  float r = std::max(xmax - xmin, zmax - zmin) / 2;
  Vec3 c((xmin + xmax) / 2, 0, (zmin + zmax) / 2);
  m_ProjectorRidus = r;
  m_topLeft = Vec3(c.x - r, 0, c.z + r);
  m_topRight = Vec3(c.x + r, 0, c.z + r);
  m_bottomLeft = Vec3(c.x - r, 0, c.z - r);
  m_bottomRight = Vec3(c.x + r, 0, c.z - r);
  return true;
}

void FogWar::IterNode4FillRange(const MapNode* node, float& xmin, float& xmax, float& zmin, float& zmax) {
  if (!node) return;
  Vec3 p, s;
  if (!roomBox(node, p, s, "FogWar::IterNode4FillRange()")) return;  // the subtree goes with it
  // The full size is taken on both sides of the centre, so a room 10 wide at x = 0 claims -10 to
  // 10, a margin of half a room at each side.
  xmin = std::min(xmin, p.x - s.x);
  zmin = std::min(zmin, p.z - s.z);
  xmax = std::max(xmax, p.x + s.x);
  zmax = std::max(zmax, p.z + s.z);
  for (const auto& child : node->m_children) IterNode4FillRange(child.get(), xmin, xmax, zmin, zmax);
}

float FogWar::CalcProjectorRidus() const {
  return std::max(std::abs(m_topRight.x - m_topLeft.x), std::abs(m_topLeft.z - m_bottomLeft.z)) / 2;
}

Vec3 FogWar::CalcProjectorPos() const {
  Vec3 c = (m_topLeft + m_bottomRight) * 0.5f;
  return Vec3(c.x, 0, c.z);
}

// The matrix, mask and fade are written into a private copy, so the shared asset keeps its own
// values. The copy is owned here and the public handle is pointed at it, so later code reaches it
// through the same field.
void FogWar::CreateMaterial() {
  engine::Material* src = m_WarFogCastMaterial.get();
  if (!src) return;
  m_ownCastMaterial = std::make_unique<engine::Material>(*src);
  m_WarFogCastMaterial = m_ownCastMaterial.get();
}

void FogWar::CreateWarFogTexture(int width, int height) {
  // A repeated call keeps the existing mask, and with it the area already cleared; the size passed
  // in is then ignored.
  if (m_WarFogTex) return;
  m_WarFogTex = std::make_unique<engine::Texture2D>(width, height, engine::TextureFormat::RGBA32, false);
  m_WarFogTex->setName("War Fog Texture");
  m_WarFogTex->wrapMode = engine::TextureWrap::Clamp;
  m_WarFogTex->apply();
}

void FogWar::CreateCastProjecter() {
  if (m_projectorFogCast) return;
  SceneObject* o = SceneObject::create("WarFogCastProjector");
  o->setPosition(CalcProjectorPos());
  o->setEulerAngles(m_projecterEulerAngle);
  auto* p = o->addComponent<engine::Projector>();
  p->orthographic = true;
  p->orthographicSize = m_ProjectorRidus;
  // The projector stands at height 0, so its range has to reach both ways to cover what lies above
  // and below it.
  p->nearClipPlane = -100;
  p->farClipPlane = 100;
  p->material = m_WarFogCastMaterial.get();
  // m_fogCoverLayer names the layers that take the fog, so it is inverted into the layers to skip.
  p->ignoreLayers = ~m_fogCoverLayer;
  m_projectorFogCast = p;
}

void FogWar::CreateFogOfWarProjecterMatrix() {
  engine::Projector* p = m_projectorFogCast.get();
  if (!p) return;
  engine::Quat q = p->sceneObject()->rotation();
  // With the default angles (90, 0, 0) look becomes world +y, up world +z and right world +x, so
  // view x and y follow the map's x and z, and view z is height.
  Vec3 look = q * Vec3(0, 0, -1);
  Vec3 up = q * Vec3(0, 1, 0);
  Vec3 right = glm::cross(look, up);
  CreateViewMatrix(m_viewMatrix, look, up, right, p->sceneObject()->position());
  vertices = {m_topLeft, m_bottomLeft, m_bottomRight, m_topRight};
  Vec3 mx(-500000), mn(500000);
  for (const Vec3& v : vertices) {
    Vec3 inView(m_viewMatrix * engine::Vec4(v, 1));
    mx = glm::max(mx, inView);
    mn = glm::min(mn, inView);
  }
  CreateOrthogonalProjectMatrix(m_projMatrix, mx, mn);
}

// The rows of the rotation part are the normalized axes and the last column moves pos to the
// origin. Matrices are indexed column first, so m[3][row] is the translation.
void FogWar::CreateViewMatrix(Mat4& m, const Vec3& look, const Vec3& up, const Vec3& right, const Vec3& pos) {
  const Vec3 axes[3] = {glm::normalize(right), glm::normalize(up), glm::normalize(look)};
  m = Mat4(1.f);
  for (int row = 0; row < 3; ++row) {
    m[0][row] = axes[row].x;
    m[1][row] = axes[row].y;
    m[2][row] = axes[row].z;
    m[3][row] = -glm::dot(axes[row], pos);
  }
}

void FogWar::CreateOrthogonalProjectMatrix(Mat4& m, const Vec3& mx, const Vec3& mn) {
  // The map square lies flat, so its depth span is 0: that axis maps to 0 rather than to the
  // infinities and NaN a division by the span would give the material.
  auto span = [](float hi, float lo) { return hi - lo; };
  m = Mat4(0.f);
  float sx = span(mx.x, mn.x), sy = span(mx.y, mn.y), sz = span(mx.z, mn.z);
  if (sx != 0) {
    // Maps mn.x to -1 and mx.x to 1. From 0 to 40 the scale is 0.05 and the offset -1, so 20 lands
    // on 0.
    m[0][0] = 2 / sx;
    m[3][0] = -(mx.x + mn.x) / sx;
  }
  if (sy != 0) {
    m[1][1] = 2 / sy;
    m[3][1] = -(mx.y + mn.y) / sy;
  }
  if (sz != 0) {
    // Depth maps to 0..1 instead of -1..1, hence 1 / sz and an offset taken from the minimum
    // alone.
    m[2][2] = 1 / sz;
    m[3][2] = -mn.z / sz;
  }
  m[3][3] = 1;
}

Mat4 FogWar::castViewProj() const {
  return engine::Graphics::gpuProjectionMatrix(m_projMatrix, true) * m_viewMatrix;
}

void FogWar::setCastMatrix(engine::Material* m) const { m->setMatrix("_MatCastViewProj", castViewProj()); }

Vec3 FogWar::TransformWorldCoordToUVCoord(const Vec3& world) const {
  engine::Vec4 p = castViewProj() * engine::Vec4(world, 1);
  return Vec3((p.x + 1) * 0.5f, (p.y + 1) * 0.5f, 0);
}

// The two tests also cover b at or below a: x is then either below a or at least b, so the
// division is never reached with a zero span. Halfway between a and b gives 0.5.
float FogWar::SmoothStep(float a, float b, float x) {
  if (x < a) return 0;
  if (x >= b) return 1;
  float t = (x - a) / (b - a);
  return t * t * (3 - 2 * t);
}

void FogWar::SetUITexture() {
  SceneObject* root = SceneObject::find("UI Root");
  SceneObject* t = root ? root->findChild("Camera/Texture2") : nullptr;
  if (auto* w = t ? t->getComponent<engine::TextureWidget>() : nullptr) w->setMainTexture(m_WarFogTex.get());
}

void FogWar::TweenTextureAlpha() {
  if (!m_bShowFog) return;
  engine::Material* m = m_WarFogCastMaterial.get();
  if (!m) {
    engine::logError("FogWar::TweenTextureAlpha() no cast material to fade");
    return;
  }
  struct Fade {
    float value;
    std::string label = "TweenTimer";
    uint32_t timerId = 9999;  // none yet
  };
  m->hideFlags = engine::kDontSave | engine::kDontUnloadUnused;
  // The callback runs many times, so the running value and the timer id live in a shared block
  // that lasts as long as the callback does.
  auto fade = std::make_shared<Fade>(Fade{m->getFloat("_MaskAlpha")});
  if (LevelBattle* lb = LevelBattle::getInstance()) lb->SetGlobalFog(m->getColor("_FogOfWarColor"));
  QAV::TimerManager* timers = QAV::TimerManager::self;
  if (!timers) return;
  engine::Handle<engine::Material> mat(m);
  timers->AddLoopTimer(fade->label, 0.03f, [fade, mat](const engine::ValueArray&) {
    QAV::TimerManager* t = QAV::TimerManager::self;
    engine::Material* target = mat.get();
    if (!target) {  // the fog went with its camera
      if (t) t->RemoveLoopTimer(fade->label);
      return;
    }
    // Each tick takes off 0.03 every 0.03 s, about 1 per second, so a starting alpha of 0.6 needs
    // about 20 ticks.
    if (fade->value > 0) {
      fade->value -= 0.03f;
      target->setFloat("_MaskAlpha", fade->value);
    } else if (fade->timerId == 9999 && t) {
      // The first tick that finds the value used up schedules the loop's removal. The stored id
      // then replaces the 9999 marker, so ticks arriving within the next 0.1 s do not schedule it
      // again.
      std::string label = fade->label;
      fade->timerId = t->AddOneTimer(0.1f, [label](const engine::ValueArray&) {
        if (QAV::TimerManager* tm = QAV::TimerManager::self) tm->RemoveLoopTimer(label);
      });
    }
  });
}

void FogWar::UpdateWarFogTex() {
  if (!m_WarFogTex) return;
  LevelBattle* lb = LevelBattle::getInstance();
  PlayerController* hero = lb ? lb->m_playerController.get() : nullptr;
  // An idle hero uncovers nothing new, so the pixel loop and the apply() are skipped.
  if (!hero || hero->IsIdle()) return;
  _RealModifyWarFogTex();
}

void FogWar::_RealModifyWarFogTex() {
  SceneObject* viewer = m_viewer.get();
  if (!m_WarFogTex || !viewer) return;
  const int n = m_fogOfWarTexSize;
  const float side = 2 * m_ProjectorRidus;
  // The negated test also rejects NaN, and it has to come before side is used as a divisor.
  if (!(side > 0)) return;
  Vec3 p = viewer->position();
  // Outside the square the mirrored column and row would clear fog the hero never came near.
  if (p.x < m_topLeft.x || p.x > m_topLeft.x + side || p.z > m_topLeft.z || p.z < m_topLeft.z - side) return;
  // Columns count from the left edge and rows down from the top one. With side 40, a 128 mask and
  // a brush of 2, a hero 10 from the left and 5 from the top gives column 32, row 16 and a radius
  // of 6 pixels (6.4 cut).
  int cx = int(std::abs(p.x - m_topLeft.x) / side * n);
  int cy = int(std::abs(p.z - m_topLeft.z) / side * n);
  int r = int(n * (m_brushSize / side));
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x) SetInAreaVal(x, y, cx, cy, r);
  m_WarFogTex->apply();
}

void FogWar::SetInAreaVal(int x, int y, int cx, int cy, int r) {
  const int n = m_fogOfWarTexSize;
  if (!m_WarFogTex || x < 0 || y < 0 || x >= n || y >= n) return;  // brush pixels past the edge
  int q = (x - cx) * (x - cx) + (y - cy) * (y - cy);
  if (q > r * r) return;
  float dist = std::sqrt(float(q));
  // With the default edge value, pixels closer than 1.4 are cleared fully and the rest ramp up to
  // 255 at the radius. For r = 6 a pixel at distance 5 gets about 0.88, an alpha of 224.
  float a = SmoothStep(1.5f - m_edgeSmoothValue, float(r), dist);
  engine::Color32 c = m_WarFogTex->getPixel32(x, y);
  auto alpha = uint8_t(std::lround(std::clamp(a, 0.f, 1.f) * 255));
  // Alpha may only go down. Otherwise the soft rim of a new disc would put fog back over ground
  // cleared earlier.
  if (alpha < c.a) {
    c.a = alpha;
    m_WarFogTex->setPixel32(x, y, c);
  }
}

void FogWar::onPreRender() {
  UpdateWarFogTex();
  if (engine::Material* m = m_WarFogCastMaterial.get(); m && m_WarFogTex) m->setTexture("_FogOfWarTex", m_WarFogTex.get());
}

void FogWar::onApplicationFocus(bool focus) {
  if (!focus) {
    m_IsOnFocus = false;
    return;
  }
  // The matrices are rebuilt and handed to the projector's material before the flag returns to
  // true; without a projector or material it stays false.
  CreateFogOfWarProjecterMatrix();
  engine::Projector* p = m_projectorFogCast.get();
  engine::Material* m = p ? p->material.get() : nullptr;
  if (!m) return;
  setCastMatrix(m);
  m_IsOnFocus = true;
}

void FogWar::onDestroy() {
  m_WarFogTex.reset();
  // The projector sits on a scene object of its own with no parent set, so it has to be destroyed
  // explicitly.
  if (engine::Projector* p = m_projectorFogCast.get()) engine::destroy(p->sceneObject());
}

}  // namespace tessar
