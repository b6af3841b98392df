/*
 * Carries a home entity from placement through selection, dragging and removal. OnCreated settles
 * the cell, marks the footprint in GridManager and copies the marked cells as an overlay that
 * moves with the model. A drag moves only the model: the grid keeps the old cells until OnDealUp
 * frees them and marks the new ones. OnDealDown has to come before a drag, because a refused drop
 * returns to the position it stored. m_ClickStatus and the manager's creating mode together decide
 * what a tap or drag does and where the attached UI is placed.
 */
#include "src/home/HomeEntity.h"

#include "engine/core/Routine.h"
#include "engine/data/Layers.h"
#include "engine/data/ObjectCopy.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderer.h"
#include "src/core/GameLogger.h"
#include "src/core/LuaPair.h"
#include "src/core/UIController.h"
#include "src/core/Util.h"
#include "src/home/GridManager.h"
#include "src/home/HomeEntityManager.h"
#include "src/home/HomeInputCtrl.h"
#include "src/home/HomeSmall.h"

namespace tessar {

using engine::SceneObject;
using engine::Value;
using engine::Vec3;

unsigned HomeEntity::m_FloorLayer = engine::kAllLayers;
// Height of a resting model above the floor hit: floor at y 0 gives 0.15, and 0.18 while OnDrag
// moves it.
float HomeEntity::m_OffsetHeight = 0.15f;
std::string HomeEntity::m_CreateOKUI = "Home/EntitySelected3";

namespace {
GridManager* grid() { return GridManager::Instance(); }
// Without a manager the mode reads as normal, and setHomeMode does nothing.
HOME_GLOBAL_STATUS homeMode() {
  HomeEntityManager* m = HomeEntityManager::Instance();
  return m ? m->m_GlobalStatus : HGS_NORMAL;
}
void setHomeMode(HOME_GLOBAL_STATUS s) {
  if (HomeEntityManager* m = HomeEntityManager::Instance()) m->m_GlobalStatus = s;
}
void callManagerLua(const char* fn, const engine::ValueArray& args) { Util::CallMethod("EntityManagerLua", fn, args); }
int floorTile() { return engine::Layers::nameToLayer("FloorTile"); }
void setLayerTree(SceneObject* o, int layer) {
  o->setLayer(layer);
  for (SceneObject* c : o->children()) setLayerTree(c, layer);
}
}  // namespace

void HomeEntity::awake() {
  if (m_FloorLayer == engine::kAllLayers) m_FloorLayer = engine::Layers::mask({"FloorTile"});
}

void HomeEntity::start() { CalcUIOffsetTop(); }

bool HomeEntity::creating() const { return homeMode() == HGS_CREATING; }

Vec3 HomeEntity::TopAnchor() const {
  Vec3 u = HomeEntityManager::CalcUIPos(sceneObject()->position());
  return {u.x, u.y + m_UIOffsetTop, 0};
}
// The z is a hundredth of the world z, so tips of entities at different depths differ in z: 20
// gives 0.2.
Vec3 HomeEntity::ResultTipAnchor() const {
  Vec3 u = HomeEntityManager::CalcUIPos(sceneObject()->position());
  return {u.x, u.y + m_UIOffsetTop + 0.02f, sceneObject()->position().z / 100};
}
Vec3 HomeEntity::BottomAnchor() const {
  Vec3 u = HomeEntityManager::CalcUIPos(sceneObject()->position());
  return {u.x, u.y + m_UIOffsetBottom, 0};
}

// The offset is the distance in UI y between the marker point and the entity's origin. Without a
// marker the default stays, and monsters and gift bags may lack one without an error.
void HomeEntity::CalcUIOffsetTop() {
  SceneObject* top = sceneObject()->findChild("top_ui_point");
  if (top) {
    m_UIOffsetTop =
        HomeEntityManager::CalcUIPos(top->position()).y - HomeEntityManager::CalcUIPos(sceneObject()->position()).y;
  } else if (m_BuildType != HBT_MONSTER && m_BuildType != HBT_GIFT_BAG) {
    GameLogger::LogError("SetUIOffsetTop() entity model: " + sceneObject()->name() + " has not point: top_ui_point");
  }
}

// Casts from 20 above straight down. The layer of the hit is tested as well, which still matters
// while m_FloorLayer is every layer. Without a floor tile below, the position stays as it is.
void HomeEntity::SetGroundHeight() {
  engine::RaycastHit hit;
  Vec3 from = sceneObject()->position() + Vec3(0, 20, 0);
  if (engine::Physics::raycast(from, Vec3(0, -1, 0), hit, 500.f, m_FloorLayer) && hit.object &&
      hit.object->layer() == floorTile())
    sceneObject()->setPosition(Vec3(hit.point.x, hit.point.y + m_OffsetHeight, hit.point.z));
}

// The cell is passed by value and stays that of the call, while m_Uniid is read after the wait, so
// an id changed within the frame is reported as the new one.
engine::Routine HomeEntity::reportAfterFrame(int32_t x, int32_t z) {
  co_await engine::endOfFrame();
  callManagerLua("OnModifyEnityPos", {Value(m_Uniid), Value(x), Value(z)});
}

// The early returns come before the footprint is marked and the Lua controller is bound, so
// m_IsPlaced keeps its default of false. A crystal tower skips the search and uses the cell it was
// given.
void HomeEntity::OnCreated() {
  GridManager* g = grid();
  if (!g) {
    GameLogger::LogError("OnCreated() error: there is no GridManager");
    return;
  }
  m_ClickStatus = HBS_UNSELECTED;
  if (m_BuildType == HBT_CRYSTAL_TOWER) {
    m_SelectUIName = "Home/EntitySelected1";
  } else {
    m_SelectUIName = "Home/EntitySelected2";
    bool monster = m_BuildType == HBT_MONSTER || m_BuildType == HBT_GIFT_BAG;
    if (m_CreateType == HCT_RESTORE_ALL && !monster) {
      // A restored building keeps its stored cell if that is free. Otherwise GetFreeGrids
      // overwrites m_GridX and m_GridZ, and Lua is told of the new cell.
      if (!g->IsAllFree(m_GridX, m_GridZ, m_Width, m_Height)) {
        GameLogger::LogError("OnCreated() error: restore entity position error, m_GridX:" + std::to_string(m_GridX) +
                             "  m_GridZ:" + std::to_string(m_GridZ) + " m_BuildTableId:" +
                             std::to_string(m_BuildTableId) + "  m_Uniid:" + std::to_string(m_Uniid));
        if (!g->GetFreeGrids(m_Width, m_Height, m_GridX, m_GridZ)) {
          GameLogger::LogError("Start () can not find the free grids!");
          return;
        }
        startRoutine(reportAfterFrame(m_GridX, m_GridZ));
      }
    } else if (m_CreateType == HCT_RESTORE_ALL) {
      // Only restored monsters and gift bags get this scale, facing, light and shadow; with
      // another create type they take the last branch.
      SceneObject* so = sceneObject();
      so->setLocalScale(Vec3(4));
      so->setLocalEulerAngles(Vec3(0, -145, 0));
      for (auto* r : so->getComponentsInChildren<engine::SkinnedMeshRenderer>(true))
        if (engine::Material* m = r->material()) m->setVector("_lightDir", engine::Vec4(-8, 5, -15, 1));
      so->addComponent<HomeMonsterPlayAI>();
      if (HomeEntityManager* mgr = HomeEntityManager::Instance())
        if (SceneObject* shadow = engine::copyEffect(mgr->m_AssetMonsterShadow.get(), so))
          shadow->setLocalScale(Vec3(1));
      // Cell 0,0 counts as no stored cell, so a random free one is drawn and reported. Another
      // stored cell is not tested here, but SetUsed below can still refuse it.
      if (m_GridX == 0 && m_GridZ == 0) {
        if (!g->GetFreeGridsByRandom(m_Width, m_Height, m_GridX, m_GridZ)) {
          GameLogger::LogError("Start () can not find the free random grids!");
          return;
        }
        callManagerLua("OnModifyMonsterPos", {Value(m_Uniid), Value(m_GridX), Value(m_GridZ)});
      }
    } else if (!g->GetFreeGrids(m_Width, m_Height, m_GridX, m_GridZ)) {
      GameLogger::LogError("Start () can not find the free grids!");
      return;
    }
  }
  // The order matters: the ground ray starts from the new position, and the overlay pieces are
  // placed in world space as children, so moving the entity after they are built would shift them
  // off their cells.
  sceneObject()->setPosition(g->GetPositionGrid(m_GridX, m_GridZ, m_Width, m_Height));
  auto ids = g->SetUsed(m_GridX, m_GridZ, m_Width, m_Height, m_Uniid);
  m_IsPlaced = ids.has_value();
  SetGroundHeight();
  if (ids) CreateAroundCube(*ids);
  // Comes after the overlay is built, because ShowCreateOKUI makes those pieces visible.
  if (m_CreateType == HCT_HAND_CREATE) {
    if (HomeInputCtrl* in = HomeInputCtrl::Instance()) in->MoveScreen2Position(sceneObject()->position());
    ShowCreateOKUI();
  }
  generateLuaObj("Home.HomeEntityCtrl", this, "HomeEntity");
}

// While something is being created, a tap runs the hook and changes no selection.
bool HomeEntity::OnClick() {
  callIfSet(m_OnClick);
  if (creating()) return true;
  switch (m_ClickStatus) {
    case HBS_HAS_TIP:
      callManagerLua("OnClickTips", {Value(int(m_BuildType))});
      break;
    case HBS_RESULT:
      callManagerLua("OnClickMine", {Value(m_Uniid)});
      break;
    case HBS_UNSELECTED:
      // The others go first: SetUnselected closes a window by name, and entities share those
      // names, so the reverse order could close the window opened for this one.
      if (HomeEntityManager* m = HomeEntityManager::Instance()) m->SetAllEntityUnselect();
      SetSelected();
      break;
    default:
      // Selected and dragged entities are unselected here; in other states, such as level-up, only
      // the m_SetUnselected hook runs.
      SetUnselected();
  }
  return true;
}

void HomeEntity::SetSelected() {
  m_ClickStatus = HBS_SELECTED;
  if (UIController* ui = UIController::getInstance()) {
    // The window may arrive after this entity is gone; the handle then gives null and the callback
    // does nothing.
    engine::Handle<HomeEntity> self(this);
    ui->Open(m_SelectUIName, [self](SceneObject* obj) {
      if (HomeEntity* e = self.get()) e->OnLoadSelectUICallback(obj);
    });
  } else {
    GameLogger::LogError("SetSelected() error: there is no UIController to open " + m_SelectUIName);
  }
  callIfSet(m_SetSelected);
}

void HomeEntity::SetUnselected() {
  // Only these two states have the selection window open, so UI attached in another state, such as
  // a level-up timer, is left alone.
  if (m_ClickStatus == HBS_SELECTED || m_ClickStatus == HBS_DRAG) {
    m_ClickStatus = HBS_UNSELECTED;
    if (UIController* ui = UIController::getInstance()) ui->Close(m_SelectUIName);
    m_UiObj = nullptr;
  }
  callIfSet(m_SetUnselected);
}

// False means the entity has no use for the step; true means it is used up, even if nothing moved.
bool HomeEntity::OnDrag(const Vec3& mousePos) {
  if (!m_IsCanMove || !m_IsPlaced) return false;
  if (!creating()) {
    if (m_ClickStatus == HBS_UNSELECTED || m_ClickStatus == HBS_RESULT || m_ClickStatus == HBS_HAS_TIP) return false;
    // OnDealUp leaves this state in place, so further drags pass the test above and the next tap
    // unselects.
    if (m_ClickStatus == HBS_SELECTED) m_ClickStatus = HBS_DRAG;
  } else if (m_ClickStatus != HBS_ON_CREATE) {
    return true;  // swallowed: nothing moves, the camera stays
  }
  GridManager* g = grid();
  HomeInputCtrl* in = HomeInputCtrl::Instance();
  engine::Camera* cam = in ? in->m_Camera.get() : nullptr;
  engine::RaycastHit hit;
  if (g && cam && engine::Physics::raycast(cam->screenPointToRay(mousePos), hit, 10000.f, m_FloorLayer) &&
      hit.object && hit.object->layer() == floorTile()) {
    const Vec3 p = hit.point;
    // Distance from the footprint's middle to its outermost cell centres, with cells one unit
    // apart: a width of 9 gives 4, a width of 2 gives 0.5. Hitting a cell at all four corners
    // shows that the whole rectangle is over the grid.
    const float a = float(m_Width) * 0.5f - 0.5f, b = float(m_Height) * 0.5f - 0.5f;
    const Vec3 corners[4] = {{p.x - a, p.y - 10, p.z + b}, {p.x - a, p.y - 10, p.z - b},
                             {p.x + a, p.y - 10, p.z + b}, {p.x + a, p.y - 10, p.z - b}};
    for (const Vec3& c : corners) {
      SceneObject* cell = nullptr;
      if (!g->RaycastObj(cell, c, m_FloorLayer)) return true;  // would reach past the cells
    }
    // Snap on the piece nearest the footprint's middle (one piece for a one-cell footprint), where
    // it will stand once the entity is at p: worked out, so the entity moves once per step.
    const Vec3 atP(p.x, p.y + m_OffsetHeight, p.z);
    Vec3 off(0);
    int count = int(m_AroundList.size());
    if (count > 0) {
      // 81 pieces give index 39, 4 give 1, and a single piece gives 0 through the max.
      SceneObject* ref = m_AroundList[size_t(std::max(count / 2 - 1, 0))].get();
      if (ref) {
        // Where the piece would be with the entity at p, lowered by 10 as the ray's origin. If
        // that is x 12.3 and the cell found is at 12, off.x is -0.3 and the whole entity shifts by
        // it. Only x and z are used, since off.y contains the lowering. If no cell is found, the
        // entity follows the pointer unsnapped.
        Vec3 o = atP + (ref->position() - sceneObject()->position()) - Vec3(0, 10, 0);
        SceneObject* cell = nullptr;
        if (g->RaycastObj(cell, o, m_FloorLayer)) off = cell->position() - o;
        else GameLogger::LogError("null == ceobj");
      }
    }
    sceneObject()->setPosition(Vec3(p.x + off.x, p.y + m_OffsetHeight + 0.03f, p.z + off.z));
    if (IsMoveUsedGrid(sceneObject()->position())) SetInvalidColor();
    else SetValidColor();
  }
  // Reached even when the ray missed the floor, so the overlay shows from the first accepted step.
  SetGridsAlpha(1);
  if (g) g->SetGridsAlphaNotUsed(1, m_Uniid);
  return true;
}

// Tests one point per cell of the footprint: width 2 at x 10 gives 9.5 and 10.5. The entity's own
// id is passed because its old cells stay marked during a drag and must not block a move that
// overlaps them.
bool HomeEntity::IsMoveUsedGrid(const Vec3& pos) {
  GridManager* g = grid();
  if (!g) return false;
  for (int32_t i = 0; i < m_Width; ++i)
    for (int32_t r = 0; r < m_Height; ++r) {
      Vec3 pt(pos.x - (float(m_Width) * 0.5f - 0.5f) + float(i), pos.y - 10,
              pos.z + (float(m_Height) * 0.5f - 0.5f) - float(r));
      if (g->IsRaycastObjUsedNotSelf(pt, m_Uniid, m_FloorLayer)) return true;
    }
  return false;
}

void HomeEntity::setColor(const engine::Color& c) {
  for (auto& h : m_AroundList)
    if (SceneObject* o = h.get())
      if (auto* r = o->getComponent<engine::Renderer>())
        if (engine::Material* m = r->material()) m->setColor("_Color", c);
}
// Red marks a footprint over another entity's cell, green one that can be dropped there.
void HomeEntity::SetInvalidColor() { setColor(engine::Color{1, 0, 0, 1}); }
void HomeEntity::SetValidColor() { setColor(engine::Color{0, 1, 0, 1}); }

// Acts on this entity's overlay copies; the GridManager method of the same name acts on the floor
// cells.
void HomeEntity::SetGridsAlpha(float f) {
  for (auto& h : m_AroundList)
    if (SceneObject* o = h.get())
      if (auto* hg = o->getComponent<HomeGrid>()) hg->SetAlpha(f);
}

// Each piece is a full copy of its cell, HomeGrid included, which is what SetGridsAlpha works on.
// The pieces keep the marking order, from which OnDrag picks the one near the middle.
void HomeEntity::CreateAroundCube(const std::vector<int32_t>& gridArr) {
  GridManager* g = grid();
  if (!g || gridArr.empty()) return;
  for (int32_t id : gridArr) {
    SceneObject* cell = g->GetGridObjById(id);
    if (!cell) continue;
    SceneObject* piece = engine::copyObjectTree(cell, sceneObject());
    // Set in world space, just above the floor cell; as a child of the entity the piece then
    // follows every move.
    piece->setPosition(cell->position() + Vec3(0, 0.1f, 0));
    setLayerTree(piece, 0);  // "Default": floor rays pass it by
    // The overlay is only seen: without colliders, dragging it moves nothing in the collision world.
    for (auto* c : piece->getComponentsInChildren<engine::Collider>(true)) engine::destroyImmediate(c);
    if (auto* r = piece->getComponent<engine::Renderer>())
      if (engine::Material* m = r->material()) m->setColor("_Color", engine::Color{0, 1, 0, 1});
    m_AroundList.push_back(piece);
  }
}

void HomeEntity::ShowCreateOKUI() {
  // Mode and status are set before the window is opened, because the load callback reads
  // m_ClickStatus to decide where the window goes.
  setHomeMode(HGS_CREATING);
  m_ClickStatus = HBS_ON_CREATE;
  if (UIController* ui = UIController::getInstance()) {
    engine::Handle<HomeEntity> self(this);
    ui->Open(m_CreateOKUI, [self](SceneObject* obj) {
      if (HomeEntity* e = self.get()) e->OnLoadSelectUICallback(obj);
    });
  } else {
    GameLogger::LogError("ShowCreateOKUI() error: there is no UIController to open " + m_CreateOKUI);
  }
  SetGridsAlpha(1);
  if (GridManager* g = grid()) g->SetGridsAlphaNotUsed(1, m_Uniid);
}

// Ends creating mode and hides both overlays but frees no cells; an entity that is to disappear
// also needs DoDestroy.
void HomeEntity::HideCreateOKUI() {
  setHomeMode(HGS_NORMAL);
  m_ClickStatus = HBS_UNSELECTED;
  if (GridManager* g = grid()) g->SetGridsAlpha(0);
  SetGridsAlpha(0);
  if (m_UiObj) engine::destroy(m_UiObj.get());
  m_UiObj = nullptr;
}

void HomeEntity::OnDealDown() { m_OldPos = sceneObject()->position(); }

// The grid needs no change, since a drag has not touched its marks. During creation the overlay
// stays visible.
void HomeEntity::UndoDrag() {
  sceneObject()->setPosition(m_OldPos);
  SetValidColor();
  if (!creating()) SetGridsAlpha(0);
}

void HomeEntity::OnDealUp() {
  const bool isCreating = creating();
  if (!isCreating) SetGridsAlpha(0);
  if (!m_IsPlaced) return;
  GridManager* g = grid();
  Vec3 pos = sceneObject()->position();
  // A drop onto another entity's cells, or without a grid, goes back to where the press began.
  if (!g || IsMoveUsedGrid(pos)) {
    sceneObject()->setPosition(m_OldPos);
    SetValidColor();
    return;
  }
  // Too short for a change of cell: neighbouring cells are one unit apart, while the lift of a
  // drag step alone is 0.03.
  if (glm::length(pos - m_OldPos) < 0.2f) return;
  IntVector2 cell = g->GetGridIdByPos(pos, m_Width, m_Height);
  if (!g->IsInside(cell.x, cell.y, m_Width, m_Height)) {
    // The grid would refuse the new footprint: undone like a drop onto another entity.
    GameLogger::LogWarning("OnDealUp() the footprint at x:" + std::to_string(cell.x) + " y:" + std::to_string(cell.y) +
                           " lies outside the grid; the entity goes back");
    sceneObject()->setPosition(m_OldPos);
    SetValidColor();
    return;
  }
  // Old cells are freed before m_GridX and m_GridZ change and before the new ones are marked.
  // Moving a width of 9 from column 15 to 16 shares columns 16 to 23, which freeing afterwards
  // would clear again.
  g->SetUnused(m_GridX, m_GridZ, m_Width, m_Height, m_Uniid);
  m_GridX = cell.x;
  m_GridZ = cell.y;
  g->SetUsed(m_GridX, m_GridZ, m_Width, m_Height, m_Uniid);
  SetGroundHeight();
  // During creation the new cell is kept in the fields without a report to Lua.
  if (!isCreating) callManagerLua("OnModifyEnityPos", {Value(m_Uniid), Value(m_GridX), Value(m_GridZ)});
}

void HomeEntity::OnLoadSelectUICallback(SceneObject* obj) {
  // Loading can finish once destruction has begun; the window is then not attached.
  if (destroying() || !sceneObject() || sceneObject()->destroying() || !obj) return;
  m_UiObj = obj;
  if (auto* sel = obj->getComponent<UIEntitySelectCtrl>()) sel->m_CurEntity = this;
  // The creation window is placed below the entity and follows it in placeUiObj; the selection
  // window keeps a fixed local position.
  if (m_ClickStatus == HBS_ON_CREATE) obj->setPosition(BottomAnchor());
  else obj->setLocalPosition(Vec3(0, -320, 0));
}

// Destroys the UI attached before, unless the same object is passed again. Null only removes the
// old one.
void HomeEntity::replaceUiObj(SceneObject* obj) {
  if (m_UiObj && m_UiObj.get() != obj) engine::destroy(m_UiObj.get());
  m_UiObj = obj;
}

void HomeEntity::SetLevelUpTimerUI(SceneObject* obj) {
  replaceUiObj(obj);
  // No position is set here: with this status, placeUiObj puts the timer at the top anchor in the
  // next fixed step.
  m_ClickStatus = HBS_LEVEL_UP;
}

// Leaves m_ClickStatus as it is, so whether the UI keeps following the entity depends on the
// status already set.
void HomeEntity::SetGetCoinUI(SceneObject* obj) {
  replaceUiObj(obj);
  if (obj) obj->setPosition(TopAnchor());
}

void HomeEntity::SetFriendUpgradeTipUI(SceneObject* obj) {
  replaceUiObj(obj);
  if (obj) obj->setPosition(TopAnchor());
}

void HomeEntity::UpdateUniid(int32_t newId) {
  // Kept because the cells are still marked with the old id and have to be freed under it before
  // the new id can take them.
  int32_t old = m_Uniid;
  m_Uniid = newId;
  if (!m_IsPlaced) return;
  if (GridManager* g = grid()) {
    // The old id's cells go to the new one.
    g->SetUnused(m_GridX, m_GridZ, m_Width, m_Height, old);
    g->SetUsed(m_GridX, m_GridZ, m_Width, m_Height, newId);
  }
}

// Cells are freed here and not in onDestroy, so removing an entity has to go through this method.
// Clearing m_IsPlaced keeps a second call from freeing cells that may by then be taken again.
void HomeEntity::DoDestroy() {
  if (m_IsPlaced)
    if (GridManager* g = grid()) g->SetUnused(m_GridX, m_GridZ, m_Width, m_Height, m_Uniid);
  m_IsPlaced = false;
  if (HomeEntityManager* m = HomeEntityManager::Instance()) m->RemoveEntityByUniid(m_Uniid);
  engine::destroy(sceneObject());
}

// Runs every fixed step so that the UI follows the entity; the selected and drag states fall to
// the default and leave the window where it is.
void HomeEntity::placeUiObj() {
  SceneObject* ui = m_UiObj.get();
  if (!ui) return;
  switch (m_ClickStatus) {
    case HBS_LEVEL_UP:
    case HBS_WISHING:
    case HBS_HELP_UPGRADE:
    case HBS_JOIN_BANQUET:
    case HBS_MONSTER_KILL:
    case HBS_GIFT_GET:
      ui->setPosition(TopAnchor());
      break;
    case HBS_RESULT:
    case HBS_HAS_TIP:
      ui->setPosition(ResultTipAnchor());
      break;
    case HBS_ON_CREATE:
      ui->setPosition(BottomAnchor());
      break;
    default:
      break;
  }
}

void HomeEntity::fixedUpdate() {
  callIfSet(m_FixedUpdateFunc);
  // Tested after the hook, since the Lua function may have destroyed the entity.
  if (sceneObject() && !sceneObject()->destroying()) placeUiObj();
}

void HomeEntity::onDestroy() {
  if (UIController* ui = UIController::getInstance()) {
    // Only this entity's own window: another entity may have the selection window open now.
    auto it = ui->m_dicPanel.find("UI/" + m_SelectUIName);  // windows are recorded by asset name
    SceneObject* open = it == ui->m_dicPanel.end() ? nullptr : it->second.get();
    auto* sel = open ? open->getComponent<UIEntitySelectCtrl>() : nullptr;
    // The window counts as this entity's if it is the attached object or if its UIEntitySelectCtrl
    // names this entity.
    if (open && (open == m_UiObj.get() || (sel && sel->m_CurEntity.get() == this))) ui->Close(m_SelectUIName);
  }
  // UI handed in through the setters, such as the level-up timer, is destroyed along with the
  // entity.
  if (m_UiObj) engine::destroy(m_UiObj.get());
  m_UiObj = nullptr;
  callIfSet(m_OnDestroyFunc);
  m_FixedUpdateFunc = {};
}

}  // namespace tessar
