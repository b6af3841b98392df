// The launcher's application component and frame-rate probes: start-up flags, the end-of-frame
// tap effect and back key, the shutdown calls, the fog decision and the surviving overlay.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "HostFixture.h"
#include "engine/core/Device.h"
#include "engine/core/Input.h"
#include "engine/core/Runtime.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/lua/LuaBind.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Prefs.h"
#include "engine/render/Camera.h"
#include "src/core/GameApp.h"
#include "src/core/GameLogger.h"
#include "src/platform/CustomApi.h"
#include "src/ui/ClickEffectManager.h"

using namespace tessar;
using engine::SceneObject;
using testing_support::stepFrames;

namespace {

// Device profile, low-memory flag, stored preferences and sockets are shared by the whole process.
// The fixture clears or restores them around each test so that one test's settings do not reach
// the next.
class GameAppTest : public core_lua_testing::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    savedDevice = engine::device();
    GameApp::m_Is1GMem = false;
    engine::Prefs::reload();
    engine::Prefs::deleteAll();
  }
  void TearDown() override {
    engine::Prefs::deleteAll();
    engine::device() = savedDevice;
    GameApp::m_Is1GMem = false;
    CustomApi::close_all_socket();
    HostTest::TearDown();
  }
  GameApp* addApp() {
    auto* app = SceneObject::create("GameApp")->addComponent<GameApp>();
    // The component's start-up needs a frame; after it the flag, the logger and the timers can be
    // checked.
    stepFrames(1);
    return app;
  }
  // Writes into the running Lua state, so the tests call startHost first. Setting the global pops
  // the pushed object and leaves the Lua stack as it was.
  void setGlobal(const char* name, engine::Object* o) {
    lua_State* L = LuaManager::Instance()->Lua()->L();
    engine::lua::pushObject(L, o);
    lua_setglobal(L, name);
  }
  engine::DeviceProfile savedDevice;
};

TEST_F(GameAppTest, StartFlagsDevicesBelow1500MbAndSetsUpTheTimers) {
  struct Case {
    int memoryMB;
    bool flagged;
  };
  // The limit is exclusive: 1499 is flagged and 1500 is not.
  for (Case c : {Case{1499, true}, Case{1500, false}, Case{3072, false}}) {
    SCOPED_TRACE(c.memoryMB);
    engine::device().memoryMB = c.memoryMB;
    engine::device().maxTextureSize = 2048;
    // Set to the opposite of the expected result, so the check below passes only if start-up
    // writes it.
    engine::device().keepScreenOn = false;
    GameApp::m_Is1GMem = false;
    log.clear();
    GameApp* app = addApp();
    EXPECT_EQ(GameApp::m_Is1GMem, c.flagged);
    EXPECT_TRUE(log.contains("&& cur mem size:" + std::to_string(c.memoryMB) + "  maxTextureSize:2048"));
    EXPECT_EQ(GameApp::self(), app);
    EXPECT_TRUE(engine::device().keepScreenOn);
    auto* logger = app->getComponent<GameLogger>();
    ASSERT_NE(logger, nullptr);
    EXPECT_FALSE(logger->m_ShowDebugLogGUI);
    ASSERT_NE(QAV::TimerManager::self, nullptr);
    EXPECT_EQ(QAV::TimerManager::self, app->facade.tm.get());
    engine::destroy(app->sceneObject());
    // The component goes with its object during this frame, so the next case starts with no timer
    // manager registered.
    stepFrames(1);
    EXPECT_EQ(QAV::TimerManager::self, nullptr) << "terminated with the component";
  }
}

TEST_F(GameAppTest, EachFrameTicksTheTimers) {
  GameApp* app = addApp();
  int fired = 0;
  app->facade.tm->AddOneTimer(0, [&](const engine::ValueArray&) { ++fired; });
  stepFrames(1);
  EXPECT_EQ(fired, 1);
  // Three more frames show that the one-shot is not called again.
  stepFrames(3);
  EXPECT_EQ(fired, 1);
}

