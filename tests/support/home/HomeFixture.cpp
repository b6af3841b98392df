/*
 * Builds a home scene for tests from loose JSON assets and fake Lua scripts, then drives it with
 * simulated touches. SetUp registers classes, resets global state and writes the assets; the scene
 * itself comes from buildHome, which starts Lua, makes the cameras and registry, and creates the
 * grid last. The scripts note calls as lines of text in the Lua table calls, which the fixture
 * reads back both for tests and to learn that the grid is ready. Touch helpers take screen points,
 * which worldAt and cellAt compute through the camera, and advance the runtime by frames of 1/30
 * s.
 */
#include "support/home/HomeFixture.h"

#include <lua.hpp>

#include "engine/data/Layers.h"
#include "engine/core/Device.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/anim/AnimClasses.h"
#include "engine/physics/PhysicsClasses.h"
#include "engine/render/RenderClasses.h"
#include "engine/ui/UiClasses.h"
#include "src/core/CoreLuaClasses.h"
#include "src/core/CoreUiClasses.h"
#include "src/resources/ResourcesClasses.h"
#include "engine/core/Runtime.h"
#include "engine/platform/Crypto.h"
#include "engine/platform/Paths.h"
#include "engine/ui/EventCamera.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiRoot.h"
#include "engine/ui/WidgetCollider.h"
#include "engine/assets/Resources.h"
#include "src/core/BuildSettings.h"
#include "src/core/GameLogger.h"
#include "src/core/GlobalDefine.h"
#include "src/core/LuaManager.h"
#include "src/core/MyPlayerPrefs.h"
#include "src/core/UIController.h"
#include "src/home/HomeClasses.h"
#include "src/resources/AssetLoader.h"
#include "src/resources/AssetManager.h"
#include "src/resources/AssetPosition.h"

namespace home_testing {

using engine::SceneObject;
using engine::Vec2;
using engine::Vec3;
using testing_support::stepFrames;

namespace {
// The fake scripts. Every call is noted as "Function arg ..." (entities by uniid).
const char* kFakeLua = R"(
function Init() end
function Main() end
function OnUpdateFrame() end
calls = {}
local function text(v)
  if type(v) == 'userdata' and v.m_Uniid ~= nil then return 'entity' .. v.m_Uniid end
  return tostring(v)
end
function note(name, ...)
  local parts = { name }
  for i = 1, select('#', ...) do parts[#parts + 1] = text((select(i, ...))) end
  calls[#calls + 1] = table.concat(parts, ' ')
end
LuaObjGenerate = {}
function LuaObjGenerate.GenerateObj(file, comp)
  note('GenerateObj', file, comp)
  local id = comp.m_Uniid
  comp:SetOnClickFunc(function() note('OnClick', id) end)
  comp:SetSelectedFunc(function() note('Selected', id) end)
  comp:SetUnselectedFunc(function() note('Unselected', id) end)
  comp:SetDestroyFunc(function() note('Destroyed', id) end)
  comp:SetFixedUpdateFunc(function() steps = (steps or 0) + 1 end)
  return {}
end
function LuaObjGenerate.GenerateGlobalObj(file, comp)
  note('GenerateGlobalObj', file)
  comp:SetStartFunc(function() note('ManagerStart') end)
  comp:SetDestroyFunc(function() note('ManagerDestroyed') end)
  return {}
end
function LuaObjGenerate.RemoveObj(name) note('RemoveObj', name) end
EntityManagerLua = setmetatable({}, { __index = function(t, k)
  return function(...) note(k, ...) end
end })
)";

// The renderer names its material by asset path, so kCellMaterial must be written under that same
// path, as SetUp does.
const char* kCell = R"({"kind": "template", "root": {"name": "Cell", "layer": "FloorTile",
  "components": [
    {"type": "MeshRenderer", "fields": {"sharedMaterials": [{"asset": "JiaYuan/Arts/GridMat"}]}},
    {"type": "BoxCollider", "fields": {"size": [1, 0.1, 1]}},
    {"type": "HomeGrid"}]}})";
