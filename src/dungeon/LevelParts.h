#pragma once
// Small parts of a dungeon level: the exit portal, circular movement obstacles, the see-through
// scenery between an actor and the camera, and the minimap camera's one turn to the map.
#include <map>
#include <string>

#include "engine/core/Component.h"
#include "engine/data/Template.h"
#include "engine/render/Material.h"

namespace tessar {

// The hero as the level's volumes see him: a collider tagged "Player" or on the layer "Player".
bool countsAsHero(const engine::Collider* c);

// Who an obstacle is for.
enum class ObstacleTarget : int32_t { Player = 0, Monster = 1, All = 2 };

// A circular movement obstacle, listed with the battle scene while it exists.
class Obstacles : public engine::Component {
  ENGINE_CLASS(Obstacles, engine::Component)

 public:
  static void describe(engine::ClassBuilder<Obstacles>& b);
  ObstacleTarget mTarget = ObstacleTarget::Player;
  float Radious = 1;
  static float Offset;
  void awake() override;
  void onDestroy() override;
  // Strictly closer than Radious, in three dimensions.
  bool InRange(const engine::Vec3& worldPos) const;
};

// The level's exit portal: closed (its box off) until Lua opens it; the hero stepping in asks Lua
// to confirm the stamina cost, or moves the party on when it is free; armed again 3 s later.
class LevelChange : public engine::Component {
  ENGINE_CLASS(LevelChange, engine::Component)

 public:
  static void describe(engine::ClassBuilder<LevelChange>& b);
  engine::Handle<engine::Template> m_OpenEffect;
  bool m_IsTriggered = false;
  bool m_bCreateEff = false;
  int32_t _ti = 0;

  void awake() override;
  void OnLevelChange();
  void onTriggerEnter(engine::Collider* other) override;
  // False when the stamina cost could not be read: the portal then stays closed for good.
  bool usable() const { return usable_; }

 private:
  void placeEffect();
  bool usable_ = false;
  bool opened_ = false;
};

// On the hero and on Lua-moved actors: scenery on the layer "Obstruct" between the actor and the
// main camera takes the see-through shader until the line is clear again.
class ObstructTransparent : public engine::Component {
  ENGINE_CLASS(ObstructTransparent, engine::Component)

 public:
  struct ObstructInfo {
    engine::Handle<engine::Shader> m_Shader;  // what the object had before
    engine::Handle<engine::SceneObject> m_Obj;
  };
  static void describe(engine::ClassBuilder<ObstructTransparent>& b);
  static constexpr const char* kShaderName = "Shaders/ObstructTransparent";

  engine::Handle<engine::Shader> m_TransShader;
  bool m_IsInited = false;
  uint32_t m_ObstructLayer = 0;
  std::map<std::string, ObstructInfo> m_StoreObj_Dict;  // by object name

  void start() override;
  void fixedUpdate() override;
  void LoadShader();
  void OnPlayerLoadComplete() { LoadShader(); }
  void DetectObstruct();
  void ChangeMaterial(engine::SceneObject* obj);
  void RestoreMaterials();
  static void RestoreOnMat(const ObstructInfo& info);
};

// Turns the minimap camera once to match the map root's random turn; Lua's bComBattle removes it.
class MinimapCamera : public engine::Component {
  ENGINE_CLASS(MinimapCamera, engine::Component)

 public:
  static void describe(engine::ClassBuilder<MinimapCamera>& b);
  bool bMinimapRot = false;
  engine::Handle<engine::SceneObject> player;  // the map root "map1" once found
  bool bComBattle = false;
  void update() override;
};

}  // namespace tessar
