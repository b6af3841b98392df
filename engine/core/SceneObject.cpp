/*
 * Implements the scene tree: lookup, activity, transforms, components and messages. An object
 * stores local transform values, and world values are computed through its parents on each query,
 * so moving a parent needs no update of its children. Transform setters check their input, store
 * local values and end in touch(), which stamps a shared clock and feeds the move journal.
 * Activity changes, whether from setActive or setParent, go through propagateActive, which
 * delivers the component callbacks. Code that runs callbacks holds components by handle, since a
 * callback may destroy them.
 */
#include "engine/core/SceneObject.h"

#include <algorithm>
#include <functional>

#include "engine/core/Barrier.h"
#include "engine/core/World.h"

namespace engine {
namespace {
// Shared by all objects. touch() increments it before stamping, so the first stamp is 2, above the
// version 1 that objects start with.
uint64_t g_transformClock = 1;

// Empty segments are dropped, so "/UI//Camera/" gives "UI" and "Camera", and "" or "/" gives an
// empty list.
std::vector<std::string> splitPath(const std::string& p) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : p) {
    if (c == '/') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}
}  // namespace

SceneObject* SceneObject::create(const std::string& name, SceneObject* parent) {
  auto* obj = new SceneObject();
  obj->setName(name);
  World& w = World::get();
  w.adopt(obj, parent ? parent->scene() : w.activeScene());
  // Passing false keeps the default local values, so the new object sits at its parent's origin
  // with its parent's rotation and scale.
  if (parent) obj->setParent(parent, false);
  return obj;
}

SceneObject::~SceneObject() = default;

SceneObject* SceneObject::child(int i) const {
  return i >= 0 && i < childCount() ? children_[i] : nullptr;
}

