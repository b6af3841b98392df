// One physics step of a dungeon room: the hero, 20 monsters and 2 pets, each with Lua-built skills
// and a buff, a state moving it through the states' move routine, a trigger per monster, the fake
// Battle module loaded. The anchor, in the same run, moves the same 23 controllers straight through
// their controller and runs the same triggers, with no actor logic. Reported: median and 99th
// percentile of a step (goal: both under 1 ms, 6 % of a 60 fps frame) and the ratio to the anchor.
// The second run is the real room: the hero walking its round through the monsters, 20 monsters
// with their AIs and detection spheres, 2 pets with theirs, against the same anchor. The third is
// the fight: every monster sees the standing hero and pursues it along planned paths, claims an
// attack point and attacks through the battle's own move, pursuit and attack states, each hit going
// through the damage step, Lua and DealDamage; the hero and pets fight back.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>
#include <ctime>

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
#include "engine/nav/NavWorld.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Colliders.h"
#include "engine/platform/Crypto.h"
#include "engine/platform/Paths.h"
#include "src/battle/ActionBase.h"
#include "src/battle/ActionMrg.h"
#include "src/battle/LevelBattle.h"
#include "src/battle/PlayerController.h"
#include "src/core/LuaManager.h"
#include "src/core/TimerManager.h"
#include "src/resources/AssetPosition.h"
#include "src/units/CSBuffBase.h"
#include "src/units/MonsterController.h"
#include "src/units/PetController.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {
namespace fs = std::filesystem;

// Walks between two points through the states' move routine.
class BenchWalk : public ActionBase {
  ENGINE_CLASS(BenchWalk, ActionBase)

 public:
  using ActionBase::ActionBase;
  Vec3 a{0}, b{0};
  bool toB = true;
  bool once = false;  // three numbers: walk to that point, then idle (what the AIs ask)
  void doStart(const engine::ValueArray& p) override {
    if (p.size() >= 6) {
      a = Vec3(p[0].asNumber(), p[1].asNumber(), p[2].asNumber());
      b = Vec3(p[3].asNumber(), p[4].asNumber(), p[5].asNumber());
    } else if (p.size() >= 3) {
      a = b = Vec3(p[0].asNumber(), p[1].asNumber(), p[2].asNumber());
      once = true;
    }
  }
  void doUpdate(float dt) override {
    Actor* actor = m_masterActor.get();
    if (!actor) return;
    SceneObject* o = actor->sceneObject();
    Vec3 goal = toB ? b : a;
    Vec3 d = goal - o->position();
    d.y = 0;
    if (glm::length(d) < 0.2f) {
      if (once) actor->transSelfAction(ActionType::Idle);
      else toB = !toB;
      return;
    }
    m_GroudHeight = 0;
    Move(glm::normalize(d) * 2.f * dt, true, o, this);
  }
};

class TimedBuff : public CSBuffBase {
  ENGINE_CLASS(TimedBuff, CSBuffBase)

 public:
  using CSBuffBase::CSBuffBase;
  TimedBuff() = default;
  bool doUpdate(float dt) override {
    if (timedStep(dt)) curDur = maxDur;  // never ends during the run
    return false;
  }
};

// The anchor's mover: the same displacement straight into the controller.
class BareMover : public engine::Component {
  ENGINE_CLASS(BareMover, engine::Component)

 public:
  Vec3 a{0}, b{0};
  bool toB = true;
  void fixedUpdate() override {
    SceneObject* o = sceneObject();
    Vec3 d = (toB ? b : a) - o->position();
    d.y = 0;
    if (glm::length(d) < 0.2f) {
      toB = !toB;
      return;
    }
    float dt = engine::Time::deltaTime();
    o->getComponent<engine::CharacterController>()->move(glm::normalize(d) * 2.f * dt + Vec3(0, -9 * dt, 0));
  }
};

const char* kFakeBattle = R"LUA(
Calls = 0
local function recorder()
  return setmetatable({}, { __index = function() return function() Calls = Calls + 1 end end })
