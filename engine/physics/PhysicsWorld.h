#pragma once
// The one collision world behind the colliders, the queries and the trigger contacts. Bullet's
// collision detection only: nothing here integrates motion.
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Math.h"

class btCollisionWorld;
class btCollisionConfiguration;
class btCollisionDispatcher;
class btBroadphaseInterface;
class btCollisionObject;

namespace engine {

class Collider;
class SceneObject;

class PhysicsWorld {
 public:
  static PhysicsWorld& get();
  ~PhysicsWorld();

  btCollisionWorld* world() { return world_.get(); }
  const std::vector<Collider*>& colliders() const { return colliders_; }

  void add(Collider* c);
  // notify: exits go to both sides of every trigger contact the collider was in.
  void remove(Collider* c, bool notify);
  void markDirty() { dirty_ = true; }  // the next sync looks at every collider
  // A collider's shape or offset changed: the next sync looks at it.
  void noteChanged(Collider* c);
  // A collider became or stopped being a trigger: it pairs with other colliders anew.
  void refilter(Collider* c);
  // Visits the colliders below objects moved since the last call, and those noted changed.
  void sync();
  void stepTriggers();
  size_t contactCount() const { return contacts_.size(); }

  static Collider* colliderOf(const btCollisionObject* obj);
  // Whether a query with this mask and trigger choice sees the collider.
  static bool accepts(const Collider* c, uint32_t layerMask, bool hitTriggers);

 private:
  PhysicsWorld();
  void syncOne(Collider* c);
  void syncSubtree(SceneObject* o);
  void ensureHook();
  void addBody(Collider* c);

  struct Contact {
    Handle<Collider> a, b;  // a was created first
  };
  enum class Event { Enter, Stay, Exit };
  void deliver(Event e, const Handle<Collider>& self, const Handle<Collider>& other);

  std::unique_ptr<btCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btBroadphaseInterface> broadphase_;
  std::unique_ptr<btCollisionWorld> world_;
  std::vector<Collider*> colliders_;
  std::map<std::pair<uint64_t, uint64_t>, Contact> contacts_;  // keyed by the two serials, lower first
  std::set<std::pair<uint64_t, uint64_t>> contactsByHigher_;   // the same keys, higher serial first
  std::vector<Handle<Collider>> changed_;
  uint64_t syncedClock_ = 0;
  uint64_t syncEpoch_ = 0;
  bool dirty_ = true;
  int hookId_ = 0;
};

}  // namespace engine