const char* kCellMaterial = R"({"kind": "data", "class": "Material", "fields": {"shader": "Home/Grid",
  "floats": [["_Alpha", 1]], "colors": [["_Color", [1, 1, 1, 1]]]}})";
// The %s is filled with the window's name by window().
const char* kWindow = R"({"kind": "template", "root": {"name": "%s", "components": [{"type": "UIEntitySelectCtrl"}]}})";

std::string window(const char* name) {
  // Holds 255 characters and the terminator, enough for the template with the short window names
  // used here.
  char buf[256];
  std::snprintf(buf, sizeof buf, kWindow, name);
  return buf;
}
}  // namespace

void HomeTest::SetUp() {
  WorldTest::SetUp();
  tessar::registerHomeClasses();
  // Classes the templates and scenes name, and the Lua members the scripts use.
  engine::registerPhysicsClasses();
  engine::registerAnimClasses();
  engine::registerRenderClasses();
  engine::registerUiClasses();
  tessar::registerResourcesClasses();
  tessar::registerCoreLuaClasses();
  tessar::registerCoreUiClasses();
  engine::Layers::reset();
  engine::Random::seed(20261226);
  tessar::GameLogger::m_ShowDebugLog = true;
  tessar::GlobalDefine::reset();
  // The function returns a reference, so this assignment sets the global flag. startLua switches
  // it off for a moment while the scripts start.
  tessar::GlobalDefine::IsUseResources() = true;
  tessar::BuildSettings::reset();
  auto settings = nlohmann::json::parse(testing_support::readFile(testing_support::sourceDir() / "content/settings.json"));
  // Only the luaRestore entry is taken from the real settings file; everything else keeps its
  // value from the reset above.
  ASSERT_TRUE(tessar::BuildSettings::loadJson({{"luaRestore", settings["luaRestore"]}}, "content/settings.json"));
  engine::Paths::setPackage((dir / "package").string());
  engine::Paths::setUserData((dir / "user").string());
  // These are static and outlive a single test, so they are given known values each time.
  tessar::HomeEntity::m_FloorLayer = engine::kAllLayers;
  tessar::HomeEntityManager::m_IsTest = false;
  tessar::HomeEntityManager::playDropAndFly = nullptr;
  // A stored preference can survive a run that ended early, so it is deleted here as well as in
  // TearDown.
  tessar::MyPlayerPrefs::DeleteKey("home_friend_role_id");
  writeAsset("JiaYuan/Arts/Grid", kCell);
  writeAsset("JiaYuan/Arts/GridMat", kCellMaterial);
  for (const char* w : {"EntitySelected1", "EntitySelected2", "EntitySelected3"})
    writeAsset(std::string("UI/Home/") + w, window(w));
  writeModel("JiaYuan/Entity/jycj_dxgt_01");
  // startLua appends to this text, so it has to begin empty.
  listing_.clear();
}

void HomeTest::TearDown() {
  tessar::LuaManager* m = tessar::LuaManager::Instance();
  // Checked before the runtime reset, while the Lua state is still there; a test that never
  // started Lua skips it. A value left behind means some native call pushed more than it popped.
  // EXPECT rather than ASSERT lets the clean-up below run even when this fails.
  if (m && m->Lua() && m->Lua()->L()) {
    EXPECT_EQ(lua_gettop(m->Lua()->L()), 0) << "values left on the Lua stack";
  }
  engine::Input::reset();
  engine::Runtime::reset();
  engine::Resources::unloadAll();
  tessar::AssetPosition::Instance().m_AssetPath_Dict.clear();
  tessar::GlobalDefine::reset();
  tessar::BuildSettings::reset();
  tessar::resetHomeState();
  tessar::MyPlayerPrefs::DeleteKey("home_friend_role_id");
  WorldTest::TearDown();
}

// The name is a path inside the package folder without its extension, as templates refer to it.
void HomeTest::writeAsset(const std::string& name, const std::string& json) {
  testing_support::writeFile(dir / "package" / (name + ".json"), json);
}

