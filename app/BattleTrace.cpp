/*
 * Fingerprints a running battle once per simulated second. battleState gathers the actors of all
 * scenes, sorts them and feeds each one's fields into a running hash; battleStateLine formats the
 * result, and traceBattleSecond decides from the frame count alone whether a second has just
 * closed. Because the hash depends on order, the sort and the sequence of fed fields are part of
 * the result: changing either changes every logged value.
 */
#include "app/BattleTrace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "src/battle/Actor.h"
#include "src/battle/LevelBattle.h"

namespace tessar::app {

namespace {
// FNV-1a: small, and the same on every machine.
struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, size_t n) {
    auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  // The length goes in first, so neighbouring strings cannot run together: "ab","c" and "a","bc"
  // give different input.
  void text(const std::string& s) {
    uint32_t n = uint32_t(s.size());
    bytes(&n, sizeof n);
    bytes(s.data(), s.size());
  }
  void number(float f) {
    if (f == 0) f = 0;  // -0 and 0 are one state
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    bytes(&u, sizeof u);
  }
};
}  // namespace

BattleState battleState() {
  std::vector<Actor*> actors;
  for (const auto& scene : engine::World::get().scenes())
    for (engine::SceneObject* root : scene->rootObjects())
      for (Actor* a : root->getComponentsInChildren<Actor>(true))
        if (!a->destroying()) actors.push_back(a);
  // Ties keep the scene's child order, which the run itself decides, never a hash.
  std::stable_sort(actors.begin(), actors.end(), [](Actor* a, Actor* b) {
    if (a->m_uniqueId != b->m_uniqueId) return a->m_uniqueId < b->m_uniqueId;
    return a->sceneObject()->name() < b->sceneObject()->name();
  });
  Fnv f;
  for (Actor* a : actors) {
    f.text(a->m_uniqueId);
    f.text(a->sceneObject()->name());
    engine::Vec3 p = a->sceneObject()->position();
    f.number(p.x);
    f.number(p.y);
    f.number(p.z);
    f.number(a->getAttrValue("hp"));
    unsigned char alive = a->m_death ? 0 : 1, active = a->sceneObject()->activeInHierarchy() ? 1 : 0;
    f.bytes(&alive, 1);
    f.bytes(&active, 1);
  }
  return {f.h, int(actors.size())};
}

std::string battleStateLine(int second, const BattleState& s) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "[battle] state at %d s: %016llx (%d actors)", second,
                static_cast<unsigned long long>(s.hash), s.actors);
  return buf;
}

void traceBattleSecond(long frames, float fps) {
  if (frames <= 0 || fps <= 0) return;
  // Logs when the whole second differs from the previous frame's: at 30 fps frame 29 gives 0 and
  // frame 30 gives 1. The 1e-9 lifts a quotient that rounding left just under a whole number.
  // Below 1 fps a frame can pass several seconds, and only the last is logged.
  long second = long(std::floor(double(frames) / fps + 1e-9));
  if (second == long(std::floor(double(frames - 1) / fps + 1e-9))) return;
  if (!LevelBattle::getInstance()) return;
  engine::logInfo(battleStateLine(int(second), battleState()));
}

int physicsStepsPerFrame(float fps) {
  // With a 0.02 s step, 8 fps spans 6.25 steps, rounded up to 7, and the extra one makes 8,
  // leaving room for a carried remainder.
  int needed = fps > 0 ? int(std::ceil(1.0 / (double(fps) * engine::Time::kFixedStep))) + 1 : 0;
  return std::max(engine::Runtime::maxPhysicsStepsPerFrame, needed);
}

}  // namespace tessar::app
