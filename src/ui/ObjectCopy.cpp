/*
 * Clones a live object tree in two passes. copyTree creates the objects and components, copies
 * plain serialised fields at once, and records in a map which copy stands for which source. Fields
 * holding object references wait in a list until the whole tree exists, and copyObjectTree then
 * points them at the copies. The root stays inactive during all this and is activated last, if at
 * all.
 */
#include "src/ui/ObjectCopy.h"

#include <map>

#include "engine/core/Component.h"
#include "engine/data/Template.h"

namespace tessar {
namespace {
using engine::SceneObject;

struct Pending {
  engine::Component* target;
  const engine::FieldDesc* field;
  engine::Value value;
};

void copyTree(SceneObject* src, SceneObject* dst, std::map<uint32_t, engine::Object*>& map, std::vector<Pending>& refs) {
  map[src->id().index] = dst;
  dst->setLayer(src->layer());
  dst->setTag(src->tag());
  dst->setLocalPosition(src->localPosition());
  dst->setLocalRotation(src->localRotation());
  dst->setLocalScale(src->localScale());
  for (auto& c : src->components()) {
    if (c->destroying()) continue;
    const engine::ClassDesc* cls = c->classDesc();
    engine::Component* nc = dst->addComponent(*cls);
    if (!nc) continue;
    map[c->id().index] = nc;
    nc->setEnabled(c->enabled());
    // Inherited fields sit in the descriptions of the base classes, so the whole chain is walked.
    for (const engine::ClassDesc* d = cls; d; d = d->base) {
      for (const engine::FieldDesc& f : d->fields) {
        if (f.isStatic || !(f.flags & engine::kSerialized) || !f.get || !f.set) continue;
        engine::Value v = f.get(c.get());
        bool holdsRefs = v.isObject();
        if (v.isArray())
          for (const engine::Value& e : v.asArray()) holdsRefs = holdsRefs || e.isObject();
        // The referenced object may not be copied yet. One object in an array is enough to
        // postpone the whole array.
        if (holdsRefs) refs.push_back({nc, &f, v});
        else f.set(nc, v);
      }
    }
  }
  for (SceneObject* ch : src->children()) {
    if (ch->destroying()) continue;
    SceneObject* copy = SceneObject::create(ch->name(), dst);
    copyTree(ch, copy, map, refs);
    copy->setActive(ch->activeSelf());
  }
}
}  // namespace

SceneObject* copyObjectTree(SceneObject* source, SceneObject* parent, bool keepInactive) {
  if (!source) return nullptr;
  SceneObject* root = SceneObject::create(source->name() + "(Clone)", parent);
  // Build inactive so that components wake with their fields in place.
  root->setActive(false);
  std::map<uint32_t, engine::Object*> map;
  std::vector<Pending> refs;
  copyTree(source, root, map, refs);
  auto remap = [&](const engine::Value& v) {
    if (!v.isObject()) return v;
    engine::ObjectId id = v.asObjectId();
    auto it = map.find(id.index);
    // The map knows only the index, so the full id must still resolve too; otherwise a stale
    // reference with a matching index would be redirected. References leading out of the tree stay
    // unchanged.
    bool inTree = it != map.end() && engine::Object::find(id);
    return inTree ? engine::Value(it->second) : v;
  };
  for (Pending& p : refs) {
    if (p.value.isArray()) {
      engine::ValueArray out;
      for (const engine::Value& e : p.value.asArray()) out.push_back(remap(e));
      p.field->set(p.target, engine::Value(std::move(out)));
    } else {
      p.field->set(p.target, remap(p.value));
    }
  }
  // Takes the source's own flag, so the copy of an inactive source stays inactive.
  if (!keepInactive) root->setActive(source->activeSelf());
  return root;
}

SceneObject* copyEffect(engine::Object* tpl) {
  if (!tpl) return nullptr;
  if (tpl->isA(engine::Template::staticClass())) return engine::instantiate(*static_cast<engine::Template*>(tpl));
  if (tpl->isA(SceneObject::staticClass())) return copyObjectTree(static_cast<SceneObject*>(tpl), nullptr);
  return nullptr;
}

}  // namespace tessar
