/*
 * Turns parsed documents into live objects in two passes. buildTree creates a whole tree, switched
 * off, and lists each component beside the node it came from; applyAll then fills in the fields,
 * when each object a reference may name already exists. Roots are switched on last. A template
 * keeps its parsed tree and its table of resolved assets, so it can be instantiated again without
 * the document, while buildScene parses, builds and resolves in one call.
 */
#include "engine/data/Template.h"

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/data/FieldJson.h"

namespace engine {
namespace {
using json = nlohmann::json;

// Ties a component to its parsed node between the two passes. The node is not owned, so the parsed
// tree must stay where it is until applyAll has run.
struct BuiltComponent {
  Handle<Component> comp;
  const ComponentNode* node;
};

// Appends to `out` an object's own components before those of its children. The returned object is
// still inactive, whatever n.active says: the caller switches it on once the fields are set.
SceneObject* buildTree(const ObjectNode& n, SceneObject* parent, const std::string& name, std::vector<BuiltComponent>& out) {
  SceneObject* obj = SceneObject::create(name, parent);
  obj->setLocalPosition(n.position);
  obj->setLocalRotation(n.rotation);
  obj->setLocalScale(n.scale);
  obj->setLayer(n.layer);
  obj->setTag(std::string(n.tag));
  // Inactive while it is built, so no callback sees a half-filled object.
  obj->setActive(false);
  for (auto& c : n.components) {
    Component* comp = obj->addComponentByName(std::string(c.type));
    // A type that yields no component is left out along with its fields; the rest of the object is
    // still built.
    if (comp) out.push_back({Handle<Component>(comp), &c});
  }
  for (auto& child : n.children) {
    SceneObject* co = buildTree(child, obj, std::string(child.name), out);
    // A child's own flag can be set this early because the object above it is still inactive.
    if (!child.active) continue;
    co->setActive(true);
  }
  return obj;
}

// An empty path or "." means `base` itself, and an empty component name asks for the object rather
// than a component. A missing base, path or class gives null.
Object* findIn(SceneObject* base, const std::string& path, const std::string& component) {
  SceneObject* o = path.empty() || path == "." ? base : (base ? base->findChild(path) : nullptr);
  if (!o) return nullptr;
  if (component.empty()) return o;
  const ClassDesc* cls = ClassRegistry::find(component);
  return cls ? static_cast<Object*>(o->getComponent(*cls)) : nullptr;
}

void applyAll(const std::vector<BuiltComponent>& comps, const FieldContext& ctx, const std::string& where) {
  for (auto& b : comps)
    if (Component* c = b.comp.get()) applyFields(c, b.node->fields, ctx, where + " " + std::string(b.node->type));
}
}  // namespace

std::unique_ptr<Template> Template::fromJson(const json& doc, const AssetResolver& resolver, std::string* errorOut) {
  std::string unused;
  std::string& error = errorOut ? *errorOut : unused;
  if (documentKind(doc) != DocumentKind::Template || !doc.contains("root")) {
    error = "not a template document";
    return nullptr;
  }
  auto t = std::make_unique<Template>();
  // What the template keeps takes its arena; a template the resolver loads opens its own.
  ParseArena::Scope scope(t->arena_);
  // Parsed straight into the template's own tree while its arena is open. On failure the
  // half-built nodes go with `t`.
  if (!parseObjectNode(doc["root"], t->root_.value, &error)) return nullptr;
  const std::string name(t->root_.value.name);
  t->setName(name);
  for (auto& ref : documentAssetRefs(doc["root"])) {
    // A reference may occur many times in the tree; it is resolved, and reported if missing, once.
    if (t->assets_.value.count(ref)) continue;
    Object* o = resolver ? resolver(ref) : nullptr;
    if (!o) logError("[Template] " + name + ": missing asset " + ref);
    // A missing asset is stored as an empty handle and does not fail the load.
    t->assets_.value.emplace(ArenaString(ref), Handle<Object>(o));
  }
  return t;
}

// The tree and the table start empty (no text past the short-string size, no nodes): all they
// gain later comes from the arena.
Template::Template() = default;
Template::~Template() = default;

Object* Template::asset(const std::string& name) const {
  auto it = assets_.value.find(name);
  return it == assets_.value.end() ? nullptr : it->second.get();
}

SceneObject* instantiate(const Template& tpl, SceneObject* parent, bool worldPositionStays) {
  std::vector<BuiltComponent> comps;
  const ObjectNode& n = tpl.root();
  SceneObject* root = buildTree(n, nullptr, std::string(n.name) + "(Clone)", comps);
  if (parent) {
    // The tree was built without a parent, at the template's placement, so that placement is what
    // setParent is asked to keep here.
    if (worldPositionStays) {
      root->setParent(parent, true);
    } else {
      root->setParent(parent, false);
      // Set again after attaching, so the local placement is the template's whatever setParent did
      // to it.
      root->setLocalPosition(n.position);
      root->setLocalRotation(n.rotation);
      root->setLocalScale(n.scale);
    }
  }
  Handle<SceneObject> h(root);
  FieldContext ctx;
  ctx.findRef = [h](const std::string& path, const std::string& comp) { return findIn(h.get(), path, comp); };
  ctx.findAsset = [&tpl](const std::string& name) { return tpl.asset(name); };
  applyAll(comps, ctx, tpl.name());
  if (n.active) root->setActive(true);
  // Read through the handle, as waking the copy can run code that destroys it; callers must expect
  // null.
  return h.get();
}

bool buildScene(const json& doc, Scene* scene, const AssetResolver& resolver, std::string* errorOut) {
  std::string unused;
  std::string& error = errorOut ? *errorOut : unused;
  if (documentKind(doc) != DocumentKind::Scene || !scene) {
    error = "not a scene document";
    return false;
  }
  // All roots are parsed before the first object is made, so an error in the third leaves the
  // scene untouched. The vector must not grow after that, since `comps` points into its nodes.
  std::vector<ObjectNode> roots;
  // A document without "objects" counts as an empty scene and succeeds.
  const json objects = doc.value("objects", json::array());
  if (!objects.is_array()) {
    error = "\"objects\" must be an array";
    return false;
  }
  for (auto& o : objects) {
    ObjectNode n;
    if (!parseObjectNode(o, n, &error, objectNodeName(o))) return false;
    roots.push_back(std::move(n));
  }
  World& w = World::get();
  Scene* was = w.activeScene();
  // buildTree is given no scene, so the target is made the active one just while the roots are
  // created.
  w.setActiveScene(scene);
  std::vector<BuiltComponent> comps;
  std::vector<Handle<SceneObject>> built;
  for (auto& n : roots) built.emplace_back(buildTree(n, nullptr, std::string(n.name), comps));
  w.setActiveScene(was);
  FieldContext ctx;
  ctx.findRef = [&built](const std::string& path, const std::string& comp) -> Object* {
    // The first part of the path picks a root and the rest is looked up below it:
    // "House/Door/Knob" searches "House" for "Door/Knob". With two roots of one name only the
    // first is searched.
    auto slash = path.find('/');
    std::string first = path.substr(0, slash);
    for (auto& b : built)
      if (b && b->name() == first) return findIn(b.get(), slash == std::string::npos ? "" : path.substr(slash + 1), comp);
    return nullptr;
  };
  std::map<std::string, Handle<Object>> cache;
  ctx.findAsset = [&](const std::string& name) -> Object* {
    auto it = cache.find(name);
    // An empty result is remembered too, so the resolver is asked once per name.
    if (it != cache.end()) return it->second.get();
    Object* o = resolver ? resolver(name) : nullptr;
    cache[name] = Handle<Object>(o);
    return o;
  };
  applyAll(comps, ctx, scene->name());
  // Roots wake only after all fields in the scene are set. One may go while an earlier one wakes,
  // hence the check; built[i] and roots[i] belong together.
  for (size_t i = 0; i < built.size(); ++i)
    if (built[i] && roots[i].active) built[i]->setActive(true);
  return true;
}

}  // namespace engine
