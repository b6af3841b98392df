/*
 * Owns the scene objects and runs the phases of a frame over them: starts, updates, delayed calls,
 * coroutines and destruction. A new component enters both the start list and the update list, and
 * gets updates once runStarts() has started it. These lists hold handles that read null after
 * destruction, so they own nothing. Callbacks may add or destroy entries during a pass, so the
 * update, routine and invoke loops fix their count beforehand, go by index, and leave removal to
 * the end or to a later pass.
 */
#include "engine/core/World.h"

#include <algorithm>

#include "engine/core/Barrier.h"
#include "engine/core/Time.h"

namespace engine {

// Held through unique_ptr, so a reference to an entry stays good when a resumed routine starts
// another and the vector grows. `running` keeps an entry from being resumed again or destroyed
// while its body is executing; `stopped` marks it for removal.
struct World::RoutineEntry {
  RoutineId id = 0;
  Handle<Component> host;
  Routine::Handle h;
  bool running = false;
  bool stopped = false;
};

struct World::InvokeEntry {
  Handle<Component> target;
  std::string method;
  float due = 0;
  // Zero or less means a single call; a positive value is the repeat interval in seconds.
  float rate = -1;
  bool cancelled = false;
};

struct World::DelayedDestroy {
  Handle<Object> target;
  float due = 0;
};

namespace detail {
thread_local Component* g_currentHost = nullptr;
Component* currentRoutineHost() { return g_currentHost; }
}  // namespace detail

std::vector<SceneObject*> Scene::rootObjects() const {
  std::vector<SceneObject*> out;
  // A root waiting in the destroy queue is still in roots_, so it is filtered out here.
  for (auto* r : roots_)
    if (!r->destroying()) out.push_back(r);
  return out;
}

World& World::get() {
  static World w;
  return w;
}

World::World() {
  // dontDestroy_ is still null here, so createScene() finds no position to insert before and
  // appends. The persistent scene is then pushed after it, which sets up the order that later
  // inserts keep.
  active_ = createScene("Untitled");
  auto dd = std::make_unique<Scene>();
  dd->name_ = "DontDestroyOnLoad";
  // Ordinary handles count up from 1, so -1 stays distinct.
  dd->handle_ = -1;
  dontDestroy_ = dd.get();
  scenes_.push_back(std::move(dd));
}

Scene* World::createScene(const std::string& name) {
  auto s = std::make_unique<Scene>();
  s->name_ = name;
  s->handle_ = nextSceneHandle_++;
  Scene* raw = s.get();
  // Keep the don't-destroy scene last, so finds walk loaded scenes first.
  auto pos = std::find_if(scenes_.begin(), scenes_.end(), [&](auto& p) { return p.get() == dontDestroy_; });
  scenes_.insert(pos, std::move(s));
  return raw;
}

Scene* World::findScene(const std::string& name) const {
  for (auto& s : scenes_)
    if (s->name_ == name && s.get() != dontDestroy_) return s.get();
  return nullptr;
}

void World::unloadScene(Scene* scene) {
  if (!scene || scene == dontDestroy_) return;
  // destroyTree() takes each root out of scene->roots_, so the loop walks a copy.
  auto roots = scene->roots_;
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) destroyTree(*it);
  scene->loaded_ = false;
  auto pos = std::find_if(scenes_.begin(), scenes_.end(), [&](auto& p) { return p.get() == scene; });
  if (pos != scenes_.end()) scenes_.erase(pos);
  if (active_ == scene) {
    active_ = nullptr;
    // There is no break, so the last match wins: with A and B left, B becomes active.
    for (auto& s : scenes_)
      if (s.get() != dontDestroy_) active_ = s.get();
    if (!active_) active_ = createScene("Untitled");
  }
}

