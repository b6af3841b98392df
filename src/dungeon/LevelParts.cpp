/*
 * Four independent components that share no state with one another. Obstacles only keeps itself
 * listed with the battle scene. LevelChange waits for two events in either order, the opening by
 * Lua and the arrival of its effect, and then reacts to the hero entering its box.
 * ObstructTransparent loads a shader first and from then on casts a ray each fixed step, swapping
 * shaders and giving them back. MinimapCamera polls until the map exists. Asset and timer
 * callbacks hold handles, since the component may be destroyed before they run.
 */
#include "src/dungeon/LevelParts.h"

#include <algorithm>
#include <charconv>

#include "engine/core/Log.h"
#include "engine/data/Layers.h"
#include "engine/data/Template.h"
#include "engine/lua/LuaBind.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "src/battle/BattleUtil.h"
#include "src/battle/LevelBattle.h"
#include "src/core/TimerManager.h"
#include "src/core/Util.h"
#include "src/resources/AssetLoader.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

// Either the tag or the layer is enough, and a null collider counts as not the hero.
bool countsAsHero(const engine::Collider* c) {
  const SceneObject* o = c ? c->sceneObject() : nullptr;
  return o && (o->tag() == "Player" || o->layer() == engine::Layers::nameToLayer("Player"));
}

// ---- Obstacles ----

float Obstacles::Offset = 0.1f;

void Obstacles::describe(engine::ClassBuilder<Obstacles>& b) {
  b.field("mTarget", &Obstacles::mTarget);
  b.field("Radious", &Obstacles::Radious);
  b.staticField("Offset", &Obstacles::Offset);
  b.lua("InRange", engine::lua::method<&Obstacles::InRange>);
}

void Obstacles::awake() {
  if (LevelBattle* lb = LevelBattle::getInstance()) lb->obstacleList.emplace_back(this);
}

// Takes out every entry equal to this handle, so the battle's list does not collect handles to
// destroyed obstacles. With no battle scene there is no list to clean.
void Obstacles::onDestroy() {
  if (LevelBattle* lb = LevelBattle::getInstance()) {
    auto& l = lb->obstacleList;
    l.erase(std::remove(l.begin(), l.end(), engine::Handle<Obstacles>(this)), l.end());
  }
}

bool Obstacles::InRange(const Vec3& worldPos) const {
  // Neither mTarget nor Offset enters the test, so the answer is the same whoever asks.
  return glm::length(sceneObject()->position() - worldPos) < Radious;
}

// ---- LevelChange ----

void LevelChange::describe(engine::ClassBuilder<LevelChange>& b) {
  b.ref("m_OpenEffect", &LevelChange::m_OpenEffect, engine::kLua);
  b.lua("OnLevelChange", engine::lua::method<&LevelChange::OnLevelChange>);
}

void LevelChange::awake() {
  m_IsTriggered = false;
  // The box goes off before the cost is read, so the early return below leaves a portal that
  // cannot be entered.
  if (auto* box = getComponent<engine::BoxCollider>()) box->setEnabled(false);
  LuaResults r = Util::CallMethod("Battle", "getConsumeTili");
  std::string text = r && !r->empty() ? (*r)[0].toText() : std::string();
  int32_t ti = 0;
  // Parsing stops at the first character that does not fit, so the end is compared as well: "5"
  // passes, while "5.0", "5 " and a number too large for int32_t are refused.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ti);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    // Without a cost the portal can neither ask nor deliver: it stays closed.
    engine::logError("[LevelChange] Awake() error: Battle.getConsumeTili gave no whole number (\"" + text +
                     "\"), the portal stays closed");
    return;
  }
  _ti = ti;
  // Set before the effect is requested: a portal whose effect cannot be loaded still opens and
  // works, only without the visual.
  usable_ = true;
  AssetLoader* loader = battle::battleLoader();
  if (!loader) {
    engine::logError("[LevelChange] Awake() error: no battle loader for the portal effect");
    return;
  }
  engine::Handle<LevelChange> self(this);
  loader->LoadAssetSub(_ti != 0 ? "Arts/FX/Prefab/map/shuijingta_chuansongmen" : "Arts/FX/Prefab/map/chuansongmen_02_01",
                       [self](const std::string& name, engine::Object* asset) {
                         LevelChange* lc = self.get();
                         if (!lc || lc->destroying()) return;
                         auto* tpl = dynamic_cast<engine::Template*>(asset);
                         if (!tpl) {
                           engine::logError("[LevelChange] the portal effect " + name + " did not load");
                           return;
                         }
                         lc->m_OpenEffect = tpl;
                         if (lc->opened_) lc->placeEffect();  // opened before the effect arrived
                       });
}

void LevelChange::OnLevelChange() {
  // Calls before a valid cost was read are ignored, and so are repeated ones. opened_ also tells
  // the load callback that the effect is already due.
  if (!usable_ || opened_) return;
  opened_ = true;
  if (auto* box = getComponent<engine::BoxCollider>()) box->setEnabled(true);
  placeEffect();
}

void LevelChange::placeEffect() {
  engine::Template* tpl = m_OpenEffect.get();
  // Called both on opening and on arrival of the effect. Whichever comes first finds something
  // missing, the second one places it, and m_bCreateEff keeps it to a single instance.
  if (!tpl || m_bCreateEff) return;
  SceneObject* eff = engine::instantiate(*tpl);
  eff->setParent(sceneObject(), false);
  eff->setPosition(sceneObject()->position());
  eff->setRotation(sceneObject()->rotation());
  m_bCreateEff = true;
}

