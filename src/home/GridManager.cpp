/*
 * Builds the home grid out of copied cell templates and tracks which entity occupies which cell.
 * awake requests the template, buildCells creates the cells over several frames, sets IsInited and
 * then notifies HomeEntityManager. m_GridList holds the cell objects and cells_ their HomeGrid
 * components, both indexed by x + y * m_Width, so the two must stay aligned. SetUsed and SetUnused
 * change occupancy by uniid, and the free-space searches read it. LineController is separate and
 * draws grid lines from its own size and position.
 */
#include "src/home/GridManager.h"

#include <cmath>

#include "engine/core/Device.h"
#include "engine/core/Routine.h"
#include "engine/data/Layers.h"
#include "engine/data/ObjectCopy.h"
#include "engine/lua/LuaBind.h"
#include "engine/data/Template.h"
#include "engine/physics/Physics.h"
#include "src/core/GameLogger.h"
#include "src/home/HomeEntityManager.h"
#include "src/resources/AssetManager.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

engine::Handle<GridManager> GridManager::s_Instance;

namespace {
// Completes messages that end in "x:", so 3 and 7 read as "x:3   y:7".
std::string xy(int32_t x, int32_t y) { return std::to_string(x) + "   y:" + std::to_string(y); }

}  // namespace

// ---- HomeGrid ----

void HomeGrid::describe(engine::ClassBuilder<HomeGrid>& b) {
  b.field("m_IsUsed", &HomeGrid::m_IsUsed).field("m_Uniid", &HomeGrid::m_Uniid);
  // Taken from the cell's own renderer when it wakes, never from a template.
  b.ref("m_Material", &HomeGrid::m_Material, engine::kLua).ref("m_Render", &HomeGrid::m_Render, engine::kLua);
  b.lua("GetIsUsed", engine::lua::method<&HomeGrid::GetIsUsed>)
      .lua("GetUniid", engine::lua::method<&HomeGrid::GetUniid>)
      .lua("SetIsUsed", engine::lua::method<&HomeGrid::SetIsUsed>)
      .lua("SetAlpha", engine::lua::method<&HomeGrid::SetAlpha>);
}

// A cell without a renderer keeps both references empty, and SetAlpha then has no effect.
void HomeGrid::awake() {
  m_Render = getComponent<engine::Renderer>();
  m_Material = m_Render ? m_Render->material() : nullptr;
}

// Above 0.9 the renderer is switched on, below 0.1 off, and in between its state is left alone. A
// cell hidden with 0 therefore stays hidden at 0.5, while one shown with 1 turns half transparent
// at 0.5.
void HomeGrid::SetAlpha(float f) {
  engine::Renderer* r = m_Render.get();
  if (f > 0.9f && r && !r->enabled()) r->setEnabled(true);
  if (engine::Material* m = m_Material.get()) m->setFloat("_Alpha", f);
  if (f < 0.1f && r && r->enabled()) r->setEnabled(false);
}

// ---- GridManager ----

void GridManager::awake() {
  s_Instance = this;
  IsInited = false;
  // Computed once, so a later change of m_Width or m_Height does not alter the number of cells
  // built.
  m_GridCount = m_Width * m_Height;
  AssetManager* am = AssetManager::Instance();
  if (!am) {
    GameLogger::LogError("GridManager: no asset manager to load the cell template " + m_GridPath);
    return;
  }
  // Remembers that a load was requested, so onDestroy unloads the template only in that case.
  requested_ = true;
  engine::Handle<GridManager> self(this);
  am->LoadAssetAsync(m_GridPath, [self](const std::string&, engine::Object* asset) {
    if (GridManager* g = self.get()) g->onTemplate(asset);
  });
}

void GridManager::onDestroy() {
  if (requested_)
    if (AssetManager* am = AssetManager::Instance()) am->UnloadAsset(m_GridPath);
}

void GridManager::onTemplate(engine::Object* asset) {
  if (!asset) {
    GameLogger::LogError("OnLoadOriginGrid() null == obj");
    return;
  }
  startRoutine(buildCells(asset));
}