void World::adopt(SceneObject* obj, Scene* scene) {
  // Must be read before the push: the current size is the index the object is about to get.
  // destroyTree() relies on it to find the slot without a search.
  obj->ownedAt_ = owned_.size();
  owned_.emplace_back(obj);
  attachRoot(obj, scene ? scene : active_);
}

void World::attachRoot(SceneObject* obj, Scene* scene) {
  obj->scene_ = scene;
  scene->roots_.push_back(obj);
}

void World::detachRoot(SceneObject* obj) {
  // An object with no scene is in no root list, so there is nothing to remove.
  if (!obj->scene_) return;
  auto& r = obj->scene_->roots_;
  r.erase(std::remove(r.begin(), r.end(), obj), r.end());
  obj->scene_ = nullptr;
}

void World::registerComponent(Component* c) {
  components_.emplace_back(c);
  pendingStart_.emplace_back(c);
}

// Empty because the lists hold handles: walk() erases those that read null, and runStarts() skips
// them.
void World::unregisterComponent(Component*) {}

void World::runStarts() {
  // Components that become enabled later stay pending until then.
  std::vector<Handle<Component>> still;
  // Taken out first, so components registered by a start() land in the fresh list and wait for the
  // next call.
  auto pending = std::move(pendingStart_);
  pendingStart_.clear();
  for (auto& h : pending) {
    Component* c = h.get();
    if (!c || c->started_ || c->destroying_) continue;
    if (!c->isActiveAndEnabled()) {
      still.push_back(h);
      continue;
    }
    // Set before the call, so a start() that leads back here cannot run twice.
    c->started_ = true;
    guarded("Start", [&] { c->start(); });
  }
  for (auto& h : still) pendingStart_.push_back(h);
}

template <class F>
static void walk(std::vector<Handle<Component>>& list, const char* what, F&& call) {
  // Components added during the pass lie beyond n and wait for the next one. Indexing matters
  // because such an addition may reallocate the list.
  size_t n = list.size();
  bool holes = false;
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i].get();
    if (!c) {
      holes = true;
      continue;
    }
    if (!c->started() || !c->isActiveAndEnabled()) continue;
    guarded(what, [&] { call(c); });
  }
  // Erased after the loop, since removal inside it would shift the indexes and skip components.
  if (holes) list.erase(std::remove_if(list.begin(), list.end(), [](auto& h) { return !h.get(); }), list.end());
}

void World::runFixedUpdate() {
  walk(components_, "FixedUpdate", [](Component* c) { c->fixedUpdate(); });
}
void World::runUpdate() {
  walk(components_, "Update", [](Component* c) { c->update(); });
}
void World::runLateUpdate() {
  walk(components_, "LateUpdate", [](Component* c) { c->lateUpdate(); });
}

void World::broadcastFocus(bool focus) {
  walk(components_, "OnApplicationFocus", [&](Component* c) { c->onApplicationFocus(focus); });
}
void World::broadcastQuit() {
  walk(components_, "OnApplicationQuit", [](Component* c) { c->onApplicationQuit(); });
}

// ---- routines ----

RoutineId World::startRoutine(Component* host, Routine routine) {
  if (!routine) return 0;
  auto e = std::make_unique<RoutineEntry>();
  e->id = nextRoutine_++;
  e->host = host;
  e->h = routine.release();
  RoutineId id = e->id;
  RoutineEntry* raw = e.get();
  routines_.push_back(std::move(e));
  // The body runs at once up to its first wait, before the caller has received the id.
  resumeEntry(*raw);
  return id;
}

void World::resumeEntry(RoutineEntry& e) {
  e.running = true;
  // A routine may start another while running, so the previous host is saved and put back
  // afterwards.
  Component* prev = detail::g_currentHost;
  detail::g_currentHost = e.host.get();
  // Cleared so that an old wait is not taken for a new one; the body sets the next wait when it
  // yields.
  e.h.promise().wait = WaitKind::None;
  e.h.resume();  // exceptions are caught by the promise
  detail::g_currentHost = prev;
  e.running = false;
  if (e.h.done()) {
    if (auto st = e.h.promise().state) st->done = true;
    e.stopped = true;
  }
}