TEST_F(GameAppTest, TapAndBackKeyInOneFrameShowTheEffectFirstThenCallExit) {
  startHost(R"(
    function Init() end
    function Main() end
    exitCalls = 0
    function Exit() exitCalls = exitCalls + 1; effectsAtExit = cam.childCount end
  )");
  GameApp* app = addApp();
  SceneObject* camObj = SceneObject::create("Camera", SceneObject::create("UI Root"));
  auto* cam = camObj->addComponent<engine::Camera>();
  cam->orthographic = true;
  cam->orthographicSize = 1;
  std::string error;
  auto tpl = engine::Template::fromJson(nlohmann::json::parse(R"({"kind":"template","root":{"name":"dianjifankui_01"}})"),
                                        [](const std::string&) { return nullptr; }, &error);
  ASSERT_TRUE(tpl) << error;
  app->uiCamera = cam;
  // The component gets a plain pointer, so the template must stay in scope for as long as frames
  // are stepped.
  app->m_clickEffect = tpl.get();
  setGlobal("cam", camObj);

  // Both inputs go down before a single frame, so one end-of-frame pass has to handle them
  // together.
  engine::Input::pressMouse(0, {320, 568});
  engine::Input::pressKey(engine::Key::Escape);
  stepFrames(1);
  auto r = run("return exitCalls, effectsAtExit");
  EXPECT_EQ(r[0].asNumber(), 1);
  EXPECT_EQ(r[1].asNumber(), 1) << "the tap effect was placed before Exit ran";
  EXPECT_EQ(camObj->childCount(), 1);

  engine::Input::releaseMouse(0, {320, 568});
  engine::Input::releaseKey(engine::Key::Escape);
  stepFrames(2);
  EXPECT_EQ(run("return exitCalls")[0].asNumber(), 1) << "only the frame the key went down";
  EXPECT_EQ(camObj->childCount(), 1) << "only the frame the pointer went down";

  // Without a camera (before the hot update) a tap shows nothing; the back key still reaches Lua.
  app->uiCamera = {};
  engine::Input::pressMouse(0, {320, 568});
  engine::Input::pressKey(engine::Key::Escape);
  stepFrames(1);
  EXPECT_EQ(camObj->childCount(), 1);
  EXPECT_EQ(run("return exitCalls")[0].asNumber(), 2);
}

TEST_F(GameAppTest, BackKeyWithoutExitOnlyLogsTheMissingFunction) {
  // Init and Main are defined so that the host can start; Exit is left out on purpose.
  startHost("function Init() end function Main() end");
  addApp();
  engine::Input::pressKey(engine::Key::Escape);
  stepFrames(1);
  EXPECT_TRUE(log.contains("Lua function not found: Exit"));
  EXPECT_FALSE(log.contains(engine::LogKind::Exception, "Exit"));
}

TEST_F(GameAppTest, ShutdownMakesEachCallBehindItsOwnBarrier) {
  startHost(R"(
    function Init() end
    function Main() end
    Battle = {}
    function Battle.CloseChatNotify() Util.Log('chat closed') error('chat boom') end
    function Battle.ExceptionExit() Util.Log('exception exit') error('exit boom') end
  )");
  addApp();
  // Gives the shutdown a socket to close, which proves that it got past both failing Lua calls.
  CustomApi::socket_create("127.0.0.1", 1, 1);
  ASSERT_EQ(CustomApi::s_sockets.size(), 1u);
  // Cleared so that the counts below cover the shutdown alone.
  log.clear();
  engine::Runtime::quit();
  EXPECT_TRUE(log.contains("chat boom"));
  EXPECT_TRUE(log.contains("exit boom"));
  EXPECT_EQ(log.count("chat closed"), 1);
  EXPECT_EQ(log.count("exception exit"), 1);
  // Each index keeps the first matching line. A missing chat line would leave -1 and still pass
  // the comparison, so the counts above are needed as well.
  int chat = -1, exit = -1;
  for (int i = 0; i < static_cast<int>(log.lines().size()); ++i) {
    if (chat < 0 && log.lines()[i].text.find("chat closed") != std::string::npos) chat = i;
    if (exit < 0 && log.lines()[i].text.find("exception exit") != std::string::npos) exit = i;
  }
  EXPECT_LT(chat, exit) << "CloseChatNotify first, then ExceptionExit";
  EXPECT_TRUE(CustomApi::s_sockets.empty()) << "the sockets close although both Lua calls failed";
}