// Takes the first matching child at each level and doesn't backtrack: with two children named "a"
// where just the second holds "b", "a/b" gives null. An empty path returns this object itself.
SceneObject* SceneObject::findChild(const std::string& relativePath) const {
  const SceneObject* cur = this;
  for (auto& part : splitPath(relativePath)) {
    const SceneObject* next = nullptr;
    for (auto* c : cur->children_)
      if (!c->destroying_ && c->name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<SceneObject*>(cur);
}

SceneObject* SceneObject::findChildByName(const std::string& n) const {
  for (auto* c : children_) {
    if (c->name() == n) return c;
    if (auto* d = c->findChildByName(n)) return d;
  }
  return nullptr;
}

SceneObject* SceneObject::root() {
  SceneObject* r = this;
  while (r->parent_) r = r->parent_;
  return r;
}

// Position among the parent's children or, for a root, among its scene's roots. An object found in
// neither list reports 0.
int SceneObject::siblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : (scene() ? scene()->roots_ : std::vector<SceneObject*>{});
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? 0 : static_cast<int>(it - list.begin());
}

void SceneObject::setSiblingIndex(int index) {
  auto* list = parent_ ? &parent_->children_ : (scene() ? &scene()->roots_ : nullptr);
  if (!list) return;
  auto it = std::find(list->begin(), list->end(), this);
  if (it == list->end()) return;
  list->erase(it);
  // Clamped after the erase, when the list is one shorter and its size is the last valid place:
  // among 3 siblings, setAsLastSibling's huge index becomes 2.
  index = std::clamp(index, 0, static_cast<int>(list->size()));
  list->insert(list->begin() + index, this);
}
void SceneObject::setAsLastSibling() { setSiblingIndex(1 << 30); }
void SceneObject::setAsFirstSibling() { setSiblingIndex(0); }

// The walk starts at this object, so an object counts as its own child. setParent relies on that
// to refuse an object as its own parent.
bool SceneObject::isChildOf(const SceneObject* other) const {
  for (const SceneObject* p = this; p; p = p->parent_)
    if (p == other) return true;
  return false;
}

std::string SceneObject::path() const {
  std::string p = name();
  for (const SceneObject* q = parent_; q; q = q->parent_) p = q->name() + "/" + p;
  return p;
}

// The first segment may match at any depth, and the remaining ones are resolved below it by
// findChild. If that fails, the search goes on into the children and then the other roots, so an
// early match on the first name doesn't end it.
SceneObject* SceneObject::find(const std::string& pathOrName) {
  auto parts = splitPath(pathOrName);
  if (parts.empty()) return nullptr;
  std::string rest;
  // Joins all but the first segment again: "a", "b", "c" leaves "b/c", and a plain name leaves it
  // empty.
  for (size_t i = 1; i < parts.size(); ++i) rest += (i > 1 ? "/" : "") + parts[i];
  World& w = World::get();
  std::function<SceneObject*(SceneObject*)> visit = [&](SceneObject* o) -> SceneObject* {
    if (o->destroying_ || !o->active_) return nullptr;
    if (o->name() == parts[0]) {
      SceneObject* hit = rest.empty() ? o : o->findChild(rest);
      // findChild also accepts inactive children, so the hit needs its own activity check.
      if (hit && hit->activeInHierarchy()) return hit;
    }
    for (auto* c : o->children_)
      if (auto* r = visit(c)) return r;
    return nullptr;
  };
  for (auto& s : w.scenes())
    for (auto* r : s->roots_)
      if (auto* hit = visit(r)) return hit;
  return nullptr;
}

std::vector<SceneObject*> SceneObject::findAllWithTag(const std::string& tag) {
  std::vector<SceneObject*> out;
  for (auto& s : World::get().scenes())
    for (auto* r : s->roots_) {
      std::vector<SceneObject*> all;
      r->collect(all, false);
      for (auto* o : all)
        if (o->tag_ == tag) out.push_back(o);
    }
  return out;
}

SceneObject* SceneObject::findWithTag(const std::string& tag) {
  auto all = findAllWithTag(tag);
  return all.empty() ? nullptr : all.front();
}

// Appends parents before their children. A destroying or, unless asked for, inactive object cuts
// off its whole subtree. It tests each object's own flag and not the ancestors above the starting
// one, so a caller who cares must check those first.
void SceneObject::collect(std::vector<SceneObject*>& out, bool includeInactive) const {
  if (destroying_) return;
  if (!includeInactive && !active_) return;
  out.push_back(const_cast<SceneObject*>(this));
  for (auto* c : children_) c->collect(out, includeInactive);
}

bool SceneObject::activeInHierarchy() const {
  for (const SceneObject* p = this; p; p = p->parent_)
    if (!p->active_) return false;
  return true;
}

void SceneObject::setActive(bool on) {
  if (active_ == on) return;
  // Read before the flag changes, because propagateActive compares the old state in the hierarchy
  // with the new one.
  bool was = activeInHierarchy();
  active_ = on;
  propagateActive(was);
}

// Delivers awake/onEnable or onDisable to the subtree whose activity in the hierarchy changed.
void SceneObject::propagateActive(bool wasActive) {
  bool now = activeInHierarchy();
  // Under an inactive parent, flipping the flag changes nothing in the hierarchy, so no callbacks
  // are due.
  if (now == wasActive) return;
  std::vector<SceneObject*> subtree;
  collect(subtree, true);
  for (auto* o : subtree) {
    // On activation, a descendant switched off by its own flag stays inactive. The state is read
    // afresh for each object because an earlier callback may have changed it.
    if (!o->activeInHierarchy() && now) continue;
    // Handles are gathered first because a callback may add components, which can reallocate
    // components_, or destroy some, whose handles then read null.
    std::vector<Handle<Component>> comps;
    for (auto& c : o->components_) comps.emplace_back(c.get());
    for (auto& h : comps) {
      Component* c = h.get();
      if (!c || c->destroying_) continue;
      if (now) {
        // awake runs once in a component's life, on its first activation, even when the component
        // is disabled.
        if (!c->awoken_) {
          c->awoken_ = true;
          guarded("Awake", [&] { c->awake(); });
        }
        // The handle is read again because awake may have destroyed the component or switched the
        // object off. enabledCalled_ pairs the callbacks: onEnable isn't repeated until an
        // onDisable has cleared it.
        if ((c = h.get()) && c->enabled_ && !c->enabledCalled_ && o->activeInHierarchy()) {
          c->enabledCalled_ = true;
          guarded("OnEnable", [&] { c->onEnable(); });
        }
      } else {
        // Routines stop even for a component that is owed no onDisable.
        World::get().stopRoutinesOf(c);
        if (c->enabledCalled_) {
          c->enabledCalled_ = false;
          guarded("OnDisable", [&] { c->onDisable(); });
        }
      }
    }
  }
}

// The scene is read from the root, as setParent clears scene_ on an object that gets a parent.
Scene* SceneObject::scene() const {
  const SceneObject* r = this;
  while (r->parent_) r = r->parent_;
  return r->scene_;
}

void SceneObject::dontDestroyOnLoad() {
  // The whole tree moves, since scene membership belongs to the root.
  SceneObject* r = root();
  World& w = World::get();
  if (r->scene_ == w.dontDestroyScene()) return;
  w.detachRoot(r);
  w.attachRoot(r, w.dontDestroyScene());
}

void SceneObject::setParent(SceneObject* p, bool worldPositionStays) {
  if (p == parent_) return;
  if (p && p->isChildOf(this)) return;  // no cycles
  bool was = activeInHierarchy();
  // World values and scene are read while the old parent is still linked. Afterwards they would be
  // computed from the new place, and a former child would have no scene to return to.
  Vec3 wp = position();
  Quat wr = rotation();
  Vec3 ws = lossyScale();
  Scene* sc = scene();
  World& w = World::get();
  if (parent_) {
    auto& list = parent_->children_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  } else {
    w.detachRoot(this);
  }
  parent_ = p;
  if (p) {
    p->children_.push_back(this);
    scene_ = nullptr;
  } else {
    w.attachRoot(this, sc ? sc : w.activeScene());
  }
  if (worldPositionStays) {
    setPosition(wp);
    setRotation(wr);
    Vec3 ps = p ? p->lossyScale() : Vec3(1);
    // Divides the world scale by the parent's, per axis: world 2 under a parent of 4 stores 0.5.
    // On an axis where the parent's scale is 0, the world scale is stored as it is, which avoids
    // dividing by zero.
    localScale_ = Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z);
  }
  // Needed even when the local values stay the same, because a new parent changes the world
  // values.
  touch();
  // Moving between an active and an inactive parent enables or disables the subtree just as
  // setActive would.
  propagateActive(was);
}

