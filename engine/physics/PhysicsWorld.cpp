#include "engine/physics/PhysicsWorld.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <set>

#include "engine/core/Barrier.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"

namespace engine {
namespace {
// Everything a trigger touches or holds, except itself and colliders of its own object.
struct TriggerContacts : btCollisionWorld::ContactResultCallback {
  const Collider* self;
  std::set<Collider*> found;
  explicit TriggerContacts(const Collider* c) : self(c) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const Collider* c = PhysicsWorld::colliderOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return c && c != self && c->sceneObject() != self->sceneObject();
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    if (cp.getDistance() > btScalar(1e-4)) return 0;
    const btCollisionObject* other = w0->getCollisionObject();
    if (PhysicsWorld::colliderOf(other) == self) other = w1->getCollisionObject();
    if (Collider* c = PhysicsWorld::colliderOf(other)) found.insert(c);
    return 0;
  }
};
}  // namespace

PhysicsWorld& PhysicsWorld::get() {
  static PhysicsWorld w;
  return w;
}

PhysicsWorld::PhysicsWorld()
    : config_(std::make_unique<btDefaultCollisionConfiguration>()),
      dispatcher_(std::make_unique<btCollisionDispatcher>(config_.get())),
      broadphase_(std::make_unique<btDbvtBroadphase>()),
      world_(std::make_unique<btCollisionWorld>(dispatcher_.get(), broadphase_.get(), config_.get())) {
  world_->setForceUpdateAllAabbs(false);
}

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
  c->syncTransform(true);
  world_->addCollisionObject(c->body_.get());
  c->inWorld_ = true;
  colliders_.push_back(c);
  ensureHook();
}

void PhysicsWorld::remove(Collider* c, bool notify) {
  if (!c->inWorld_) return;
  world_->removeCollisionObject(c->body_.get());
  c->inWorld_ = false;
  colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), c), colliders_.end());
  std::vector<Contact> gone;
  for (auto it = contacts_.begin(); it != contacts_.end();) {
    if (it->second.a.get() == c || it->second.b.get() == c) {
      gone.push_back(it->second);
      it = contacts_.erase(it);
    } else {
      ++it;
    }
  }
  if (colliders_.empty() && hookId_) {
    Runtime::removeHook(hookId_);
    hookId_ = 0;
  }
  if (!notify) return;
  for (auto& k : gone) {
    deliver(Event::Exit, k.a, k.b);
    deliver(Event::Exit, k.b, k.a);
  }
}

void PhysicsWorld::syncOne(Collider* c) {
  SceneObject* o = c->sceneObject();
  if (!o) return;
  bool shapeChange = c->shapeDirty_ || glm::abs(o->lossyScale()) != c->builtScale_;
  if (!shapeChange && o->transformVersion() == c->seenVersion_) return;
  if (shapeChange) {
    // A new shape: take the object out and back in so no cached pair keeps the old one.
    world_->removeCollisionObject(c->body_.get());
    c->syncTransform(true);
    world_->addCollisionObject(c->body_.get());
  } else {
    c->syncTransform(false);
    world_->updateSingleAabb(c->body_.get());
  }
}

void PhysicsWorld::sync() {
  uint64_t clock = SceneObject::transformClock();
  if (!dirty_ && clock == syncedClock_) return;
  for (Collider* c : colliders_) syncOne(c);
  syncedClock_ = clock;
  dirty_ = false;
}

void PhysicsWorld::deliver(Event e, const Handle<Collider>& self, const Handle<Collider>& other) {
  Collider* s = self.get();
  Collider* o = other.get();
  if (!s || !o) return;
  SceneObject* obj = s->sceneObject();
  if (!obj || obj->destroying()) return;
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
  std::map<std::pair<uint64_t, uint64_t>, Contact> now;
  for (Collider* t : colliders_) {
    if (!t->isTrigger()) continue;
    TriggerContacts cb(t);
    world_->contactTest(t->body_.get(), cb);
    for (Collider* other : cb.found) {
      Collider* a = t->serial() < other->serial() ? t : other;
      Collider* b = a == t ? other : t;
      now.emplace(std::make_pair(a->serial(), b->serial()), Contact{a, b});
    }
  }
  struct Pending {
    Event e;
    Contact k;
  };
  std::vector<Pending> events;
  for (auto& [key, k] : contacts_)
    if (!now.count(key)) events.push_back({Event::Exit, k});
  for (auto& [key, k] : now) events.push_back({contacts_.count(key) ? Event::Stay : Event::Enter, k});
  contacts_ = std::move(now);

  for (auto& p : events) {
    // A callback may have switched either side off; its exits were sent then.
    if (p.e != Event::Exit) {
      Collider* a = p.k.a.get();
      Collider* b = p.k.b.get();
      if (!a || !b || !a->inWorld_ || !b->inWorld_) continue;
    }
    deliver(p.e, p.k.a, p.k.b);
    deliver(p.e, p.k.b, p.k.a);
  }
}

}  // namespace engine