// Sum of the samples divided by the sample count setting, remainder dropped: 24 or less shows fog.
TEST(CheckFpsDecision, QuotientOf24OrLessWritesTheFogSwitch) {
  struct Case {
    std::vector<int> samples;
    bool fog;
  };
  auto with = [](int n, int v, std::vector<int> more = {}) {
    std::vector<int> s(static_cast<size_t>(n), v);
    s.insert(s.end(), more.begin(), more.end());
    return s;
  };
  std::vector<Case> cases = {
      {with(31, 24), true},        // 744 / 30 = 24
      {with(31, 25), false},       // 775 / 30 = 25
      {with(30, 24, {29}), true},  // 749 / 30 = 24
      {with(30, 24, {30}), false}, // 750 / 30 = 25
      {with(31, 0), true},
  };
  for (auto& c : cases) {
    long sum = 0;
    for (int s : c.samples) sum += s;
    // The divisor is the setting, 30, and not the number of samples. Thirty-one samples of 24 make
    // 744, and 744 / 30 is 24.8, cut to 24, so fog is chosen.
    EXPECT_EQ(CheckFps::decide(c.samples, 30), c.fog) << "sum " << sum;
  }
}

TEST_F(GameAppTest, CheckFpsSamplesOneMoreThanItsCountThenRemovesItself) {
  struct Case {
    float fps;
    bool fog;
  };
  // Four samples over a divisor of 3: 15 fps gives 20, 40 fps gives 53.
  for (Case c : {Case{15, true}, Case{40, false}}) {
    SCOPED_TRACE(c.fps);
    engine::Prefs::deleteAll();
    auto* probe = SceneObject::create("probe")->addComponent<CheckFps>();
    probe->_testSec = 3;
    // The handle turns false once the probe is destroyed, so the loop tests it and not the raw
    // pointer.
    engine::Handle<CheckFps> h(probe);
    int frames = 0;
    // The frame cap ends the loop if the probe never removes itself; the assertion after it then
    // fails.
    while (h && frames < 1000) {
      stepFrames(1, 1.f / c.fps);
      ++frames;
      if (h) {
        EXPECT_FALSE(engine::Prefs::hasKey("bShowFog")) << "no decision before the last sample";
      }
    }
    ASSERT_FALSE(h) << "the probe removes itself";
    // At 15 fps four samples take about 60 frames, between the bounds of 45 and 75; at 40 fps
    // about 160, between 120 and 200.
    EXPECT_GT(frames, static_cast<int>(3 * c.fps)) << "four samples of about a second each";
    EXPECT_LT(frames, static_cast<int>(5 * c.fps));
    // With no fog the key is not written at all, not even as 0.
    EXPECT_EQ(engine::Prefs::hasKey("bShowFog"), c.fog);
    if (c.fog) {
      EXPECT_EQ(engine::Prefs::getInt("bShowFog"), 1);
    }
  }
  // A fast device leaves an earlier value as it was.
  engine::Prefs::setInt("bShowFog", 7);
  auto* probe = SceneObject::create("probe")->addComponent<CheckFps>();
  probe->_testSec = 1;
  // With a setting of 1 the probe takes two samples, about 80 in sum, and 80 / 1 is well above 24.
  // The 120 frames last three seconds, enough for both.
  stepFrames(120, 1.f / 40);
  EXPECT_EQ(engine::Prefs::getInt("bShowFog"), 7);
}

TEST_F(GameAppTest, OnlyTheFirstFpsOverlayStays) {
  auto* first = SceneObject::create("fps1")->addComponent<UtilFPS>();
  stepFrames(1);
  engine::Handle<SceneObject> firstObj(first->sceneObject());
  SceneObject* second = SceneObject::create("fps2");
  second->addComponent<UtilFPS>();
  // Handles are taken before the frame in which the second object destroys itself, because its raw
  // pointer may not be used after that.
  engine::Handle<SceneObject> secondObj(second);
  stepFrames(1);
  EXPECT_TRUE(firstObj);
  EXPECT_FALSE(secondObj) << "a later overlay destroys its own object";
  EXPECT_EQ(UtilFPS::m_self.get(), first);
  EXPECT_EQ(first->m_fontSize, 24);
  // Forty frames at 30 a second last about 1.3 seconds, long enough for the sampler to have a
  // reading.
  stepFrames(40, 1.f / 30);
  EXPECT_NEAR(first->sampler.m_fps, 30, 1);
  EXPECT_EQ(first->text(), "FPS: " + std::to_string(first->sampler.m_fps));
}

}  // namespace
