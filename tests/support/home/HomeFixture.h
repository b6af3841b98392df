#pragma once
// A home scene of a chosen grid size over real parts: templates served from a package folder by
// the asset manager, the window manager with its own loader and cameras, the home camera with its
// input, the edge markers, and the real Lua interpreter running fake LuaObjGenerate,
// EntityManagerLua and Home.HomeEntityCtrl scripts that record every call and set the callbacks.
// Frames are stepped by hand; the random source is seeded; touches are injected with phases.
#include <string>
#include <vector>

#include "engine/core/Input.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "src/home/GridManager.h"
#include "src/home/HomeEntity.h"
#include "src/home/HomeEntityManager.h"
#include "src/home/HomeInputCtrl.h"
#include "support/TestSupport.h"

namespace home_testing {

struct HomeOptions {
  int width = 40;
  int height = 40;
  bool markers = true;   // a Home4Points with its four markers around the grid
  bool ui = true;        // the window manager and its cameras
  std::string extraLua;  // appended to the fake scripts
  bool waitForGrid = true;  // step until the grid has told the registry
};

class HomeTest : public testing_support::WorldTest {
 protected:
  static HomeOptions sized(int w, int h) {
    HomeOptions o;
    o.width = w;
    o.height = h;
    return o;
  }
  static HomeOptions unwaited() {
    HomeOptions o;
    o.waitForGrid = false;
    return o;
  }
  void SetUp() override;
  void TearDown() override;

  // Writes package/<name>.json.
  void writeAsset(const std::string& name, const std::string& json);
  // A model template of the layer "HomeEntity" with a 1 x 1 picking box, with or without the
  // child "top_ui_point".
  void writeModel(const std::string& name, bool topPoint = true);
  // Starts the Lua host with main.lua and further scripts (user-data paths and their text).
  void startLua(const std::string& mainLua, const std::vector<std::pair<std::string, std::string>>& files = {});
  // Starts Lua with the fake scripts and builds the scene; steps until the grid has told the registry.
  void buildHome(const HomeOptions& o = {});
  // Steps frames until `done` (at most `limit` frames); false when it never held.
  template <class F>
  bool stepUntil(F done, int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      testing_support::stepFrames(1);
    }
    return done();
  }

  // Lua: what the fake scripts recorded ("Function arg arg ..."), and a chunk run in the state.
  std::vector<std::string> calls();
  std::vector<std::string> callsOf(const std::string& function);
  void clearCalls();
  engine::ValueArray lua(const std::string& code);

  // Restores one entity through the registry and steps until it is placed (or the loads ended).
  tessar::HomeEntity* restore(const std::string& model, int type, int uniid, int x, int z, int w, int h,
                              bool movable = true, int tableId = 100);
  tessar::HomeEntity* createByHand(const std::string& model, int type, int uniid, int w, int h);
  tessar::HomeEntity* entity(int uniid) { return registry->GetEntityById(uniid); }
  // The cell's owner, or -2 when it is free (-1 never owned).
  int owner(int x, int z);
  std::vector<int> usedCells();

  // Touches, one frame each, at screen points; `worldAt` gives the screen point of a world spot.
  engine::Vec2 worldAt(const engine::Vec3& p) const;
  engine::Vec2 cellAt(int x, int z) const;  // centre of a cell
  void press(engine::Vec2 p);
  void moveTo(engine::Vec2 p);
  void hold(int frames);
  void release(engine::Vec2 p);
  void tap(engine::Vec2 p) {
    press(p);
    release(p);
  }
  // Two fingers from (a0, b0) to (a1, b1): a frame where both begin, one where both move, then both end.
  void pinch(engine::Vec2 a0, engine::Vec2 b0, engine::Vec2 a1, engine::Vec2 b1);

  // A UI widget with a collider at screen point p (w x h layout units): the pointer over it is over UI.
  engine::SceneObject* addUiBlocker(engine::Vec2 p, float w, float h);

  testing_support::TempDir dir;
  engine::SceneObject* gridObj = nullptr;
  tessar::GridManager* grid = nullptr;
  engine::SceneObject* root = nullptr;
  tessar::HomeEntityManager* registry = nullptr;
  engine::SceneObject* cameraObj = nullptr;
  engine::Camera* camera = nullptr;
  tessar::HomeInputCtrl* input = nullptr;
  tessar::Home4Points* points = nullptr;
  engine::SceneObject* uiRoot = nullptr;

 private:
  void touches(std::vector<engine::Touch> t);
  std::string listing_;
  engine::Vec2 last_{0};
};

}  // namespace home_testing