void LevelChange::onTriggerEnter(engine::Collider* other) {
  if (!usable_ || !countsAsHero(other) || m_IsTriggered) return;
  m_IsTriggered = true;
  // With a cost nothing is delivered here, the decision is left to the Lua dialog; only a cost of
  // 0 calls doDelivery directly.
  if (_ti != 0) {
    Util::CallMethod("Battle", "showConsumeTiliDialog", {_ti});
  } else {
    Util::CallMethod("SoundManager", "PlaySound", {14});
    Util::CallMethod("Battle", "doDelivery");
  }
  if (QAV::TimerManager* timers = QAV::TimerManager::self) {
    engine::Handle<LevelChange> self(this);
    // Until this fires, further entries are ignored. Afterwards the hero has to leave and step in
    // again, because only entering is handled.
    timers->AddOneTimer(3.f, [self](const engine::ValueArray&) {
      if (LevelChange* lc = self.get()) lc->m_IsTriggered = false;
    });
  }
}

// ---- ObstructTransparent ----

void ObstructTransparent::describe(engine::ClassBuilder<ObstructTransparent>& b) {
  b.field("m_IsInited", &ObstructTransparent::m_IsInited, engine::kLua | engine::kReadOnly);
}

void ObstructTransparent::start() {
  m_StoreObj_Dict.clear();
  m_ObstructLayer = engine::Layers::mask({"Obstruct"});
  LoadShader();
}

void ObstructTransparent::LoadShader() {
  auto* loader = getComponent<AssetLoader>();
  if (!loader) {
    engine::logError(std::string("load shader fail, name:") + kShaderName + " (no AssetLoader on " +
                     sceneObject()->name() + ")");
    return;
  }
  engine::Handle<ObstructTransparent> self(this);
  loader->LoadAssetSub(kShaderName, [self](const std::string& name, engine::Object* asset) {
    ObstructTransparent* o = self.get();
    if (!o) return;
    auto* shader = dynamic_cast<engine::Shader*>(asset);
    if (!shader) {
      engine::logError("load shader fail, name:" + name);
      return;
    }
    o->m_TransShader = shader;
    // Set only once the shader is there. fixedUpdate waits for it, so no scenery is given an empty
    // shader while loading is under way.
    o->m_IsInited = true;
  });
}

void ObstructTransparent::fixedUpdate() {
  if (m_IsInited) DetectObstruct();
}

void ObstructTransparent::DetectObstruct() {
  engine::Camera* cam = engine::Camera::main();
  if (!cam) return;
  Vec3 pos = sceneObject()->position();
  // The origin is raised by 1 but the direction is measured from the unraised position, so the ray
  // runs parallel to the line to the camera, one unit above it. Scenery beyond 20 units is left
  // alone.
  Vec3 origin = pos + Vec3(0, 1, 0);
  Vec3 dir = cam->sceneObject()->position() - pos;
  engine::RaycastHit hit;
  // A camera standing on the actor gives no direction, so no ray and nothing in between.
  if (glm::dot(dir, dir) > 0 && engine::Physics::raycast(origin, dir, hit, 20, m_ObstructLayer))
    ChangeMaterial(hit.collider ? hit.collider->sceneObject() : nullptr);
  else
    RestoreMaterials();
}

void ObstructTransparent::ChangeMaterial(SceneObject* obj) {
  auto* r = obj ? obj->getComponent<engine::MeshRenderer>() : nullptr;
  // An object already stored must be skipped: a second pass would record the see-through shader as
  // its original, and it could not be restored. For the same reason the old shader is saved before
  // the swap.
  if (!r || m_StoreObj_Dict.count(obj->name())) return;
  engine::Material* m = r->material();
  if (!m) return;
  m_StoreObj_Dict[obj->name()] = ObstructInfo{m->shader(), obj};
  m->setShader(m_TransShader.get());
}

void ObstructTransparent::RestoreMaterials() {
  for (auto& [name, info] : m_StoreObj_Dict) RestoreOnMat(info);
  m_StoreObj_Dict.clear();
}

void ObstructTransparent::RestoreOnMat(const ObstructInfo& info) {
  SceneObject* obj = info.m_Obj.get();  // gone with its room: nothing to give back
  auto* r = obj ? obj->getComponent<engine::MeshRenderer>() : nullptr;
  if (engine::Material* m = r ? r->material() : nullptr) m->setShader(info.m_Shader.get());
}

// ---- MinimapCamera ----

void MinimapCamera::describe(engine::ClassBuilder<MinimapCamera>& b) {
  b.field("bComBattle", &MinimapCamera::bComBattle, engine::kLua);
}

void MinimapCamera::update() {
  if (bComBattle) {
    // Removes only this component, the camera object stays.
    engine::destroy(this);
    return;
  }
  // Searched again each frame until the map root exists, after which the handle is kept.
  if (!player) player = SceneObject::find("map1");
  SceneObject* map = player.get();
  if (!map || bMinimapRot) return;
  // The map's turn about y becomes a roll about z, with the other two angles set to 0. A map at 45
  // gives -180.
  sceneObject()->setEulerAngles(Vec3(0, 0, -(map->eulerAngles().y + 135)));
  bMinimapRot = true;
}

}  // namespace tessar
