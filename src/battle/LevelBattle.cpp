/*
 * Ties one battle scene together: it publishes itself through _instance, keeps hold of the hero,
 * the monsters, the online actors and the floor items, and serves both C++ callers and Lua
 * scripts. awake() has to run first, because it creates the action manager and the label queue
 * that update() drives. Hit, block and effect-time values come from Lua formulas through
 * Util::CallMethod, with a fallback when Lua returns no number. Drops run as routines that wait,
 * then load or fetch an object and launch it. Scene objects are held by weak handles, so a handle
 * may turn null between frames or during a load. PVX_BATTLE switches pick-ups and minimap moves to
 * the online path.
 */
#include "src/battle/LevelBattle.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Device.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/data/Layers.h"
#include "engine/fx/CurveAnimation.h"
#include "engine/lua/LuaBind.h"
#include "engine/nav/NavWorld.h"
#include "engine/nav/PathRequester.h"
#include "engine/data/Template.h"
#include "engine/ui/EventCamera.h"
#include "engine/physics/Collider.h"
#include "engine/render/GlobalFog.h"
#include "engine/render/ParticleSystem.h"
#include "src/battle/ActionMrg.h"
#include "src/battle/Actor.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/PlayerController.h"
#include "src/core/Archives.h"
#include "src/core/ArchivesHelper.h"
#include "src/core/LuaData.h"
#include "src/core/MyPlayerPrefs.h"
#include "src/core/UIController.h"
#include "src/core/Util.h"
#include "src/dungeon/Room.h"
#include "src/online/OnlineBattle.h"
#include "src/online/PVXActor.h"
#include "src/battle/PoolMrg.h"
#include "src/skills/EffectDrops.h"
#include "src/units/DropItem.h"
#include "src/resources/AssetLoader.h"
#include "src/skills/SkillEffect.h"
#include "src/skills/TimedEffects.h"
#include "src/units/BattleLabelManager.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

// Assigned in awake(), so getInstance() returns null before the first battle wakes; when another
// battle wakes, it takes over the slot.
engine::Handle<LevelBattle> LevelBattle::_instance;

LevelBattle::LevelBattle() = default;
LevelBattle::~LevelBattle() = default;

// Publishes the instance and builds the per-battle state. An archive directory still on disk at
// this point is logged and deleted, so a battle starts without one. The two managers are created
// here rather than in start(), so code that runs after awake() can rely on them.
void LevelBattle::awake() {
  _instance = this;
  m_assetLoader = getComponent<AssetLoader>();
  if (ArchivesHelper::IsDirectoryExists()) ResetArchivesData();
  dieItems.clear();
  dropItems.clear();
  m_actionMrg = engine::makeShared<ActionMrg>();
  battleLabelManager = engine::makeShared<BattleLabelManager>();
}

// Requests the two drop assets and reads the hero's turning speed. The loads answer through
// callbacks, so m_assetDropCoin and m_assetDropSkillPoint stay null until the answers arrive.
void LevelBattle::start() {
  if (AssetLoader* l = m_assetLoader.get()) {
    // The callbacks capture a weak handle instead of this, because a load may finish after the
    // battle has been destroyed; the answer is then dropped.
    engine::Handle<LevelBattle> self(this);
    l->LoadAssetSub("Arts/Battle/Drop/dropCoin", [self](const std::string&, engine::Object* o) {
      if (LevelBattle* lb = self.get()) lb->m_assetDropCoin = o;
    });
    l->LoadAssetSub("Arts/Battle/Drop/dropSkillPoint", [self](const std::string&, engine::Object* o) {
      if (LevelBattle* lb = self.get()) lb->m_assetDropSkillPoint = o;
    });
  }
  // This value survives when the Lua read below throws, so a missing or malformed setting still
  // leaves a usable speed.
  float speed = 5;
  try {
    speed = float(LuaData::getInstance()->TryInt("InputManager", "ACTOR_ROTATE_SPEED"));
  } catch (const std::exception& e) {
    engine::logWarning(std::string("[LevelBattle] InputManager.ACTOR_ROTATE_SPEED unreadable (") + e.what() + "); 5 used");
  }
  // 5 is also the lower limit: a configured 3 becomes 5, while 12 stays 12.
  ACTOR_ROTATE_SPEED = std::max(5.f, speed);
}

// Labels advance only while the battle is not paused, so those on screen freeze during a pause and
// continue from the same point afterwards.
void LevelBattle::update() {
  if (!bPause && battleLabelManager) battleLabelManager->Update(engine::Time::deltaTime());
}

