/*
 * Shows a planned path by moving pooled spheres onto its points. start requests the sphere
 * template and the pool is filled in the load callback, so a PrintPath that runs earlier finds
 * m_SphereList empty and just logs. PrintPath claims one sphere per point through GetOneSphere,
 * and the m_IsUsing flag on a claimed sphere stays set until ResetAllSphere clears it. Without a
 * reset between two paths, the second gets just the spheres the first left over.
 */
#include "src/dungeon/PrintAStarPath.h"

#include "engine/core/Log.h"
#include "engine/data/Template.h"
#include "src/resources/AssetLoader.h"

namespace tessar {

using engine::SceneObject;

// Shared by all instances. While it is false ResetAllSphere does nothing either, so spheres placed
// before the switch stay where they are.
bool PrintAStarPath::m_IsPrintPath = true;

void SphereIdent::describe(engine::ClassBuilder<SphereIdent>& b) { b.field("m_IsUsing", &SphereIdent::m_IsUsing); }

void PrintAStarPath::describe(engine::ClassBuilder<PrintAStarPath>& b) {
  b.field("m_SphereTotal", &PrintAStarPath::m_SphereTotal);
  b.staticField("m_IsPrintPath", &PrintAStarPath::m_IsPrintPath);
  b.method("PrintPath", &PrintAStarPath::PrintPath);
  b.method("ResetAllSphere", &PrintAStarPath::ResetAllSphere);
}

void PrintAStarPath::start() {
  m_SphereList.clear();
  auto* loader = getComponent<AssetLoader>();
  if (!loader) loader = sceneObject()->addComponent<AssetLoader>();
  // The load may finish after this component is gone, so the callback holds a handle and looks the
  // component up again.
  engine::Handle<PrintAStarPath> self(this);
  loader->LoadAssetSub(kSphereAsset, [self](const std::string& name, engine::Object* asset) {
    PrintAStarPath* p = self.get();
    if (!p || p->destroying()) return;
    auto* tpl = dynamic_cast<engine::Template*>(asset);
    if (!tpl) {
      engine::logError("[PrintAStarPath] the path sphere " + name + " did not load");
      return;
    }
    SceneObject* root = SceneObject::create("path_find");
    for (int i = 0; i < p->m_SphereTotal; ++i) {
      SceneObject* s = engine::instantiate(*tpl);
      s->setParent(root, false);
      if (!s->getComponent<SphereIdent>()) s->addComponent<SphereIdent>();
      p->m_SphereList.emplace_back(s);
    }
  });
}

void PrintAStarPath::PrintPath(const engine::Value& points) {
  if (!m_IsPrintPath || !points.isArray()) return;
  for (const engine::Value& v : points.asArray()) {
    SceneObject* s = GetOneSphere();
    // With 30 free spheres, a path of 40 points shows its first 30 and logs once.
    if (!s) return;
    s->setPosition(v.asVec3());
  }
}

SceneObject* PrintAStarPath::GetOneSphere() {
  for (auto& h : m_SphereList) {
    SceneObject* s = h.get();
    auto* id = s ? s->getComponent<SphereIdent>() : nullptr;
    if (id && !id->m_IsUsing) {
      id->m_IsUsing = true;
      return s;
    }
  }
  engine::logError("not enough sphere!");
  return nullptr;
}

void PrintAStarPath::ResetAllSphere() {
  if (!m_IsPrintPath) return;
  for (auto& h : m_SphereList)
    if (SceneObject* s = h.get()) {
      s->setPosition(engine::Vec3(0, 10000, 0));
      if (auto* id = s->getComponent<SphereIdent>()) id->m_IsUsing = false;
    }
}

}  // namespace tessar