namespace {
bool g_journalOn = false;
uint64_t g_journalEpoch = 1;
// Allocated once and never freed, so an object moved during static destruction still finds a live
// list.
std::vector<Handle<SceneObject>>& journal() {
  static auto* v = new std::vector<Handle<SceneObject>>();
  return *v;
}
}  // namespace

// An object is noted at most once per epoch: three moves in epoch 5 add one entry, and the first
// move in epoch 6 adds another. Descendants aren't stamped, so readers must account for moved
// parents.
void SceneObject::touch() {
  version_ = ++g_transformClock;
  if (g_journalOn && journaledAt_ != g_journalEpoch) {
    journaledAt_ = g_journalEpoch;
    journal().emplace_back(this);
  }
}

void SceneObject::keepMoveJournal(bool on) {
  g_journalOn = on;
  // Drops pending notes and starts a new epoch, so old entries don't show up when the journal is
  // turned on again.
  if (!on) takeMoveJournal();
}

std::vector<Handle<SceneObject>> SceneObject::takeMoveJournal() {
  std::vector<Handle<SceneObject>> out;
  out.swap(journal());
  // Raising the epoch outdates the journaledAt_ mark on all objects at once, without visiting
  // them.
  ++g_journalEpoch;
  return out;
}
uint64_t SceneObject::transformClock() { return g_transformClock; }

// touch() stamps just the object that moved, so the newest stamp up the chain is taken: own 5 and
// parent 9 give 9. Reparenting under an older parent still raises the result, as setParent touches
// the object.
uint64_t SceneObject::transformVersion() const {
  uint64_t v = 0;
  for (const SceneObject* p = this; p; p = p->parent_) v = std::max(v, p->version_);
  return v;
}

Vec3 SceneObject::localEulerAngles() const { return quatToEuler(localRot_); }
namespace {
// Returns true when the value must be rejected, so setters return on true before they write
// anything.
bool refused(const SceneObject& o, const char* setter, bool ok) {
  if (!ok) logError(std::string("SceneObject.") + setter + ": '" + o.name() + "' keeps its value; the new one is not finite");
  return !ok;
}
// Unit length isn't required, but a zero quaternion is rejected because it has no direction and
// its inverse would divide by zero.
bool usableRotation(const Quat& r) { return isFinite(r) && glm::dot(r, r) > 0; }
}  // namespace

void SceneObject::setLocalEulerAngles(const Vec3& e) {
  // Checked before the conversion so that the log names this setter and not setLocalRotation.
  if (refused(*this, "setLocalEulerAngles", isFinite(e))) return;
  setLocalRotation(eulerToQuat(e));
}

Mat4 SceneObject::localToWorld() const {
  Mat4 m = trs(localPos_, localRot_, localScale_);
  return parent_ ? parent_->localToWorld() * m : m;
}
Mat4 SceneObject::worldToLocal() const { return glm::inverse(localToWorld()); }