void HomeTest::writeModel(const std::string& name, bool topPoint) {
  // The optional child is spliced in right after the components array, so the text starts with its
  // own comma and the closing braces follow it.
  std::string children = topPoint ? R"(, "children": [{"name": "top_ui_point", "position": [0, 3, 0]}])" : "";
  writeAsset(name, R"({"kind": "template", "root": {"name": "Model", "layer": "HomeEntity",
    "components": [{"type": "BoxCollider", "fields": {"size": [1, 1, 1]}}])" + children + "}}");
}

// Writes the scripts and their listing to the user data folder, creates the asset and Lua
// managers, and starts Lua. The files have to be on disk before AssetPosition and the managers are
// initialised.
void HomeTest::startLua(const std::string& mainLua, const std::vector<std::pair<std::string, std::string>>& files) {
  auto add = [&](const std::string& rel, const std::string& bytes) {
    testing_support::writeFile(dir / "user" / rel, bytes);
    // One line per file: path, size in bytes, MD5 in hex. A 5-byte main script gives
    // "lua/main.lua=5," followed by its hash.
    listing_ += rel + "=" + std::to_string(bytes.size()) + "," + engine::md5Hex(bytes) + "\n";
  };
  // The bootstrap is the real one from the source tree; only the main script and the extra files
  // come from the test.
  add("lua/bootstrap.lua", testing_support::readFile(testing_support::sourceDir() / "content/files/lua/bootstrap.lua"));
  add("lua/main.lua", mainLua);
  for (auto& [rel, text] : files) add(rel, text);
  testing_support::writeFile(dir / "user" / "files.txt", listing_);
  tessar::AssetPosition::Instance().Init();
  SceneObject* services = SceneObject::create("Services");
  services->addComponent<tessar::AssetManager>();
  auto* lm = services->addComponent<tessar::LuaManager>();
  // Gives the new managers a frame to start before InitStart is called.
  stepFrames(1);
  // Scripts come from the user data folder; assets from the package folder.
  tessar::GlobalDefine::IsUseResources() = false;
  lm->InitStart();
  // Switched back so that later asset loads use the package folder again.
  tessar::GlobalDefine::IsUseResources() = true;
}

// The options' extraLua goes after the fake scripts, so a test can redefine any of their
// functions. Without waitForGrid it returns as soon as the grid is active, and the test has to
// step the frames itself.
void HomeTest::buildHome(const HomeOptions& o) {
  // Lua first: the registry builds its Lua object when it wakes.
  startLua(std::string(kFakeLua) + "\n" + o.extraLua);

  if (o.ui) {
    uiRoot = SceneObject::create("UI Root");
    uiRoot->addComponent<engine::UiRoot>();
    uiRoot->addComponent<engine::Panel>();
    uiRoot->addComponent<tessar::AssetLoader>();
    SceneObject* uiCam = SceneObject::create("Camera", uiRoot);
    uiCam->addComponent<engine::EventCamera>();
    auto* ui = uiRoot->addComponent<tessar::UIController>();
    SceneObject* ui3d = SceneObject::create("UI3DCamera");
    // Far off to the side, so that this camera does not look at the home around the origin.
    ui3d->setPosition(Vec3(1000, 0, 0));
    auto* c3 = ui3d->addComponent<engine::Camera>();
    c3->orthographic = true;
    c3->orthographicSize = 1;
    ui->m_3dCamera = c3;
  }

  SceneObject::create("SceneRoot");
  cameraObj = SceneObject::create("HomeCamera");
  cameraObj->setTag("MainCamera");
  // The grid extends along positive x and negative z, so this is above its middle: a 20 by 10 home
  // puts the camera at (10, 50, -5), turned to look straight down.
  cameraObj->setPosition(Vec3(float(o.width) / 2, 50, -float(o.height) / 2));
  cameraObj->setEulerAngles(Vec3(90, 0, 0));
  camera = cameraObj->addComponent<engine::Camera>();
  camera->orthographic = true;
  camera->orthographicSize = 40;
  input = cameraObj->addComponent<tessar::HomeInputCtrl>();

  if (o.markers) {
    SceneObject* p = SceneObject::create("Home4Points");
    points = p->addComponent<tessar::Home4Points>();
    // Each marker is a child of the points object and lies 2 units outside its edge of the grid.
    // For a 20 by 10 home, left is at x -2, right at x 22, top at z 2 and bottom at z -12.
    auto marker = [&](const char* n, Vec3 at) {
      SceneObject* m = SceneObject::create(n, p);
      m->setPosition(at);
      return m;
    };
    const float W = float(o.width), H = float(o.height);
    points->left = marker("left", {-2, 0, -H / 2});
    points->right = marker("right", {W + 2, 0, -H / 2});
    points->top = marker("top", {W / 2, 0, 2});
    points->bottom = marker("bottom", {W / 2, 0, -H - 2});
  }

  root = SceneObject::create("EntityRoot");
  // Inactive until the loader and the registry are both added, because the registry builds its Lua
  // object on waking and expects a complete host.
  root->setActive(false);
  root->addComponent<tessar::AssetLoader>();
  registry = root->addComponent<tessar::HomeEntityManager>();
  root->setActive(true);

  gridObj = SceneObject::create("Grid");
  // Width and height must be set before the grid wakes, so it is activated only after them.
  gridObj->setActive(false);
  grid = gridObj->addComponent<tessar::GridManager>();
  grid->m_Width = o.width;
  grid->m_Height = o.height;
  gridObj->setActive(true);
  if (!o.waitForGrid) return;
  // Either message ends the wait: one is for the player's own home, the other for a friend's. Both
  // reach the fake scripts through the catch-all table, which notes any function name.
  bool told = stepUntil([&] { return !callsOf("SendHomeInfoMsg").empty() || !callsOf("SendEnterFriendHomeMsg").empty(); });
  ASSERT_TRUE(told) << "the grid never told the registry";
  ASSERT_TRUE(grid->IsInited);
}

