// Two costs of the skill steps, each beside its anchor in the same run, with the ratio printed.
// A sector hit of the damage step over 20 monsters: the actor overlap and the entity overlap, the
// angle test of each collider, the defenders handed to the fake Battle.calSkillDamage (goal: median
// under 50 us). The anchor does the same two overlaps and angle tests straight on the physics
// layer and calls the same Lua function through the plain C API.
// A physics step with 20 timed projectiles flying through 20 monsters: their moves, trigger
// contacts and Battle.CalDamage calls (goal: median under 250 us, a quarter of the 1 ms room step).
// The anchor moves 20 bare trigger boxes the same way and calls the same Lua function on contact.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include <lua.hpp>
#include <unistd.h>

#include "app/Classes.h"
#include "bench/BattleHost.h"
#include "engine/core/Device.h"
#include "engine/core/Runtime.h"
#include "engine/core/Thread.h"
#include "engine/core/Time.h"
#include "engine/data/Layers.h"
#include "engine/lua/LuaValue.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Crypto.h"
#include "engine/platform/Paths.h"
#include "src/battle/Actor.h"
#include "src/battle/LevelBattle.h"
#include "src/core/LuaManager.h"
#include "src/core/TimerManager.h"
#include "src/resources/AssetPosition.h"
#include "src/skills/SkillActionDealDamage.h"
#include "src/skills/SkillActionEffect.h"
#include "src/skills/SkillBase.h"
#include "src/skills/SkillBullet.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {
namespace fs = std::filesystem;

const char* kFakeBattle = R"LUA(
Calls = 0
Listed = 0
local function recorder()
  return setmetatable({}, { __index = function() return function() Calls = Calls + 1 end end })
end
Battle = recorder()
local function record(atk, list, id) Calls = Calls + 1 Listed = Listed + #list end
rawset(Battle, "calSkillDamage", record)
rawset(Battle, "CalDamage", record)
GuideManager = recorder()
Table = recorder()
TableData = recorder()
function Init() end
function Main() end
function OnUpdateFrame() end
)LUA";

double threadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The Lua host with the fake module, a floor, the battle object, a hero facing +z at the origin
// and 20 monsters in four rows of five in front of it.
struct Arena {
  fs::path dir;
  Actor* hero = nullptr;
  std::vector<Actor*> monsters;
  engine::Strong<SkillBase> skill;

  Arena() {
    dir = bench::startBattleHost("skills", kFakeBattle);
    SceneObject::create("Battle")->addComponent<LevelBattle>();

    hero = unit("hero", Vec3(0), "Player", ActorCamp::Camp_A);
    hero->m_actorType = ActorType::Player;
    for (int i = 0; i < 20; ++i) {
      std::string name = "m";  // appended, not "m" + ...: GCC 12 warns falsely on that at -O3
      name += std::to_string(i);
      monsters.push_back(unit(name, Vec3(-4 + (i % 5) * 2, 0, 2 + (i / 5) * 2), "Monster", ActorCamp::Monster));
    }
    skill = engine::makeShared<SkillBase>();
    skill->m_skillID = 100;
    skill->m_attacker = hero;
    for (int i = 0; i < 5; ++i) engine::Runtime::step(0.02f);
  }
  ~Arena() {
    skill.reset();
    engine::Runtime::reset();
    delete QAV::TimerManager::self;
    fs::remove_all(dir);
  }

  static Actor* unit(const std::string& name, Vec3 at, const std::string& layer, ActorCamp camp) {
    SceneObject* o = bench::unitObject(name, at, layer);
    auto* a = o->addComponent<Actor>();
    a->m_uniqueId = name;
    a->m_actorCamp = camp;
    o->setActive(true);
    return a;
  }

  double luaCalls() {
    auto r = LuaManager::Instance()->Lua()->doString("return Calls", "=bench");
    return r.empty() ? 0 : r[0].asNumber();
  }
};

// ---- the sector hit ----

bool withinAngle(const Vec3& d, const engine::Quat& attacker, float angle) {
  return engine::angleBetween(engine::lookRotation(d), attacker) <= angle;
}

