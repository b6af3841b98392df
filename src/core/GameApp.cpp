/*
 * Runs the application object's life from start to quit, along with small components for the
 * delayed download start, frame rate measuring and clean-up. GameApp wires hooks in awake so that
 * the download and scene code can reach it, then publishes itself and creates its timer manager in
 * start. FpsSampler is the shared counter behind CheckFps and UtilFPS: begin must run before tick,
 * and tick returns true when a new rate is ready.
 */
#include "src/core/GameApp.h"

#include "engine/core/Barrier.h"
#include "engine/core/Device.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/platform/Prefs.h"
#include "engine/data/Template.h"
#include "engine/render/Camera.h"
#include "src/core/GameLogger.h"
#include "src/core/LuaManager.h"
#include "src/core/Util.h"
#include "src/platform/CustomApi.h"
#include "src/resources/AssetBundleManager.h"
#include "src/resources/AssetLoader.h"
#include "src/resources/AssetScene.h"
#include "src/core/UILuaController.h"
#include "src/ui/ClickEffectManager.h"
#include "src/update/DownloadManager.h"

namespace tessar {

using engine::Handle;

engine::Handle<GameApp> GameApp::s_self;
bool GameApp::m_Is1GMem = false;
engine::Handle<UtilFPS> UtilFPS::m_self;

// tm is null until this runs from GameApp::start, hence the null tests wherever it is used.
void GameAppFacade::onInit() { tm = std::make_unique<QAV::TimerManager>(); }
void GameAppFacade::onUpdate() {
  if (tm) tm->Update();
}
void GameAppFacade::onRemove() {
  if (tm) tm->Terminate();
}

void GameApp::describe(engine::ClassBuilder<GameApp>& b) {
  b.field("m_IsWriteLogFile", &GameApp::m_IsWriteLogFile);
  b.field("m_IsUseRestoreMap", &GameApp::m_IsUseRestoreMap);
  b.staticField("m_Is1GMem", &GameApp::m_Is1GMem);
  b.method("InitEffectManager", &GameApp::InitEffectManager);
  b.hiddenFromLua();
}

GameApp* GameApp::self() { return s_self.get(); }

// The services of the later subsystems that the frame's pieces call through hooks.
static void wireServices() {
  auto& h = DownloadManager::hooks();
  // Hands out a pointer to the component's own list, or null when there is no screen or no
  // UILuaController on it; the pointer is good only while that component lives.
  h.screenSlots = [](engine::SceneObject* screen) -> const std::vector<engine::Handle<engine::SceneObject>>* {
    auto* c = screen ? screen->getComponent<UILuaController>() : nullptr;
    return c ? &c->m_ArrTransform : nullptr;
  };
  h.initEffectManager = [] {
    if (auto* app = GameApp::self()) app->InitEffectManager();
  };
  // Reads the flag on each call, so the value that start sets later is seen.
  AssetScene::IsLowMemory = [] { return GameApp::m_Is1GMem; };
}

void GameApp::awake() {
  wireServices();
  if (!getComponent<AssetLoader>()) sceneObject()->addComponent<AssetLoader>();
}

void GameApp::start() {
  // Set here and not in awake, so the effect hook does nothing if it is called before start.
  s_self = this;
  engine::device().keepScreenOn = true;
  auto* logger = getOrAddComponent<GameLogger>();
  logger->m_ShowDebugLogGUI = false;
  facade.onInit();
  GameLogger::Log("&& cur mem size:" + std::to_string(engine::device().memoryMB) +
                  "  maxTextureSize:" + std::to_string(engine::device().maxTextureSize));
  // Only ever switches the flag on: 1024 MB sets it, 2048 MB leaves it as it was.
  if (engine::device().memoryMB < 1500) m_Is1GMem = true;
}

void GameApp::update() {
  if (facade.tm) facade.tm->Update();
}

void GameApp::lateUpdate() {
  // uiCamera stays empty until InitEffectManager has found the camera, so earlier clicks show no
  // effect.
  if (uiCamera && engine::Input::primaryPointerDown())
    ClickEffectManager::Instance()->ShowClickEffect(uiCamera.get(), m_clickEffect.get());
  if (engine::Input::getKeyDown(engine::Key::Escape)) Util::CallGlobalMethod("Exit", {});
}

void GameApp::InitEffectManager() {
  if (auto* camObj = engine::SceneObject::find("UI Root/Camera")) uiCamera = camObj->getComponent<engine::Camera>();
  // The callback holds a handle and not a bare pointer, so a load that ends after this object is
  // gone is ignored. An asset that is not a Template leaves m_clickEffect null.
  Handle<GameApp> me(this);
  if (auto* loader = getComponent<AssetLoader>())
    loader->LoadAssetSub("Arts/FX/Prefab/UI/dianjifankui_01", [me](const std::string&, engine::Object* asset) {
      if (auto* app = me.get()) app->m_clickEffect = dynamic_cast<engine::Template*>(asset);
    });
}

void GameApp::onApplicationQuit() {
  // Makes a repeated quit notice harmless: the Lua calls and the socket closing run once.
  if (quitCalled_) return;
  quitCalled_ = true;
  // Each call behind its own barrier, so a failing Lua call does not keep the sockets open.
  engine::guarded("GameApp quit", [] { Util::CallMethod("Battle", "CloseChatNotify", {}); });
  engine::guarded("GameApp quit", [] { Util::CallMethod("Battle", "ExceptionExit", {}); });
  engine::guarded("GameApp quit", [] { CustomApi::close_all_socket(); });
}

void GameApp::onDestroy() {
  if (facade.tm) facade.tm->Terminate();
}

void Launcher::start() {
  float delay = DelayTime;
  // The delay is a parameter and not a capture: parameters are copied into the coroutine's frame,
  // while captures would be lost with the temporary lambda at the first suspension.
  startRoutine([](float delay) -> engine::Routine {
    co_await engine::seconds(delay);
    if (auto* dm = DownloadManager::self.get()) dm->StartDown();
  }(delay));
}

void GlobalSetting::awake() { engine::device().targetFrameRate = 60; }

void FpsSampler::begin() {
  m_fps = 0;
  m_frames = 0;
  m_lastInterval = engine::Time::realtimeSinceStartup();
}

// Counts one frame per call and yields a rate once more than m_updateInterval seconds have passed.
// The cast cuts the fraction: 31 frames in 0.6 s give 51. Between results m_fps keeps its last
// value.
bool FpsSampler::tick() {
  ++m_frames;
  float t = engine::Time::realtimeSinceStartup();
  if (t > m_lastInterval + m_updateInterval) {
    m_fps = static_cast<int>(m_frames / (t - m_lastInterval));
    m_lastInterval = engine::Time::realtimeSinceStartup();
    m_frames = 0;
    return true;
  }
  return false;
}

void CheckFps::describe(engine::ClassBuilder<CheckFps>& b) { b.field("_testSec", &CheckFps::_testSec); }

void CheckFps::start() { sampler.begin(); }

// Integer division decides the limit: with testSec 5, a sum of 124 gives 24 and true, while 125
// gives 25 and false. A testSec of zero or less returns false before the division.
bool CheckFps::decide(const std::vector<int>& samples, int testSec) {
  long long sum = 0;
  for (int s : samples) sum += s;
  return testSec > 0 && sum / testSec <= 24;
}

void CheckFps::update() {
  if (!sampler.tick()) return;
  m_listFps.push_back(sampler.m_fps);
  // The component measures once, then removes itself. The preference is written only for a slow
  // result; otherwise an earlier value stays.
  if (static_cast<int>(m_listFps.size()) > _testSec) {
    if (decide(m_listFps, _testSec)) engine::Prefs::setInt("bShowFog", 1);
    engine::destroy(this);
  }
}

// The first instance wins and survives scene changes. A later one destroys its whole scene object,
// not just this component.
void UtilFPS::awake() {
  if (m_self && m_self.get() != this) {
    engine::destroy(sceneObject());
    return;
  }
  m_self = this;
  sceneObject()->dontDestroyOnLoad();
}
void UtilFPS::start() {
  m_fontSize = 24;
  sampler.begin();
}
void UtilFPS::update() { sampler.tick(); }

void UnloadUnusedAssets::awake() {
  GameLogger::Log("&& Main:Awake()");
  Util::CallMethod("GameMain", "OnLoadMainAwake", {});
  Util::ClearMemory();
  // Instance may return null, in which case the Lua collection is skipped and the bundles are
  // still unloaded.
  if (auto* lm = LuaManager::Instance()) lm->LuaGC();
  AssetBundleManager::Instance()->UnloadUnusedAssetBundle();
}

// Only raises a request flag; nothing is shut down in this call.
void MyProfiler::QuitGame() { engine::device().quitRequested = true; }

}  // namespace tessar
