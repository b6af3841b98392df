/*
 * Drives the window manager through a loader that records what was requested and what was
 * unloaded, and checks the windows that appear under the camera. Opening prefixes the name with
 * "UI/", gets the asset, creates a window and remembers it in m_dicPanel; closing looks it up
 * there, destroys it and returns the asset reference. Since the table holds one window per name,
 * tests compare three things: camera children, table entries and unloads. Destruction is checked
 * after a Runtime::step.
 */
#include "WindowFixture.h"

using namespace engine;
using tessar::UIController;

namespace {

class UIControllerTest : public core_ui_test::WindowTest {};

TEST_F(UIControllerTest, CreationFindsItsParts) {
  EXPECT_EQ(UIController::getInstance(), ui);
  EXPECT_EQ(ui->m_camera.get(), camera->getComponent<EventCamera>());
  EXPECT_EQ(ui->m_assetLoader.get(), loader);
  EXPECT_EQ(ui->m_3dCamera.get(), camera->getComponent<Camera>());
  EXPECT_EQ(ui->m_uiAudio.get(), camera->getComponent<AudioSource>());
  EXPECT_EQ(manager->scene(), World::get().dontDestroyScene());
}

// Opening the same name again does not reuse the window: five calls give five windows from one
// load, and each call overwrites the table entry. Only the fifth can then be reached by Close, so
// four remain.
TEST_F(UIControllerTest, EveryOpenCreatesAWindowAndTheLastOneIsRemembered) {
  std::vector<SceneObject*> opened;
  for (int i = 0; i < 5; ++i) ui->Open("Battle/critLabel", [&](SceneObject* w) { opened.push_back(w); });
  auto windows = windowsNamed("UI/Battle/critLabel");
  ASSERT_EQ(windows.size(), 5u);
  ASSERT_EQ(opened, windows);
  EXPECT_EQ(loader->requested.size(), 1u);  // loaded once, answered from the loader after
  EXPECT_EQ(ui->m_dicPanel.at("UI/Battle/critLabel").get(), windows[4]);
  for (SceneObject* w : windows) {
    EXPECT_EQ(w->localPosition(), Vec3(0));
    EXPECT_EQ(w->localScale(), Vec3(1));
    EXPECT_EQ(w->getComponent<Label>()->text(), "crit");
  }

  // Close destroys only the last one and gives its reference back.
  Handle<SceneObject> fifth(windows[4]);
  ui->Close("Battle/critLabel");
  Runtime::step(1.f / 30);
  EXPECT_EQ(windowsNamed("UI/Battle/critLabel").size(), 4u);
  // The handle reads false once its object has been destroyed, which tells the fifth window apart
  // from the four left.
  EXPECT_FALSE(fifth);
  EXPECT_EQ(loader->unloaded, (std::vector<std::string>{"UI/Battle/critLabel"}));
  EXPECT_TRUE(ui->m_dicPanel.empty());
  ui->Close("Battle/critLabel");  // no longer held: nothing
  ui->Close("Never/Opened");
  EXPECT_EQ(loader->unloaded.size(), 1u);
}

TEST_F(UIControllerTest, OpenWithoutCallbackAndAsyncOpen) {
  ui->Open("Battle/critLabel");
  EXPECT_EQ(windowsNamed("UI/Battle/critLabel").size(), 1u);

  loader->addWindow("UI/Bag", R"({"kind": "template", "root": {"name": "Bag"}})");
  SceneObject* got = nullptr;
  ui->OpenAsync("Bag", [&](SceneObject* w) { got = w; });
  // The callback has to wait for deliver(), which stands for the load finishing.
  EXPECT_EQ(got, nullptr);
  loader->deliver();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->name(), "UI/Bag");
  EXPECT_EQ(got->parent(), camera);
  EXPECT_EQ(ui->GetAssetObject("Bag"), loader->library["UI/Bag"].get());
}

TEST_F(UIControllerTest, AFailedAssetCreatesNothingAndCallsNothing) {
  bool called = false;
  ui->Open("Missing/Window", [&](SceneObject*) { called = true; });
  EXPECT_FALSE(called);
  EXPECT_TRUE(camera->children().empty());
  EXPECT_EQ(ui->m_dicPanel.count("UI/Missing/Window"), 0u);
  EXPECT_TRUE(log.contains(LogKind::Error, "UI/Missing/Window"));
}

// CloseAll goes by the camera's children, not by the table: a stray object that was never opened
// is destroyed too, and three names are spared. The table entry and its asset reference survive,
// so a later Close is still needed to return the reference.
TEST_F(UIControllerTest, CloseAllKeepsTheThreeAndLeavesTheTable) {
  for (const char* keep : {"UI/Loading/Loading", "TopSprite", "BotSprite"}) SceneObject::create(keep, camera);
  Handle<SceneObject> stray(SceneObject::create("Stray", camera));
  ui->Open("Battle/critLabel");
  Handle<SceneObject> window(windowsNamed("UI/Battle/critLabel").at(0));
  ui->CloseAll();
  Runtime::step(1.f / 30);
  EXPECT_FALSE(stray);
  EXPECT_FALSE(window);
  ASSERT_EQ(camera->childCount(), 3);
  EXPECT_EQ(ui->m_dicPanel.size(), 1u);

  // Close after CloseAll only gives the reference back.
  ui->Close("Battle/critLabel");
  Runtime::step(1.f / 30);
  EXPECT_EQ(camera->childCount(), 3);
  EXPECT_EQ(loader->unloaded, (std::vector<std::string>{"UI/Battle/critLabel"}));
  // The table entry pointed at a window already destroyed, and Close must cope with that without
  // an exception.
  EXPECT_FALSE(log.contains(LogKind::Exception, ""));
}

// Removes the table entry and returns the asset reference, but leaves the window on screen, so
// whoever called it has to destroy the window.
TEST_F(UIControllerTest, RemoveBattleDamageLabelForgetsWithoutDestroying) {
  ui->Open("Battle/critLabel");
  ui->removeBattleDamageLabel("Battle/critLabel");
  Runtime::step(1.f / 30);
  EXPECT_EQ(windowsNamed("UI/Battle/critLabel").size(), 1u);
  EXPECT_TRUE(ui->m_dicPanel.empty());
  EXPECT_EQ(loader->unloaded.size(), 1u);
}

TEST_F(UIControllerTest, FocusChangesGoToLua) {
  std::vector<std::pair<std::string, bool>> calls;
  // Replaces the static hook through which the manager calls Lua, so the calls are recorded
  // without a Lua state.
  UIController::callGlobalMethod = [&](const std::string& fn, const ValueArray& args) {
    calls.push_back({fn, args.at(0).asBool()});
  };
  Runtime::step(1.f / 30);
  Runtime::applicationFocus(false);
  Runtime::applicationFocus(true);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::pair<std::string, bool>{"LuaOnApplicationFocus", false}));
  EXPECT_EQ(calls[1].second, true);
}

}  // namespace
