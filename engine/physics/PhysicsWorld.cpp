/*
 * Keeps one Bullet world in step with the enabled colliders and turns their overlaps into enter,
 * stay and exit callbacks. Sync looks only at colliders below moved objects and at those noted as
 * changed, unless dirty_ asks for all of them. Each trigger step syncs, tests the overlapping
 * pairs and compares the result with contacts_ from the step before. Callbacks can disable or
 * destroy colliders, so contacts hold handles and the bookkeeping is finished before events go
 * out.
 */
#include "engine/physics/PhysicsWorld.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>

#include "engine/core/Barrier.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"

namespace engine {
namespace {
// Broadphase groups: solid colliders pair only with triggers, so the pair cache holds exactly
// the overlaps trigger contacts can come from. Both keep the default query bit in their mask,
// so every query still sees them.
constexpr int kQueryBit = btBroadphaseProxy::DefaultFilter;
constexpr int kSolidGroup = 0x40;
constexpr int kTriggerGroup = 0x80;

// Whether two colliders touch (not only their boxes).
struct PairTouch : btCollisionWorld::ContactResultCallback {
  bool touching = false;
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*,
                           int, int) override {
    if (cp.getDistance() <= btScalar(1e-4)) touching = true;
    return 0;
  }
};
}  // namespace

PhysicsWorld& PhysicsWorld::get() {
  static PhysicsWorld w;
  return w;
}

// Each part holds raw pointers to the ones before it, so the members must stay declared in this
// order; they are destroyed in reverse, the world first.
PhysicsWorld::PhysicsWorld()
    : config_(std::make_unique<btDefaultCollisionConfiguration>()),
      dispatcher_(std::make_unique<btCollisionDispatcher>(config_.get())),
      broadphase_(std::make_unique<btDbvtBroadphase>()),
      world_(std::make_unique<btCollisionWorld>(dispatcher_.get(), broadphase_.get(), config_.get())) {
  world_->setForceUpdateAllAabbs(false);
}

// The colliders own their bodies, so each body is taken out before the world goes away, and none
// still claims to be in it.
PhysicsWorld::~PhysicsWorld() {
  for (Collider* c : colliders_) {
    world_->removeCollisionObject(c->body_.get());
    c->inWorld_ = false;
  }
}

Collider* PhysicsWorld::colliderOf(const btCollisionObject* obj) {
  return obj ? static_cast<Collider*>(obj->getUserPointer()) : nullptr;
}

bool PhysicsWorld::accepts(const Collider* c, uint32_t layerMask, bool hitTriggers) {
  if (!c || !c->inWorld_) return false;
  if (!hitTriggers && c->isTrigger()) return false;
  int layer = c->sceneObject() ? c->sceneObject()->layer() : 0;
  // The range test comes first because shifting by 32 or more is undefined. Layer 3 passes when
  // the mask has bit 0x8.
  return layer >= 0 && layer < 32 && (layerMask & (1u << layer));
}

void PhysicsWorld::ensureHook() {
  if (hookId_) return;
  hookId_ = Runtime::addHook(Phase::PhysicsStep, [] { PhysicsWorld::get().stepTriggers(); });
}

void PhysicsWorld::add(Collider* c) {
  if (c->inWorld_ || !c->sceneObject()) return;
  if (!c->body_) {
    c->body_ = std::make_unique<btCollisionObject>();
    c->body_->setUserPointer(c);
    c->body_->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
  }
  // The body needs its shape and place before it is added, because Bullet computes its box on
  // entry.
  c->syncTransform(true);
  addBody(c);
  c->inWorld_ = true;
  // The move journal runs only while there are colliders, so this test must come before the push.
  if (colliders_.empty()) SceneObject::keepMoveJournal(true);
  colliders_.push_back(c);
  ensureHook();
}

// Bullet pairs two bodies only if each one's mask holds the other's group. Solid against solid
// fails, as 0x40 is not in the solid mask; solid against trigger passes both ways.
void PhysicsWorld::addBody(Collider* c) {
  if (c->isTrigger())
    world_->addCollisionObject(c->body_.get(), kTriggerGroup, kQueryBit | kSolidGroup | kTriggerGroup);
  else
    world_->addCollisionObject(c->body_.get(), kSolidGroup, kQueryBit | kTriggerGroup);
}