// Resets the two preference keys, which are stored outside this component and would otherwise
// outlast it, then clears the labels and the loader. After the reset a late dropItemRoutine finds
// no loader and ends without loading.
void LevelBattle::onDestroy() {
  MyPlayerPrefs::SetInt("IsUseRestoreMap", 0);
  MyPlayerPrefs::DeleteKey("handle_close_door_obj");
  if (battleLabelManager) battleLabelManager->ClearAllLabel();
  if (AssetLoader* l = m_assetLoader.get()) l->ForceClear();
  m_assetLoader.reset();
}

// ---- hero ----

void LevelBattle::SetPlayer(SceneObject* obj) {
  // Registers the hero and puts it into Idle. An object without a PlayerController is refused and
  // the previous hero stays registered. Fog setup and position restore follow only when Lua's
  // GameMain.playerPosition is 4 and the main camera exists.
  auto* hero = obj ? obj->getComponent<PlayerController>() : nullptr;
  if (!hero) {
    engine::logError("[LevelBattle] SetPlayer(): the object has no PlayerController");
    return;
  }
  m_playerController = hero;
  // The touch input on this object takes the hero too once it exists (it comes with its own part).
  sceneObject()->sendMessage("SetPlayerController", engine::Value(static_cast<engine::Object*>(hero)));
  // The type is set before the Idle transition, so whatever that action does already sees this
  // actor as the player.
  hero->m_actorType = ActorType::Player;
  hero->transSelfAction(ActionType::Idle, engine::ValueArray{});
  SceneObject* cam = SceneObject::find("Main Camera");
  // -1 stands for "unknown": if the Lua read throws, the test for 4 fails and both fog and
  // position restore are skipped.
  int mode = -1;
  try {
    mode = LuaData::getInstance()->TryInt("GameMain", "playerPosition");
  } catch (const std::exception& e) {
    engine::logWarning(std::string("[LevelBattle] GameMain.playerPosition unreadable: ") + e.what());
  }
  if (mode != 4 || !cam) return;
  auto* fog = cam->getComponent<FogWar>();
  // With hide_fog set to 1 the fog is disabled and Init() is not called. A missing FogWar is only
  // logged, and the position restore below still runs.
  if (!fog) engine::logError("can not find the FogWar Component on the camera!");
  else if (MyPlayerPrefs::GetInt("hide_fog") == 1) fog->setEnabled(false);
  else fog->Init();
  if (MapMaker* mm = m_mapMaker.get()) mm->RestorePlayerPosition();
}

void LevelBattle::RelivePlayer() {
  // Turns the grey camera effect off, starts the hero's Relive action and lifts the pause. The
  // pause is lifted even when there is no hero or no CameraGray, so the battle cannot stay frozen
  // because one of them is missing.
  SceneObject* cam = SceneObject::find("Main Camera");
  if (auto* gray = cam ? cam->getComponent<CameraGray>() : nullptr) gray->setEnabled(false);
  else engine::logWarning("[LevelBattle] RelivePlayer(): no CameraGray on Main Camera; reviving all the same");
  if (PlayerController* hero = m_playerController.get()) hero->Relive();
  bPause = false;
}

bool LevelBattle::IsPlayerDie() const {
  // Having no hero counts as "not dead", so a caller cannot tell a living hero from an absent one
  // by this result.
  PlayerController* hero = m_playerController.get();
  return hero && hero->m_death;
}

// ---- monsters and online actors ----

void LevelBattle::addMonster2List(Actor* monster) { m_monsterList.emplace_back(monster); }

// Removes the first matching entry only. addMonster2List() does not check for duplicates, so a
// monster added twice needs two removals. An unlisted monster is ignored.
void LevelBattle::removeMonsterList(Actor* monster) {
  auto it = std::find(m_monsterList.begin(), m_monsterList.end(), engine::Handle<Actor>(monster));
  if (it != m_monsterList.end()) m_monsterList.erase(it);
}

// Destroys the monsters' m_bloodPrefab objects only; the monsters and their list entries remain.
// Each handle is reset after its object is destroyed, so a second call finds nothing left to
// destroy.
void LevelBattle::cleanMonster() {
  for (auto& h : m_monsterList)
    if (Actor* m = h.get(); m && m->m_bloodPrefab) {
      engine::destroy(m->m_bloodPrefab.get());
      m->m_bloodPrefab.reset();
    }
}

// Keeps one slot per list entry, so monsters destroyed without removeMonsterList() come back as
// null. Callers must test each pointer.
std::vector<Actor*> LevelBattle::getMonsterList() const {
  std::vector<Actor*> out;
  for (auto& h : m_monsterList) out.push_back(h.get());
  return out;
}

// Searches the monster list only; the hero and the online actors are not found here. Entries whose
// actor is gone are skipped, and the first match wins.
Actor* LevelBattle::getActorById(const std::string& id) const {
  for (auto& h : m_monsterList)
    if (Actor* a = h.get(); a && a->m_uniqueId == id) return a;
  return nullptr;
}