// The template is held by handle because the routine spans many frames and the asset may disappear
// meanwhile. If a copy fails the routine ends early, leaving IsInited false and the cells made so
// far unpositioned.
engine::Routine GridManager::buildCells(engine::Handle<engine::Object> tpl) {
  m_GridList.clear();
  cells_.clear();
  for (int32_t i = 0; i < m_GridCount; ++i) {
    SceneObject* cell = engine::copyEffect(tpl.get(), sceneObject());
    if (!cell) {
      GameLogger::LogError("OnLoadOriginGrid() the cell template is gone or no object: " + m_GridPath);
      co_return;
    }
    cell->setName("Grid" + std::to_string(i));
    m_GridList.push_back(cell);
    // Stored even when the component is missing, to keep the index equal to the one in m_GridList.
    // Such a cell counts as blocked in the searches.
    cells_.push_back(cell->getComponent<HomeGrid>());
    // Pauses after cells 0, 100, 200 and so on, to spread the cost: 250 cells take three pauses,
    // the first after a single cell.
    if (i % 100 == 0) co_await engine::nextFrame();
  }
  co_await engine::seconds(0.1f);
  // Columns run along +x and rows along -z, with each cell centred in its square. With a width of
  // 1, the cell at x = 2, z = 3 goes to (2.5, 0, -3.5).
  const float w = m_GridWidth;
  for (int32_t z = 0; z < m_Height; ++z)
    for (int32_t x = 0; x < m_Width; ++x)
      if (SceneObject* c = m_GridList[size_t(x + z * m_Width)].get())
        c->setLocalPosition(Vec3(w * 0.5f + float(x) * w, 0, -(w * 0.5f + float(z) * w)));
  // Alpha 0 also switches the renderers off, so the finished grid starts invisible.
  SetGridsAlpha(0);
  // Must be set before OnGridMngInited is called, because checkRect refuses SetUsed and SetUnused
  // while it is false.
  IsInited = true;
  co_await engine::seconds(0.1f);
  if (HomeEntityManager* m = HomeEntityManager::Instance()) m->OnGridMngInited();
  else GameLogger::LogError("GridManager: the cells are ready but there is no HomeEntityManager");
}

// Gives nullptr for an id outside the grid, a cell not yet created, a destroyed cell or one
// without a HomeGrid, so callers need just one null test.
HomeGrid* GridManager::cellAt(int32_t id) const {
  if (id < 0 || size_t(id) >= cells_.size() || id >= m_GridCount) return nullptr;
  return cells_[size_t(id)].get();
}

// Reads the world position of the cell object itself, so the cell must already exist. Errors
// return the zero vector, which a caller can't tell from a real position at the origin.
Vec3 GridManager::GetPositionGrid(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= m_Width || y >= m_Height) {
    GameLogger::LogError("GetPositionGrid() error: x >= m_Width || y >= m_Height, x:" + xy(x, y));
    return Vec3(0);
  }
  SceneObject* o = GetGridObjById(x + y * m_Width);
  if (!o) {
    GameLogger::LogError("GetPositionGrid() error: the cell is not built, x:" + xy(x, y));
    return Vec3(0);
  }
  return o->position();
}

// Returns the centre of an entity whose top-left cell is (x, y), counting one unit per cell. With
// the manager at the origin, a 2 x 3 entity at (4, 5) is centred at (5, 0, -6.5). It needs no
// built cells, and only the top-left cell is checked against the grid.
Vec3 GridManager::GetPositionGrid(int32_t x, int32_t y, int32_t entityW, int32_t entityH) {
  if (x < 0 || y < 0 || x >= m_Width || y >= m_Height) {
    GameLogger::LogError("GetPositionGrid() error: x >= m_Width || y >= m_Height, x:" + xy(x, y));
    return Vec3(0);
  }
  Vec3 g = sceneObject()->position();
  return Vec3(g.x + float(x) + float(entityW) * 0.5f, g.y, g.z - float(y) - float(entityH) * 0.5f);
}

// The shared gate of SetUsed and SetUnused; what is the caller's name for the log. A false result
// means nothing was changed.
bool GridManager::checkRect(const char* what, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!IsInside(x, y, w, h)) {
    GameLogger::LogError(std::string(what) + " error: x >= m_Width || y >= m_Height, x:" + xy(x, y) +
                         "   width:" + std::to_string(w) + "   height:" + std::to_string(h));
    return false;
  }
  if (!IsInited) {
    GameLogger::LogError(std::string(what) + " error: the cells are not built yet, x:" + xy(x, y));
    return false;
  }
  return true;
}