void World::stopRoutine(RoutineId id) {
  // Marks the entry without destroying the coroutine, since a routine may be stopping itself.
  // runRoutines() frees it later.
  for (auto& e : routines_)
    if (e->id == id) e->stopped = true;
}

void World::stopRoutinesOf(const Component* host) {
  for (auto& e : routines_)
    if (e->host.get() == host) e->stopped = true;
}

size_t World::routineCount() const {
  size_t n = 0;
  for (auto& e : routines_)
    if (!e->stopped) ++n;
  return n;
}

void World::runRoutines() {
  size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineEntry* e = routines_[i].get();
    if (e->stopped || e->running) continue;
    Component* host = e->host.get();
    // An inactive object ends its routines for good; reactivating it does not resume them.
    // Disabling just the component does not stop them.
    if (!host || host->destroying() || !host->sceneObject()->activeInHierarchy()) {
      e->stopped = true;
      continue;
    }
    auto& p = e->h.promise();
    bool ready = false;
    switch (p.wait) {
      // Strictly greater, so a routine that yields in frame 10 goes on in frame 11 at the
      // earliest.
      case WaitKind::NextFrame: ready = Time::frameCount() > p.yieldFrame; break;
      case WaitKind::GameTime: ready = Time::time() >= p.until; break;
      case WaitKind::RealTime: ready = Time::realtimeSinceStartup() >= p.until; break;
      case WaitKind::Until: ready = !p.pred || p.pred(); break;
      case WaitKind::None: ready = true; break;
      // EndOfFrame lands here and stays waiting; runEndOfFrameRoutines() resumes it.
      default: break;
    }
    if (ready) resumeEntry(*e);
  }
  // Finished and stopped routines go once nothing runs them.
  for (auto& e : routines_)
    if (e->stopped && !e->running && e->h) {
      // Set for stopped routines too, so whoever watches this state does not wait on one that was
      // cut short.
      if (auto st = e->h.promise().state) st->done = true;
      e->h.destroy();
      e->h = nullptr;
    }
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](auto& e) { return !e->h; }), routines_.end());
}

void World::runEndOfFrameRoutines() {
  size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineEntry* e = routines_[i].get();
    // Finished entries are kept here; the next runRoutines() removes them.
    if (e->stopped || e->running || e->h.promise().wait != WaitKind::EndOfFrame) continue;
    Component* host = e->host.get();
    if (!host || host->destroying() || !host->sceneObject()->activeInHierarchy()) {
      e->stopped = true;
      continue;
    }
    resumeEntry(*e);
  }
}

// ---- delayed calls ----

void World::invoke(Component* c, const std::string& method, float delay, float rate) {
  // A negative delay counts as 0, so the call is due at the next runInvokes().
  invokes_.push_back({Handle<Component>(c), method, Time::time() + std::max(0.f, delay), rate, false});
}

void World::cancelInvoke(const Component* c, const std::string* method) {
  for (auto& e : invokes_)
    if (e.target.get() == c && (!method || e.method == *method)) e.cancelled = true;
}

bool World::isInvoking(const Component* c, const std::string& method) const {
  for (auto& e : invokes_)
    if (!e.cancelled && e.target.get() == c && e.method == method) return true;
  return false;
}