void LevelBattle::addPvxActor2Dic(PVXActor* actor) {
  // An id may be listed once. The check looks at the key and not at the handle, so an actor that
  // was destroyed without removePvxActorFromDic() still blocks its id and the next add throws.
  if (!actor) return;
  if (m_pvxActors.count(actor->m_uniqueId))
    throw std::runtime_error("an online actor with the unique id '" + actor->m_uniqueId + "' is already listed");
  m_pvxActors[actor->m_uniqueId] = actor;
}

void LevelBattle::removePvxActorFromDic(PVXActor* actor) {
  // Erases by the actor's current m_uniqueId, so the id must not change between add and remove.
  // Whichever actor is stored under that id is the one taken out.
  if (actor) m_pvxActors.erase(actor->m_uniqueId);
}

// Returns null both for an unknown id and for a listed actor that has since been destroyed.
PVXActor* LevelBattle::getPvxActorByUid(const std::string& uid) const {
  auto it = m_pvxActors.find(uid);
  return it == m_pvxActors.end() ? nullptr : it->second.get();
}

// ---- rolls ----

bool LevelBattle::formulaChance(const char* formula, Actor* atk, Actor* def, const char* a1, const char* d1,
                                const char* a3, const char* a4, const char* d5, float& chance) {
  // A missing actor contributes 0 for its attributes, so the formula still receives five
  // arguments. Their order is a contract with the Lua side: attacker, defender, attacker,
  // attacker, defender.
  auto attr = [](Actor* a, const char* n) { return double(a ? a->getAttrValue(n) : 0.f); };
  LuaResults r = Util::CallMethod("Battle", formula,
                                  {attr(atk, a1), attr(def, d1), attr(atk, a3), attr(atk, a4), attr(def, d5)});
  std::optional<float> v = battle::firstNumber(r);
  // On failure chance is left untouched, so callers must check the returned bool before using it.
  if (!v) {
    engine::logError(std::string("[LevelBattle] Battle.") + formula + " gave no number");
    return false;
  }
  chance = *v;
  return true;
}

bool LevelBattle::isCrit(Actor* atk, Actor* def) {
  // The formula gives a fraction that is scaled to percent and compared with an integer roll. For
  // x = 0.25 the limit is 25: a roll of 25 is critical, 26 is not.
  float x = 0;
  if (!formulaChance("formula_fight_crit", atk, def, "crit", "resilience", "level", "crit_rate", "resilience_rate", x))
    return false;  // no formula: no critical hit
  int r = engine::Random::range(0, 100);
  return float(r) <= 100 * x;
}

bool LevelBattle::isMiss(Actor* atk, Actor* def) {
  // Here x is the chance to hit, so the comparison runs the other way from isCrit(). For x = 0.9
  // the limit is 90: a roll of 90 hits and 91 misses. At x = 1 or more nothing misses.
  float x = 0;
  if (!formulaChance("formula_fight_dodge", atk, def, "hit", "dodge", "level", "hit_rate", "dodge_rate", x))
    return false;  // no formula: no miss
  int r = engine::Random::range(0, 100);
  return float(r) > 100 * x;
}

// Passes on the first number Lua returns, without clamping it. If there is none, 0 is returned and
// the error is logged.
float LevelBattle::getBlockPer() {
  std::optional<float> v = battle::firstNumber(Util::CallMethod("Battle", "getBlockPer"));
  if (!v) {
    engine::logError("[LevelBattle] Battle.getBlockPer gave no number; block 0");
    return 0;
  }
  return *v;
}

// ---- space ----

bool LevelBattle::canMove(const Vec3& pos) {
  // A position counts as walkable when the downward probe hits something on the "walkable" layer.
  // With an empty mask the probe is not run and the answer is false.
  engine::RaycastHit hit;
  uint32_t mask = engine::Layers::mask({"walkable"});
  return mask && battle::probeDown(pos, 5, 10, mask, hit);
}

// Collects living actors of another camp whose colliders touch the sphere. Traps and pets are left
// out, whatever their camp.
std::vector<Actor*> LevelBattle::getEnemy(ActorCamp camp, const Vec3& pos, float radius) {
  std::vector<Actor*> out;
  for (engine::Collider* c : engine::Physics::overlapSphere(pos, radius)) {
    Actor* a = c ? Actor::of(c->sceneObject()) : nullptr;
    if (!a || a->m_death || a->m_actorCamp == camp) continue;
    if (a->m_actorType == ActorType::Trap || a->m_actorType == ActorType::Pet) continue;
    // One actor can own several colliders and so turn up several times in the overlap; comparing
    // unique ids keeps it to one entry, so it is not hit twice. Two actors that share an id would
    // likewise count as one.
    bool listed = std::any_of(out.begin(), out.end(), [&](Actor* x) { return x->m_uniqueId == a->m_uniqueId; });
    if (!listed) out.push_back(a);
  }
  return out;
}