namespace {
// The ids of a checked rectangle, row by row, each built cell handed to onCell on the way.
template <class F>
std::vector<int32_t> walkRect(const GridManager& grid, int32_t x, int32_t y, int32_t width, int32_t height, F&& onCell) {
  // The list covers the whole rectangle, including cells that are missing or that onCell leaves
  // alone. In a grid 10 wide, a 2 x 2 rectangle at (2, 1) gives 12, 13, 22, 23.
  std::vector<int32_t> ids;
  ids.reserve(size_t(width) * size_t(height));
  for (int32_t r = y; r < y + height; ++r)
    for (int32_t c = x; c < x + width; ++c) {
      int32_t id = c + r * grid.m_Width;
      ids.push_back(id);
      if (HomeGrid* g = grid.cellAt(id)) onCell(id, *g);
    }
  return ids;
}
}  // namespace

// An empty optional means the rectangle was refused. A cell held by another uniid keeps its owner
// and is logged, yet its id is still in the returned list, so the list does not prove ownership.
std::optional<std::vector<int32_t>> GridManager::SetUsed(int32_t x, int32_t y, int32_t width, int32_t height,
                                                         int32_t uniid) {
  if (!checkRect("SetUsedLeftTop()", x, y, width, height)) return std::nullopt;
  return walkRect(*this, x, y, width, height, [&](int32_t id, HomeGrid& g) {
    if (g.m_IsUsed && g.m_Uniid != uniid) {
      GameLogger::LogWarning("SetUsed() cell " + std::to_string(id) + " stays with uniid " + std::to_string(g.m_Uniid) +
                             ", not " + std::to_string(uniid));
      return;
    }
    g.SetIsUsed(true, uniid);
  });
}

// Frees only what uniid holds, so an overlapping rectangle can't release another entity's cells.
// As in SetUsed, the returned ids cover the full rectangle.
std::optional<std::vector<int32_t>> GridManager::SetUnused(int32_t x, int32_t y, int32_t width, int32_t height,
                                                           int32_t uniid) {
  if (!checkRect("SetUsedLeftTop()", x, y, width, height)) return std::nullopt;
  return walkRect(*this, x, y, width, height, [&](int32_t, HomeGrid& g) {
    if (g.m_IsUsed && g.m_Uniid != uniid) return;  // another entity's cell
    g.SetIsUsed(false, uniid);
  });
}

// Deactivates the cell objects around a centre and leaves m_IsUsed untouched, so IsAllFree and
// fits are not affected by it.
void GridManager::SetUsedCenter(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (x < 0 || y < 0 || x >= m_Width || y >= m_Height) {
    GameLogger::LogError("SetUsed() error: x >= m_Width || y >= m_Height, x:" + xy(x, y));
    return;
  }
  // Integer division puts the extra cell of an even size on the lower side: around x = 5, width 3
  // covers 4 to 6 and width 4 covers 3 to 6.
  int32_t top = y - height / 2, left = x - width / 2;
  for (int32_t r = top; r < top + height; ++r)
    for (int32_t c = left; c < left + width; ++c) {
      if (c < 0 || r < 0 || c >= m_Width || r >= m_Height) continue;  // only cells inside the grid
      if (SceneObject* o = GetGridObjById(c + r * m_Width)) o->setActive(false);
    }
}

// A rectangle reaching past the edge is not free, and neither is one containing a cell that isn't
// built.
bool GridManager::IsAllFree(int32_t x, int32_t z, int32_t iWidth, int32_t iHeight) {
  if (x < 0 || z < 0 || x >= m_Width || z >= m_Height || iWidth < 1 || iHeight < 1) return false;
  for (int32_t r = z; r < z + iHeight; ++r)
    for (int32_t c = x; c < x + iWidth; ++c) {
      if (c >= m_Width || r >= m_Height) return false;
      HomeGrid* g = cellAt(c + r * m_Width);
      if (!g || g->m_IsUsed) return false;
    }
  return true;
}

