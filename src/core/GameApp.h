#pragma once
// The application component of the launcher scene: hosts routines for plain objects, ticks every
// timer each frame, shows the tap effect, passes the back key to Lua and runs the shutdown calls.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "src/core/TimerManager.h"

namespace engine {
class Camera;
class Template;
}  // namespace engine

namespace tessar {

// Owns the timer manager; the application component ticks and terminates it directly.
class GameAppFacade {
 public:
  virtual ~GameAppFacade() = default;
  virtual std::string name() const { return "GameAppFacade"; }
  virtual void onInit();
  virtual void onFixedUpdate() {}
  virtual void onUpdate();
  virtual void onLateUpdate() {}
  virtual void onRemove();
  std::unique_ptr<QAV::TimerManager> tm;
};

class GameApp : public engine::Component {
  ENGINE_CLASS(GameApp, engine::Component)

 public:
  static void describe(engine::ClassBuilder<GameApp>& b);

  GameAppFacade facade;
  bool m_IsWriteLogFile = true;
  bool m_IsUseRestoreMap = false;
  static GameApp* self();
  engine::Handle<engine::Template> m_clickEffect;
  engine::Handle<engine::Camera> uiCamera;
  static bool m_Is1GMem;

  void InitEffectManager();

  void awake() override;
  void start() override;
  void update() override;
  void lateUpdate() override;
  void onApplicationQuit() override;
  void onDestroy() override;

 private:
  static engine::Handle<GameApp> s_self;
  bool quitCalled_ = false;
};

// Hands over to the hot update after a short delay.
class Launcher : public engine::Component {
  ENGINE_CLASS(Launcher, engine::Component)

 public:
  static void describe(engine::ClassBuilder<Launcher>& b) {
    b.field("DelayTime", &Launcher::DelayTime);
    b.hiddenFromLua();
  }
  float DelayTime = 0.5f;
  void start() override;
};

// Caps the frame rate.
class GlobalSetting : public engine::Component {
  ENGINE_CLASS(GlobalSetting, engine::Component)

 public:
  static void describe(engine::ClassBuilder<GlobalSetting>& b) { b.hiddenFromLua(); }
  void awake() override;
};

// Frame-rate sampling shared by the two probes.
struct FpsSampler {
  float m_updateInterval = 1.0f;
  float m_lastInterval = 0;
  int m_frames = 0;
  int m_fps = 0;
  void begin();
  bool tick();  // true when a sample was taken this frame
};

// Decides the fog switch once from about 31 s of frame-rate samples, then removes itself.
class CheckFps : public engine::Component {
  ENGINE_CLASS(CheckFps, engine::Component)

 public:
  static void describe(engine::ClassBuilder<CheckFps>& b);
  FpsSampler sampler;
  int _testSec = 30;
  std::vector<int> m_listFps;
  void start() override;
  void update() override;
  // The decision over a full list of samples: whether "bShowFog" = 1 is written.
  static bool decide(const std::vector<int>& samples, int testSec);
};

// The frame counter overlay; only the first one survives scene loads.
class UtilFPS : public engine::Component {
  ENGINE_CLASS(UtilFPS, engine::Component)

 public:
  static void describe(engine::ClassBuilder<UtilFPS>& b) { b.hiddenFromLua(); }
  FpsSampler sampler;
  int m_fontSize = 0;
  std::string text() const { return "FPS: " + std::to_string(sampler.m_fps); }
  void awake() override;
  void start() override;
  void update() override;
  static engine::Handle<UtilFPS> m_self;
};

// On the "Main" scene: tells Lua the main scene is up, then clears memory.
class UnloadUnusedAssets : public engine::Component {
  ENGINE_CLASS(UnloadUnusedAssets, engine::Component)

 public:
  static void describe(engine::ClassBuilder<UnloadUnusedAssets>& b) { b.hiddenFromLua(); }
  void awake() override;
};

// Lua sees it as a table of static functions.
class MyProfiler : public engine::Object {
  ENGINE_CLASS(MyProfiler, engine::Object)

 public:
  static void describe(engine::ClassBuilder<MyProfiler>& b) { b.hiddenFromLua(); }
  static void BeginSample(const std::string&) {}
  static void BeginSample(const std::string&, engine::Object*) {}
  static void EndSample() {}
  static void QuitGame();
  static int GetAssetCount() { return 0; }
};

}  // namespace tessar
