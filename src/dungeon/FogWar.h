#pragma once
// The fog of war on "Main Camera": a 128 x 128 mask over the whole map whose alpha clears in a
// soft disc around the hero while he is not idle, cast straight down by an orthographic projector
// whose material reads the mask through a view-projection matrix. Off for good when the engine
// preference "bShowFog" exists at all.
#include <array>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace tessar {

class MapNode;

class FogWar : public engine::Component, public engine::CameraListener {
  ENGINE_CLASS(FogWar, engine::Component)

 public:
  FogWar();
  ~FogWar() override;
  static void describe(engine::ClassBuilder<FogWar>& b);

  engine::Handle<engine::SceneObject> m_viewer;
  engine::Vec3 m_viewerCenter{0};
  engine::Vec3 m_topLeft{0}, m_topRight{0}, m_bottomLeft{0}, m_bottomRight{0};
  unsigned m_fogCoverLayer = 0;
  int32_t m_fogOfWarTexSize = 128;
  engine::Vec3 m_projecterPosition{0};
  engine::Vec3 m_projecterEulerAngle{90, 0, 0};
  float m_brushSize = 2.0f;
  float m_edgeSmoothValue = 0.1f;
  engine::Mat4 m_viewMatrix{1.f};
  engine::Mat4 m_projMatrix{1.f};
  engine::Handle<engine::Material> m_WarFogCastMaterial;
  engine::Handle<engine::Projector> m_projectorFogCast;
  std::string m_TimerName = "fog_war_timer";
  bool m_IsOnFocus = true;
  float m_ProjectorRidus = 50;
  bool m_bShowFog = true;
  std::array<engine::Vec3, 4> vertices{};  // top-left, bottom-left, bottom-right, top-right

  engine::Texture2D* mask() const { return m_WarFogTex.get(); }

  void Init();
  // False (logged) when there is no hero, no map maker or no room range to cover.
  bool InitMaskRange();
  static void IterNode4FillRange(const MapNode* node, float& xmin, float& xmax, float& zmin, float& zmax);
  float CalcProjectorRidus() const;
  engine::Vec3 CalcProjectorPos() const;
  void CreateMaterial();
  void CreateWarFogTexture(int width, int height);
  void CreateCastProjecter();
  void CreateFogOfWarProjecterMatrix();
  static void CreateViewMatrix(engine::Mat4& viewMatrix, const engine::Vec3& look, const engine::Vec3& up,
                               const engine::Vec3& right, const engine::Vec3& pos);
  static void CreateOrthogonalProjectMatrix(engine::Mat4& projectMatrix, const engine::Vec3& maxInView,
                                            const engine::Vec3& minInView);
  // The texture coordinate "_MatCastViewProj" gives the material for a world point.
  engine::Vec3 TransformWorldCoordToUVCoord(const engine::Vec3& world) const;
  static float SmoothStep(float a, float b, float x);
  void SetUITexture();
  void TweenTextureAlpha();
  void UpdateWarFogTex();
  void _RealModifyWarFogTex();
  void SetInAreaVal(int curX, int curY, int centerX, int centerY, int radius);

  void onPreRender() override;
  void onApplicationFocus(bool focus) override;
  void onDestroy() override;

 private:
  engine::Mat4 castViewProj() const;
  void setCastMatrix(engine::Material* m) const;
  std::unique_ptr<engine::Texture2D> m_WarFogTex;
  std::unique_ptr<engine::Material> m_ownCastMaterial;
};

}  // namespace tessar