// ---- effects ----

void LevelBattle::chnageEffectSpeed(SceneObject* eff, float atkSpeed) { battle::speedEffectFull(eff, atkSpeed); }

// Finds when the last particle system or curve animation under the effect ends, counted from the
// effect's start. Parts run side by side, so the longest one decides and nothing is summed up. A
// null effect, or one with no such parts, gives 0.
float LevelBattle::getEffectDuration(SceneObject* eff) {
  if (!eff) return 0;
  float best = 0;
  for (auto* p : eff->getComponentsInChildren<engine::ParticleSystem>(true)) {
    // With no continuous emission only the particle lifetime counts. For delay 0.3, duration 2 and
    // lifetime 0.5, a rate of 10 gives 0.3 + 2 = 2.3, while a rate of 0 gives 0.3 + 0.5 = 0.8.
    float life = p->emissionRate <= 0 ? p->startLifetime : std::max(p->duration, p->startLifetime);
    best = std::max(best, p->startDelay + life);
  }
  for (auto* c : eff->getComponentsInChildren<engine::CurveAnimation>(true)) best = std::max(best, c->delayTime + c->durationTime);
  return best;
}

// Asks Lua for the time by asset path, whereas getEffectDuration() measures a live object. The
// fallback of 0 makes the effect look instantaneous to the caller.
float LevelBattle::getEffectTime(const std::string& path) {
  std::optional<float> v = battle::firstNumber(Util::CallMethod("Battle", "getEffectTime", {path}));
  if (!v) {
    engine::logError("[LevelBattle] Battle.getEffectTime(" + path + ") gave no number; effect time 0");
    return 0;
  }
  return *v;
}

// Returns the length of the first clip with this exact name, without applying any playback speed.
// 0 means no animator, no controller or no such clip; none of these is logged.
float LevelBattle::getAnimtorTime(engine::Object* anim, const std::string& strAnim) {
  auto* a = dynamic_cast<engine::Animator*>(anim);
  if (!a || !a->controller()) return 0;
  for (engine::AnimationClip* clip : a->controller()->animationClips())
    if (clip && clip->name() == strAnim) return clip->length;
  return 0;
}

void LevelBattle::checkSkillEffect(SceneObject* eff, Actor* atk, int32_t skillId) {
  // Hands the attacker and skill id to an effect that carries a SkillEffect; a purely visual
  // effect has none and is left alone.
  if (!eff || !atk) return;
  if (auto* se = eff->getComponent<SkillEffect>()) se->initAttr(atk, skillId);
}

// ---- drops ----

void LevelBattle::PickUpItem(const std::string& uid, int32_t id, int32_t num) {
  // Online battles report the pick-up through OnlineBattle, while offline ones let the Lua Battle
  // module handle it; only one of the two runs.
  if (PVX_BATTLE) OnlineBattle::pickupItems(uid, id, num);
  else Util::CallMethod("Battle", "PickupItems", {uid, id, num});
}

