/*
 * Drives particles, materials, scales and UV offsets for effect templates, through components that
 * mostly work alone on their own object. The `describe` methods register the template fields;
 * `start`, `awake` or `setUp` then look up the parts needed, and the per-frame or per-physics-step
 * methods push values into them. A missing part leads to a skipped step, a logged error or a
 * single warning rather than a stop. The UV scroll carries the most state: its setup, its update
 * and its replay reset share the offsets and the enabled flag.
 */
#include "src/skills/FxComponents.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Device.h"
#include "engine/fx/CurveAnimation.h"
#include "engine/fx/EffectReplay.h"
#include "engine/lua/LuaBind.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/ui/EventCamera.h"
#include "engine/ui/UiRoot.h"
#include "src/core/UIController.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec2;
using engine::Vec3;

namespace {
// One warning per component for a part its template or script left unset.
void warnOnce(bool& warned, const std::string& text) {
  // The flag belongs to the calling component; without it a check made in `update` would log every
  // frame.
  if (warned) return;
  warned = true;
  engine::logWarning(text);
}

// The fractional part, keeping the sign (the value minus its truncation toward zero).
float fraction(float v) { return v - std::trunc(v); }
}  // namespace

// ---- particles on unscaled and real time ----

void IngnoreTimeScale::describe(engine::ClassBuilder<IngnoreTimeScale>& b) {
  b.hiddenFromLua();
  b.ref("p", &IngnoreTimeScale::p, engine::kSerialized);
}

void IngnoreTimeScale::start() {
  // A particle system set in the template wins over the one on the object.
  if (!p) p = sceneObject()->getComponent<engine::ParticleSystem>();
}

void IngnoreTimeScale::update() {
  engine::ParticleSystem* ps = p.get();
  if (!ps) {
    warnOnce(warned_, "[IngnoreTimeScale] " + sceneObject()->name() + " has no particle system; nothing plays on unscaled time");
    return;
  }
  ps->simulate(engine::Time::unscaledDeltaTime(), true, false);
}

void RealTimeParticle::describe(engine::ClassBuilder<RealTimeParticle>& b) {
  b.hiddenFromLua();
  b.ref("_particle", &RealTimeParticle::_particle, engine::kSerialized);
}

void RealTimeParticle::awake() {
  if (!_particle) _particle = sceneObject()->getComponent<engine::ParticleSystem>();
  // From its creation: a first frame covering the whole time since start-up would age every
  // particle at once.
  _timeAtLastFrame = engine::Time::realtimeSinceStartup();
}

void RealTimeParticle::update() {
  engine::ParticleSystem* ps = _particle.get();
  if (!ps) return;
  float now = engine::Time::realtimeSinceStartup();
  // The step is the real time since this component's last simulated frame, however long that was.
  _deltaTime = now - _timeAtLastFrame;
  _timeAtLastFrame = now;
  ps->simulate(_deltaTime, false, false);
}

// ---- restarts ----

void PlayParticleOnEnable::describe(engine::ClassBuilder<PlayParticleOnEnable>& b) { b.hiddenFromLua(); }

void PlayParticleOnEnable::onEnable() {
  auto* ps = sceneObject()->getComponent<engine::ParticleSystem>();
  if (!ps) return;
  float t = engine::Time::time();
  // The seed is set before `play` so that the new run uses it. A time of 12.7 gives 12, and
  // activations within the same second share a seed. Zero or less becomes 0, because converting a
  // negative float to an unsigned type is undefined.
  ps->randomSeed = t > 0 ? static_cast<uint32_t>(t) : 0u;
  ps->stop();
  ps->play();
}

void ReplayEffectOnEnable::describe(engine::ClassBuilder<ReplayEffectOnEnable>& b) { b.hiddenFromLua(); }

void ReplayEffectOnEnable::onEnable() { engine::replayEffect(sceneObject(), true); }

void PlayParticleOnAniEvent::describe(engine::ClassBuilder<PlayParticleOnAniEvent>& b) {
  b.hiddenFromLua();
  b.ref("target", &PlayParticleOnAniEvent::target, engine::kSerialized);
  b.field("hideDelay", &PlayParticleOnAniEvent::hideDelay, engine::kSerialized);
  // Registered under this name so that an animation event can reach it.
  b.method("hit", &PlayParticleOnAniEvent::hit);
}

