/*
 * Carries a dropped item from its fall to its end through timers and flags. initData places the
 * object and asks for the box; the box's arrival, or its absence, schedules resetAnim, which
 * clears _bDrop and so lets update hand its frames to the subclass's afterFall. Fall and flight
 * share _startPos and _time, so a flight needs a fresh start point and a zeroed clock. Handles and
 * the last seen target point let a flight finish even when its target vanishes on the way.
 */
#include "src/units/DropItem.h"

#include <algorithm>
#include <charconv>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/data/Template.h"
#include "engine/fx/CurveAnimation.h"
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaRef.h"
#include "engine/ui/Sprite.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/core/Util.h"
#include "src/resources/AssetLoader.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

namespace {
// A whole number in a row field (text or number); none when it holds anything else.
std::optional<int> rowInt(const engine::lua::Table& row, const char* field) {
  engine::Value v = row.get(field);
  std::string text = v.isNumber() ? engine::floatText(v.asNumber()) : v.isString() ? v.asString() : std::string();
  int out = 0;
  // from_chars stops at the first character it cannot use, so the test of end refuses "3.5", where
  // it halts at the dot; ec refuses a number too large for int.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

// Accepts null, since a flight may begin before the box has loaded or with a box that lacks the
// inner child.
void restartCurves(SceneObject* obj) {
  if (!obj) return;
  if (auto* c = obj->getComponent<engine::CurveAnimation>()) c->resetAnimation();
}
}  // namespace

std::string DropItemBase::boxEffectFor(int quality) {
  if (quality >= 1 && quality <= 5) return "Arts/FX/Prefab/map/cube0" + std::to_string(quality);
  return "Arts/FX/Prefab/map/Cube01";
}

void DropItemBase::start() {
  _bGet = false;
  // Held as a handle, so a flight that ends after the battle has gone finds null and can skip its
  // report.
  _battleModel = LevelBattle::getInstance();
}

void DropItemBase::initData(const std::string& uid, int32_t itemId, int32_t num, const Vec3& pos, const Vec3& dropPos) {
  _itemId = itemId;
  _itemUid = uid;
  _num = num;
  sprite_ = sceneObject()->findChild("Sprite");
  LuaResults r = Util::CallMethod("TableData", "getItemDataById", {engine::Value(static_cast<engine::Object*>(this)), itemId});
  engine::lua::Table row = r && !r->empty() ? engine::lua::tableOf((*r)[0]) : engine::lua::Table();
  const std::string what = "[DropItem] item " + std::to_string(itemId) + " (" + uid + ")";
  // The zeros stand in for unreadable fields: 0 lies outside 1 to 5 and picks the default box, and
  // it differs from 3, so the beam stays off.
  int quality = 0, type1 = 0;
  if (row) {
    if (auto q = rowInt(row, "quality")) quality = *q;
    else engine::logError(what + ": its \"quality\" is no whole number; the default box is shown");
    if (auto t = rowInt(row, "type1")) type1 = *t;
    else engine::logError(what + ": its \"type1\" is no whole number; 0 is used");
    if (SceneObject* s = sprite_.get())
      if (auto* sp = s->getComponent<engine::Sprite>()) sp->setSpriteName(row.get("icon").toText());
  } else {
    engine::logError(what + ": TableData.getItemDataById gave no row; the drop shows no icon or box");
  }
  // Start and end are raised by the same _cubeHeight: with 0.5, a fall between two points at y 0
  // runs level at y 0.5.
  _startPos = Vec3(pos.x, pos.y + _cubeHeight, pos.z);
  sceneObject()->setPosition(_startPos);
  _dropPos = Vec3(dropPos.x, dropPos.y + _cubeHeight, dropPos.z);
  // Without a row or a box the box animation counts as 0 s, so a pick-up still flies and reports.
  AssetLoader* loader = row ? battle::battleLoader() : nullptr;
  if (!loader) {
    _aniTime = 0;
    // The fall has to be closed here too: until resetAnim clears _bDrop, update does not reach
    // afterFall.
    invoke("resetAnim", 0);
    return;
  }
  // The load may finish after this drop is destroyed, so the callback holds a handle and tests it
  // before touching a member.
  engine::Handle<DropItemBase> self(this);
  loader->LoadAssetSubAsync(boxEffectFor(quality), [self, type1, what](const std::string& n, engine::Object* asset) {
    DropItemBase* d = self.get();
    if (!d || d->destroying()) return;
    if (!dynamic_cast<engine::Template*>(asset)) {
      engine::logError(what + ": the box " + n + " did not load; the drop lies without it");
      d->_aniTime = 0;
      d->invoke("resetAnim", 0);
      return;
    }
    d->onBox(asset, type1);
  });
}

void DropItemBase::onBox(engine::Object* asset, int type1) {
  // The cast needs no test of its own, as the load callback has already turned away anything but a
  // Template.
  SceneObject* eff = engine::instantiate(*static_cast<engine::Template*>(asset), sceneObject());
  eff->setLocalPosition(Vec3(0));
  SceneObject* box = eff->findChild("jump");
  _box = box;
  _shadow = eff->findChild("shadow");
  // The icon is hung under "jump", the node that carries the curve, so it moves with the box.
  // Without that child the icon stays where it was and _aniTime becomes 0.
  if (SceneObject* s = sprite_.get(); s && box) s->setParent(box, true);
  if (SceneObject* sh = _shadow.get())
    if (SceneObject* beam = sh->findChild("guangshu")) beam->setActive(type1 == 3);
  auto* curve = box ? box->getComponent<engine::CurveAnimation>() : nullptr;
  _aniTime = curve ? curve->durationTime : 0;
  // The curve's length decides when the fall ends, counted from the box's arrival and not from
  // initData.
  invoke("resetAnim", _aniTime);
}

void DropItemBase::resetAnim() {
  _animEnd = true;
  _bDrop = false;
}

void DropItemBase::update() {
  float dt = engine::Time::deltaTime();
  if (_bDrop) {
    _time += dt;
    // Share of the fall covered: 0.31 s of 0.62 s gives 0.5. The clamp holds the item at _dropPos
    // when resetAnim comes later, and a zero duration gives 1 without dividing.
    float k = std::clamp(_aniDropTime > 0 ? _time / _aniDropTime : 1.f, 0.f, 1.f);
    sceneObject()->setPosition(_startPos + (_dropPos - _startPos) * k);
    return;
  }
  afterFall(dt);
}

void DropItemBase::beginFlight() {
  SceneObject* box = _box.get();
  restartCurves(box);
  restartCurves(box ? box->findChild("box") : nullptr);
  if (SceneObject* sh = _shadow.get()) sh->setActive(false);
  _startPos = sceneObject()->position();
  targetSeen_ = false;
  // Called for its side effect: it notes the target's point now, so a target lost before the first
  // step still leaves an end to fly to. It must follow the reset of targetSeen_.
  flightEnd(_target.get());
}

Vec3 DropItemBase::flightEnd(SceneObject* target) {
  if (target && !target->destroying()) {
    lastTargetPoint_ = target->position() + Vec3(0, _height, 0);
    targetSeen_ = true;
  }
  // With no target seen since beginFlight the end equals the start, so the item stays in place
  // until the clock runs out and the flight still completes.
  return targetSeen_ ? lastTargetPoint_ : _startPos;
}

bool DropItemBase::flyStep(float dt, SceneObject* target) {
  _time += dt;
  // Tested before the division below, so a zero _aniDropTime ends the flight at once.
  if (_time >= _aniDropTime) return true;
  Vec3 end = flightEnd(target);
  sceneObject()->setPosition(_startPos + (end - _startPos) * (_time / _aniDropTime));
  return false;
}

// ---- the floor item ----

void DropItem::OnPickUp(SceneObject* target) {
  if (!target) {
    engine::logWarning("[DropItem] OnPickUp() without a picker for item " + std::to_string(_itemId) + "; ignored");
    return;
  }
  _bGet = true;
  _target = target;
  flightEnd(target);
  if (!_animPickEnd) return;  // a flight has begun: only its destination changes
  _animPickEnd = false;
  // Covers a pick-up that comes before the box's own timer has fired; after that it sets flags
  // that already have these values.
  invoke("resetAnim", _aniTime);
  beginFlight();
  _time = 0;
  _bPacking = true;
}

void DropItem::afterFall(float dt) {
  if (!_bGet || !_animEnd || _animPickEnd) return;
  if (!flyStep(dt, _target.get())) return;
  if (LevelBattle* lb = _battleModel.get()) lb->PickUpItem(_itemUid, _itemId, _num);
  else engine::logWarning("[DropItem] item " + std::to_string(_itemId) + " was picked up after the battle ended; not reported");
  engine::destroy(sceneObject());
}

// ---- the death item ----

void DieDropItem::ResetToPlayer() { invoke("_ResetToPlayer", 0.4f); }

void DieDropItem::_ResetToPlayer() {
  LevelBattle* lb = _battleModel.get();
  if (!lb) return;
  // While _bDrop is set, update returns from its fall branch and the flight back would not
  // advance.
  _bDrop = false;
  PlayerController* hero = lb->m_playerController.get();
  // Without a hero the target is null: the item waits out the flight time in place, and afterFall
  // still makes its Lua calls.
  _target = hero ? hero->sceneObject() : nullptr;
  _time = 0;
  bReset = true;
  beginFlight();
}

void DieDropItem::afterFall(float dt) {
  if (!bReset) return;
  if (!flyStep(dt, _target.get())) return;
  // Cleared first, so a further update cannot repeat the Lua calls below.
  bReset = false;
  Util::CallMethod("UI.UIBattle", "ReShowAutoPackItem", {_itemId});
  Util::CallMethod("Battle", "ResetEquipItem", {_itemUid});
  engine::destroy(sceneObject());
}

// ---- Lua and calls by name ----

namespace {
using engine::lua::method;
}  // namespace

void DropItem::describe(engine::ClassBuilder<DropItem>& b) {
  using D = DropItem;
  constexpr unsigned L = engine::kLua;
  // A pointer to an inherited member has the base's type, so it is converted to D's before it goes
  // to the builder for DropItem.
  b.field("_aniDropTime", static_cast<float D::*>(&DropItemBase::_aniDropTime), L);
  b.field("_cubeHeight", static_cast<float D::*>(&DropItemBase::_cubeHeight), L);
  b.field("_bDrop", static_cast<bool D::*>(&DropItemBase::_bDrop), L);
  b.field("_itemId", static_cast<int32_t D::*>(&DropItemBase::_itemId), L);
  b.field("_bPacking", static_cast<bool D::*>(&DropItemBase::_bPacking), L);
  b.method("resetAnim", &D::resetAnim);
  b.lua("initData", method<&D::initData>);
  b.lua("OnPickUp", method<&D::OnPickUp>);
}

void DieDropItem::describe(engine::ClassBuilder<DieDropItem>& b) {
  b.hiddenFromLua();
  // Both names must match the strings passed to invoke, which finds its method by name.
  b.method("resetAnim", &DieDropItem::resetAnim);
  b.method("_ResetToPlayer", &DieDropItem::_ResetToPlayer);
}

}  // namespace tessar