namespace {
// Shared by floor items and death items, told apart by death. The parameters are taken by value
// because the routine goes on after its caller has returned, when references to the caller's
// strings and positions could dangle.
engine::Routine dropItemRoutine(LevelBattle* self, bool death, std::string uid, int32_t id, int32_t num, Vec3 pos,
                                Vec3 dropPos, float delay) {
  co_await engine::seconds(delay);
  // Read after the wait, since onDestroy() may have reset the loader in the meantime.
  AssetLoader* loader = self->m_assetLoader.get();
  if (!loader) co_return;
  // The load can outlast the battle as well, so its callback goes through a weak handle instead of
  // self.
  engine::Handle<LevelBattle> battle(self);
  loader->LoadAssetSub("Arts/Battle/Drop/dropItem", [=](const std::string& n, engine::Object* asset) {
    LevelBattle* lb = battle.get();
    auto* tpl = dynamic_cast<engine::Template*>(asset);
    if (!lb || lb->destroying()) return;
    if (!tpl) {
      engine::logError("[LevelBattle] the drop template " + n + " did not load; item " + std::to_string(id) + " not shown");
      return;
    }
    // A second death item with a unique id already lying in the scene never shows.
    if (auto it = lb->dieItems.find(uid); death && it != lb->dieItems.end() && it->second) return;
    // Instantiated only after the duplicate check, so a refused death item leaves no stray object
    // and plays no sound. A death item whose old object is gone passes that check and replaces the
    // stale entry.
    SceneObject* item = engine::instantiate(*tpl);
    Util::CallMethod("SoundManager", "PlaySound", {20});
    DropItem* floor = item->getComponent<DropItem>();
    if (!death) {
      if (floor) {
        floor->initData(uid, id, num, pos, dropPos);
        // A floor item with an id already listed takes over the entry; the earlier object stays in
        // the scene but can no longer be reached through this map.
        lb->dropItems[uid] = floor;
      } else {
        engine::logError("[LevelBattle] the drop template " + n + " carries no DropItem");
      }
      return;
    }
    // Both kinds use the same template. A death item drops the template's DropItem and gets a
    // DieDropItem, so it does not carry both behaviours.
    if (floor) engine::destroy(floor);
    auto* die = item->addComponent<DieDropItem>();
    die->initData(uid, id, num, pos, dropPos);
    lb->dieItems[uid] = die;
  });
}

// Takes a coin from the pool after the delay and lets it fly to the coin icon. The icon is looked
// up at launch, so one assigned during the wait is used. Without a pool or a coin the drop is
// silently skipped, sound included.
engine::Routine dropCoinRoutine(LevelBattle* self, Vec3 pos, float delay) {
  co_await engine::seconds(delay);
  PoolMrg* pools = PoolMrg::GetInstance();
  SceneObject* coin = pools ? pools->getCoinObj() : nullptr;
  if (!coin) co_return;
  Util::CallMethod("SoundManager", "PlaySound", {17});
  coin->setPosition(pos);
  // A pooled coin may already carry this component from an earlier drop, so it is reused instead
  // of adding a second one.
  coin->getOrAddComponent<EffectDropAndFly>()->play(self->UIBattleIconCoin.get(), true);
}

// The target is a weak handle because it may be destroyed during the wait; SetData() then receives
// null.
engine::Routine dropSkillPointRoutine(Vec3 pos, Vec3 dropPos, float delay, float yScale,
                                      engine::Handle<SceneObject> target) {
  co_await engine::seconds(delay);
  PoolMrg* pools = PoolMrg::GetInstance();
  SceneObject* point = pools ? pools->getSkillPointObj() : nullptr;
  if (!point) co_return;
  point->setPosition(pos);
  if (auto* fly = point->getComponentInChildren<EffectDropAndMoveToTarget>(true))
    fly->SetData(dropPos.x, dropPos.y, dropPos.z, yScale, delay, target.get());
}
}  // namespace

void LevelBattle::showDropItem(const std::string& uid, int32_t id, int32_t num, const Vec3& pos, const Vec3& dropPos,
                               float delay) {
  startRoutine(dropItemRoutine(this, false, uid, id, num, pos, dropPos, delay));
}

void LevelBattle::showDieDropItem(const std::string& uid, int32_t id, int32_t num, const Vec3& pos, const Vec3& dropPos,
                                  float delay) {
  startRoutine(dropItemRoutine(this, true, uid, id, num, pos, dropPos, delay));
}

// Sends each death item that still exists back through ResetToPlayer() and forgets them all.
// Emptying the map also lets the same unique ids drop again.
void LevelBattle::hideDieDropItem() {
  for (auto& [uid, item] : dieItems)
    if (DieDropItem* d = item.get()) d->ResetToPlayer();
  dieItems.clear();
}

void LevelBattle::showDropCoin(const Vec3& pos, float delay) { startRoutine(dropCoinRoutine(this, pos, delay)); }

void LevelBattle::showDropSkillPoint(const Vec3& pos, const Vec3& dropPos, float delay, float yScale, SceneObject* targetObj) {
  startRoutine(dropSkillPointRoutine(pos, dropPos, delay, yScale, targetObj));
}

// ---- map ----

namespace {
// Rescans the active navigation world and then waits a frame. The wait holds only this routine,
// not the code that started it.
engine::Routine rescanThenWait() {
  if (engine::NavWorld* nav = engine::NavWorld::active()) nav->scan();
  co_await engine::nextFrame();
}
}  // namespace

void LevelBattle::WaitOneFrame() { startRoutine(rescanThenWait()); }

SceneObject* LevelBattle::getRoomTransformById(int nodeId) { return battle::getRoomTransformById(nodeId); }

// Converts a room-local position into world space. If the room is not found, the position comes
// back unconverted, so the result may still be room-local.
Vec3 LevelBattle::getActorPosByServer(int nodeId, const Vec3& pos) {
  SceneObject* room = battle::getRoomTransformById(nodeId);
  return room ? room->transformPoint(pos) : pos;
}

