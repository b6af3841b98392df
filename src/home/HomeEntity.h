#pragma once
// One building, monster, gift bag or decoration of the home base, on its model object. The
// registry fills it from the server's data and calls OnCreated; it then takes its footprint on
// the grid, builds the footprint overlay and hands its behaviour to the Lua controller
// "Home.HomeEntityCtrl". The camera input delivers taps, drag steps and drops.
//
// `placed` says whether the grid took the footprint: an entity without room, or whose stored
// footprint the grid refused, marks and frees no cells and cannot be dragged.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/lua/LuaRef.h"
#include "src/home/HomeTypes.h"

namespace tessar {

class HomeEntity : public engine::Component {
  ENGINE_CLASS(HomeEntity, engine::Component)

 public:
  static void describe(engine::ClassBuilder<HomeEntity>& b);

  int32_t m_GridX = 15;
  int32_t m_GridZ = 15;
  int32_t m_Width = 9;
  int32_t m_Height = 9;
  static unsigned m_FloorLayer;  // every layer until the first entity wakes, then "FloorTile"
  HOME_BUILD_TYPE m_BuildType = HOME_BUILD_TYPE(0);
  HOME_CLICK_STATUS m_ClickStatus = HBS_NONE;
  HOME_CREATE_TYPE m_CreateType = HCT_NONE;
  HOME_RUN_STATUS m_RunStatus = HRS_NORMAL_RUN;
  engine::Handle<engine::SceneObject> m_UiObj;
  int32_t m_Uniid = 0;
  std::vector<engine::Handle<engine::SceneObject>> m_AroundList;
  engine::Vec3 m_OldPos{0};
  static float m_OffsetHeight;
  int32_t m_BuildTableId = 0;
  static std::string m_CreateOKUI;
  std::string m_SelectUIName;
  int32_t m_Level = 1;
  int32_t m_RemainTime = 0;
  bool m_IsCanMove = false;
  float m_UIOffsetTop = 0.18f;
  float m_UIOffsetBottom = -0.15f;
  engine::lua::Function m_OnDestroyFunc, m_FixedUpdateFunc, m_OnClick, m_SetSelected, m_SetUnselected;
  bool m_IsPlaced = false;

  void awake() override;
  void start() override;
  void fixedUpdate() override;
  void onDestroy() override;

  void CalcUIOffsetTop();
  void SetGroundHeight();
  void OnCreated();
  bool OnClick();
  void SetSelected();
  void SetUnselected();
  bool OnDrag(const engine::Vec3& mousePos);
  bool IsMoveUsedGrid(const engine::Vec3& pos);
  void SetInvalidColor();
  void SetValidColor();
  void SetGridsAlpha(float f);
  void CreateAroundCube(const std::vector<int32_t>& gridArr);
  void ShowCreateOKUI();
  void HideCreateOKUI();
  void OnDealDown();
  void OnDealUp();
  void OnLoadSelectUICallback(engine::SceneObject* obj);
  void SetDestroyFunc(engine::lua::Function f) { m_OnDestroyFunc = std::move(f); }
  void SetFixedUpdateFunc(engine::lua::Function f) { m_FixedUpdateFunc = std::move(f); }
  void SetOnClickFunc(engine::lua::Function f) { m_OnClick = std::move(f); }
  void SetSelectedFunc(engine::lua::Function f) { m_SetSelected = std::move(f); }
  void SetUnselectedFunc(engine::lua::Function f) { m_SetUnselected = std::move(f); }
  void SetLevelUpTimerUI(engine::SceneObject* obj);
  void SetGetCoinUI(engine::SceneObject* obj);
  void SetFriendUpgradeTipUI(engine::SceneObject* obj);
  void UpdateUniid(int32_t newId);
  void DoDestroy();
  // A drag that cannot end in a drop (a second finger came): back where the press began.
  void UndoDrag();

  // Anchors of the status UI above or below the entity, in UI space.
  engine::Vec3 TopAnchor() const;
  engine::Vec3 ResultTipAnchor() const;
  engine::Vec3 BottomAnchor() const;

 private:
  void setColor(const engine::Color& c);
  void replaceUiObj(engine::SceneObject* obj);
  void placeUiObj();
  bool creating() const;
  engine::Routine reportAfterFrame(int32_t x, int32_t z);
};

}  // namespace tessar