end
Battle = recorder()
rawset(Battle, "activeMonsterAndGetCd", function() Calls = Calls + 1 return 2 end)
rawset(Battle, "getSkillWarningTime", function() Calls = Calls + 1 return 0 end)
GuideManager = recorder()
Table = recorder()
TableData = recorder()
InputManager = { ACTOR_ROTATE_SPEED = 5 }
GameMain = { playerPosition = 1 }
function MakeSkill(id, actor, normal)
  local s = SkillBase()
  s.m_skillID = id
  s.m_maxCd = 1.5
  s.m_bNormalSkill = normal
  for i = 1, 2 do
    local step = SkillAction()
    step.m_skill = s
    s:AddAction(step)
  end
  actor:AddSkill(id, s)
  return s
end
Hits = 0
-- The fight's skills: a normal swing reaching 2.5 (the crowd behind the four attack points too)
-- with one hit on its third frame and a plain step, each hit costing 1 hp of a billion.
function MakeFighterSkill(id, actor)
  local s = SkillBase()
  s.m_skillID = id
  s.m_maxCd = 1
  s.m_bNormalSkill = true
  s.m_bRequireTarget = true
  s.m_skillDis = 2.5
  local d = SkillActionDealDamage()
  d.m_skill = s
  d.m_hitFrame = "3"
  s:AddAction(d)
  local pose = SkillAction()  -- a skill ends once two of its steps have
  pose.m_skill = s
  s:AddAction(pose)
  actor:updateNormalSkill(s)
  actor:setAttrValue("hp", 1e9)
  actor:setAttrValue("upper_hp", 1e9)
end
rawset(Battle, "calSkillDamage", function(atk, defenders, id)
  for _, d in ipairs(defenders) do
    Hits = Hits + 1
    d:DealDamage(atk, false, false, false, 1, 1, id)
  end
end)
function Init() end
function Main() end
function OnUpdateFrame() end
)LUA";

SceneObject* unit(const std::string& name, Vec3 at, const std::string& layer) { return bench::unitObject(name, at, layer); }

struct Room {
  fs::path dir;
  SceneObject* battleRoot = nullptr;
  SceneObject* anchorRoot = nullptr;
  std::vector<Actor*> actors;