// The same work on the bare layers: two overlaps, the angle tests, a plain Lua call with the list.
void bareSectorHit(lua_State* L, Actor* hero, const Vec3& c, float radius, float angle, uint32_t entityMask) {
  engine::Quat rot = hero->sceneObject()->rotation();
  std::vector<engine::Object*> found;
  for (engine::Collider* col : engine::Physics::overlapSphere(c, radius)) {
    SceneObject* o = col->sceneObject();
    if (!withinAngle(o->position() - c, rot, angle)) continue;
    if (auto* a = o->getComponent<Actor>(); a && a->m_actorCamp != hero->m_actorCamp) found.push_back(a);
  }
  for (engine::Collider* col : engine::Physics::overlapSphere(c, radius, entityMask))
    benchmark::DoNotOptimize(withinAngle(col->sceneObject()->position() - c, rot, angle));
  lua_getglobal(L, "Battle");
  lua_getfield(L, -1, "calSkillDamage");
  engine::lua::pushObject(L, hero);
  lua_createtable(L, int(found.size()), 0);
  for (size_t i = 0; i < found.size(); ++i) {
    engine::lua::pushObject(L, found[i]);
    lua_rawseti(L, -2, int(i + 1));
  }
  lua_pushinteger(L, 100);
  if (lua_pcall(L, 3, 0, 0) != 0) lua_pop(L, 1);
  lua_pop(L, 1);
}

void BM_SectorHit(benchmark::State& state) {
  Arena arena;
  engine::Strong<SkillActionEffect> fx = engine::makeShared<SkillActionEffect>();
  SceneObject* centre = SceneObject::create("main(Clone)");
  fx->m_effectObj = centre;
  engine::Strong<SkillActionDealDamage> hit = engine::makeShared<SkillActionDealDamage>();
  hit->m_skill = arena.skill.get();
  hit->m_aoeType = 1;
  hit->m_aoeRange = "8,60";
  hit->m_hitFrame = "0";
  hit->m_effectAction = fx.get();
  lua_State* L = LuaManager::Instance()->Lua()->L();
  uint32_t entityMask = engine::Layers::mask({"Entity"});

  std::vector<double> ours, bare;
  double calls0 = arena.luaCalls();
  for (auto _ : state) {
    for (int round = 0; round < 20; ++round) {
      for (int i = 0; i < 100; ++i) {
        hit->OnPlay();
        double t0 = threadCpuMicros();
        hit->OnUpdate(0.02f);  // the hit frame: defenders gathered and handed to Lua at once
        ours.push_back(threadCpuMicros() - t0);
        t0 = threadCpuMicros();
        bareSectorHit(L, arena.hero, centre->position(), 8, 60, entityMask);
        bare.push_back(threadCpuMicros() - t0);
      }
      for (int f = 0; f < 3; ++f) engine::Runtime::step(0.02f);  // the hits' routines finish
    }
  }
  double m = median(ours), a = median(bare);
  state.counters["median_us"] = m;
  state.counters["anchor_median_us"] = a;
  state.counters["ratio_median"] = a > 0 ? m / a : 0;
  state.counters["lua_calls"] = arena.luaCalls() - calls0;
  state.SetLabel("sector of radius 8 and +-60 degrees over 20 monsters, both overlaps, one Lua call; goal median < 50 us; "
                 "anchor: the same overlaps, angle tests and a plain Lua call");
}
BENCHMARK(BM_SectorHit)->Iterations(1)->Unit(benchmark::kMicrosecond);

// ---- 20 projectiles ----

// The anchor's projectile: the same box moved the same way, a plain Lua call on each contact.
class BareProjectile : public engine::Component {
  ENGINE_CLASS(BareProjectile, engine::Component)