Vec3 SceneObject::position() const {
  if (!parent_) return localPos_;
  // The parent's matrix is enough, since an object's own rotation and scale don't move its origin.
  return Vec3(parent_->localToWorld() * Vec4(localPos_, 1));
}
Quat SceneObject::rotation() const { return parent_ ? parent_->rotation() * localRot_ : localRot_; }
Vec3 SceneObject::eulerAngles() const { return quatToEuler(rotation()); }
// A per-axis product of scales, so the skew that a rotated child gets under an unevenly scaled
// parent isn't reflected; localToWorld does carry it.
Vec3 SceneObject::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

void SceneObject::setLocalPosition(const Vec3& p) {
  if (refused(*this, "setLocalPosition", isFinite(p))) return;
  localPos_ = p;
  touch();
}
void SceneObject::setLocalRotation(const Quat& r) {
  if (refused(*this, "setLocalRotation", usableRotation(r))) return;
  localRot_ = r;
  touch();
}
void SceneObject::setLocalScale(const Vec3& s) {
  if (refused(*this, "setLocalScale", isFinite(s))) return;
  localScale_ = s;
  touch();
}
void SceneObject::setPosition(const Vec3& p) {
  // A non-finite input skips the conversion and is refused below. The check is on the local
  // result, so it also catches an inverse that isn't finite because a parent is scaled to zero.
  Vec3 local = parent_ && isFinite(p) ? Vec3(parent_->worldToLocal() * Vec4(p, 1)) : p;
  if (refused(*this, "setPosition", isFinite(local))) return;
  localPos_ = local;
  touch();
}
void SceneObject::setRotation(const Quat& r) {
  // Removes the parent's rotation from the left, the reverse of how rotation() composes the two.
  Quat local = parent_ && usableRotation(r) ? glm::inverse(parent_->rotation()) * r : r;
  if (refused(*this, "setRotation", usableRotation(local))) return;
  localRot_ = local;
  touch();
}
void SceneObject::setEulerAngles(const Vec3& e) {
  if (refused(*this, "setEulerAngles", isFinite(e))) return;
  setRotation(eulerToQuat(e));
}
Vec3 SceneObject::forward() const { return rotation() * Vec3(0, 0, 1); }
Vec3 SceneObject::right() const { return rotation() * Vec3(1, 0, 0); }
Vec3 SceneObject::up() const { return rotation() * Vec3(0, 1, 0); }
Vec3 SceneObject::transformPoint(const Vec3& p) const { return Vec3(localToWorld() * Vec4(p, 1)); }
Vec3 SceneObject::inverseTransformPoint(const Vec3& p) const { return Vec3(worldToLocal() * Vec4(p, 1)); }
Vec3 SceneObject::transformDirection(const Vec3& d) const { return rotation() * d; }
Vec3 SceneObject::inverseTransformDirection(const Vec3& d) const { return glm::inverse(rotation()) * d; }
void SceneObject::translate(const Vec3& d, bool worldSpace) {
  if (refused(*this, "translate", isFinite(d))) return;
  // A local offset is rotated but not scaled: (0, 0, 1) moves one world unit along forward even on
  // an object scaled by 5.
  setPosition(position() + (worldSpace ? d : transformDirection(d)));
}
void SceneObject::rotate(const Vec3& e, bool worldSpace) {
  if (refused(*this, "rotate", isFinite(e))) return;
  Quat q = eulerToQuat(e);
  // Multiplying on the left turns about the world axes, and on the right about the object's own
  // axes.
  if (worldSpace)
    setRotation(q * rotation());
  else
    setLocalRotation(localRot_ * q);
}
void SceneObject::lookAt(const Vec3& p, const Vec3& up) {
  if (refused(*this, "lookAt", isFinite(p) && isFinite(up))) return;
  Vec3 d = p - position();
  // A target at the object's own position gives no direction to face, so the rotation is kept.
  if (glm::length(d) > 1e-6f) setRotation(lookRotation(d, up));
}

