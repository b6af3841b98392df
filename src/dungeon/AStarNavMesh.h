#pragma once
// A room's navigation graph and the link that joins a child room's graph to its parent's at the
// door: one pair of connections between the node of each graph nearest to the door point, made
// at every scan and again after every graph update.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/nav/GraphModifier.h"
#include "engine/nav/NavGraph.h"
#include "engine/render/Mesh.h"

namespace engine {
class MeshFilter;
}

namespace tessar {

// On the room template's navigation-mesh object.
class AStarNavMeshAdd : public engine::Component {
  ENGINE_CLASS(AStarNavMeshAdd, engine::Component)

 public:
  static void describe(engine::ClassBuilder<AStarNavMeshAdd>& b);
  // The graph this component added; the path-finding instance owns it, so this reads null once
  // the graph is removed or its scene unloads.
  engine::NavGraphRef m_graph;
  // Meshes collected for one combined graph, for the whole class.
  static std::vector<engine::Handle<engine::MeshFilter>> m_listMeshFilter;

  // Adds an unscanned graph from this object's shared mesh (all sub-meshes) at its world pose;
  // none (logged) without a mesh or a path-finding instance.
  void AddNavMesh();
  void AddMesh();
  static void GenNavMesh();
  // One mesh in world space from the list's meshes through their objects' matrices; destroyed
  // components are passed over.
  static std::unique_ptr<engine::Mesh> CombineMesh(const std::vector<engine::Handle<engine::MeshFilter>>& list);
  static engine::NavGraphRef GenNavMesh(const engine::Mesh& mesh);
  void onDestroy() override;
};

// What the link draws in the editor: a sphere at the door point and, with both nodes, a curve
// from the start node to the end node (red while the link removes its connections).
struct NavLinkGizmo {
  engine::Vec3 sphereCentre{0};
  float sphereRadius = 0.1f;
  std::vector<engine::Vec3> curve;  // empty without both graphs and nodes
  bool red = false;
};

// On a child room's object: the door point and the two rooms' graphs.
class AStarNavMeshLink : public engine::GraphModifier {
  ENGINE_CLASS(AStarNavMeshLink, engine::GraphModifier)

 public:
  static void describe(engine::ClassBuilder<AStarNavMeshLink>& b);
  engine::NavGraphRef startGraph;  // the parent room's
  engine::Vec3 linkPoint{0};       // world space
  engine::NavGraphRef endGraph;    // the child room's
  engine::NavNodeRef startNode;    // nearest to linkPoint, set by Apply; null after a rescan
  engine::NavNodeRef linkNode;     // unused
  engine::NavNodeRef endNode;
  float costFactor = 1;
  bool oneWay = false;
  bool deleteConnection = false;

  void onPostScan() override;
  void InternalOnPostScan() { Apply(); }
  void onLatePostScan() override;
  void onGraphsPostUpdate() override;
  // Joins (or with deleteConnection, parts) the nodes of both graphs nearest to the door point;
  // nothing without both graphs, an instance or the nodes.
  virtual void Apply();

  NavLinkGizmo OnDrawGizmos() const;
  // 21 points along the curve from p1 to p2 bowed up by a tenth of its length; none when equal.
  static std::vector<engine::Vec3> DrawGizmoBezier(const engine::Vec3& p1, const engine::Vec3& p2);

  // On the plain node links of two objects: b's link ending at a, else a's ending at b. Without
  // removeConnection a missing link is added on a (ending at b) and a found one has its delete
  // flag toggled; with it the found link is destroyed at once.
  static void LinkObjects(engine::SceneObject* a, engine::SceneObject* b, bool removeConnection);

 private:
  void queueApply();
};

}  // namespace tessar
