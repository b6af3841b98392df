#pragma once
// A plain link between two places: after every scan (and again after graph updates) it joins the
// node nearest to its own object with the node nearest to `end`, or removes that connection when
// deleteConnection is set.
#include "engine/core/SceneObject.h"
#include "engine/nav/GraphModifier.h"
#include "engine/nav/NavGraph.h"

namespace engine {

class NodeLink : public GraphModifier {
  ENGINE_CLASS(NodeLink, GraphModifier)

 public:
  static void describe(ClassBuilder<NodeLink>& b);

  Handle<SceneObject> end;
  float costFactor = 1;
  bool oneWay = false;
  bool deleteConnection = false;

  void onPostScan() override;
  void onGraphsPostUpdate() override;
  void apply();
};

// The connection cost for two nodes: their distance rounded to an integer, times the factor,
// rounded again; halves go to even both times. A factor that is negative or not a number gives 0,
// a cost past the 32-bit range the largest cost.
uint32_t linkCost(const Int3& a, const Int3& b, float costFactor);

}  // namespace engine