void PhysicsWorld::refilter(Collider* c) {
  if (!c->inWorld_) return;
  // Groups are fixed when a body is added, so it has to leave and enter again; leaving also drops
  // its cached pairs.
  world_->removeCollisionObject(c->body_.get());
  addBody(c);
}

void PhysicsWorld::noteChanged(Collider* c) {
  // The flag keeps a collider from being queued twice between syncs.
  if (c->noted_) return;
  c->noted_ = true;
  changed_.emplace_back(c);
}

void PhysicsWorld::remove(Collider* c, bool notify) {
  if (!c->inWorld_) return;
  world_->removeCollisionObject(c->body_.get());
  c->inWorld_ = false;
  colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), c), colliders_.end());
  // Its contacts by the two indexes, in key order as the exits go out.
  const uint64_t s = c->serial();
  std::vector<std::pair<uint64_t, uint64_t>> keys;
  // Serial 5 with contacts (2, 5) and (5, 9) finds (5, 9) here and (2, 5) through the second
  // index, which stores it as (5, 2).
  for (auto it = contacts_.lower_bound({s, 0}); it != contacts_.end() && it->first.first == s; ++it) keys.push_back(it->first);
  for (auto it = contactsByHigher_.lower_bound({s, 0}); it != contactsByHigher_.end() && it->first == s; ++it)
    keys.emplace_back(it->second, s);
  std::sort(keys.begin(), keys.end());
  std::vector<Contact> gone;
  for (auto& key : keys) {
    auto it = contacts_.find(key);
    if (it == contacts_.end()) continue;
    gone.push_back(it->second);
    contacts_.erase(it);
    // Both indexes must lose the key together, or a later remove would find stale pairs.
    contactsByHigher_.erase({key.second, key.first});
  }
  if (colliders_.empty()) SceneObject::keepMoveJournal(false);
  if (colliders_.empty() && hookId_) {
    Runtime::removeHook(hookId_);
    hookId_ = 0;
  }
  // Exits go out last, when the collider is fully gone from the lists, so a callback may add or
  // remove colliders itself.
  if (!notify) return;
  for (auto& k : gone) {
    deliver(Event::Exit, k.a, k.b);
    deliver(Event::Exit, k.b, k.a);
  }
}

void PhysicsWorld::syncOne(Collider* c) {
  SceneObject* o = c->sceneObject();
  // A collider can be reached through a moved parent, its own moved object and the changed list;
  // the epoch lets only the first visit in a sync do the work.
  if (!o || c->syncedAt_ == syncEpoch_) return;
  c->syncedAt_ = syncEpoch_;
  // Compared by magnitude, so flipping a scale from 2 to -2 needs no new shape.
  bool shapeChange = c->shapeDirty_ || glm::abs(o->lossyScale()) != c->builtScale_;
  if (!shapeChange && o->transformVersion() == c->seenVersion_) return;
  if (shapeChange) {
    // A new shape: take the object out and back in so no cached pair keeps the old one.
    world_->removeCollisionObject(c->body_.get());
    c->syncTransform(true);
    addBody(c);
  } else {
    c->syncTransform(false);
    // The broadphase keeps the old box until told otherwise, and would miss overlaps at the new
    // place.
    world_->updateSingleAabb(c->body_.get());
  }
}

void PhysicsWorld::syncSubtree(SceneObject* o) {
  for (auto& comp : o->components())
    if (comp->isA(Collider::staticClass())) {
      auto* c = static_cast<Collider*>(comp.get());
      if (c->inWorld_) syncOne(c);
    }
  // Children move with their parent, so their colliders need a look too.
  for (SceneObject* child : o->children()) syncSubtree(child);
}

