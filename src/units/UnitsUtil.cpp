/*
 * Creates objects from templates that the battle's loader delivers, and reads the game mode from
 * Lua. Both spawn functions go through loadTemplate, which reports a failure as a null template.
 * instantiateFor ties the result to an owner, while spawnEffectAt needs none because its instance
 * removes itself.
 */
#include "src/units/UnitsUtil.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/data/Template.h"
#include "src/battle/BattleUtil.h"
#include "src/core/LuaData.h"
#include "src/resources/AssetLoader.h"
#include "src/skills/TimedEffects.h"

namespace tessar::units {

using engine::SceneObject;

namespace {
// Hands `use` the template, or null (logged) for a missing asset or one that is no template.
void loadTemplate(const std::string& path, std::function<void(engine::Template*)> use) {
  AssetLoader* loader = battle::battleLoader();
  if (!loader) {
    engine::logWarning("[Units] no battle loader for " + path);
    // This path calls back before loadTemplate returns, so callers must set up their state before
    // they call.
    use(nullptr);
    return;
  }
  loader->LoadAssetSub(path, [use = std::move(use)](const std::string& n, engine::Object* asset) {
    // The cast gives null both for a missing asset and for one of another type; the log text tells
    // them apart.
    auto* tpl = dynamic_cast<engine::Template*>(asset);
    if (!tpl) engine::logWarning("[Units] " + n + (asset ? " is no object template" : " did not load"));
    use(tpl);
  });
}
}  // namespace

void instantiateFor(engine::Component* owner, const std::string& path, std::function<void(SceneObject*)> use) {
  engine::Handle<engine::Component> self(owner);
  loadTemplate(path, [self, use = std::move(use)](engine::Template* tpl) {
    engine::Component* c = self.get();
    // An owner already marked for destruction counts as gone, although its handle may still
    // resolve.
    if (!c || c->destroying() || c->sceneObject()->destroying()) return;
    use(tpl ? engine::instantiate(*tpl) : nullptr);
  });
}

void spawnEffectAt(const std::string& path, const engine::Vec3& pos, const engine::Quat& rot, float life) {
  loadTemplate(path, [pos, rot, life](engine::Template* tpl) {
    if (!tpl) return;
    SceneObject* eff = engine::instantiate(*tpl);
    eff->setPosition(pos);
    eff->setRotation(rot);
    eff->addComponent<DelayDestroy>()->delayTime = life;
  });
}

int gameMode() {
  try {
    return LuaData::getInstance()->TryInt("GameMain", "playerPosition");
  } catch (const std::exception& e) {
    engine::logWarning(std::string("[Units] GameMain.playerPosition unreadable (") + e.what() + "); mode 0");
    return 0;
  }
}

}  // namespace tessar::units
