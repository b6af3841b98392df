#pragma once
// Items on the dungeon floor: a box that jumps out where the item fell with the item's icon on it,
// a shadow and an optional light beam. `DropItemBase` is the layout and set-up both kinds share
// (the item table row, the box by quality, the fall); `DropItem` flies to the picker Lua names and
// reports the pick-up; `DieDropItem`, dropped at the hero's death, only flies back into the hero.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace tessar {

class LevelBattle;

class DropItemBase : public engine::Component {
  ENGINE_CLASS(DropItemBase, engine::Component)

 public:
  static void describe(engine::ClassBuilder<DropItemBase>& b) { b.hiddenFromLua(); }
  // The box effect by the item's quality.
  static std::string boxEffectFor(int quality);

  float _aniDropTime = 0.62f;
  float _cubeHeight = 0.5f;
  bool _bDrop = true;
  engine::Vec3 _dropPos{0};
  bool _bGet = false;
  bool _animEnd = false;
  bool _animPickEnd = true;
  engine::Handle<engine::SceneObject> _target;
  float _height = 0.5f;
  int32_t _itemId = 0;
  std::string _itemUid;
  int32_t _num = 0;
  engine::Handle<LevelBattle> _battleModel;
  engine::Handle<engine::SceneObject> _box;
  engine::Handle<engine::SceneObject> _shadow;
  float _aniTime = 0;
  float _time = 0;
  engine::Vec3 _startPos{0};
  bool _bPacking = false;

  void start() override;
  void update() override;
  // Looks the item up in Lua's item table, places the drop and loads its box.
  void initData(const std::string& uid, int32_t itemId, int32_t num, const engine::Vec3& pos, const engine::Vec3& dropPos);
  // The box animation has ended: the fall is over.
  void resetAnim();

 protected:
  // The work of a frame once the fall is over.
  virtual void afterFall(float dt) = 0;
  // Restarts the box's jump, hides the shadow and starts a flight from where the item is.
  void beginFlight();
  // The point a flight to `target` ends at: above it, or above where it was last seen.
  engine::Vec3 flightEnd(engine::SceneObject* target);
  // Moves along the running flight; true once its clock has reached _aniDropTime.
  bool flyStep(float dt, engine::SceneObject* target);

 private:
  void onBox(engine::Object* asset, int type1);
  engine::Handle<engine::SceneObject> sprite_;
  engine::Vec3 lastTargetPoint_{0};
  bool targetSeen_ = false;
};

class DropItem : public DropItemBase {
  ENGINE_CLASS(DropItem, DropItemBase)

 public:
  static void describe(engine::ClassBuilder<DropItem>& b);
  // The hero picks the item up; it flies to `target` once the box animation has ended.
  void OnPickUp(engine::SceneObject* target);

 protected:
  void afterFall(float dt) override;
};

class DieDropItem : public DropItemBase {
  ENGINE_CLASS(DieDropItem, DropItemBase)

 public:
  static void describe(engine::ClassBuilder<DieDropItem>& b);
  // Starts the return to the hero 0.4 s later.
  void ResetToPlayer();
  void _ResetToPlayer();

 protected:
  void afterFall(float dt) override;

 private:
  bool bReset = false;
};

}  // namespace tessar