 public:
  float speed = 10;
  Actor* caster = nullptr;
  void update() override {
    SceneObject* o = sceneObject();
    o->setPosition(engine::moveTowards(o->position(), o->position() + o->forward(), speed * engine::Time::deltaTime()));
  }
  void onTriggerEnter(engine::Collider* other) override {
    lua_State* L = LuaManager::Instance()->Lua()->L();
    lua_getglobal(L, "Battle");
    lua_getfield(L, -1, "CalDamage");
    engine::lua::pushObject(L, caster);
    lua_createtable(L, 1, 0);
    if (other->sceneObject()->getComponent<Actor>()) {
      engine::lua::pushObject(L, other->sceneObject());
      lua_rawseti(L, -2, 1);
    }
    lua_pushinteger(L, 100);
    if (lua_pcall(L, 3, 0, 0) != 0) lua_pop(L, 1);
    lua_pop(L, 1);
  }
};

SceneObject* box(const std::string& name, SceneObject* parent) {
  SceneObject* p = SceneObject::create(name, parent);
  auto* b = p->addComponent<engine::BoxCollider>();
  b->setSize(Vec3(0.6f, 0.6f, 0.6f));
  b->setIsTrigger(true);
  return p;
}

// Twenty lanes 0.5 apart across the four rows of monsters, launched from z -1 toward +z.
void relaunch(std::vector<SceneObject*>& shots) {
  for (size_t i = 0; i < shots.size(); ++i) {
    shots[i]->setPosition(Vec3(-4.75f + 0.5f * float(i), 0.8f, -1));
    shots[i]->setRotation(engine::Quat(1, 0, 0, 0));
  }
}

std::vector<double> flySteps(std::vector<SceneObject*>& shots, SceneObject* root, int steps) {
  std::vector<double> out;
  root->setActive(true);
  for (int i = 0; i < steps; ++i) {
    if (i % 100 == 0) {  // 2 s of flight reach z 19, past the last row; back to the start
      relaunch(shots);
      engine::Runtime::step(0.02f);
    }
    double t0 = threadCpuMicros();
    engine::Runtime::step(0.02f);
    out.push_back(threadCpuMicros() - t0);
  }
  root->setActive(false);
  return out;
}

void BM_ProjectileStep(benchmark::State& state) {
  Arena arena;
  engine::Strong<SkillActionEffectBullet> step = engine::makeShared<SkillActionEffectBullet>();
  step->m_skill = arena.skill.get();
  SceneObject* ourRoot = SceneObject::create("projectiles");
  SceneObject* bareRoot = SceneObject::create("bare");
  std::vector<SceneObject*> ours, bare;
  for (int i = 0; i < 20; ++i) {
    SceneObject* p = box("arrow" + std::to_string(i), ourRoot);
    auto* b = p->addComponent<SkillBullet>();
    b->m_trackType = 2;
    b->startRun("", 2, 1e9f, 10, step.get(), "", 0.8f);
    ours.push_back(p);
    SceneObject* q = box("bare" + std::to_string(i), bareRoot);
    q->addComponent<BareProjectile>()->caster = arena.hero;
    bare.push_back(q);
  }
  bareRoot->setActive(false);
  ourRoot->setActive(false);
  // A step of the room without projectiles, for the share the projectiles add.
  std::vector<double> empty;
  for (int i = 0; i < 300; ++i) {
    double t0 = threadCpuMicros();
    engine::Runtime::step(0.02f);
    empty.push_back(threadCpuMicros() - t0);
  }
  double calls0 = arena.luaCalls();
  std::vector<double> ourSteps, bareSteps;
  for (auto _ : state) {
    ourSteps = flySteps(ours, ourRoot, 1000);
    bareSteps = flySteps(bare, bareRoot, 1000);
  }
  double m = median(ourSteps), a = median(bareSteps);
  state.counters["median_us"] = m;
  state.counters["anchor_median_us"] = a;
  state.counters["ratio_median"] = a > 0 ? m / a : 0;
  state.counters["no_projectile_step_us"] = median(empty);
  state.counters["lua_calls"] = arena.luaCalls() - calls0;
  state.SetLabel("20 kind 2 straight projectiles through 20 monsters, one physics step per frame, main-thread CPU time; "
                 "goal median < 250 us; anchor: 20 bare trigger boxes moved alike with a plain Lua call per contact");
}
BENCHMARK(BM_ProjectileStep)->Iterations(1)->Unit(benchmark::kMicrosecond);
}  // namespace