void LevelBattle::movePlayerMinimap(const Vec3& targetPos) {
  // The zero vector is a signal, not a place: it means "take the target from the current touch on
  // the big minimap". A caller therefore cannot send the hero to the exact world origin.
  Vec3 target = targetPos;
  if (target == Vec3(0)) {
    engine::EventCamera* cam = engine::EventCamera::current();
    engine::PointerState* touch = engine::EventCamera::currentTouch();
    UIController* ui = UIController::getInstance();
    SceneObject* uiCam = ui && ui->m_camera ? ui->m_camera->sceneObject() : nullptr;
    SceneObject* picture = uiCam ? uiCam->findChild("BigMinimap(Clone)/MinimapScrollView/Container/Minimap/Minimap1") : nullptr;
    SceneObject* map = SceneObject::find("map1");
    if (!cam || !touch || !picture || !map) {
      engine::logWarning("[LevelBattle] movePlayerMinimap(): no touch, minimap picture or map root; no move");
      return;
    }
    Vec3 world = cam->screenToWorldPoint(Vec3(touch->position, 0));
    Vec3 local = picture->inverseTransformPoint(world);
    // The picture is flat, so its x and y become the map's x and z, scaled by 0.125. A touch at
    // picture position (80, -40) becomes (10, 0, -5) relative to map1, which transformPoint() then
    // turns into world space.
    target = map->transformPoint(Vec3(local.x * 0.125f, 0, local.y * 0.125f));
  }
  // Online, only m_pvxMasterActor moves. If it is missing nothing happens, and the local hero is
  // not used in its place.
  if (PVX_BATTLE) {
    if (PVXActor* p = m_pvxMasterActor.get()) p->moveToTargetMinimap(target);
  } else if (PlayerController* hero = m_playerController.get()) {
    hero->moveToTargetMinimap(target);
  }
}

void LevelBattle::DrawRoadArrow(const Vec3& des) {
  // The path starts at the hero, so without a registered hero no arrow is drawn.
  if (PlayerController* hero = m_playerController.get()) battle::showRoadArrow(sceneObject(), hero->sceneObject()->position(), des);
}

// ---- the test scene ----

namespace {
// LoadRes() loads by these paths and the later steps fetch by them through GetAsset(), so both
// sides must use the same strings.
const char* kTestHero = "Actor/Human";
const char* kTestMonster = "Arts/Charactor/Monster/Mon_01_01";

// Returns null when the asset is missing or is not a template, which lets each caller log its own
// error.
SceneObject* instantiateAt(engine::Object* asset, const Vec3& pos, const engine::Quat& rot) {
  auto* tpl = dynamic_cast<engine::Template*>(asset);
  if (!tpl) return nullptr;
  SceneObject* o = engine::instantiate(*tpl);
  o->setPosition(pos);
  o->setRotation(rot);
  return o;
}
}  // namespace

// Queues the test assets and calls the Lua function once they are loaded. The function is captured
// by value, because it is called after this method has returned; an empty one is accepted.
void LevelBattle::LoadRes(engine::lua::Function callback) {
  AssetLoader* l = m_assetLoader.get();
  if (!l) {
    engine::logError("[LevelBattle] LoadRes(): no battle loader");
    return;
  }
  l->LoadAsset(kTestHero);
  l->LoadAsset(kTestMonster);
  // Registered before LoadingAsset() starts the queue, so a load that completes at once still
  // finds its callback.
  l->RegisterCallBack([callback] {
    if (callback) callback.callVoid();
  });
  l->LoadingAsset();
}

// Builds the test scene from assets that LoadRes() must have loaded and from a map that must
// already have its root room. The UI opens first, and stays open even if the room or the hero
// turns out to be missing.
void LevelBattle::LoadResCallback() {
  if (UIController* ui = UIController::getInstance()) ui->Open("Battle/UIBattle");
  MapMaker* mm = m_mapMaker.get();
  // Each link from the map maker to the instantiated root room may be missing, so every step is
  // tested and a gap ends in the single error below.
  SceneObject* rootRoom = mm && mm->m_nodeRoot ? mm->m_nodeRoot->m_instantiate.get() : nullptr;
  Room* room = rootRoom ? rootRoom->getComponent<Room>() : nullptr;
  engine::Strong<DataSpawn> spawn = room ? room->GetPlayerSpawn() : nullptr;
  if (!spawn) {
    engine::logError("[LevelBattle] LoadResCallback(): the map has no root room with a spawn point; no test scene");
    return;
  }
  AssetLoader* l = m_assetLoader.get();
  SceneObject* hero = instantiateAt(l ? l->GetAsset(kTestHero) : nullptr, spawn->m_position, spawn->m_rotation);
  if (!hero) {
    engine::logError(std::string("[LevelBattle] LoadResCallback(): ") + kTestHero + " did not load");
    return;
  }
  // The name matters: PlayerController::PlayDeliveryAndDoFunc() looks the hero up as "player".
  hero->setName("player");
  try {
    engine::logInfo("face " + std::to_string(LuaData::getInstance()->TryInt("Data.userdata", "face")));
  } catch (const std::exception& e) {
    engine::logWarning(std::string("[LevelBattle] Data.userdata.face unreadable: ") + e.what());
  }
  hero->setActive(true);
  if (auto* pc = hero->getComponent<PlayerController>())
    sceneObject()->sendMessage("SetPlayerController", engine::Value(static_cast<engine::Object*>(pc)));
  createMonster(room);
  // Comes last, so that the navigation scan is requested after the hero and the monsters have been
  // placed.
  WaitOneFrame();
}

