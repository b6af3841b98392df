/*
 * Clones a live object tree in two passes. copyTree creates the objects and components, sets plain
 * values at once and queues fields that hold references. copyObjectTree then sets the queued
 * fields, pointing references within the source tree at their copies, and gives renderers their
 * own materials. The passes share a map from source id index to copy.
 */
#include "engine/data/ObjectCopy.h"

#include <map>

#include "engine/core/Component.h"
#include "engine/data/Template.h"
#include "engine/render/Renderer.h"

namespace engine {
namespace {

// A field value that still refers to source objects. It waits because its target may be copied
// later in the walk.
struct Pending {
  Component* target;
  const FieldDesc* field;
  Value value;
};

// A renderer whose source has its own material copies; they are copied once the references are in.
struct OwnMaterials {
  Renderer* target;
};

void copyTree(SceneObject* src, SceneObject* dst, std::map<uint32_t, Object*>& map, std::vector<Pending>& refs,
              std::vector<OwnMaterials>& mats) {
  map[src->id().index] = dst;
  dst->setLayer(src->layer());
  dst->setTag(src->tag());
  dst->setLocalPosition(src->localPosition());
  dst->setLocalRotation(src->localRotation());
  dst->setLocalScale(src->localScale());
  for (auto& c : src->components()) {
    // Objects and components being destroyed are skipped and never enter the map, so references to
    // them are left unchanged.
    if (c->destroying()) continue;
    const ClassDesc* cls = c->classDesc();
    Component* nc = dst->addComponent(*cls);
    if (!nc) continue;
    map[c->id().index] = nc;
    nc->setEnabled(c->enabled());
    if (c->isA(Renderer::staticClass())) {
      auto* sr = static_cast<Renderer*>(c.get());
      for (Material* m : sr->sharedMaterials())
        if (sr->isInstance(m)) {
          mats.push_back({static_cast<Renderer*>(nc)});
          break;
        }
    }
    for (const ClassDesc* d = cls; d; d = d->base) {
      for (const FieldDesc& f : d->fields) {
        if (f.isStatic || !(f.flags & kSerialized) || !f.get || !f.set) continue;
        Value v = f.get(c.get());
        bool holdsRefs = v.isObject();
        if (v.isArray())
          for (const Value& e : v.asArray()) holdsRefs = holdsRefs || e.isObject();
        // One reference is enough to defer a whole array, since the setter takes it in one piece.
        if (holdsRefs) refs.push_back({nc, &f, v});
        else f.set(nc, v);
      }
    }
  }
  for (SceneObject* ch : src->children()) {
    if (ch->destroying()) continue;
    SceneObject* copy = SceneObject::create(ch->name(), dst);
    copyTree(ch, copy, map, refs, mats);
    // Set only after the child's subtree is complete; the root is still inactive at this point.
    copy->setActive(ch->activeSelf());
  }
}
}  // namespace

SceneObject* copyObjectTree(SceneObject* source, SceneObject* parent, bool keepInactive) {
  if (!source) return nullptr;
  SceneObject* root = SceneObject::create(source->name() + "(Clone)", parent);
  // Build inactive so that components wake with their fields in place.
  root->setActive(false);
  std::map<uint32_t, Object*> map;
  std::vector<Pending> refs;
  std::vector<OwnMaterials> mats;
  copyTree(source, root, map, refs, mats);
  auto remap = [&](const Value& v) {
    if (!v.isObject()) return v;
    ObjectId id = v.asObjectId();
    auto it = map.find(id.index);
    // The map is keyed by index alone, so the full id must also still find an object. References
    // outside the tree keep their target.
    bool inTree = it != map.end() && Object::find(id);
    return inTree ? Value(it->second) : v;
  };
  for (Pending& p : refs) {
    if (p.value.isArray()) {
      ValueArray out;
      for (const Value& e : p.value.asArray()) out.push_back(remap(e));
      p.field->set(p.target, Value(std::move(out)));
    } else {
      p.field->set(p.target, remap(p.value));
    }
  }
  // The copied slots still point at the source's own materials: each gets a copy of its own.
  for (OwnMaterials& m : mats) m.target->materials();
  if (!keepInactive) root->setActive(source->activeSelf());
  return root;
}

// Accepts a template or a live scene object as the source; other types give null.
SceneObject* copyEffect(Object* tpl, SceneObject* parent) {
  if (!tpl) return nullptr;
  if (tpl->isA(Template::staticClass())) return instantiate(*static_cast<Template*>(tpl), parent);
  if (tpl->isA(SceneObject::staticClass())) return copyObjectTree(static_cast<SceneObject*>(tpl), parent);
  return nullptr;
}

}  // namespace engine
