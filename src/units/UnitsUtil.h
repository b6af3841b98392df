#pragma once
// Helpers the combat units share: effects loaded through the battle's loader for a unit that may be
// gone when they arrive, and the game-mode read.
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace tessar::units {

// Loads the template `path` through the battle's loader and, when it arrives while `owner` is
// alive, hands its new instance to `use`. An arrival for a gone owner makes nothing; a missing or
// non-template asset is logged and hands `use` null (the owner still alive).
void instantiateFor(engine::Component* owner, const std::string& path, std::function<void(engine::SceneObject*)> use);
// Loads `path` and places an instance at `pos`/`rot` that removes itself `life` seconds later.
void spawnEffectAt(const std::string& path, const engine::Vec3& pos, const engine::Quat& rot, float life);
// The game mode (GameMain.playerPosition); 0, logged, when Lua has none.
int gameMode();
constexpr int kDungeonMode = 4;

}  // namespace tessar::units