// Places one test monster at each monster spawn point of the room. It does not add them to
// m_monsterList itself. If the asset is missing, the error is logged once per spawn point.
void LevelBattle::createMonster(Room* room) {
  if (!room) return;
  AssetLoader* l = m_assetLoader.get();
  engine::Object* asset = l ? l->GetAsset(kTestMonster) : nullptr;
  for (const auto& s : room->GetSpawns(DataSpawn::Monster)) {
    if (s->m_sign != DataSpawn::Monster) continue;
    if (SceneObject* m = instantiateAt(asset, s->m_position, s->m_rotation)) m->setActive(true);
    else engine::logError(std::string("[LevelBattle] createMonster(): ") + kTestMonster + " did not load");
  }
}

void LevelBattle::testTime(const std::string&) {
  // Measures how long a burst of path requests takes to issue, not to answer. The second clock
  // reading is taken when i is 999, before that pass makes its request, so the difference covers
  // 999 calls.
  PlayerController* hero = m_playerController.get();
  if (!hero) return;
  time = engine::Time::realtimeSinceStartup();
  engine::logInfo("time====" + std::to_string(time));
  auto* seeker = getOrAddComponent<engine::PathRequester>();
  Vec3 from = hero->sceneObject()->position();
  for (int i = 0; i < 1000; ++i) {
    if (i == 999) {
      float now = engine::Time::realtimeSinceStartup();
      engine::logInfo("time====" + std::to_string(now) + "    -     " + std::to_string(now - time));
    }
    // The answers are not used; each request replaces the one before it.
    seeker->startPath(from, from * float(engine::Random::range(1, 5)), [](const engine::NavPathPtr&) {});
  }
}

// ---- fog ----

void LevelBattle::fogTweenAlpha() {
  SceneObject* cam = SceneObject::find("Main Camera");
  if (auto* fog = cam ? cam->getComponent<FogWar>() : nullptr) fog->TweenTextureAlpha();
}

// Enables the camera's fog and sets its colour. The component must already be on the main camera;
// it is not added here.
void LevelBattle::SetGlobalFog(const engine::Color& c) {
  SceneObject* cam = SceneObject::find("Main Camera");
  if (!cam) {
    engine::logError("SetGlobalFog() can not find Main Camera");
    return;
  }
  auto* fog = cam->getComponent<engine::GlobalFog>();
  if (!fog) {
    engine::logError("SetGlobalFog() null == fogComp");
    return;
  }
  fog->setEnabled(true);
  fog->fogColor = c;
}

void LevelBattle::DisableGlobalFog() {
  SceneObject* cam = SceneObject::find("Main Camera");
  if (!cam) {
    engine::logError("DisableGlobalFog() can not find Main Camera");
    return;
  }
  // A camera without the component has no fog to switch off, so this case is not logged, unlike in
  // SetGlobalFog(). The colour is kept.
  if (auto* fog = cam->getComponent<engine::GlobalFog>()) fog->setEnabled(false);
}

// ---- save archive ----

void LevelBattle::ResetArchivesData() {
  // The record is read only for the log line. The directory is deleted whether or not it can be
  // read, so a damaged archive cannot survive into the next battle.
  std::string error;
  auto record = ArchivesHelper::getData<PlayerArchives>(&error);
  if (record) engine::logWarning("DungeonArchives.player.hp ===" + std::to_string(record->hp));
  else engine::logWarning("[LevelBattle] the leftover save archive could not be read (" + error + "); it is deleted");
  ArchivesHelper::DelDirectory();
}

// ---- Lua ----

namespace {
using engine::lua::fn;
using engine::lua::method;
}  // namespace