void PlayParticleOnAniEvent::hit() {
  SceneObject* t = target.get();
  if (!t) {
    warnOnce(warned_, "[PlayParticleOnAniEvent] " + sceneObject()->name() + " has no target; the hit shows nothing");
    return;
  }
  // Switched off first so that a target already showing is activated again, which restarts
  // whatever it does on activation.
  t->setActive(false);
  t->setActive(true);
  // Drops the hide still pending from an earlier hit. With a delay of 1, hits at 0 and 0.6 hide
  // the target at 1.6, not at 1.
  if (co) stopRoutine(co);
  co = 0;
  // With a delay of zero or less the target stays shown.
  if (hideDelay > 0) co = startRoutine(hideLater());
}

engine::Routine PlayParticleOnAniEvent::hideLater() {
  co_await engine::seconds(hideDelay);
  // Cleared so that the next hit does not try to stop a routine that has already finished.
  co = 0;
  if (SceneObject* t = target.get()) t->setActive(false);
}

// ---- materials ----

void ParticleMatAdd::describe(engine::ClassBuilder<ParticleMatAdd>& b) {
  b.hiddenFromLua();
  b.field("m_AddMaterials", &ParticleMatAdd::m_AddMaterials, engine::kSerialized);
}

void ParticleMatAdd::start() {
  m_ParticleSystem = sceneObject()->getComponent<engine::ParticleSystem>();
  if (!m_ParticleSystem) {
    engine::logError("[ParticleMatAdd] " + sceneObject()->name() + " needs a particle system");
    return;
  }
  if (m_AddMaterials.empty()) return;
  auto* r = sceneObject()->getComponent<engine::ParticleSystemRenderer>();
  if (!r) {
    engine::logError("[ParticleMatAdd] " + sceneObject()->name() + " needs a particle renderer");
    return;
  }
  // The list is set as a whole, so the renderer's own material has to lead it or it would be lost.
  // Unset entries are skipped.
  std::vector<engine::Material*> list{r->sharedMaterial()};
  for (auto& m : m_AddMaterials)
    if (m) list.push_back(m.get());
  r->setSharedMaterials(list);
}

void RendererQueue::describe(engine::ClassBuilder<RendererQueue>& b) {
  b.hiddenFromLua();
  b.field("m_rendererID", &RendererQueue::m_rendererID, engine::kSerialized);
}

// Applies the template's value; a later call to `SetRendererQueue` replaces it.
void RendererQueue::start() { SetRendererQueue(m_rendererID); }

void RendererQueue::SetRendererQueue(int32_t queue) {
  for (engine::Renderer* r : sceneObject()->getComponentsInChildren<engine::Renderer>())
    if (engine::Material* m = r->material()) m->setRenderQueue(queue);
}

// ---- display ----

void EffectAdjustScreen::describe(engine::ClassBuilder<EffectAdjustScreen>& b) { b.hiddenFromLua(); }

void EffectAdjustScreen::start() {
  engine::UiRoot* root = engine::UiRoot::of(sceneObject());
  float k = root ? root->pixelSizeAdjustment() : 1.f;
  const engine::DeviceProfile& d = engine::device();
  // Each axis is scaled separately, so the aspect ratio may change. With an adjustment of 0.5, a
  // 1280 x 2272 screen gives 1 and 1. Without a UI root the adjustment counts as 1.
  sceneObject()->setLocalScale(Vec3(k * float(d.screenWidth) / 640.f, k * float(d.screenHeight) / 1136.f, 1));
}

void FX2Target::describe(engine::ClassBuilder<FX2Target>& b) {
  b.hiddenFromLua();
  b.ref("m_animation", &FX2Target::m_animation, engine::kSerialized);
  b.field("m_indexCurveInfo", &FX2Target::m_indexCurveInfo, engine::kSerialized);
  b.ref("m_target", &FX2Target::m_target, engine::kSerialized);
}