  enum class Kind { Plain, Units, Fight };
  // Units: the real units (hero, monsters with AIs and detection, pets with theirs); Fight: the
  // same, on the battle's own states, every monster engaging the standing hero.
  explicit Room(Kind kind = Kind::Plain) {
    const bool withAIs = kind != Kind::Plain;
    const bool fight = kind == Kind::Fight;
    dir = bench::startBattleHost("battle", kFakeBattle);
    if (withAIs) {
      // The path graph the pursuits and moves of the real states plan on.
      auto* nav = SceneObject::create("Nav")->addComponent<engine::NavWorld>();
      engine::NavMeshSource quad;
      quad.vertices = {{-30, 0, -30}, {-30, 0, 30}, {30, 0, 30}, {30, 0, -30}};
      quad.triangles = {0, 1, 2, 0, 2, 3};
      nav->addNavMeshGraph(quad, Vec3(0), Vec3(0), 1);
      nav->scan();
    }
    SceneObject::create("Battle")->addComponent<LevelBattle>();
    // The fight walks and plans on the battle's own states; the other rooms walk their rounds.
    ActionMrg::resetStates();
    if (!fight) ActionMrg::registerState<BenchWalk>(ActionType::Move);

    battleRoot = SceneObject::create("units");
    anchorRoot = SceneObject::create("anchor");
    lua_State* L = LuaManager::Instance()->Lua()->L();
    auto build = [&](Actor* a, int i, bool monster) {
      engine::lua::pushObject(L, a);
      lua_setglobal(L, "unit");
      LuaManager::Instance()->Lua()->doString("MakeSkill(" + std::to_string(100 + i) + ", unit, true); MakeSkill(" +
                                                  std::to_string(200 + i) + ", unit, false)",
                                              "=bench");
      if (fight && !dynamic_cast<PetController*>(a))
        LuaManager::Instance()->Lua()->doString("MakeFighterSkill(" + std::to_string(300 + i) + ", unit)", "=bench");
      auto* buff = new TimedBuff(a, 1, "nil", "nil");
      buff->resetData(3, BuffType::Sign);
      a->m_buffs.emplace_back(buff);
      if (monster) {
        SceneObject* d = SceneObject::create("detect", a->sceneObject());
        auto* t = d->addComponent<engine::SphereCollider>();
        t->setRadius(fight ? 30 : withAIs ? 5 : 2);
        t->setIsTrigger(true);
        if (withAIs) d->addComponent<MonsterDetectArea>();
      }
      Vec3 p = a->sceneObject()->position();
      actors.push_back(a);
      if (!withAIs) {
        a->transSelfAction(ActionType::Move, {p.x, p.y, p.z, p.x + 6, p.y, p.z + 3});
        return;
      }
      if (auto* h = dynamic_cast<PlayerController*>(a)) {
        h->m_actorCamp = ActorCamp::Camp_A;
        h->Init();
        LevelBattle::getInstance()->SetPlayer(h->sceneObject());
        // The hero's round passes through the monsters' rows; in the fight it stands and answers.
        if (!fight) h->transSelfAction(ActionType::Move, {-16.f, 0.f, -13.f, 10.f, 0.f, 7.f});
      } else if (auto* m = dynamic_cast<MonsterController*>(a)) {
        m->m_ai_type = AiType::Normal;
        m->m_actorType = ActorType::Normal_Monster;
        m->m_uniqueId = "m" + std::to_string(i);
        m->_view_distance = fight ? 30 : 5;
        m->_pursuit_distance = fight ? 40 : 8;
        m->m_skill_chance = fight ? 0 : 20;  // the fight swings its normal skill only
        if (!fight) m->m_normalSkillId = 100 + i;
        m->Init();
        m->SetMonsterId(i);
      } else if (auto* pet = dynamic_cast<PetController*>(a)) {
        pet->Init();
        pet->setParam(2, 1.5f, -1);
        pet->createAi(actors.front());
      }
    };
    auto spawn = [&](auto* tag, const std::string& name, Vec3 at, const std::string& layer, int i, bool monster) {
      using T = std::remove_pointer_t<decltype(tag)>;
      SceneObject* o = unit(name, at, layer);
      o->setParent(battleRoot, true);
      T* a = o->addComponent<T>();
      o->setActive(true);
      build(a, i, monster);
      // The anchor's twin: the same controller and trigger, no actor.
      SceneObject* twin = unit(name + "-bare", at + Vec3(0, 0, 30) - Vec3(0, 0, 45), layer);
      twin->setParent(anchorRoot, true);
      auto* m = twin->addComponent<BareMover>();
      m->a = twin->position();
      m->b = twin->position() + Vec3(6, 0, 3);
      if (monster) {
        auto* t = SceneObject::create("detect", twin)->addComponent<engine::SphereCollider>();
        t->setRadius(fight ? 30 : withAIs ? 5 : 2);
        t->setIsTrigger(true);
      }
      twin->setActive(true);
    };
    auto* hero = static_cast<PlayerController*>(nullptr);
    spawn(hero, "hero", Vec3(0, 0, 0), "Player", 0, false);
    for (int i = 0; i < 20; ++i) {
      Vec3 at(-15 + (i % 5) * 6, 0, -12 + (i / 5) * 6);
      if (withAIs) spawn(static_cast<MonsterController*>(nullptr), "monster" + std::to_string(i), at, "Monster", i + 1, true);
      else spawn(static_cast<Actor*>(nullptr), "monster" + std::to_string(i), at, "Monster", i + 1, true);
    }
    for (int i = 0; i < 2; ++i)
      spawn(static_cast<PetController*>(nullptr), "pet" + std::to_string(i), Vec3(2 + i, 0, -2), "Player", 30 + i, false);
    anchorRoot->setActive(false);
    for (int i = 0; i < 20; ++i) engine::Runtime::step(0.02f);
  }
  ~Room() {
    engine::Runtime::reset();  // the world goes before the statics it refers to
    delete QAV::TimerManager::self;
    fs::remove_all(dir);
  }
};