std::vector<IntVector2> GridManager::fits(int32_t w, int32_t h, bool firstOnly) {
  std::vector<IntVector2> out;
  // Sizes below 1 must be refused here: an empty rectangle has a blocked count of 0 and would fit
  // everywhere.
  if (w < 1 || h < 1 || w > m_Width || h > m_Height || m_Width < 1 || m_Height < 1) return out;
  // Counts of blocked cells (used or not built) over the rectangle from (0, 0), so every
  // candidate costs four reads instead of w x h cell visits.
  const int32_t W = m_Width + 1;
  // The extra row and column stay zero, so rectangles touching the top or left edge need no
  // special case.
  std::vector<int32_t> sum(size_t(W) * size_t(m_Height + 1), 0);
  for (int32_t r = 0; r < m_Height; ++r)
    for (int32_t c = 0; c < m_Width; ++c) {
      HomeGrid* g = cellAt(c + r * m_Width);
      int32_t blocked = (!g || g->m_IsUsed) ? 1 : 0;
      // Adds the area above and the area to the left, then subtracts their overlap, which was
      // counted twice.
      sum[size_t((r + 1) * W + c + 1)] =
          blocked + sum[size_t(r * W + c + 1)] + sum[size_t((r + 1) * W + c)] - sum[size_t(r * W + c)];
    }
  for (int32_t z = 0; z + h <= m_Height; ++z)
    for (int32_t x = 0; x + w <= m_Width; ++x) {
      // Takes the area up to the far corner, removes the strips above and to the left, and adds
      // back their shared corner. If only cell (1, 1) is blocked, a 2 x 1 rectangle at (0, 1)
      // gives 1 - 0 - 0 + 0 = 1 and is rejected.
      int32_t n = sum[size_t((z + h) * W + x + w)] - sum[size_t(z * W + x + w)] - sum[size_t((z + h) * W + x)] +
                  sum[size_t(z * W + x)];
      if (n != 0) continue;
      out.push_back({x, z});
      // The scan goes row by row, so the first fit has the lowest z and, within that row, the
      // lowest x.
      if (firstOnly) return out;
    }
  return out;
}

// On failure x and z are both 0, which is also a valid cell, so the return value has to be
// checked.
bool GridManager::GetFreeGrids(int32_t iWidth, int32_t iHeight, int32_t& x, int32_t& z) {
  x = z = 0;
  std::vector<IntVector2> f = fits(iWidth, iHeight, true);
  if (f.empty()) return false;
  x = f[0].x;
  z = f[0].y;
  return true;
}

bool GridManager::GetFreeGridsByRandom(int32_t iWidth, int32_t iHeight, int32_t& x, int32_t& z) {
  x = z = 0;
  // Collects every placement instead of stopping at the first, so the random pick can land on any
  // of them.
  std::vector<IntVector2> f = fits(iWidth, iHeight, false);
  if (f.empty()) return false;
  const IntVector2& pick = f[size_t(engine::Random::range(0, int(f.size())))];
  x = pick.x;
  z = pick.y;
  return true;
}

SceneObject* GridManager::GetGridObjById(int32_t id) {
  // During the build m_GridList is shorter than m_GridCount, so both limits are needed.
  if (id < 0 || id >= m_GridCount || size_t(id) >= m_GridList.size()) return nullptr;
  return m_GridList[size_t(id)].get();
}

// Turns an entity's centre back into its top-left cell, the reverse of the four-argument
// GetPositionGrid for a 1-unit cell. With the manager at the origin, a 2 x 3 entity at (5, 0,
// -6.5) gives 5 - 1 = 4 and -6.5 + 1.5 = -5, hence (4, 5). The result is not checked against the
// grid.
IntVector2 GridManager::GetGridIdByPos(const Vec3& pos, int32_t width, int32_t height) {
  Vec3 d = pos - sceneObject()->position();
  return {std::abs(int32_t(std::trunc(d.x - float(width) * 0.5f))),
          std::abs(int32_t(std::trunc(d.z + float(height) * 0.5f)))};
}

// Casts 20 units straight up, so the origin has to lie below the floor tiles. A hit on an object
// outside the "FloorTile" layer returns false, and outObj is null whenever the result is false.
bool GridManager::RaycastObj(SceneObject*& outObj, const Vec3& origin, unsigned layer) {
  outObj = nullptr;
  engine::RaycastHit hit;
  if (!engine::Physics::raycast(origin, Vec3(0, 1, 0), hit, 20.f, layer)) return false;
  if (!hit.object || hit.object->layer() != engine::Layers::nameToLayer("FloorTile")) return false;
  outObj = hit.object;
  return true;
}