void PhysicsWorld::sync() {
  uint64_t clock = SceneObject::transformClock();
  // Every query calls sync, so the case where nothing moved has to stay cheap.
  if (!dirty_ && clock == syncedClock_ && changed_.empty()) return;
  // Raised before any visit, so the first sync runs as 1 and can't match a new collider's
  // syncedAt_ of 0.
  ++syncEpoch_;
  // Taken even when dirty_ makes it unneeded, so old entries don't pile up for the next sync.
  auto moved = SceneObject::takeMoveJournal();
  if (dirty_) {
    for (Collider* c : colliders_) syncOne(c);
  } else {
    for (auto& h : moved)
      if (SceneObject* o = h.get()) syncSubtree(o);
  }
  // Moved to a local list so that anything noted during the visits lands in a fresh one.
  auto changed = std::move(changed_);
  changed_.clear();
  for (auto& h : changed)
    if (Collider* c = h.get()) {
      c->noted_ = false;
      if (c->inWorld_) syncOne(c);
    }
  syncedClock_ = clock;
  dirty_ = false;
}

void PhysicsWorld::deliver(Event e, const Handle<Collider>& self, const Handle<Collider>& other) {
  Collider* s = self.get();
  Collider* o = other.get();
  if (!s || !o) return;
  SceneObject* obj = s->sceneObject();
  if (!obj || obj->destroying()) return;
  // A callback may add or remove components, so the loop runs over a copy of handles and looks
  // each one up again. The other collider is also looked up before each call, since an earlier
  // receiver may have destroyed it.
  std::vector<Handle<Component>> receivers;
  for (auto& comp : obj->components()) receivers.emplace_back(comp.get());
  for (auto& h : receivers) {
    Component* comp = h.get();
    if (!comp || !comp->isActiveAndEnabled() || !(o = other.get())) continue;
    switch (e) {
      case Event::Enter: guarded("OnTriggerEnter", [&] { comp->onTriggerEnter(o); }); break;
      case Event::Stay: guarded("OnTriggerStay", [&] { comp->onTriggerStay(o); }); break;
      case Event::Exit: guarded("OnTriggerExit", [&] { comp->onTriggerExit(o); }); break;
    }
  }
}

void PhysicsWorld::stepTriggers() {
  sync();
  // The broadphase keeps the overlapping boxes up to date as colliders move; only those pairs
  // are tested, and the map orders them by creation, not by where the pair cache put them.
  world_->computeOverlappingPairs();
  std::map<std::pair<uint64_t, uint64_t>, Contact> now;
  btBroadphasePairArray& pairs = world_->getPairCache()->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) {
    auto* o0 = static_cast<btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
    Collider* a = colliderOf(o0);
    Collider* b = colliderOf(o1);
    if (!a || !b || a == b || !(a->isTrigger() || b->isTrigger())) continue;
    // Colliders on the same object never trigger each other.
    if (!a->inWorld_ || !b->inWorld_ || a->sceneObject() == b->sceneObject()) continue;
    PairTouch touch;
    world_->contactPairTest(o0, o1, touch);
    if (!touch.touching) continue;
    // The older collider goes first, so a pair has the same key whichever way round the broadphase
    // holds it.
    if (b->serial() < a->serial()) std::swap(a, b);
    now.emplace(std::make_pair(a->serial(), b->serial()), Contact{a, b});
  }
  struct Pending {
    Event e;
    Contact k;
  };
  // With (1, 2) and (1, 3) before and (1, 3) and (1, 4) now, this lists exit (1, 2), then stay (1,
  // 3), then enter (1, 4).
  std::vector<Pending> events;
  for (auto& [key, k] : contacts_)
    if (!now.count(key)) events.push_back({Event::Exit, k});
  for (auto& [key, k] : now) events.push_back({contacts_.count(key) ? Event::Stay : Event::Enter, k});
  // Replaced only after both comparisons above, but before any callback, so a remove made inside a
  // callback finds the current contacts.
  contacts_ = std::move(now);
  contactsByHigher_.clear();
  for (auto& [key, k] : contacts_) contactsByHigher_.emplace(key.second, key.first);

  for (auto& p : events) {
    // A callback may have switched either side off; its exits were sent then.
    if (p.e != Event::Exit) {
      Collider* a = p.k.a.get();
      Collider* b = p.k.b.get();
      if (!a || !b || !a->inWorld_ || !b->inWorld_) continue;
    }
    // Both sides hear of it, the older collider's object first. A pending exit has already left
    // contacts_, so remove would not send it and it goes out from here.
    deliver(p.e, p.k.a, p.k.b);
    deliver(p.e, p.k.b, p.k.a);
  }
}

}  // namespace engine