// Registers the members under the names scripts use. The quoted strings are the contract with Lua,
// so changing one breaks the scripts that use it, while a C++ rename alone does not.
void LevelBattle::describe(engine::ClassBuilder<LevelBattle>& b) {
  using B = LevelBattle;
  constexpr unsigned L = engine::kLua;
  b.staticField("_instance", &B::_instance);
  b.ref("m_assetLoader", &B::m_assetLoader, L);
  b.ref("m_mapMaker", &B::m_mapMaker);
  b.ref("m_mapMaker2", &B::m_mapMaker2);
  // Read-only for scripts, as is battleLabelManager: awake() creates both, and scripts may use
  // them but not replace them.
  b.ref("m_actionMrg", &B::m_actionMrg, L | engine::kReadOnly);
  b.ref("m_playerController", &B::m_playerController, L);
  b.field("PvpBattle", &B::PvpBattle, L);
  b.field("PVX_BATTLE", &B::PVX_BATTLE, L);
  b.field("PVX_BATTLE_LUA", &B::PVX_BATTLE_LUA, L);
  b.ref("m_pvxMasterActor", &B::m_pvxMasterActor, L);
  b.field("ACTOR_ROTATE_SPEED", &B::ACTOR_ROTATE_SPEED, L);
  b.ref("battleLabelManager", &B::battleLabelManager, L | engine::kReadOnly);
  b.ref("UIBattleIconCoin", &B::UIBattleIconCoin, L);
  b.field("m_bTestLuaScene", &B::m_bTestLuaScene, L);
  b.container("obstacleList", &B::obstacleList);
  b.container("dieItems", &B::dieItems);
  b.container("dropItems", &B::dropItems);
  // Bound with fn and a trailing true because it is a static function, like canMove below; the
  // others are bound with method and need an instance.
  b.lua("getInstance", fn<&B::getInstance>, true);
  // bPause itself is not registered, so scripts go through this pair.
  b.lua("setPause", method<&B::setPause>);
  b.lua("getIsPause", method<&B::getIsPause>);
  b.lua("SetPlayer", method<&B::SetPlayer>);
  b.lua("RelivePlayer", method<&B::RelivePlayer>);
  b.lua("IsPlayerDie", method<&B::IsPlayerDie>);
  b.lua("addMonster2List", method<&B::addMonster2List>);
  b.lua("removeMonsterList", method<&B::removeMonsterList>);
  b.lua("cleanMonster", method<&B::cleanMonster>);
  b.lua("getMonsterList", method<&B::getMonsterList>);
  b.lua("getActorById", method<&B::getActorById>);
  b.lua("addPvxActor2Dic", method<&B::addPvxActor2Dic>);
  b.lua("removePvxActorFromDic", method<&B::removePvxActorFromDic>);
  b.lua("getPvxActorByUid", method<&B::getPvxActorByUid>);
  b.lua("isCrit", method<&B::isCrit>);
  b.lua("isMiss", method<&B::isMiss>);
  b.lua("getBlockPer", method<&B::getBlockPer>);
  b.lua("calSkillDamage", method<&B::calSkillDamage>);
  b.lua("canMove", fn<&B::canMove>, true);
  b.lua("getEnemy", method<&B::getEnemy>);
  b.lua("chnageEffectSpeed", method<&B::chnageEffectSpeed>);
  b.lua("getEffectDuration", method<&B::getEffectDuration>);
  b.lua("getEffectTime", method<&B::getEffectTime>);
  b.lua("getAnimtorTime", method<&B::getAnimtorTime>);
  b.lua("checkSkillEffect", method<&B::checkSkillEffect>);
  b.lua("WaitOneFrame", method<&B::WaitOneFrame>);
  b.lua("getRoomTransformById", method<&B::getRoomTransformById>);
  b.lua("getActorPosByServer", method<&B::getActorPosByServer>);
  b.lua("PickUpItem", method<&B::PickUpItem>);
  b.lua("showDropItem", method<&B::showDropItem>);
  b.lua("showDieDropItem", method<&B::showDieDropItem>);
  b.lua("hideDieDropItem", method<&B::hideDieDropItem>);
  b.lua("showDropCoin", method<&B::showDropCoin>);
  b.lua("showDropSkillPoint", method<&B::showDropSkillPoint>);
  b.lua("movePlayerMinimap", method<&B::movePlayerMinimap>);
  b.lua("DrawRoadArrow", method<&B::DrawRoadArrow>);
  b.lua("LoadRes", method<&B::LoadRes>);
  b.lua("LoadResCallback", method<&B::LoadResCallback>);
  b.lua("createMonster", method<&B::createMonster>);
  b.lua("testTime", method<&B::testTime>);
  b.lua("fogTweenAlpha", method<&B::fogTweenAlpha>);
  b.lua("SetGlobalFog", method<&B::SetGlobalFog>);
  b.lua("DisableGlobalFog", method<&B::DisableGlobalFog>);
  b.lua("ResetArchivesData", method<&B::ResetArchivesData>);
  b.lua("Load", method<&B::Load>);
  b.lua("_RealSaveMap", method<&B::_RealSaveMap>);
}

}  // namespace tessar