// Registers the component with the world before any callback. On an inactive object awake and
// onEnable wait until propagateActive delivers them. The result is null when the class is
// unsuitable or when a callback destroyed the new component.
Component* SceneObject::addComponent(const ClassDesc& cls) {
  // Must come before the cast below, which is unchecked and valid just for component classes.
  if (!cls.isComponent || !cls.create) {
    logError("AddComponent: " + cls.name + " is not a component class");
    return nullptr;
  }
  Component* c = static_cast<Component*>(cls.create());
  c->owner_ = this;
  components_.emplace_back(c);
  World::get().registerComponent(c);
  Handle<Component> h(c);
  if (activeInHierarchy()) {
    c->awoken_ = true;
    guarded("Awake", [&] { c->awake(); });
    // awake may have destroyed or disabled the component, deactivated the object or already caused
    // onEnable, so each is tested again.
    if ((c = h.get()) && c->enabled_ && !c->enabledCalled_ && activeInHierarchy() && !c->destroying_) {
      c->enabledCalled_ = true;
      guarded("OnEnable", [&] { c->onEnable(); });
    }
  }
  return h.get();
}

Component* SceneObject::addComponentByName(const std::string& className) {
  const ClassDesc* cls = ClassRegistry::find(className);
  if (!cls) {
    logError("AddComponent: no component class named " + className);
    return nullptr;
  }
  return addComponent(*cls);
}

// The first match in the order of adding wins, and isA lets a component of a derived class match
// too.
Component* SceneObject::getComponent(const ClassDesc& cls) const {
  for (auto& c : components_)
    if (!c->destroying_ && c->isA(cls)) return c.get();
  return nullptr;
}

std::vector<Component*> SceneObject::getComponents(const ClassDesc& cls) const {
  std::vector<Component*> out;
  for (auto& c : components_)
    if (!c->destroying_ && c->isA(cls)) out.push_back(c.get());
  return out;
}

Component* SceneObject::getComponentInChildren(const ClassDesc& cls, bool includeInactive) const {
  // Covers the ancestors of the starting object; below it, testing each child's own flag is
  // enough.
  if (!includeInactive && !activeInHierarchy()) return nullptr;
  if (auto* c = getComponent(cls)) return c;
  for (auto* ch : children_) {
    if (ch->destroying_ || (!includeInactive && !ch->active_)) continue;
    if (auto* c = ch->getComponentInChildren(cls, includeInactive)) return c;
  }
  return nullptr;
}

std::vector<Component*> SceneObject::getComponentsInChildren(const ClassDesc& cls, bool includeInactive) const {
  std::vector<Component*> out;
  if (!includeInactive && !activeInHierarchy()) return out;
  std::vector<SceneObject*> all;
  collect(all, includeInactive);
  for (auto* o : all)
    for (auto* c : o->getComponents(cls)) out.push_back(c);
  return out;
}

// Starts at this object and ignores activity, so it can return a component on an inactive parent.
Component* SceneObject::getComponentInParent(const ClassDesc& cls) const {
  for (const SceneObject* p = this; p; p = p->parent_)
    if (auto* c = p->getComponent(cls)) return c;
  return nullptr;
}

bool SceneObject::sendMessage(const std::string& method, const Value& arg, bool requireReceiver) {
  // Receivers are fixed before the first call: components added by a receiver don't get this
  // message, and those destroyed by one are skipped.
  std::vector<Handle<Component>> comps;
  for (auto& c : components_)
    if (!c->destroying_) comps.emplace_back(c.get());
  bool taken = false;
  for (auto& h : comps) {
    Component* c = h.get();
    if (!c) continue;
    if (auto* m = c->classDesc()->findMethod(method)) {
      // Set before the call, so a message counts as taken once a method is found, however the call
      // ends.
      taken = true;
      guarded("SendMessage", [&] { m->call(c, arg); });
    }
  }
  if (!taken && requireReceiver) logError("SendMessage " + method + " has no receiver!");
  return taken;
}

// Targets are gathered once as handles, so objects destroyed by an earlier receiver are skipped.
// Each sendMessage gets false for requireReceiver, which leaves a single log entry for the whole
// subtree instead of one per object.
bool SceneObject::broadcastMessage(const std::string& method, const Value& arg, bool requireReceiver) {
  std::vector<SceneObject*> all;
  collect(all, false);
  std::vector<Handle<SceneObject>> hs(all.begin(), all.end());
  bool taken = false;
  for (auto& h : hs)
    if (auto* o = h.get()) taken |= o->sendMessage(method, arg, false);
  if (!taken && requireReceiver) logError("BroadcastMessage " + method + " has no receiver!");
  return taken;
}

void destroy(Object* obj, float delay) {
  if (obj) World::get().scheduleDestroy(obj, delay);
}
void destroyImmediate(Object* obj) {
  if (obj) World::get().destroyDetached(obj);
}

}  // namespace engine
