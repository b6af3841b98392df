#pragma once
// The home floor: one cell object per cell, built from a cell template over several frames, the
// per-cell occupancy (used flag and owner uniid), the placement questions of the home entities
// and the cell overlay's fade. HomeGrid is the component on every cell; LineController draws the
// grid lines of an even-sized grid as one strip.
//
// Occupancy is only ever marked for a rectangle wholly inside the grid; a cell that another
// entity holds stays its owner's.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "src/home/HomeTypes.h"

namespace tessar {

class HomeGrid : public engine::Component {
  ENGINE_CLASS(HomeGrid, engine::Component)

 public:
  static void describe(engine::ClassBuilder<HomeGrid>& b);

  bool m_IsUsed = false;
  int32_t m_Uniid = -1;
  engine::Handle<engine::Material> m_Material;  // the renderer's own material
  engine::Handle<engine::Renderer> m_Render;

  void awake() override;

  bool GetIsUsed() const { return m_IsUsed; }
  int32_t GetUniid() const { return m_Uniid; }
  void SetIsUsed(bool b, int32_t uniid) {
    m_IsUsed = b;
    m_Uniid = uniid;
  }
  // Above 0.9 shows a hidden cell, below 0.1 hides a shown one; in between the state stays.
  void SetAlpha(float f);
};

class GridManager : public engine::Component {
  ENGINE_CLASS(GridManager, engine::Component)

 public:
  static void describe(engine::ClassBuilder<GridManager>& b);
  static GridManager* Instance() { return s_Instance.get(); }
  static engine::Handle<GridManager> s_Instance;

  int32_t m_Width = 40;
  int32_t m_Height = 40;
  std::string m_GridPath = "JiaYuan/Arts/Grid";
  int32_t m_GridCount = 0;
  std::vector<engine::Handle<engine::SceneObject>> m_GridList;
  float m_GridWidth = 1.0f;
  bool IsInited = false;

  void awake() override;
  void onDestroy() override;

  engine::Vec3 GetPositionGrid(int32_t x, int32_t y);
  engine::Vec3 GetPositionGrid(int32_t x, int32_t y, int32_t entityW, int32_t entityH);
  // The cell ids of the footprint in marking order, or none when it is refused.
  std::optional<std::vector<int32_t>> SetUsed(int32_t x, int32_t y, int32_t width, int32_t height, int32_t uniid);
  std::optional<std::vector<int32_t>> SetUnused(int32_t x, int32_t y, int32_t width, int32_t height, int32_t uniid);
  void SetUsedCenter(int32_t x, int32_t y, int32_t width, int32_t height);
  bool IsAllFree(int32_t x, int32_t z, int32_t iWidth, int32_t iHeight);
  bool GetFreeGrids(int32_t iWidth, int32_t iHeight, int32_t& x, int32_t& z);
  bool GetFreeGridsByRandom(int32_t iWidth, int32_t iHeight, int32_t& x, int32_t& z);
  engine::SceneObject* GetGridObjById(int32_t id);
  IntVector2 GetGridIdByPos(const engine::Vec3& pos, int32_t width, int32_t height);
  bool RaycastObj(engine::SceneObject*& outObj, const engine::Vec3& origin, unsigned layer);
  bool IsRaycastObjUsedNotSelf(const engine::Vec3& pos, int32_t uniid, unsigned layer);
  void SetGridsAlpha(float f);
  void SetGridsAlphaNotUsed(float f, int32_t uniid);
  void OnGridInited();

  // Whether the footprint lies wholly inside the grid, with a size of at least one cell.
  bool IsInside(int32_t x, int32_t y, int32_t w, int32_t h) const {
    return x >= 0 && y >= 0 && w >= 1 && h >= 1 && int64_t(x) + w <= m_Width && int64_t(y) + h <= m_Height;
  }
  // The cell's component, or null when that cell is not built (yet).
  HomeGrid* cellAt(int32_t id) const;

 private:
  void onTemplate(engine::Object* asset);
  engine::Routine buildCells(engine::Handle<engine::Object> tpl);
  // Logs `what` and answers false unless the rectangle lies wholly inside the built grid.
  bool checkRect(const char* what, int32_t x, int32_t y, int32_t w, int32_t h);
  // Every position where a w x h footprint is free, in scan order (rows, then columns); stops at
  // the first when `firstOnly`.
  std::vector<IntVector2> fits(int32_t w, int32_t h, bool firstOnly);
  bool requested_ = false;
  std::vector<engine::Handle<HomeGrid>> cells_;  // each cell's component, by cell id
};

class LineController : public engine::Component {
  ENGINE_CLASS(LineController, engine::Component)

 public:
  static void describe(engine::ClassBuilder<LineController>& b);

  int32_t m_Width = 40;
  int32_t m_Height = 40;
  std::vector<engine::Vec3> m_VectorList;
  engine::Handle<engine::LineRenderer> m_LineRender;
  int32_t m_PointCount = 0;
  engine::Vec3 m_OldPosition{0};

  void start() override;
  void lateUpdate() override;

 private:
  void build();
};

}  // namespace tessar
