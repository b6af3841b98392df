/*
 * Builds navigation graphs from room meshes and connects two of them at a door point. One
 * component hands geometry to the active NavWorld, either its own mesh with its object's pose or a
 * class-wide list of meshes merged in world space. The other finds the node of each graph nearest
 * to linkPoint and adds or removes the connections between the two. After a scan it applies this
 * directly, while graph updates outside a scan go through a queued work item. Both graph
 * references must be set before Apply has an effect.
 */
#include "src/dungeon/AStarNavMesh.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/lua/LuaBind.h"
#include "engine/nav/NavRefValue.h"
#include "engine/nav/NavWorld.h"
#include "engine/nav/NodeLink.h"
#include "engine/render/Renderer.h"

namespace tessar {

using engine::Handle;
using engine::MeshFilter;
using engine::NavGraphRef;
using engine::SceneObject;
using engine::Vec3;

// Shared by all instances. Handles are stored instead of pointers, so a filter destroyed before
// the merge reads as null and is skipped.
std::vector<Handle<MeshFilter>> AStarNavMeshAdd::m_listMeshFilter;

namespace {
// Gives the binding a function with a single signature, since GenNavMesh is overloaded.
void genNavMeshFromList() { AStarNavMeshAdd::GenNavMesh(); }
}  // namespace

void AStarNavMeshAdd::describe(engine::ClassBuilder<AStarNavMeshAdd>& b) {
  using engine::lua::method;
  b.field("m_graph", &AStarNavMeshAdd::m_graph, engine::kLua);
  b.lua("AddNavMesh", method<&AStarNavMeshAdd::AddNavMesh>);
  b.lua("GenNavMesh", engine::lua::fn<&genNavMeshFromList>, true);
}

void AStarNavMeshAdd::AddNavMesh() {
  auto* filter = sceneObject()->getComponent<MeshFilter>();
  engine::Mesh* mesh = filter ? filter->mesh() : nullptr;
  engine::NavWorld* nav = engine::NavWorld::active();
  // On failure m_graph keeps whatever it held before. When both are missing, the message names the
  // mesh.
  if (!mesh || !nav) {
    engine::logError("[AStarNavMeshAdd] AddNavMesh() error: " + sceneObject()->name() +
                     (mesh ? " has no path-finding instance" : " has no mesh"));
    return;
  }
  engine::NavMeshSource source;
  // These vertices are in the object's own space, which is why the pose is passed along with them
  // below.
  source.vertices = mesh->vertices;
  source.triangles = mesh->triangles();  // every sub-mesh
  SceneObject* o = sceneObject();
  // The graph takes one scale, read from x, so the object needs a uniform scale: (2, 2, 2) passes
  // 2.
  m_graph = nav->addNavMeshGraph(std::move(source), o->position(), o->eulerAngles(), o->lossyScale().x);
}

// Does not look for duplicates: a filter added twice is merged twice.
void AStarNavMeshAdd::AddMesh() {
  if (auto* filter = sceneObject()->getComponent<MeshFilter>()) m_listMeshFilter.emplace_back(filter);
}

// The combined mesh is a temporary that lives until the inner call returns. The resulting graph
// reference is dropped, so m_graph does not change.
void AStarNavMeshAdd::GenNavMesh() { GenNavMesh(*CombineMesh(m_listMeshFilter)); }

// Works in two passes: the first keeps the filters that still exist and have a mesh, the second
// expands them by sub-mesh. An empty list gives an empty mesh, not null.
std::unique_ptr<engine::Mesh> AStarNavMeshAdd::CombineMesh(const std::vector<Handle<MeshFilter>>& list) {
  std::vector<engine::CombineInstance> parts;
  for (const auto& h : list) {
    MeshFilter* f = h.get();
    if (f && f->mesh()) parts.push_back({f->mesh(), 0, f->sceneObject()->localToWorld()});
  }
  auto mesh = std::make_unique<engine::Mesh>();
  // Every sub-mesh of every part: one entry per sub-mesh, merged into one list.
  std::vector<engine::CombineInstance> all;
  for (const auto& p : parts)
    for (int s = 0; s < std::max(1, p.mesh->subMeshCount()); ++s) all.push_back({p.mesh, s, p.transform});
  mesh->combineMeshes(all, true);
  return mesh;
}

NavGraphRef AStarNavMeshAdd::GenNavMesh(const engine::Mesh& mesh) {
  engine::NavWorld* nav = engine::NavWorld::active();
  if (!nav) {
    engine::logError("[AStarNavMeshAdd] GenNavMesh() error: no path-finding instance");
    return {};
  }
  engine::NavMeshSource source;
  source.vertices = mesh.vertices;
  source.triangles = mesh.triangles();
  // The combined vertices are already in world space, so the pose is neutral; passing an object's
  // pose here would apply it twice.
  return nav->addNavMeshGraph(std::move(source), Vec3(0), Vec3(0), 1);
}

// Empties the list for the whole class, including filters that other instances added.
void AStarNavMeshAdd::onDestroy() { m_listMeshFilter.clear(); }

// ---- the door link ----

namespace {
void linkObjects(SceneObject* a, SceneObject* b, bool removeConnection) {
  AStarNavMeshLink::LinkObjects(a, b, removeConnection);
}
std::vector<Vec3> drawGizmoBezier(Vec3 p1, Vec3 p2) { return AStarNavMeshLink::DrawGizmoBezier(p1, p2); }
}  // namespace

void AStarNavMeshLink::describe(engine::ClassBuilder<AStarNavMeshLink>& b) {
  using L = AStarNavMeshLink;
  using engine::lua::method;
  b.field("startGraph", &L::startGraph, engine::kLua);
  b.field("linkPoint", &L::linkPoint);
  b.field("endGraph", &L::endGraph, engine::kLua);
  b.field("startNode", &L::startNode, engine::kLua);
  b.field("linkNode", &L::linkNode, engine::kLua);
  b.field("endNode", &L::endNode, engine::kLua);
  b.field("costFactor", &L::costFactor);
  b.field("oneWay", &L::oneWay);
  b.field("deleteConnection", &L::deleteConnection);
  b.lua("Apply", method<&L::Apply>);
  b.lua("InternalOnPostScan", method<&L::InternalOnPostScan>);
  b.lua("OnPostScan", method<&L::onPostScan>);
  b.lua("OnLatePostScan", method<&L::onLatePostScan>);
  b.lua("OnGraphsPostUpdate", method<&L::onGraphsPostUpdate>);
  b.lua("DrawGizmoBezier", engine::lua::fn<&drawGizmoBezier>, true);
  b.lua("LinkObjects", engine::lua::fn<&linkObjects>, true);
}

void AStarNavMeshLink::queueApply() {
  engine::NavWorld* nav = engine::NavWorld::active();
  if (!nav) return;
  // The item may run after this component is destroyed, so it holds a handle and looks the link up
  // again instead of capturing this.
  Handle<AStarNavMeshLink> self(this);
  nav->addWorkItem({nullptr, [self](bool) {
                      if (AStarNavMeshLink* l = self.get()) l->Apply();
                      return true;
                    }});
}

// Inside a scan the connections are changed on the spot; at other times the change waits its turn
// as a work item. Without a NavWorld nothing happens.
void AStarNavMeshLink::onPostScan() {
  engine::NavWorld* nav = engine::NavWorld::active();
  if (nav && nav->isScanning()) Apply();
  else queueApply();
}

void AStarNavMeshLink::onLatePostScan() { Apply(); }

void AStarNavMeshLink::onGraphsPostUpdate() {
  engine::NavWorld* nav = engine::NavWorld::active();
  // Updates that arrive during a scan are skipped, because the post-scan callbacks apply the link
  // then.
  if (nav && !nav->isScanning()) queueApply();
}

void AStarNavMeshLink::Apply() {
  engine::NavMeshGraph* a = startGraph.get();
  engine::NavMeshGraph* b = endGraph.get();
  if (!a || !b || !engine::NavWorld::active()) return;
  // Looked up again on each call, because a rescan leaves the old references null. Adding and
  // removing thus both act on the nodes nearest to linkPoint now.
  startNode = a->nearestNode(linkPoint);
  endNode = b->nearestNode(linkPoint);
  engine::NavNode* s = startNode.get();
  engine::NavNode* e = endNode.get();
  if (!s || !e) return;
  if (deleteConnection) {
    s->removeConnection(e);
    if (!oneWay) e->removeConnection(s);
  } else {
    // One cost serves both directions. With oneWay set, only the connection from start to end is
    // made.
    uint32_t cost = engine::linkCost(s->position, e->position, costFactor);
    s->addConnection(e, cost);
    if (!oneWay) e->addConnection(s, cost);
  }
}

NavLinkGizmo AStarNavMeshLink::OnDrawGizmos() const {
  NavLinkGizmo g;
  g.sphereCentre = linkPoint;
  engine::NavNode* s = startNode.get();
  engine::NavNode* e = endNode.get();
  // The nodes are known only after Apply has run, so until then just the sphere is filled in.
  if (startGraph && endGraph && s && e) {
    g.curve = DrawGizmoBezier(s->worldPosition(), e->worldPosition());
    g.red = deleteConnection;
  }
  return g;
}

std::vector<Vec3> AStarNavMeshLink::DrawGizmoBezier(const Vec3& p1, const Vec3& p2) {
  if (p1 == p2) return {};
  Vec3 d = p2 - p1;
  // This double cross product is the part of the up direction at right angles to d. From (0,0,0)
  // to (10,0,0) it is (0,100,0), which the scaling below turns into (0,1,0), a tenth of the
  // length.
  Vec3 n = glm::cross(d, glm::cross(Vec3(0, 1, 0), d));
  float len = glm::length(n);
  // A vertical line has no such part, so the test avoids dividing by zero and the curve stays
  // straight.
  n = len > 0 ? n / len * (glm::length(d) * 0.1f) : Vec3(0);
  const Vec3 c1 = p1 + n, c2 = p2 + n;
  std::vector<Vec3> pts{p1};
  for (int i = 1; i <= 20; ++i) {
    float t = i / 20.f, u = 1 - t;
    // A cubic Bezier whose control points are the ends shifted by n. In the example above, t = 0.5
    // gives (5, 0.75, 0), and t = 1 ends on p2.
    pts.push_back(u * u * u * p1 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p2);
  }
  return pts;
}

void AStarNavMeshLink::LinkObjects(SceneObject* a, SceneObject* b, bool removeConnection) {
  if (!a || !b) return;
  auto endingAt = [](SceneObject* on, SceneObject* end) -> engine::NodeLink* {
    for (engine::NodeLink* l : on->getComponents<engine::NodeLink>())
      if (l->end.get() == end) return l;
    return nullptr;
  };
  // Looking in both directions means a link made by LinkObjects(a, b) is also found by
  // LinkObjects(b, a). When each object has one, b's is taken and the other is left alone.
  engine::NodeLink* found = endingAt(b, a);
  if (!found) found = endingAt(a, b);
  if (removeConnection) {
    if (found) engine::destroyImmediate(found);
    return;
  }
  if (!found) a->addComponent<engine::NodeLink>()->end = b;
  else found->deleteConnection = !found->deleteConnection;
}

}  // namespace tessar
