/*
 * Dresses a character by copying part templates under its skeleton and binding the copies to bones
 * found by name. Dressing by paths queues the assets on an AssetLoader, whose callback builds a
 * record and passes it through the same steps as a record given directly. A part with a mesh is
 * entered in the renderer map and the copy map, a hung part only in the copy map, and undressing
 * looks in both. Handles are tested again after a load or a frame's wait, since their objects may
 * be gone by then. The rest swaps a monster's model for a pet's and binds the dressing calls to
 * Lua.
 */
#include "src/units/AvatarBehaviour.h"

#include <lua.hpp>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/data/Layers.h"
#include "engine/data/Template.h"
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaValue.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "src/battle/PlayerController.h"
#include "src/core/Holders.h"
#include "src/resources/AssetLoader.h"
#include "src/units/AnimatorBehaviour.h"

namespace tessar {

using engine::SceneObject;
using engine::Vec3;

namespace {
const char* kRoot = "Arts/Charactor/";

// The kind of renderer a template's root (a weapon: its first child) carries, or "".
std::string rendererKind(const engine::Template& tpl, bool weapon) {
  // Only one node is examined, never its descendants. The result becomes the record's m_mesh, and
  // an empty one later sends the part down the hung path instead of the mesh path.
  const engine::ObjectNode* n = &tpl.root();
  if (weapon) {
    if (n->children.empty()) return {};
    n = &n->children.front();
  }
  for (const auto& c : n->components)
    if (c.type == "SkinnedMeshRenderer" || c.type == "MeshRenderer") return std::string(c.type);
  return {};
}

// Looks at the same node of the live copy that rendererKind read in the template, so the two must
// pick the weapon's child in the same way.
engine::Renderer* rendererOf(SceneObject* copy, bool weapon) {
  SceneObject* o = copy;
  if (weapon) o = copy->children().empty() ? nullptr : copy->children().front();
  return o ? o->getComponent<engine::Renderer>() : nullptr;
}

// Depth first: a child's whole subtree is searched before its next sibling, so a deep match in an
// earlier branch wins over a shallow one in a later branch. The root's own name is not compared.
SceneObject* findDeep(SceneObject* root, const std::string& name) {
  for (SceneObject* c : root->children()) {
    if (c->name() == name) return c;
    if (SceneObject* f = findDeep(c, name)) return f;
  }
  return nullptr;
}

void setLayerDeep(SceneObject* o, int layer) {
  o->setLayer(layer);
  for (SceneObject* c : o->children()) setLayerDeep(c, layer);
}

// Position and rotation are in the parent's space. The scale is reset to 1 as well, so a scale set
// on the template's root does not survive.
void placeAt(SceneObject* o, SceneObject* parent, const Vec3& pos = Vec3(0), const engine::Quat& rot = engine::Quat(1, 0, 0, 0)) {
  o->setParent(parent, false);
  o->setLocalPosition(pos);
  o->setLocalRotation(rot);
  o->setLocalScale(Vec3(1));
}

// Empty handles are dropped, so the result can be shorter than the record's list.
std::vector<engine::Material*> materialsOf(const AvatarParts& parts) {
  std::vector<engine::Material*> out;
  for (auto& m : parts.m_materials)
    if (m) out.push_back(m.get());
  return out;
}

// Takes handles because either object can be destroyed during the wait. The copy stays hidden if
// the skeleton has become inactive in the meantime.
engine::Routine showNextFrame(engine::Handle<SceneObject> obj, engine::Handle<SceneObject> skeleton) {
  co_await engine::nextFrame();
  SceneObject* o = obj.get();
  SceneObject* s = skeleton.get();
  if (o && s && s->activeInHierarchy()) o->setActive(true);
}
}  // namespace

// ---- dressing by paths ----

void AvatarBehaviour::Dress(int type, const std::string& mesh, const std::string& material, const std::string& bones,
                            engine::lua::Function callback, engine::Value args) {
  // The hero's weapon name is set at the request, before anything is loaded, so it changes even
  // when the load then fails.
  if (type == int(AvatarPartsType::Weapon))
    if (auto* hero = getComponent<PlayerController>()) hero->m_weaponName = mesh;
  std::string bonesPath = bones;
  if (bonesPath.empty()) {
    // Splits at the last slash to put a bones folder beside the mesh: "Human/Man/Human_00_Body"
    // gives "Arts/Charactor/Human/Man/bones/Human_00_Body". The slash itself stays with the second
    // half.
    size_t slash = mesh.rfind('/');
    if (slash == std::string::npos) {
      engine::logError("[AvatarBehaviour] Dress(" + mesh + "): no bones path, and the mesh path has no \"/\" to derive "
                       "one from; the part is not dressed");
      return;
    }
    bonesPath = kRoot + mesh.substr(0, slash) + "/bones" + mesh.substr(slash);
  }
  auto* loader = getOrAddComponent<AssetLoader>();
  const std::string meshName = kRoot + mesh;
  const std::string materialName = material.empty() ? std::string() : kRoot + material;
  loader->LoadAsset(meshName);
  if (!materialName.empty()) loader->LoadAsset(materialName);
  loader->LoadAsset(bonesPath);
  // The callback holds handles, not pointers, as this component or its loader may be destroyed
  // before the assets arrive.
  engine::Handle<AvatarBehaviour> self(this);
  engine::Handle<AssetLoader> from(loader);
  // Registered before LoadingAsset() starts the work, so the callback is in place however soon the
  // load ends.
  loader->RegisterCallBack([self, from, type, meshName, materialName, bonesPath, callback, args] {
    AvatarBehaviour* av = self.get();
    AssetLoader* l = from.get();
    if (!av || av->destroying() || !l) return;
    auto* tpl = dynamic_cast<engine::Template*>(l->GetAsset(meshName));
    // Leaving here means the old part of this type stays on and the Lua callback is not called,
    // since the record is never dressed.
    if (!tpl) {
      engine::logError("[AvatarBehaviour] error: can not find the resource:" + meshName);
      return;
    }
    auto parts = engine::makeShared<AvatarParts>();
    parts->m_type = AvatarPartsType(type);
    parts->m_obj = tpl;
    parts->m_mesh = rendererKind(*tpl, type == int(AvatarPartsType::Weapon));
    if (!materialName.empty()) parts->m_materials.emplace_back(dynamic_cast<engine::Material*>(l->GetAsset(materialName)));
    parts->m_bones = dynamic_cast<StringHolder*>(l->GetAsset(bonesPath));
    av->Dress(parts.get());
    if (callback) {
      // Dress() returns nothing, so the copy is looked up by its record. A part that was left
      // unrecorded reaches the callback as null.
      auto it = av->m_dicParts.find(parts);
      SceneObject* copy = it == av->m_dicParts.end() ? nullptr : it->second.get();
      callback.callVoid({meshName, engine::Value(static_cast<engine::Object*>(copy)), args}, "AvatarBehaviour.Dress");
    }
  });
  loader->LoadingAsset();
}

// ---- dressing a record ----

SceneObject* AvatarBehaviour::bone(const std::string& name, const std::string& what) const {
  SceneObject* b = findDeep(sceneObject(), name);
  if (!b) engine::logError("error: " + what + "的骨骼点(" + name + ")缺失");
  return b;
}

void AvatarBehaviour::Dress(AvatarParts* p) {
  if (!p) return;
  // A strong reference keeps the record alive through UnDress(). When the same record is dressed
  // again, the maps may hold its last reference and are about to drop it.
  Parts parts(p);
  // The old part goes before the template is checked, so a record without a template leaves this
  // type bare.
  UnDress(int(parts->m_type));
  auto* tpl = dynamic_cast<engine::Template*>(parts->m_obj.get());
  if (!tpl) {
    engine::logError("[AvatarBehaviour] Dress(): the part record has no object template; nothing dressed");
    return;
  }
  SceneObject* copy = engine::instantiate(*tpl);
  copy->setName(std::string(tpl->root().name));
  // The copy starts at the skeleton's origin. A skinned part stays there and follows its bones;
  // other parts are moved onto a bone later if one is found.
  placeAt(copy, sceneObject());
  int layer = -1;
  // The role creation figure keeps the template's own layers and so does an empty name. For these,
  // layer stays -1, which dressMesh takes as nothing to set.
  if (!LayerName.empty() && LayerName != "UICreateRole") {
    layer = engine::Layers::nameToLayer(LayerName);
    if (layer < 0) engine::logError("[AvatarBehaviour] the layer " + LayerName + " is unknown; the part keeps its layers");
    else setLayerDeep(copy, layer);
  }
  if (!parts->m_mesh.empty()) dressMesh(*parts, copy, layer);
  else dressHung(*parts, copy);
  // Comes last because it changes the materials that the two dressing steps have just assigned.
  applyShaders(*parts, copy);
}

void AvatarBehaviour::dressMesh(AvatarParts& parts, SceneObject* copy, int layer) {
  bool weapon = parts.m_type == AvatarPartsType::Weapon;
  engine::Renderer* r = rendererOf(copy, weapon);
  if (!r) {
    engine::logError("[AvatarBehaviour] Dress(): the copy of " + copy->name() + " has no renderer; it stays unrecorded");
    return;
  }
  // A record without materials keeps those of the template.
  if (!parts.m_materials.empty()) r->setSharedMaterials(materialsOf(parts));
  const std::vector<std::string> none;
  const auto& names = parts.m_bones ? parts.m_bones->content : none;
  const std::string what = r->sceneObject()->name();
  if (auto* skinned = dynamic_cast<engine::SkinnedMeshRenderer*>(r)) {
    // The template's bone list is replaced by this skeleton's, in the order of the names in the
    // record. A name that is not found is logged by bone() and left out.
    skinned->bones.clear();
    for (const auto& n : names)
      if (SceneObject* b = bone(n, what)) skinned->bones.emplace_back(b);
  } else if (SceneObject* b = names.empty() ? bone("", what) : bone(names.front(), what)) {
    // A plain mesh cannot bend with several bones, so it hangs on the first named one. If that is
    // missing, it stays at the skeleton's origin but is still recorded.
    placeAt(copy, b);
  }
  // Recorded only once a renderer is known. Both maps use the same record as key, which lets
  // UnDress() find the renderer and the copy from it.
  m_dicPartsRenderer[Parts(&parts)] = r;
  m_dicParts[Parts(&parts)] = copy;
  if (layer >= 0) r->sceneObject()->setLayer(layer);
}

void AvatarBehaviour::dressHung(AvatarParts& parts, SceneObject* copy) {
  auto* ani = copy->getComponent<engine::Animator>();
  if (!ani) return;  // neither mesh nor animator: it stays under the skeleton, unrecorded
  const std::vector<std::string> none;
  const auto& names = parts.m_bones ? parts.m_bones->content : none;
  if (SceneObject* b = bone(names.empty() ? std::string() : names.front(), copy->name())) {
    // Ornaments get a fixed offset and tilt on their bone. The angles are written in degrees and
    // converted, as the quaternion is built from radians.
    if (parts.m_type == AvatarPartsType::Ornament)
      placeAt(copy, b, Vec3(-0.033f, 0.011f, 0), engine::Quat(glm::radians(Vec3(-74.67029f, 89.9894f, 0.3068549f))));
    else
      placeAt(copy, b);
  }
  if (!parts.m_materials.empty())
    for (auto* r : copy->getComponentsInChildren<engine::Renderer>(true)) r->setSharedMaterials(materialsOf(parts));
  m_dicParts[Parts(&parts)] = copy;
  // From here the wrapper's calls also reach this part's animator. UnDress(type) takes it off the
  // list again.
  if (auto* wrapper = getComponent<AnimatorBehaviour>()) wrapper->AddAnimator(ani);
  if (parts.m_type == AvatarPartsType::Glove && LayerName == "UI" && sceneObject()->activeInHierarchy()) {
    for (auto* c : copy->getComponentsInChildren<engine::CapsuleCollider>(true)) c->setEnabled(false);
    copy->setActive(false);
    // Shown again a frame later; the glove is this behaviour's, so the wait runs here.
    startRoutine(showNextFrame(copy, sceneObject()));
  }
}

void AvatarBehaviour::applyShaders(AvatarParts& parts, SceneObject* copy) {
  AvatarPartsType t = parts.m_type;
  if (LayerName == "UICreateRole") {
    // Weapon, face and hair keep their own materials in role creation; the other types get the
    // shader and textures below.
    if (t == AvatarPartsType::Weapon || t == AvatarPartsType::Face || t == AvatarPartsType::Hair) return;
    auto* loader = getOrAddComponent<AssetLoader>();
    const std::string shader = "Shaders/QS_Tex";
    const std::string h = m_bMan ? "Arts/Charactor/Human/Man/Materials/Human_03_H" : "Arts/Charactor/Human/Man/Materials/Human_06_H";
    const std::string skin = "Arts/Charactor/Human/Man/Materials/Human_06_S";
    loader->LoadAsset(shader);
    loader->LoadAsset(h);
    if (!m_bMan) loader->LoadAsset(skin);
    engine::Handle<SceneObject> target(copy);
    engine::Handle<AssetLoader> from(loader);
    // The flag is copied so that the callback matches the textures asked for here. If m_bMan
    // changed before the load ended, it could otherwise look for a skin texture that was not
    // requested.
    bool man = m_bMan;
    loader->RegisterCallBack([target, from, shader, h, skin, man] {
      SceneObject* c = target.get();
      AssetLoader* l = from.get();
      if (!c || !l) return;
      auto* sh = dynamic_cast<engine::Shader*>(l->GetAsset(shader));
      auto* tex = dynamic_cast<engine::Texture*>(l->GetAsset(h));
      auto* main = man ? nullptr : dynamic_cast<engine::Texture*>(l->GetAsset(skin));
      auto set = [&](engine::Renderer* r) {
        engine::Material* m = r->material();
        if (!m) return;
        // Without the shader the material keeps its own, and the values below are still set on it.
        if (sh) m->setShader(sh);
        m->setFloat("_SHLightingScale", 3);
        m->setVector("_SplScl", engine::Vec4(0.2f));
        m->setTexture("_SplTex", tex);
        if (!man) m->setTexture("_MainTex", main);
      };
      for (auto* r : c->getComponentsInChildren<engine::MeshRenderer>(true)) set(r);
      for (auto* r : c->getComponentsInChildren<engine::SkinnedMeshRenderer>(true)) set(r);
    });
    loader->LoadingAsset();
  } else if (LayerName == "UI") {
    // Only a skinned renderer on the copy's root is adjusted, so a weapon's renderer on the first
    // child is left as it is.
    auto* r = copy->getComponent<engine::SkinnedMeshRenderer>();
    engine::Material* m = r ? r->material() : nullptr;
    if (!m) return;
    m->setFloat("_RimScale", 1);
    if (t == AvatarPartsType::Hand || t == AvatarPartsType::Body || t == AvatarPartsType::Shoe) m->setFloat("_ScaleLength", 0.003f);
  }
}

// ---- undressing ----

namespace {
// Scans to the end and keeps the last match, so with several records of one type the one dressed
// latest is taken. Returns end() when there is none.
template <class M>
typename M::iterator lastOfType(M& m, int type) {
  auto found = m.end();
  for (auto it = m.begin(); it != m.end(); ++it)
    if (it->first && int(it->first->m_type) == type) found = it;
  return found;
}
}  // namespace

void AvatarBehaviour::UnDress(int type) {
  ClearEff(type);
  if (auto it = lastOfType(m_dicPartsRenderer, type); it != m_dicPartsRenderer.end()) {
    // The key is copied before the erase, because the iterator's own key disappears with the
    // entry.
    Parts key = it->first;
    // Removed at once rather than later: Dress() calls this just before it adds the new copy to
    // the same skeleton.
    if (engine::Renderer* r = it->second.get()) engine::destroyImmediate(r);
    m_dicPartsRenderer.erase(key);
  }
  if (auto it = lastOfType(m_dicParts, type); it != m_dicParts.end()) {
    Parts key = it->first;
    if (SceneObject* copy = it->second.get()) {
      auto* ani = copy->getComponent<engine::Animator>();
      auto* wrapper = getComponent<AnimatorBehaviour>();
      // Must come before the copy is destroyed, as the animator goes with it and the wrapper would
      // be left with a dead entry.
      if (ani && wrapper) wrapper->RemoveAnimator(ani);
      engine::destroyImmediate(copy);
    }
    m_dicParts.erase(key);
  }
}

// Takes off exactly this record, even if another one of its type is on. The effects are kept by
// type, not by record, so all effects of that type go too.
void AvatarBehaviour::UnDress(AvatarParts* p) {
  if (!p) return;
  // Holds the record while it is erased from one map and then looked up in the other.
  Parts parts(p);
  ClearEff(int(parts->m_type));
  if (auto it = m_dicPartsRenderer.find(parts); it != m_dicPartsRenderer.end()) {
    if (engine::Renderer* r = it->second.get()) engine::destroy(r);
    m_dicPartsRenderer.erase(parts);
  }
  if (auto it = m_dicParts.find(parts); it != m_dicParts.end()) {
    if (SceneObject* copy = it->second.get()) engine::destroy(copy);
    m_dicParts.erase(parts);
  }
}

// The argument has no effect. Keys are collected first because UnDress() erases from the maps
// being walked. A mesh part is listed twice, and its second pass finds nothing left to remove.
void AvatarBehaviour::Clear(SceneObject*) {
  std::vector<Parts> keys;
  for (auto& e : m_dicPartsRenderer) keys.push_back(e.first);
  for (auto& e : m_dicParts) keys.push_back(e.first);
  for (auto& k : keys) UnDress(k.get());
}

void AvatarBehaviour::onDestroy() { Clear(); }

void AvatarBehaviour::Apply() {
  Clear();
  const std::pair<AvatarPartsType, const char*> defaults[] = {{AvatarPartsType::Body, "Human/Man/Human_00_Body"},
                                                              {AvatarPartsType::Face, "Human/Man/Human_00_Face"},
                                                              {AvatarPartsType::Hair, "Human/Man/Human_00_Hair"},
                                                              {AvatarPartsType::Hand, "Human/Man/Human_00_Hand"}};
  // With no bones path given, each one is derived from the mesh path. All four parts share one
  // material.
  for (auto& [t, mesh] : defaults) Dress(int(t), mesh, "Human/Man/Materials/human_00", "");
}

void AvatarBehaviour::AddEff(int type, SceneObject* eff) { m_dicEffs[type].emplace_back(eff); }

// Uses find() so that asking about a type without effects adds no entry. The emptied list stays in
// the map for later effects.
void AvatarBehaviour::ClearEff(int type) {
  auto it = m_dicEffs.find(type);
  if (it == m_dicEffs.end()) return;
  for (auto& e : it->second)
    if (SceneObject* o = e.get()) engine::destroy(o);
  it->second.clear();
}

// Returns the first match in dressing order, whereas UnDress(type) takes the last. The result can
// also be null when the recorded copy is already gone.
SceneObject* AvatarBehaviour::GetPartByType(int type) const {
  for (auto& [k, v] : m_dicParts)
    if (k && int(k->m_type) == type) return v.get();
  return nullptr;
}

// ---- the model swap ----

void ReplaceModel::start() {
  SceneObject* m = monster.get();
  SceneObject* p = pet.get();
  if (!m || !p) {
    engine::logError("[ReplaceModel] monster or pet is not set; nothing to swap");
    return;
  }
  // The loop walks a copy of the list, since setParent() takes children away from the pet as it
  // runs.
  auto kids = p->children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    SceneObject* c = *it;
    c->setParent(m, false);
    c->setLocalPosition(Vec3(0));
    c->setActive(false);
    _petChild.emplace_back(c);
  }
  p->setActive(false);
  // Both avatars and controllers are saved now because the monster's animator is overwritten at
  // each swap and would lose its own.
  if (auto* a = m->getComponent<engine::Animator>()) {
    _monAvatar = a->avatar();
    _monAC = a->controller();
  }
  if (auto* a = p->getComponent<engine::Animator>()) {
    _petAvatar = a->avatar();
    _petAC = a->controller();
  }
}

