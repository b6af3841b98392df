/*
 * Answers ray and sphere queries against the shared collision world. Each query first turns down
 * unusable input, then syncs the world so that moved objects are found where they are now, and
 * then runs a Bullet test with a callback. The callbacks share one filter for layers and triggers
 * and differ in what they keep: the closest hit, one hit per collider, or a set of touching
 * colliders. Results with several entries are sorted before they are returned, because Bullet's
 * reporting order means nothing to callers.
 */
#include "engine/physics/Physics.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {
namespace {
// Rays need an end point; this stands for "no limit".
constexpr float kFarthest = 100000.f;

btVector3 bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
Vec3 vec(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }

// Stands in for Bullet's own group and mask test in the callbacks below, so a rejected collider is
// dropped before its shape is tested.
struct Filter {
  uint32_t mask;
  bool triggers;
  bool operator()(btBroadphaseProxy* proxy) const {
    return PhysicsWorld::accepts(PhysicsWorld::colliderOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)),
                                 mask, triggers);
  }
};

struct ClosestHit : btCollisionWorld::ClosestRayResultCallback {
  Filter filter;
  ClosestHit(const btVector3& from, const btVector3& to, Filter f)
      : btCollisionWorld::ClosestRayResultCallback(from, to), filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter(proxy); }
};

// The first crossing of each collider.
struct EveryHit : btCollisionWorld::RayResultCallback {
  Filter filter;
  struct Entry {
    const btCollisionObject* obj;
    btScalar fraction;
    btVector3 normal;
  };
  std::vector<Entry> hits;
  explicit EveryHit(Filter f) : filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter(proxy); }
  // Returns m_closestHitFraction unchanged, so Bullet doesn't shorten the ray after a hit and
  // colliders farther along are still reported.
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    // A local normal needs only the object's rotation; its position must not enter into it.
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    m_collisionObject = r.m_collisionObject;
    for (auto& e : hits)
      if (e.obj == r.m_collisionObject) {
        // A mesh can report several triangles, in any order. Fractions 0.6 and then 0.2 leave one
        // entry at 0.2.
        if (r.m_hitFraction < e.fraction) e = {r.m_collisionObject, r.m_hitFraction, n};
        return m_closestHitFraction;
      }
    hits.push_back({r.m_collisionObject, r.m_hitFraction, n});
    return m_closestHitFraction;
  }
};

// A set, because one collider can report many contact points. It orders by address, so the caller
// has to sort again.
struct Touching : btCollisionWorld::ContactResultCallback {
  Filter filter;
  const btCollisionObject* probe;
  std::set<Collider*> found;
  Touching(Filter f, const btCollisionObject* p) : filter(f), probe(p) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter(proxy); }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    // Bullet also reports points that are still a small gap apart; a positive distance above the
    // tolerance is not a touch.
    if (cp.getDistance() > btScalar(1e-4)) return 0;
    // The probe can come as either side of the contact, so the other one is picked by comparison.
    const btCollisionObject* other =
        w0->getCollisionObject() == probe ? w1->getCollisionObject() : w0->getCollisionObject();
    if (Collider* c = PhysicsWorld::colliderOf(other)) found.insert(c);
    return 0;
  }
};

// Checks a ray and gives its unit direction and finite length. Direction (0, 0, 4) with maximum 10
// gives (0, 0, 1) and 10; an infinite maximum gives kFarthest. The negated comparisons also catch
// NaN, which fails every ordering test. On false, dir and length may or may not have been written,
// so they must not be used.
bool rayEnds(const Vec3& origin, const Vec3& direction, float maxDistance, Vec3& dir, float& length) {
  float len = glm::length(direction);
  if (!(len > 0) || !std::isfinite(len) || !(maxDistance > 0)) return false;
  dir = direction / len;
  length = std::min(maxDistance, kFarthest);
  return std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z);
}

