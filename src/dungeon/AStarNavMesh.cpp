#include "src/dungeon/AStarNavMesh.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/lua/LuaBind.h"
#include "engine/nav/NavWorld.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace tessar {

void AStarNavMeshAdd::describe(engine::ClassBuilder<AStarNavMeshAdd>& b) {
  b.lua("AddNavMesh", engine::lua::method<&AStarNavMeshAdd::AddNavMesh>);
}

void AStarNavMeshAdd::AddNavMesh() {
  auto* filter = sceneObject()->getComponent<engine::MeshFilter>();
  engine::Mesh* mesh = filter ? filter->mesh() : nullptr;
  engine::NavWorld* nav = engine::NavWorld::active();
  if (!mesh || !nav) {
    engine::logError("[AStarNavMeshAdd] AddNavMesh() error: " + sceneObject()->name() +
                     (mesh ? " has no path-finding instance" : " has no mesh"));
    return;
  }
  engine::NavMeshSource source;
  source.vertices = mesh->vertices;
  source.triangles = mesh->triangles();
  engine::SceneObject* o = sceneObject();
  m_graph = nav->addNavMeshGraph(std::move(source), o->position(), o->eulerAngles(), o->lossyScale().x);
}

void AStarNavMeshLink::describe(engine::ClassBuilder<AStarNavMeshLink>& b) {
  b.field("linkPoint", &AStarNavMeshLink::linkPoint);
}

}  // namespace tessar