void FX2Target::Apply() {
  SceneObject* t = m_target.get();
  if (!t) return;
  SceneObject* me = sceneObject();
  me->lookAt(t->position());
  // The curve is scaled to the straight distance: a target offset by (3, 0, 4) gives 5. An unset
  // animation or an index without a curve leaves only the turn toward the target.
  if (engine::CurveAnimation* a = m_animation.get())
    if (engine::CurveInfo* c = a->curve(m_indexCurveInfo)) c->valueScale = glm::length(t->position() - me->position());
}

void ResetCapBox::describe(engine::ClassBuilder<ResetCapBox>& b) { b.hiddenFromLua(); }

void ResetCapBox::start() {
  if (auto* r = sceneObject()->getComponent<engine::SkinnedMeshRenderer>()) _bouns = r->bounds();
}

void ResetCapBox::LaterUpdate() {
  start();
  _bouns.center = Vec3(0);
  _bouns.size = Vec3(0);
}

void FlatShading::describe(engine::ClassBuilder<FlatShading>& b) {
  b.hiddenFromLua();
  b.asset("mesh", &FlatShading::mesh, engine::kSerialized);
  b.field("targetPath", &FlatShading::targetPath, engine::kSerialized);
}

// ---- the texture sweep ----

void EffectMoveTexture::describe(engine::ClassBuilder<EffectMoveTexture>& b) {
  using S = EffectMoveTexture;
  b.hiddenFromLua();
  constexpr unsigned T = engine::kSerialized;
  b.field("m_x", &S::m_x, T);
  b.field("m_y", &S::m_y, T);
  b.field("speed", &S::speed, T);
  b.field("alpha_rate", &S::alpha_rate, T);
  b.field("TimesTotal", &S::TimesTotal, T);
  b.field("m_TimesCount", &S::m_TimesCount, T);
  b.field("Is_edge", &S::Is_edge, T);
}

void EffectMoveTexture::takeMaterial() {
  // Looked up once and kept. `SetTimesCount` calls this as well, so it works before `start` has
  // run.
  if (m_Mat) return;
  if (auto* r = sceneObject()->getComponent<engine::MeshRenderer>()) m_Mat = r->material();
}

void EffectMoveTexture::start() { takeMaterial(); }

void EffectMoveTexture::fixedUpdate() {
  engine::Material* m = m_Mat.get();
  if (!m) return;
  m->setFloat("_x", m_x);
  m->setFloat("_y", m_y);
  m->setFloat("_alpha_rate", alpha_rate);
  // Stepped after the material was written, so the new value shows on the next physics step.
  m_y += speed;
  // A pass runs from -0.7 until `m_y` exceeds 0.8: at a speed of 0.4 the values are -0.3, 0.1, 0.5
  // and 0.9, and the fourth step wraps. Once the count reaches `TimesTotal` the wrap no longer
  // happens, and `m_y` goes on growing.
  if (m_TimesCount >= TimesTotal) {
    m->setFloat("_is_use_mask", 0);
  } else if (m_y > 0.8f) {
    m_y = -0.7f;
    ++m_TimesCount;
  }
  m->setInt("_is_show_edge", Is_edge ? 1 : 0);
}

// `times` is the number of passes already done, not the number to play: with a `TimesTotal` of 5,
// passing 3 leaves two. It also turns the mask back on and restarts the band; a value at or above
// the total has the mask turned off again on the next physics step.
void EffectMoveTexture::SetTimesCount(int32_t times) {
  m_TimesCount = times;
  takeMaterial();
  if (engine::Material* m = m_Mat.get()) m->setFloat("_is_use_mask", 1);
  m_y = -0.7f;
}

// ---- the UI arrow ----

void EffectArrowRotateToTarget::describe(engine::ClassBuilder<EffectArrowRotateToTarget>& b) {
  b.ref("source", &EffectArrowRotateToTarget::source, engine::kSerialized);
  b.ref("target", &EffectArrowRotateToTarget::target, engine::kSerialized);
  b.field("minDistance", &EffectArrowRotateToTarget::minDistance, engine::kSerialized);
  b.lua("Init", engine::lua::method<&EffectArrowRotateToTarget::Init>);
}