void World::runInvokes() {
  float now = Time::time();
  size_t n = invokes_.size();
  for (size_t i = 0; i < n; ++i) {
    if (invokes_[i].cancelled || now < invokes_[i].due) continue;
    Component* c = invokes_[i].target.get();
    if (!c || c->destroying()) {
      invokes_[i].cancelled = true;
      continue;
    }
    // Copied because the call may add invokes and reallocate the vector, which would leave a
    // reference into it dangling.
    std::string method = invokes_[i].method;
    // Advancing from the due time rather than from now keeps the rhythm: due 1.0 with rate 0.5
    // becomes 1.5 even when run at 1.2. An entry fires at most once per pass, so one that is far
    // behind catches up over several.
    if (invokes_[i].rate > 0)
      invokes_[i].due += invokes_[i].rate;
    else
      invokes_[i].cancelled = true;
    guarded("Invoke", [&] {
      if (!c->callByName(method))
        logError("Trying to Invoke method: " + c->classDesc()->name + "." + method + " couldn't be called.");
    });
  }
  invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](auto& e) { return e.cancelled || !e.target.get(); }),
                 invokes_.end());
}

// ---- destruction ----

void World::scheduleDestroy(Object* obj, float delay) {
  if (delay > 0) {
    delayedDestroys_.push_back({Handle<Object>(obj), Time::time() + delay});
    return;
  }
  // The whole subtree is marked at once though it is destroyed later, so destroying() holds for
  // the children too. A repeated request finds the mark and returns.
  if (auto* so = dynamic_cast<SceneObject*>(obj)) {
    if (so->destroying_) return;
    std::vector<SceneObject*> all;
    so->collect(all, true);
    for (auto* o : all) o->destroying_ = true;
  } else if (auto* c = dynamic_cast<Component*>(obj)) {
    if (c->destroying_) return;
    c->destroying_ = true;
  }
  destroyQueue_.emplace_back(obj);
}

void World::runDestroys() {
  float now = Time::time();
  for (auto& d : delayedDestroys_)
    if (d.target.get() && now >= d.due) {
      // With delay 0 this goes to destroyQueue_ and never back into the list being looped over.
      scheduleDestroy(d.target.get(), 0);
      d.target.reset();
    }
  delayedDestroys_.erase(
      std::remove_if(delayedDestroys_.begin(), delayedDestroys_.end(), [](auto& d) { return !d.target.get(); }),
      delayedDestroys_.end());
  // Callbacks may destroy more; run until the queue is empty.
  while (!destroyQueue_.empty()) {
    // Each round works on its own batch, so objects queued by callbacks go to the next round.
    auto queue = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (auto& h : queue)
      if (Object* o = h.get()) destroyNow(o);
  }
  // Freed after every callback of the frame has returned; destructors may bury more.
  while (!graveyard_.empty()) {
    // The batch is freed as `dead` leaves scope, at the end of each round.
    auto dead = std::move(graveyard_);
    graveyard_.clear();
  }
}

void World::bury(std::unique_ptr<Object> obj) {
  // Drops the id while the object still exists, so handles stop finding it before its memory goes.
  obj->detachId();
  graveyard_.push_back(std::move(obj));
}

void World::destroyDetached(Object* obj) {
  // A counter rather than a flag, so a nested call does not end the deferral for the outer one.
  ++deferFree_;
  destroyNow(obj);
  --deferFree_;
}

static void finishComponent(Component* c) {
  World::get().stopRoutinesOf(c);
  World::get().cancelInvoke(c, nullptr);
}

void World::destroyNow(Object* obj) {
  if (auto* so = dynamic_cast<SceneObject*>(obj)) {
    destroyTree(so);
    return;
  }
  if (auto* c = dynamic_cast<Component*>(obj)) {
    c->destroying_ = true;
    finishComponent(c);
    // Each callback may destroy the component itself, so the pointer is fetched again through the
    // handle before every further use.
    Handle<Component> h(c);
    if (c->enabledCalled_) {
      // Cleared before the call, so a nested destroy does not send OnDisable twice.
      c->enabledCalled_ = false;
      guarded("OnDisable", [&] { c->onDisable(); });
    }
    if ((c = h.get()) && c->awoken_) guarded("OnDestroy", [&] { c->onDestroy(); });
    if ((c = h.get()) && c->owner_) {
      auto& list = c->owner_->components_;
      auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; });
      if (it != list.end()) {
        // release() empties the slot, so the erase below frees nothing and the graveyard becomes
        // the owner.
        if (deferFree_) bury(std::unique_ptr<Object>(it->release()));
        list.erase(it);  // deletes it unless buried
      }
    }
    return;
  }
  if (obj->pooled())
    Object::destroyPooled(obj);  // a pooled plain object goes back to its free list at once
  else if (deferFree_)
    bury(std::unique_ptr<Object>(obj));
  else
    delete obj;  // plain objects and assets
}

