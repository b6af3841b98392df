#pragma once
// Small components that give spawned effects, labels and the camera a timed behaviour: removal
// or showing after a delay (game time), a short slow motion and a grey-scale picture.
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Material.h"

namespace tessar {

class AssetLoader;

class DelayDestroy : public engine::Component {
  ENGINE_CLASS(DelayDestroy, engine::Component)

 public:
  static void describe(engine::ClassBuilder<DelayDestroy>& b);
  float delayTime = 1;
  bool isDestroyParent = false;
  bool isStartDestroy = true;
  void start() override;
  void onEnable() override;
  void DelayFunc();

 private:
  void arm();
};

class DestroySelfDelayTime : public engine::Component {
  ENGINE_CLASS(DestroySelfDelayTime, engine::Component)

 public:
  static void describe(engine::ClassBuilder<DestroySelfDelayTime>& b);
  float delayTime = 0.32f;
  void start() override;
};

class Delay : public engine::Component {
  ENGINE_CLASS(Delay, engine::Component)

 public:
  static void describe(engine::ClassBuilder<Delay>& b);
  float delayTime = 1;
  void start() override;
  void DelayFunc();
};

class DelayActiveObjects : public engine::Component {
  ENGINE_CLASS(DelayActiveObjects, engine::Component)

 public:
  static void describe(engine::ClassBuilder<DelayActiveObjects>& b);
  std::vector<engine::Handle<engine::SceneObject>> objs;
  float delayTime = 0;
  void start() override;
  void OnStartActive();
};

class TimeScale : public engine::Component {
  ENGINE_CLASS(TimeScale, engine::Component)

 public:
  static void describe(engine::ClassBuilder<TimeScale>& b);
  float scale = 0.2f;
  float scaleTime = 2;
  float preScale = 1;
  bool isScale = false;
  void startScaleTime();
  void endScale();
};

class CameraGray : public engine::Component {
  ENGINE_CLASS(CameraGray, engine::Component)

 public:
  static void describe(engine::ClassBuilder<CameraGray>& b);
  float grayScaleAmount = 1;
  engine::Handle<engine::Material> curMaterial;
  engine::Handle<AssetLoader> m_AssetLoader;
  void start() override;
  // Each picture the camera rendered while enabled: the luminosity amount the material draws with
  // (none without material).
  bool renderImage(float& luminosityAmount) const;
  void Update2();
  void onDestroy() override;

 private:
  std::unique_ptr<engine::Material> owned_;
};

}  // namespace tessar