struct Percentiles {
  double median = 0, p99 = 0, wallP99 = 0;
};
double threadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}
double pct(std::vector<double>& v, size_t num, size_t den) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * num / den)];
}
// The main thread's CPU time per step (a shared machine's preemptions, a few ms each, would
// otherwise decide the tail), and the wall-clock tail for reference.
Percentiles measure(int steps) {
  std::vector<double> cpu, wall;
  cpu.reserve(size_t(steps));
  wall.reserve(size_t(steps));
  for (int i = 0; i < steps; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = threadCpuMicros();
    engine::Runtime::step(0.02f);
    cpu.push_back(threadCpuMicros() - c0);
    wall.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  Percentiles p;
  p.median = pct(cpu, 1, 2);
  p.p99 = pct(cpu, 99, 100);
  p.wallP99 = pct(wall, 99, 100);
  return p;
}

// The room's steps, then the anchor's, in the same run.
void measureBoth(benchmark::State& state, Room& room, Percentiles& battle, Percentiles& anchor) {
  for (auto _ : state) {
    room.anchorRoot->setActive(false);
    room.battleRoot->setActive(true);
    battle = measure(1000);
    room.battleRoot->setActive(false);
    room.anchorRoot->setActive(true);
    anchor = measure(1000);
  }
}

void BM_BattleRoomStep(benchmark::State& state) {
  Room room;
  Percentiles battle, anchor;
  measureBoth(state, room, battle, anchor);
  state.counters["median_us"] = battle.median;
  state.counters["p99_us"] = battle.p99;
  state.counters["anchor_median_us"] = anchor.median;
  state.counters["anchor_p99_us"] = anchor.p99;
  state.counters["wall_p99_us"] = battle.wallP99;
  state.counters["ratio_median"] = anchor.median > 0 ? battle.median / anchor.median : 0;
  state.SetLabel("23 units, one physics step per frame, main-thread CPU time per step; goal median and p99 < 1000 us; "
                 "anchor: the same 23 controller moves and triggers without actors");
}
BENCHMARK(BM_BattleRoomStep)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_BattleRoomWithAIs(benchmark::State& state) {
  Room room(Room::Kind::Units);
  Percentiles battle, anchor;
  measureBoth(state, room, battle, anchor);
  int engaged = 0;
  for (Actor* a : room.actors)
    if (auto* m = dynamic_cast<MonsterController*>(a)) engaged += m->m_bFirstActive;
  state.counters["median_us"] = battle.median;
  state.counters["p99_us"] = battle.p99;
  state.counters["anchor_median_us"] = anchor.median;
  state.counters["ratio_median"] = anchor.median > 0 ? battle.median / anchor.median : 0;
  state.counters["monsters_activated"] = engaged;
  state.SetLabel("hero, 20 monsters with AIs and detection spheres, 2 pets with AIs; main-thread CPU time per step; "
                 "goal median < 1000 us; anchor: the bare controller loop");
}
BENCHMARK(BM_BattleRoomWithAIs)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_BattleRoomFight(benchmark::State& state) {
  Room room(Room::Kind::Fight);
  lua_State* L = LuaManager::Instance()->Lua()->L();
  auto hits = [&] {
    lua_getglobal(L, "Hits");
    double n = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return n;
  };
  double before = hits();
  Percentiles battle, anchor;
  measureBoth(state, room, battle, anchor);
  int engaged = 0, attacking = 0, near = 0;
  Vec3 hero = room.actors.front()->sceneObject()->position();
  for (Actor* a : room.actors)
    if (auto* m = dynamic_cast<MonsterController*>(a)) {
      engaged += m->m_target.get() != nullptr;
      attacking += m->getCurStatusType() == ActionType::Attack || m->getCurStatusType() == ActionType::Pursuit;
      near += glm::length(m->sceneObject()->position() - hero) < 3;
    }
  state.counters["monsters_within_3"] = near;
  state.counters["median_us"] = battle.median;
  state.counters["p99_us"] = battle.p99;
  state.counters["anchor_median_us"] = anchor.median;
  state.counters["ratio_median"] = anchor.median > 0 ? battle.median / anchor.median : 0;
  state.counters["hits"] = hits() - before;
  state.counters["monsters_engaged"] = engaged;
  state.counters["monsters_pursuing_or_attacking"] = attacking;
  state.SetLabel("hero standing, 20 monsters pursuing and attacking it through the real move, pursuit and attack states "
                 "(hits through the damage step, Lua and DealDamage), 2 pets; main-thread CPU time per step; "
                 "goal median < 1000 us; anchor: the bare controller loop");
}
BENCHMARK(BM_BattleRoomFight)->Iterations(1)->Unit(benchmark::kMicrosecond);
}  // namespace