RaycastHit makeHit(const btCollisionObject* obj, float fraction, const btVector3& normal, const Vec3& origin,
                   const Vec3& dir, float length) {
  RaycastHit h;
  h.collider = PhysicsWorld::colliderOf(obj);
  h.object = h.collider ? h.collider->sceneObject() : nullptr;
  // The fraction runs from 0 to 1 over the cast length: 0.25 of a length of 40 is a distance of
  // 10.
  h.distance = fraction * length;
  h.point = origin + dir * h.distance;
  btVector3 n = normal;
  // A zero normal stays zero, since normalising it would divide by zero.
  if (n.length2() > 0) n.normalize();
  h.normal = vec(n);
  return h;
}
}  // namespace

bool Physics::raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance,
                      uint32_t layerMask, TriggerQuery triggers) {
  Vec3 dir;
  float length;
  if (!rayEnds(origin, direction, maxDistance, dir, length)) return false;
  PhysicsWorld& w = PhysicsWorld::get();
  w.sync();
  btVector3 from = bt(origin), to = bt(origin + dir * length);
  ClosestHit cb(from, to, Filter{layerMask, triggers == TriggerQuery::Hit});
  w.world()->rayTest(from, to, cb);
  // On a miss the caller's hit keeps whatever it held before.
  if (!cb.hasHit()) return false;
  hit = makeHit(cb.m_collisionObject, cb.m_closestHitFraction, cb.m_hitNormalWorld, origin, dir, length);
  return true;
}

std::vector<RaycastHit> Physics::raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                            uint32_t layerMask, TriggerQuery triggers) {
  std::vector<RaycastHit> out;
  Vec3 dir;
  float length;
  if (!rayEnds(origin, direction, maxDistance, dir, length)) return out;
  PhysicsWorld& w = PhysicsWorld::get();
  w.sync();
  EveryHit cb(Filter{layerMask, triggers == TriggerQuery::Hit});
  w.world()->rayTest(bt(origin), bt(origin + dir * length), cb);
  for (auto& e : cb.hits) out.push_back(makeHit(e.obj, e.fraction, e.normal, origin, dir, length));
  // Equal distances fall back to creation order, so the result doesn't depend on Bullet's
  // traversal. The collider can't be null here, as the filter lets through only bodies that have
  // one.
  std::stable_sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.collider->serial() < b.collider->serial();
  });
  return out;
}

bool Physics::raycastFromScreen(const ScreenRaySource& camera, const Vec2& screenPoint, RaycastHit& hit,
                                float maxDistance, uint32_t layerMask, TriggerQuery triggers) {
  // The camera's ray goes through the same checks as any other ray, in raycast.
  Ray r = camera.screenPointToRay(screenPoint);
  return raycast(r.origin, r.direction, hit, maxDistance, layerMask, triggers);
}

std::vector<Collider*> Physics::overlapSphere(const Vec3& center, float radius, uint32_t layerMask,
                                              TriggerQuery triggers) {
  std::vector<Collider*> out;
  // Written as a negation so that NaN is turned down along with negative radii.
  if (!(radius >= 0) || !std::isfinite(radius)) return out;
  if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(center.z)) return out;
  PhysicsWorld& w = PhysicsWorld::get();
  w.sync();
  // Radius 0 is allowed and is tested as a tiny sphere, which works as a point query.
  btSphereShape sphere(std::max(radius, 1e-4f));
  // The probe is never added to the world, so it can't show up in other queries or in trigger
  // pairs.
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(center)));
  Touching cb(Filter{layerMask, triggers == TriggerQuery::Hit}, &probe);
  w.world()->contactTest(&probe, cb);
  out.assign(cb.found.begin(), cb.found.end());
  std::sort(out.begin(), out.end(), [](Collider* a, Collider* b) { return a->serial() < b->serial(); });
  return out;
}

void Physics::syncTransforms() { PhysicsWorld::get().sync(); }
void Physics::stepTriggers() { PhysicsWorld::get().stepTriggers(); }

}  // namespace engine