void World::destroyTree(SceneObject* obj) {
  Handle<SceneObject> self(obj);
  std::vector<SceneObject*> all;
  obj->collect(all, true);
  for (auto* o : all) o->destroying_ = true;
  // Children last first, then the object itself.
  auto kids = obj->children_;
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (Handle<SceneObject>(*it).get()) destroyTree(*it);
  // A callback of a child may have destroyed this object as well; then nothing here may be
  // touched.
  if (!self.get()) return;
  std::vector<Handle<Component>> comps;
  for (auto& c : obj->components_) comps.emplace_back(c.get());
  for (auto& h : comps) {
    Component* c = h.get();
    if (!c) continue;
    finishComponent(c);
    if (c->enabledCalled_) {
      c->enabledCalled_ = false;
      guarded("OnDisable", [&] { c->onDisable(); });
    }
    if ((c = h.get()) && c->awoken_) guarded("OnDestroy", [&] { c->onDestroy(); });
  }
  if (!self.get()) return;
  if (obj->parent_) {
    // Children go last first, so the search from the back finds each at once.
    auto& l = obj->parent_->children_;
    auto at = std::find(l.rbegin(), l.rend(), obj);
    // A reverse iterator's base() is one past its element, hence the next(): for the last of three
    // children this yields index 2, not the end.
    if (at != l.rend()) l.erase(std::next(at).base());
    obj->parent_ = nullptr;
  } else {
    detachRoot(obj);
  }
  // The children already went; anything re-parented under it meanwhile goes too.
  while (!obj->children_.empty()) destroyTree(obj->children_.back());
  if (deferFree_)
    for (auto& c : obj->components_) bury(std::unique_ptr<Object>(c.release()));
  obj->components_.clear();
  // By its noted place, not a search: destroying one object costs the same in any world.
  const size_t at = obj->ownedAt_;
  if (at < owned_.size() && owned_[at].get() == obj) {
    // The last object fills the gap: destroying A in [A, B, C] puts C at index 0, notes that index
    // in it and pops A. If obj is itself last, the second line writes to obj, so SIZE_MAX has to
    // be set after it.
    std::swap(owned_[at], owned_.back());
    owned_[at]->ownedAt_ = at;
    obj->ownedAt_ = SIZE_MAX;
    if (deferFree_) bury(std::unique_ptr<Object>(owned_.back().release()));
    owned_.pop_back();
  }
}

void World::clear() {
  clearing_ = true;
  for (auto& s : scenes_) {
    auto roots = s->roots_;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) destroyTree(*it);
  }
  // Coroutine frames are released by hand, as the entries do not destroy them when the vector is
  // cleared.
  for (auto& e : routines_)
    if (e->h) e->h.destroy();
  routines_.clear();
  invokes_.clear();
  destroyQueue_.clear();
  delayedDestroys_.clear();
  graveyard_.clear();
  components_.clear();
  pendingStart_.clear();
  // dontDestroy_ must keep pointing at a living scene, so that one stays, emptied of its objects,
  // and createScene() can again insert before it.
  scenes_.erase(std::remove_if(scenes_.begin(), scenes_.end(), [&](auto& s) { return s.get() != dontDestroy_; }),
                scenes_.end());
  active_ = createScene("Untitled");
  clearing_ = false;
}

}  // namespace engine
