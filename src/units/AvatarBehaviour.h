#pragma once
// A character assembled from parts on a skeleton: each part is an object template whose skinned
// mesh takes the skeleton's bones by name, or which hangs on one bone. `AvatarBehaviour` dresses
// and undresses parts, keeps one dressed copy per part record (records are shared: Lua holds them
// as keys too), keeps effect lists per part type, and gives UI figures their shader settings.
// Lua reads the dressed records as a list of {record, copy} pairs in dressing order.
#include <map>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/RecordMap.h"
#include "engine/core/Shared.h"
#include "engine/lua/LuaRef.h"

namespace engine {
class Animator;
class AnimatorController;
class Avatar;
class Material;
class Renderer;
}  // namespace engine

namespace tessar {

class StringHolder;

enum class AvatarPartsType : int32_t {
  None = 0, Weapon = 1, Helmet = 2, Hand = 3, Body = 4, Shoe = 5, Glove = 6, Face = 10, Hair = 11, Ornament = 12,
  Hair_Base = 99
};

class AvatarParts : public engine::SharedObject {
  ENGINE_CLASS(AvatarParts, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<AvatarParts>& b);
  AvatarPartsType m_type = AvatarPartsType::None;
  // The part's object template.
  engine::Handle<engine::Object> m_obj;
  // The kind of renderer the template carries ("SkinnedMeshRenderer", "MeshRenderer"; for a weapon
  // that of its first child); empty for a part that hangs on a bone without a mesh.
  std::string m_mesh;
  std::vector<engine::Handle<engine::Material>> m_materials;
  engine::Handle<StringHolder> m_bones;
};

class AvatarBehaviour : public engine::Component {
  ENGINE_CLASS(AvatarBehaviour, engine::Component)

 public:
  static void describe(engine::ClassBuilder<AvatarBehaviour>& b);
  using Parts = engine::Strong<AvatarParts>;

  engine::RecordMap<Parts, engine::Handle<engine::Renderer>> m_dicPartsRenderer;
  engine::RecordMap<Parts, engine::Handle<engine::SceneObject>> m_dicParts;
  std::map<int32_t, std::vector<engine::Handle<engine::SceneObject>>> m_dicEffs;
  std::string LayerName;
  bool m_bMan = true;

  void onDestroy() override;

  // Loads a part by its paths and dresses it; `callback(name, copy, args)` follows when given.
  void Dress(int type, const std::string& mesh, const std::string& material, const std::string& bones,
             engine::lua::Function callback = {}, engine::Value args = {});
  void Dress(AvatarParts* parts);
  void UnDress(int type);
  void UnDress(AvatarParts* parts);
  void Clear(engine::SceneObject* root = nullptr);
  void Apply();
  void Generate(AvatarParts*) {}
  void AddEff(int type, engine::SceneObject* eff);
  void ClearEff(int type);
  engine::SceneObject* GetPart(AvatarPartsType type) const { return GetPartByType(int(type)); }
  engine::SceneObject* GetPartByType(int type) const;

 private:
  void dressMesh(AvatarParts& parts, engine::SceneObject* copy, int layer);
  void dressHung(AvatarParts& parts, engine::SceneObject* copy);
  void applyShaders(AvatarParts& parts, engine::SceneObject* copy);
  // The transform under the skeleton with that name, or null (logged for `what`).
  engine::SceneObject* bone(const std::string& name, const std::string& what) const;
};

// Holds one capsule object; nothing more.
class AvatarClothCapsule : public engine::Component {
  ENGINE_CLASS(AvatarClothCapsule, engine::Component)

 public:
  static void describe(engine::ClassBuilder<AvatarClothCapsule>& b);
  engine::Handle<engine::SceneObject> m_capsule;
};

// A test component: a click swaps a monster's model for a pet's and back.
class ReplaceModel : public engine::Component {
  ENGINE_CLASS(ReplaceModel, engine::Component)

 public:
  static void describe(engine::ClassBuilder<ReplaceModel>& b);
  engine::Handle<engine::SceneObject> monster;
  engine::Handle<engine::SceneObject> pet;
  bool bChange = false;
  engine::Handle<engine::Avatar> _monAvatar, _petAvatar;
  engine::Handle<engine::AnimatorController> _monAC, _petAC;
  std::vector<engine::Handle<engine::SceneObject>> _petChild;

  void start() override;
  void onClick();
};

}  // namespace tessar
