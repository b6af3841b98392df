#pragma once
// An object template: a parsed object tree and the assets it refers to, resolved on load.
#include <map>
#include <memory>
#include <string>

#include "engine/core/ClassDesc.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/data/Document.h"

namespace engine {

class Template : public Object {
  ENGINE_CLASS(Template, Object)

 public:
  Template();
  // Null with a message when the document is not a well-formed template.
  static std::unique_ptr<Template> fromJson(const nlohmann::json& doc, const AssetResolver& resolver,
                                            std::string* error = nullptr);

  const ObjectNode& root() const { return root_.value; }
  ~Template() override;
  // The asset a reference names, as resolved when the template was loaded (null when it was missing).
  Object* asset(const std::string& name) const;

 private:
  using AssetTable =
      std::map<ArenaString, Handle<Object>, TextLess, ArenaAllocator<std::pair<const ArenaString, Handle<Object>>>>;
  // Everything the tree and the table hold is built in the arena, so they are never walked to be
  // destroyed: the arena's blocks go in one piece with the template (declared first, it goes last).
  ParseArena arena_;
  Unwalked<ObjectNode> root_;
  Unwalked<AssetTable> assets_;
};

// Copies the template's tree. The copy's root is named "<name>(Clone)"; references inside the
// document point into the copy. With worldPositionStays the template's placement is kept in world
// space; without, it is taken as local to `parent`.
SceneObject* instantiate(const Template& tpl, SceneObject* parent = nullptr, bool worldPositionStays = false);

// Builds a scene's root objects into `scene` from a scene document; false with a message on bad input.
bool buildScene(const nlohmann::json& doc, Scene* scene, const AssetResolver& resolver, std::string* error = nullptr);

}  // namespace engine