void EffectArrowRotateToTarget::Init(SceneObject* s, SceneObject* t, float d) {
  source = s;
  target = t;
  minDistance = d;
}

void EffectArrowRotateToTarget::update() {
  SceneObject* s = source.get();
  SceneObject* t = target.get();
  UIController* ui = UIController::getInstance();
  engine::EventCamera* uiCam = ui ? ui->m_camera.get() : nullptr;
  engine::Camera* cam = engine::Camera::main();
  if (!s || !t || !uiCam || !cam) {
    warnOnce(warned_, "[EffectArrowRotateToTarget] " + sceneObject()->name() +
                          " lacks its source, target or a camera; the arrow stays where it is");
    return;
  }
  Vec3 p = t->position();
  // Flattened to the source's height, so a difference in height affects neither the distance nor
  // the direction.
  p.y = s->position().y;
  // `minDistance` acts as an upper limit: with 5, a target 10 away puts the arrow 5 from the
  // source, and a target 3 away puts it on the target's point.
  Vec3 q = engine::moveTowards(s->position(), p, minDistance);
  auto toUi = [&](const Vec3& world) {
    Vec3 screen = cam->worldToScreenPoint(world);
    // Both points get the same depth of 0, so the arrow's direction depends only on where they
    // appear on screen.
    return uiCam->screenToWorldPoint(Vec3(screen.x, screen.y, 0));
  };
  SceneObject* me = sceneObject();
  me->setPosition(toUi(q));
  me->lookAt(toUi(p));
  // An added turn about the arrow's own z axis. It has to come after `lookAt`, which would
  // overwrite it.
  me->setRotation(me->rotation() * engine::angleAxis(50, Vec3(0, 0, 1)));
}

// ---- the UV scroll ----

void UvScrollAnimation::describe(engine::ClassBuilder<UvScrollAnimation>& b) {
  using S = UvScrollAnimation;
  b.hiddenFromLua();
  constexpr unsigned T = engine::kSerialized;
  b.field("m_fScrollSpeedX", &S::m_fScrollSpeedX, T);
  b.field("m_fScrollSpeedY", &S::m_fScrollSpeedY, T);
  b.field("m_fTilingX", &S::m_fTilingX, T);
  b.field("m_fTilingY", &S::m_fTilingY, T);
  b.field("m_fOffsetX", &S::m_fOffsetX, T);
  b.field("m_fOffsetY", &S::m_fOffsetY, T);
  b.field("m_bUseSmoothDeltaTime", &S::m_bUseSmoothDeltaTime, T);
  b.field("m_bFixedTileSize", &S::m_bFixedTileSize, T);
  b.field("m_bRepeat", &S::m_bRepeat, T);
  b.field("m_bAutoDestruct", &S::m_bAutoDestruct, T);
  b.field("m_OriginalScale", &S::m_OriginalScale, T);
  b.field("m_OriginalTiling", &S::m_OriginalTiling, T);
}

// Null when the renderer, its material or the main texture is missing; callers take that as
// nothing to scroll.
engine::Material* UvScrollAnimation::scrolled() const {
  engine::Renderer* r = m_Renderer.get();
  engine::Material* m = r ? r->sharedMaterial() : nullptr;
  return m && m->mainTexture() ? m : nullptr;
}

// Shared by `start` and each replay. Without a textured material it disables the component, so
// `update` does not go on looking for one.
void UvScrollAnimation::setUp() {
  m_Renderer = sceneObject()->getComponent<engine::Renderer>();
  engine::Material* m = scrolled();
  if (!m) {
    engine::logWarning("[UvScrollAnimation] " + sceneObject()->name() + " has no renderer with a textured material; it does not scroll");
    setEnabled(false);
    return;
  }
  m->setMainTextureScale(Vec2(m_fTilingX, m_fTilingY));
  addRuntimeMaterial(m);
  auto wrap = [](float v) {
    // Brings the value into the range 0 to 1, negatives included: 1.3 becomes 0.3 and -0.25
    // becomes 0.75. The end test in `update` counts on this starting range.
    float f = fraction(v);
    return f < 0 ? f + 1 : f;
  };
  m_RepeatOffset = Vec2(wrap(m_fOffsetX + m_fTilingX), wrap(m_fOffsetY + m_fTilingY));
  m_EndOffset = Vec2(1, 1);
  timer().start();
}