void ReplaceModel::onClick() {
  SceneObject* m = monster.get();
  if (!m) return;
  // After start() the pet's children sit under the monster too, so they have to be told apart from
  // the monster's own.
  auto isPetChild = [&](SceneObject* c) {
    return std::find(_petChild.begin(), _petChild.end(), engine::Handle<SceneObject>(c)) != _petChild.end();
  };
  // bChange is false while the monster shows. The first click therefore hides the monster's
  // children, shows the pet's and sets it to true; the second click reverses all of it.
  for (SceneObject* c : m->children())
    if (!isPetChild(c)) c->setActive(bChange);
  for (auto& h : _petChild)
    if (SceneObject* c = h.get()) c->setActive(!bChange);
  if (auto* a = m->getComponent<engine::Animator>()) {
    a->setAvatar(bChange ? _monAvatar.get() : _petAvatar.get());
    a->setController(bChange ? _monAC.get() : _petAC.get());
    a->cullingMode = engine::AnimatorCullingMode::CullUpdateTransforms;
  }
  bChange = !bChange;
}

// ---- Lua ----

namespace {
using engine::lua::method;

// Dress(type, mesh, material, bones[, callback[, args]]) or Dress(parts).
int luaDress(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  auto* av = engine::lua::checkObject<AvatarBehaviour>(L, 1);
  // lua_type is used because lua_isnumber would also accept a string of digits. Anything but a
  // real number is taken as a record.
  if (lua_type(L, 2) != LUA_TNUMBER) {
    av->Dress(engine::lua::checkObject<AvatarParts>(L, 2));
    return 0;
  }
  int type = int(engine::lua::checkNumber(L, 2));
  std::string mesh = engine::lua::checkString(L, 3);
  std::string material = lua_isnoneornil(L, 4) ? "" : engine::lua::checkString(L, 4);
  std::string bones = lua_isnoneornil(L, 5) ? "" : engine::lua::checkString(L, 5);
  // A value that is not a function gives an empty callback, which Dress() tests before it calls.
  engine::lua::Function cb = lua_isfunction(L, 6) ? engine::lua::Function(engine::lua::Ref(L, 6)) : engine::lua::Function();
  engine::Value args = engine::lua::toValue(L, 7);
  av->Dress(type, mesh, material, bones, cb, args);
  return 0;
}

// UnDress(type) or UnDress(parts).
int luaUnDress(lua_State* L) {
  ENGINE_LUA_STACK_CHECK(L, 0);
  auto* av = engine::lua::checkObject<AvatarBehaviour>(L, 1);
  if (lua_type(L, 2) == LUA_TNUMBER) av->UnDress(int(engine::lua::checkNumber(L, 2)));
  else av->UnDress(engine::lua::checkObject<AvatarParts>(L, 2));
  return 0;
}

void clearAll(AvatarBehaviour* av, SceneObject* root) { av->Clear(root); }
SceneObject* partOf(AvatarBehaviour* av, int type) { return av->GetPartByType(type); }
}  // namespace