engine::ValueArray HomeTest::lua(const std::string& code) {
  return tessar::LuaManager::Instance()->Lua()->doString(code, "=test");
}

// Joins the notes with newlines in Lua and splits them again here. An empty table gives an empty
// string and so no entries; a note that itself held a newline would come back as two.
std::vector<std::string> HomeTest::calls() {
  std::vector<std::string> out;
  auto r = lua("return table.concat(calls, '\\n')");
  std::string all = r.empty() ? "" : r[0].asString();
  size_t start = 0;
  while (start < all.size()) {
    size_t nl = all.find('\n', start);
    if (nl == std::string::npos) nl = all.size();
    out.push_back(all.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

std::vector<std::string> HomeTest::callsOf(const std::string& function) {
  // Having no Lua yet counts as no calls, so this can be polled at any time.
  if (!tessar::LuaManager::Instance() || !tessar::LuaManager::Instance()->Lua()) return {};
  std::vector<std::string> out;
  // Matches the whole note or the name followed by a space: "OnClick" finds "OnClick 7" but not
  // "OnClickTwice 7".
  for (auto& c : calls())
    if (c == function || c.rfind(function + " ", 0) == 0) out.push_back(c);
  return out;
}

void HomeTest::clearCalls() { lua("calls = {}"); }

// Asks the registry for the entity, waits up to the limit of 30 until it can be found, then runs
// one more frame. The wait's result is not checked, so a test should expect null if the entity
// never appeared.
tessar::HomeEntity* HomeTest::restore(const std::string& model, int type, int uniid, int x, int z, int w, int h,
                                      bool movable, int tableId) {
  registry->RestoreEntity(model, type, uniid, tableId, 1, 0, 0, x, z, w, h, movable ? 1 : 0);
  stepUntil([&] { return entity(uniid) != nullptr; }, 30);
  stepFrames(1);
  return entity(uniid);
}

// Waits in the same way as restore, but passes no cell, since an entity created by hand has no
// stored place.
tessar::HomeEntity* HomeTest::createByHand(const std::string& model, int type, int uniid, int w, int h) {
  registry->CreateEntityByHand(model, type, uniid, 100, 1, 0, 0, w, h, 1);
  stepUntil([&] { return entity(uniid) != nullptr; }, 30);
  stepFrames(1);
  return entity(uniid);
}

// Returns the uniid of the entity on a cell, -2 for a free cell and -3 where there is no cell.
// Cells are numbered row by row: with width 20, cell (3, 2) is index 43.
int HomeTest::owner(int x, int z) {
  tessar::HomeGrid* g = grid->cellAt(x + z * grid->m_Width);
  if (!g) return -3;
  return g->m_IsUsed ? g->m_Uniid : -2;
}

// Indices come out in ascending order, so they can be compared with a sorted list directly.
std::vector<int> HomeTest::usedCells() {
  std::vector<int> out;
  for (int i = 0; i < grid->m_GridCount; ++i)
    if (auto* g = grid->cellAt(i); g && g->m_IsUsed) out.push_back(i);
  return out;
}

Vec2 HomeTest::worldAt(const Vec3& p) const {
  Vec3 s = camera->worldToScreenPoint(p);
  return {s.x, s.y};
}

Vec2 HomeTest::cellAt(int x, int z) const {
  Vec3 g = gridObj->position();
  // Aims at the middle of the cell; z is subtracted because rows run towards negative z. With the
  // grid at the origin, cell (3, 2) gives (3.5, 0, -2.5).
  return worldAt(Vec3(g.x + float(x) + 0.5f, g.y, g.z - float(z) - 0.5f));
}

// Replaces the whole set of touches and runs one frame, so each phase given here is seen in a
// frame of its own.
void HomeTest::touches(std::vector<engine::Touch> t) {
  engine::Input::setTouches(std::move(t));
  engine::Runtime::step(1.f / 30);
}

void HomeTest::press(Vec2 p) {
  engine::Touch t;
  t.position = p;
  t.phase = engine::TouchPhase::Began;
  touches({t});
  // Remembered so that the next moveTo or release can work out its delta.
  last_ = p;
}

void HomeTest::moveTo(Vec2 p) {
  engine::Touch t;
  t.position = p;
  // Measured from the previous point: moving from (100, 100) to (110, 100) gives (10, 0). A press
  // has to come first, or the delta starts from a stale point.
  t.deltaPosition = p - last_;
  t.phase = engine::TouchPhase::Moved;
  touches({t});
  last_ = p;
}

void HomeTest::hold(int frames) {
  for (int i = 0; i < frames; ++i) engine::Runtime::step(1.f / 30);  // the touch goes on, stationary
}

void HomeTest::release(Vec2 p) {
  engine::Touch t;
  t.position = p;
  t.deltaPosition = p - last_;
  t.phase = engine::TouchPhase::Ended;
  touches({t});
  // A frame without touches follows the ended one, so the next gesture starts from a clear state.
  touches({});
}

// Runs a whole two-finger gesture from (a0, b0) to (a1, b1) in four frames, the last without
// touches. The finger ids stay the same throughout, which lets the touches be followed from frame
// to frame. No deltas are filled in, so the movement shows only in the positions.
void HomeTest::pinch(Vec2 a0, Vec2 b0, Vec2 a1, Vec2 b1) {
  auto two = [](Vec2 a, Vec2 b, engine::TouchPhase ph) {
    engine::Touch t1, t2;
    t1.fingerId = 0;
    t2.fingerId = 1;
    t1.position = a;
    t2.position = b;
    t1.phase = t2.phase = ph;
    return std::vector<engine::Touch>{t1, t2};
  };
  touches(two(a0, b0, engine::TouchPhase::Began));
  touches(two(a1, b1, engine::TouchPhase::Moved));
  touches(two(a1, b1, engine::TouchPhase::Ended));
  touches({});
}

SceneObject* HomeTest::addUiBlocker(Vec2 p, float w, float h) {
  SceneObject* o = SceneObject::create("Blocker", uiRoot);
  // Screen points count from a corner, while children of the UI root are placed from the centre,
  // so half the screen is subtracted. On an 800 by 600 screen, (500, 300) becomes (100, 0). Needs
  // a home built with the ui option, which creates uiRoot.
  o->setLocalPosition(Vec3(p.x - float(engine::device().screenWidth) / 2, p.y - float(engine::device().screenHeight) / 2, 0));
  auto* s = o->addComponent<engine::Sprite>();
  s->setSize(w, h);
  o->addComponent<engine::WidgetCollider>();
  return o;
}

}  // namespace home_testing
