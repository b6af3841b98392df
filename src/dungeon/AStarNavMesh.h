#pragma once
// A room's navigation graph and the link that joins a child room's graph to its parent's at the
// door: what the map maker sets when it builds the map. The link's connection work grows on these.
#include "engine/core/Component.h"
#include "engine/nav/GraphModifier.h"

namespace engine {
class NavMeshGraph;
}

namespace tessar {

// On the room template's navigation-mesh object.
class AStarNavMeshAdd : public engine::Component {
  ENGINE_CLASS(AStarNavMeshAdd, engine::Component)

 public:
  static void describe(engine::ClassBuilder<AStarNavMeshAdd>& b);
  // The graph this component added; the path-finding instance owns it.
  engine::NavMeshGraph* m_graph = nullptr;
  // Adds an unscanned graph from this object's mesh at its world pose; none (logged) without a
  // mesh or a path-finding instance.
  void AddNavMesh();
};

// On a child room's object: the door point and the two rooms' graphs.
class AStarNavMeshLink : public engine::GraphModifier {
  ENGINE_CLASS(AStarNavMeshLink, engine::GraphModifier)

 public:
  static void describe(engine::ClassBuilder<AStarNavMeshLink>& b);
  engine::NavMeshGraph* startGraph = nullptr;
  engine::NavMeshGraph* endGraph = nullptr;
  engine::Vec3 linkPoint{0};  // world space
};

}  // namespace tessar