// An entity's own cells do not count as used, so it may overlap its current place. False also
// covers finding no tile, so it does not prove that a free cell is there.
bool GridManager::IsRaycastObjUsedNotSelf(const Vec3& pos, int32_t uniid, unsigned layer) {
  SceneObject* o = nullptr;
  if (!RaycastObj(o, pos, layer)) return false;
  HomeGrid* g = o->getComponent<HomeGrid>();
  if (!g) {
    GameLogger::LogError("IsRaycastObjUsedNotSelf() error: HomeGrid is null!");
    return false;
  }
  return g->m_IsUsed && g->m_Uniid != uniid;
}

// Both walks go through the cells' components kept at build time: a drag step calls them every
// frame, and a component search per cell would cost more than the rays.
void GridManager::SetGridsAlpha(float f) {
  for (auto& h : cells_)
    if (HomeGrid* g = h.get()) g->SetAlpha(f);
}

// Changes free cells and those of uniid; cells of other entities keep their current alpha.
void GridManager::SetGridsAlphaNotUsed(float f, int32_t uniid) {
  for (auto& h : cells_)
    if (HomeGrid* g = h.get(); g && (!g->m_IsUsed || g->m_Uniid == uniid)) g->SetAlpha(f);
}

void GridManager::OnGridInited() {
  if (HomeEntityManager* m = HomeEntityManager::Instance()) m->AddEntity("JiaYuan/Entity/jycj_dxgt_01");
  else GameLogger::LogError("OnGridInited() error: there is no HomeEntityManager");
}

// ---- LineController ----

void LineController::start() {
  // build draws one continuous strip. With an even width the last column line ends at the bottom,
  // so the next step runs along the bottom edge; an odd width would end at the top and cut a
  // diagonal across the grid.
  if (m_Width % 2 != 0 || m_Height % 2 != 0) {
    GameLogger::LogError("width or height must be even number!");
    return;
  }
  m_LineRender = getComponent<engine::LineRenderer>();
  if (!m_LineRender) {
    GameLogger::LogError("current game object has not LineRenderer!");
    return;
  }
  // Two points for each of the m_Width + 1 column lines and m_Height + 1 row lines, plus one
  // connecting point: 4 x 2 gives 10 + 6 + 1 = 17.
  m_PointCount = (m_Width + m_Height) * 2 + 5;
  build();
}

void LineController::lateUpdate() {
  if (!m_LineRender) return;
  // The points are computed from the object's position, so they are rebuilt once it is 0.1 or more
  // away from where they were last built.
  if (glm::length(sceneObject()->position() - m_OldPosition) >= 0.1f) build();
}

void LineController::build() {
  Vec3 o = sceneObject()->position();
  const float W = float(m_Width), H = float(m_Height);
  m_VectorList.assign(size_t(m_PointCount), Vec3(0));
  for (int32_t i = 0; i <= m_Width; ++i) {
    Vec3 a(o.x + float(i), o.y, o.z), b(o.x + float(i), o.y, o.z - H);
    // Alternate columns run down and up, so each step between lines follows the grid's edge.
    m_VectorList[size_t(2 * i)] = i % 2 == 0 ? a : b;
    m_VectorList[size_t(2 * i + 1)] = i % 2 == 0 ? b : a;
  }
  // The bottom-left corner links the columns to the rows, whose first point is the top-left
  // corner. For a 4 x 2 grid the columns fill indices 0 to 9, this is 10 and the rows fill 11 to
  // 16.
  m_VectorList[size_t(2 * m_Width + 2)] = Vec3(o.x, o.y, o.z - H);
  for (int32_t j = 0; j <= m_Height; ++j) {
    Vec3 a(o.x, o.y, o.z - float(j)), b(o.x + W, o.y, o.z - float(j));
    m_VectorList[size_t(2 * m_Width + 3 + 2 * j)] = j % 2 == 0 ? a : b;
    m_VectorList[size_t(2 * m_Width + 4 + 2 * j)] = j % 2 == 0 ? b : a;
  }
  m_LineRender->setPositions(m_VectorList);
  m_OldPosition = o;
}

}  // namespace tessar