void AvatarParts::describe(engine::ClassBuilder<AvatarParts>& b) {
  b.field("m_type", &AvatarParts::m_type, engine::kLua);
  b.ref("m_obj", &AvatarParts::m_obj, engine::kLua);
  b.field("m_mesh", &AvatarParts::m_mesh, engine::kLua);
  b.container("m_materials", &AvatarParts::m_materials);
  b.ref("m_bones", &AvatarParts::m_bones, engine::kLua);
}

void AvatarBehaviour::describe(engine::ClassBuilder<AvatarBehaviour>& b) {
  using A = AvatarBehaviour;
  // The dressed copies by their records, in the order they were dressed.
  b.container("m_dicParts", &A::m_dicParts);
  b.container("m_dicEffs", &A::m_dicEffs);
  b.field("LayerName", &A::LayerName);
  b.field("m_bMan", &A::m_bMan);
  b.lua("AddEff", method<&A::AddEff>);
  b.lua("ClearEff", method<&A::ClearEff>);
  b.lua("GetPart", method<&partOf>);
  b.lua("GetPartByType", method<&A::GetPartByType>);
  // Dress and UnDress are overloaded, so they are bound through functions that choose the overload
  // from the first argument's type.
  b.lua("Dress", luaDress);
  b.lua("UnDress", luaUnDress);
  b.lua("Apply", method<&A::Apply>);
  b.lua("Generate", method<&A::Generate>);
  b.lua("Clear", method<&clearAll>);
}

void AvatarClothCapsule::describe(engine::ClassBuilder<AvatarClothCapsule>& b) {
  b.ref("m_capsule", &AvatarClothCapsule::m_capsule);
}

void ReplaceModel::describe(engine::ClassBuilder<ReplaceModel>& b) {
  b.ref("monster", &ReplaceModel::monster);
  b.ref("pet", &ReplaceModel::pet);
  b.field("bChange", &ReplaceModel::bChange);
  b.method("onClick", &ReplaceModel::onClick);
}

}  // namespace tessar
