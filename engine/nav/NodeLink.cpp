/*
 * Looks up the nodes nearest both ends afresh on each apply, so the link follows the current
 * graphs: directly after a scan, through a queued work item after a graph update.
 */
#include "engine/nav/NodeLink.h"

#include <cmath>
#include <limits>

#include "engine/nav/NavWorld.h"

namespace engine {

uint32_t linkCost(const Int3& a, const Int3& b, float costFactor) {
  float m = static_cast<float>(intDistance(a, b));
  // Distance 5 at factor 0.5 gives 2.5, so 2; distance 7 gives 3.5, so 4.
  float c = std::nearbyint(m * costFactor);
  if (!(c > 0)) return 0;  // negative, zero or not a number
  // The largest float below this bound is 4294967040, so the cast below cannot overflow.
  if (c >= 4294967296.f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(c);
}

void NodeLink::describe(ClassBuilder<NodeLink>& b) {
  b.ref("end", &NodeLink::end);
  b.field("costFactor", &NodeLink::costFactor);
  b.field("oneWay", &NodeLink::oneWay);
  b.field("deleteConnection", &NodeLink::deleteConnection);
}

void NodeLink::onPostScan() { apply(); }

void NodeLink::onGraphsPostUpdate() {
  NavWorld* nav = NavWorld::active();
  if (!nav || nav->isScanning()) return;
  // The link may be destroyed before the item runs; the handle then yields null.
  Handle<NodeLink> self(this);
  nav->addWorkItem({nullptr, [self](bool) {
                      if (NodeLink* l = self.get()) l->apply();
                      return true;
                    }});
}

void NodeLink::apply() {
  NavWorld* nav = NavWorld::active();
  SceneObject* to = end.get();
  if (!nav || !to || !sceneObject()) return;
  NavNode* a = nav->nearest(sceneObject()->position());
  NavNode* b = nav->nearest(to->position());
  // Both ends can snap to one node, which must not link to itself.
  if (!a || !b || a == b) return;
  if (deleteConnection) {
    a->removeConnection(b);
    if (!oneWay) b->removeConnection(a);
    return;
  }
  uint32_t cost = linkCost(a->position, b->position, costFactor);
  a->addConnection(b, cost);
  if (!oneWay) b->addConnection(a, cost);
}

}  // namespace engine
