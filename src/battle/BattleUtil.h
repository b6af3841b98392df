#pragma once
// Helpers every battle class shares, each written once: the downward ground probe, facing a point
// by yaw, the overhead UI point, rooms by node id, the effect adaptations to a caster and the
// attack-speed reader.
#include <optional>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/core/Value.h"
#include "engine/physics/Physics.h"

namespace tessar {

class Actor;
class AssetLoader;

namespace battle {

// A ray straight down from `height` above `pos`, `length` long, against `mask`.
bool probeDown(const engine::Vec3& pos, float height, float length, uint32_t mask, engine::RaycastHit& hit);
// The mask of the layer "walkable" (every layer while no layer has that name).
uint32_t walkableMask();

// Turns `obj` about the vertical axis to look at `point` (height ignored); nothing for a point on it.
void faceByYaw(engine::SceneObject* obj, const engine::Vec3& point);

// The point of the UI plane over `actor`: its position through the main camera to the screen,
// back through the window manager's camera, then (x, y + lift / 10, 0). False without cameras.
bool overheadUiPoint(const Actor& actor, float liftTenths, engine::Vec3& out);

// Puts a floating label window at `point` and re-anchors its position tween there (when it has one).
void placeLabel(engine::SceneObject* window, const engine::Vec3& point);

// The first direct child of "map1" whose Room has that node id; null without "map1" or a match.
engine::SceneObject* getRoomTransformById(int nodeId);

// The adaptations of a spawned effect to its caster (scale s, attack speed a).
void scaleEffectLocal(engine::SceneObject* eff, float s);      // local scale times s
void scaleEffectParticles(engine::SceneObject* eff, float s);  // start size, speed, rotation, gravity times s
void speedEffectParticles(engine::SceneObject* eff, float a);  // start delay / a, playback speed a
void speedEffectNormalAttack(engine::SceneObject* eff, float a);  // attachments: spawn speed a, delay / a
// Full speed: particles as above and the curve animations' speed, their transform curves scaled.
void speedEffectFull(engine::SceneObject* eff, float a);

// Plans a path from `from` to `to` through the path seeker on `seekerHost` (added when missing) and,
// when it completes without error, shows it through GuideManager.ShowGuideRoadArrow.
void showRoadArrow(engine::SceneObject* seekerHost, const engine::Vec3& from, const engine::Vec3& to);

// The battle scene's loader, through which every battle class loads; null without a battle.
AssetLoader* battleLoader();
// The battle window under the window manager's UI camera ("UI/Battle/UIBattle"), or null.
engine::SceneObject* battleWindow();
// A Lua result read as a number (its text parsed as a float); none when there is none.
std::optional<float> firstNumber(const std::optional<engine::ValueArray>& results);

// The actor's "atk_speed"; a value at or below 0 or not finite counts as 1 (warned).
float atkSpeed(const Actor* actor);

}  // namespace battle
}  // namespace tessar
