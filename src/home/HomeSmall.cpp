/*
 * Runs small home-scene behaviours through the engine's component callbacks: set-up happens in
 * awake or start, and per-frame updates or timed routines carry on from there. The monster player
 * and the turntable keep a clock or an angle between frames, while the ship model hands each
 * animation it finds to a routine of its own. The components share no state with one another.
 */
#include "src/home/HomeSmall.h"

#include "engine/core/Device.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/lua/LuaBind.h"
#include "src/core/GameLogger.h"
#include "src/home/HomeEntity.h"
#include "src/resources/AssetLoader.h"
#include "src/resources/AssetManager.h"
#include "src/resources/AssetScene.h"

namespace tessar {

using engine::Vec3;

void HomeMonsterPlayAI::describe(engine::ClassBuilder<HomeMonsterPlayAI>& b) {
  b.field("aniNames", &HomeMonsterPlayAI::aniNames)
      .field("timer", &HomeMonsterPlayAI::timer)
      .field("duration", &HomeMonsterPlayAI::duration);
  b.hiddenFromLua();
}

void HomeMonsterPlayAI::start() {
  timer = 0;
  // A zero duration lets the first update with a positive frame time pick an animation at once.
  duration = 0;
  m_animator = getComponent<engine::Animator>();
}

void HomeMonsterPlayAI::update() {
  engine::Animator* a = m_animator.get();
  if (!a || aniNames.empty()) return;
  timer += engine::Time::deltaTime();
  if (timer <= duration) return;
  // Repeated names act as weights: of the seven default entries one is attack, four are idle and
  // two are run.
  const std::string& name = aniNames[size_t(engine::Random::range(0, int(aniNames.size())))];
  a->play(name);
  timer = 0;
  duration = name == "attack" ? 1.1f : engine::Random::range(3.f, 6.f);
}

void RotateEntity::describe(engine::ClassBuilder<RotateEntity>& b) {
  b.field("m_Speed", &RotateEntity::m_Speed)
      .field("m_Position", &RotateEntity::m_Position)
      .field("m_Scale", &RotateEntity::m_Scale)
      .field("m_IsRotate", &RotateEntity::m_IsRotate)
      .field("m_IsInit", &RotateEntity::m_IsInit)
      .field("m_Angle", &RotateEntity::m_Angle);
  b.lua("SetIsRotate", engine::lua::method<&RotateEntity::SetIsRotate>);
  b.hiddenFromLua();
}

void RotateEntity::start() {
  sceneObject()->setLocalPosition(m_Position);
  sceneObject()->setLocalScale(m_Scale);
  // Turning continues from the angle the object already has instead of jumping to zero.
  m_Angle = sceneObject()->localEulerAngles().y;
  startRoutine(initLater());
}

engine::Routine RotateEntity::initLater() {
  co_await engine::seconds(0.2f);
  m_IsInit = true;
}

void RotateEntity::lateUpdate() {
  // The routine begun in start sets m_IsInit after 0.2 seconds. While either flag is off the angle
  // is kept, so turning resumes where it stopped.
  if (!m_IsRotate || !m_IsInit) return;
  m_Angle += engine::Time::deltaTime() * m_Speed;
  sceneObject()->setLocalEulerAngles(Vec3(0, m_Angle, 0));
}

void UIEntitySelectCtrl::describe(engine::ClassBuilder<UIEntitySelectCtrl>& b) {
  b.ref("m_CurEntity", &UIEntitySelectCtrl::m_CurEntity, engine::kLua);
  b.lua("SetString", engine::lua::method<&UIEntitySelectCtrl::SetString>)
      .lua("GetString", engine::lua::method<&UIEntitySelectCtrl::GetString>);
}

void HomeManager::awake() {
  if (!AssetManager::Instance()) sceneObject()->addComponent<AssetManager>();
  if (!AssetScene::Instance()) sceneObject()->addComponent<AssetScene>();
  // The loader is looked up on this object, unlike the two services above, which are found through
  // their global instance.
  if (!getComponent<AssetLoader>()) sceneObject()->addComponent<AssetLoader>();
}

void HomeShipBattleTest::describe(engine::ClassBuilder<HomeShipBattleTest>& b) {
  b.ref("cannon1", &HomeShipBattleTest::cannon1).ref("cannon2", &HomeShipBattleTest::cannon2);
  b.hiddenFromLua();
}

void HomeShipBattleTest::awake() {
  engine::SceneObject* groups[2] = {cannon1.get(), cannon2.get()};
  std::array<engine::Handle<engine::Animation>, 7>* slots[2] = {&ani1, &ani2};
  for (int g = 0; g < 2; ++g)
    for (int k = 0; k < 7; ++k) {
      engine::SceneObject* child = groups[g] ? groups[g]->child(k) : nullptr;
      engine::Animation* a = child ? child->getComponent<engine::Animation>() : nullptr;
      // A missing group, child or animation costs only its own slot, which stays empty; the
      // remaining cannons still start.
      if (!a) {
        GameLogger::LogWarning("HomeShipBattleTest: cannon group " + std::to_string(g + 1) + " has no animation at child " +
                               std::to_string(k) + "; skipped");
        continue;
      }
      (*slots[g])[size_t(k)] = a;
      startRoutine(loop(a, k == 3));
    }
}

engine::Routine HomeShipBattleTest::loop(engine::Handle<engine::Animation> ani, bool laser) {
  co_await engine::seconds(1.f);
  if (!laser) {
    if (ani) ani->play("attack");  // the clip loops by its own setting
    co_await engine::seconds(1.f);
    co_return;
  }
  // One laser cycle lasts 5.833 seconds: 1 for "xuli", then 4.833 for "attack". The handle is
  // tested again after each wait because the animation may have been destroyed meanwhile.
  while (ani) {
    ani->play("xuli");
    co_await engine::seconds(1.f);
    if (!ani) break;
    ani->play("attack");
    co_await engine::seconds(4.833f);
  }
}

}  // namespace tessar