void UvScrollAnimation::start() { setUp(); }

void UvScrollAnimation::onUpdateEffectSpeed(float speedRate, bool) {
  // Multiplies the current speeds, so calls add up: a rate of 2 followed by 0.5 returns to the
  // first speed.
  m_fScrollSpeedX *= speedRate;
  m_fScrollSpeedY *= speedRate;
}

void UvScrollAnimation::onUpdateToolData() {
  // The scale and tiling recorded here are the reference that `update` uses to keep the tile size
  // fixed.
  m_OriginalScale = sceneObject()->lossyScale();
  m_OriginalTiling = Vec2(m_fTilingX, m_fTilingY);
}

void UvScrollAnimation::onResetReplayStage(bool clearOldParticle) {
  AnimatedEffect::onResetReplayStage(clearOldParticle);
  resetAnimation();
}

void UvScrollAnimation::resetAnimation() {
  // A scroll that ran to its end has disabled itself and would not update again without this.
  if (!enabled()) setEnabled(true);
  setUp();
}

void UvScrollAnimation::update() {
  AnimatedEffect::update();
  engine::Material* m = scrolled();
  if (!m) return;
  if (m_bFixedTileSize) {
    Vec3 scale = sceneObject()->lossyScale();
    // Tiling follows the object's scale so that the texture keeps its size: tiling 2 recorded at
    // scale 1 becomes 6 at scale 3. An axis that does not scroll keeps its tiling, and a recorded
    // scale of 0 is skipped to avoid dividing by zero.
    if (m_fScrollSpeedX != 0 && m_OriginalScale.x != 0) m_fTilingX = m_OriginalTiling.x * (scale.x / m_OriginalScale.x);
    if (m_fScrollSpeedY != 0 && m_OriginalScale.y != 0) m_fTilingY = m_OriginalTiling.y * (scale.y / m_OriginalScale.y);
    m->setMainTextureScale(Vec2(m_fTilingX, m_fTilingY));
  }
  float delta = timer().deltaTime();
  // Smoothing affects only the visible offset; the end test below counts the plain delta.
  float dt = m_bUseSmoothDeltaTime ? timer().smoothDeltaTime() : delta;
  m_fOffsetX += dt * m_fScrollSpeedX;
  m_fOffsetY += dt * m_fScrollSpeedY;
  bool ended = false;
  if (!m_bRepeat) {
    m_RepeatOffset.x += delta * m_fScrollSpeedX;
    // Starting from 0.3 at speed 1, x ends after 1.7 seconds, while y, limited to 1, would end
    // after 0.7. A negative speed ends the scroll on falling below 0. Whichever axis gets there
    // first ends it for both.
    if (m_RepeatOffset.x < 0 || m_RepeatOffset.x > 2) {
      // Parked just short of 1, which `fraction` would turn into 0.
      m_fOffsetX = 0.99f;
      setEnabled(false);
      ended = true;
    }
    m_RepeatOffset.y += delta * m_fScrollSpeedY;
    if (m_RepeatOffset.y < 0 || m_RepeatOffset.y > 1) {
      m_fOffsetY = 0.99f;
      setEnabled(false);
      ended = true;
    }
  }
  // The sign is kept, so an offset of -1.25 is set as -0.25 and a backward scroll stays
  // continuous.
  m->setMainTextureOffset(Vec2(fraction(m_fOffsetX), fraction(m_fOffsetY)));
  if (!ended) return;
  // Runs after the final offset is set, and once even if both axes ended in the same frame.
  onAnimationEnded();
  if (!m_bAutoDestruct) return;
  // In replay mode the object is only hidden, since a destroyed one could not be played again.
  if (isReplayMode()) sceneObject()->setActive(false);
  else engine::destroy(sceneObject());
}

}  // namespace tessar
