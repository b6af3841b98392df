#pragma once
// The combat units' tests: the battle scene with states that record what is asked of them (every
// type but Idle), a hero set on the battle, and makers for monsters, skills and detection spheres.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/Colliders.h"
#include "src/battle/ActionAttack.h"
#include "src/battle/ActionMrg.h"
#include "src/battle/PlayerController.h"
#include "src/skills/SkillBase.h"
#include "src/units/MonsterController.h"
#include "support/battle/BattleFixture.h"

namespace units_testing {

// One request a recording state took: who, which type, its parameters.
struct Request {
  std::string who;
  tessar::ActionType type;
  engine::ValueArray param;
  // The Move destination (three numbers).
  engine::Vec3 point() const {
    return param.size() >= 3 ? engine::Vec3(float(param[0].asNumber()), float(param[1].asNumber()), float(param[2].asNumber()))
                             : engine::Vec3(NAN);
  }
};
inline std::vector<Request>& requests() {
  static std::vector<Request> r;
  return r;
}

class RecordState : public tessar::ActionBase {
  ENGINE_CLASS(RecordState, tessar::ActionBase)

 public:
  using ActionBase::ActionBase;
  void doStart(const engine::ValueArray& p) override {
    tessar::Actor* a = m_masterActor.get();
    requests().push_back({a ? a->sceneObject()->name() : "?", m_actionType, p});
  }
};

class RecordAttack : public tessar::ActionAttack {
  ENGINE_CLASS(RecordAttack, tessar::ActionAttack)

 public:
  using ActionAttack::ActionAttack;
  void doStart(const engine::ValueArray& p) override {
    tessar::Actor* a = m_masterActor.get();
    requests().push_back({a ? a->sceneObject()->name() : "?", m_actionType, p});
    tessar::ActionMrg::attackSkillId(p, m_skillId);
  }
  // Held until the test requests another state: the skill's own timing is not under test here.
  void doUpdate(float) override {}
};

class UnitsTest : public battle_testing::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    requests().clear();
    for (int t = 2; t <= 11; ++t) tessar::ActionMrg::registerState<RecordState>(tessar::ActionType(t));
    tessar::ActionMrg::registerState<RecordAttack>(tessar::ActionType::Attack);
  }
  void addContent(const std::filesystem::path& c) override {
    for (const char* fx : {"buff_faxian", "skillmonster_chuchang_01", "birth"})
      testing_support::writeFile(c / "assets/Arts/FX/Prefab/skillmonster01" / (std::string(fx) + ".json"),
                                 std::string(R"({"kind":"template","root":{"name":")") + fx + R"("}})");
    testing_support::writeFile(c / "assets/UI/Battle/Label.json",
                               R"({"kind":"template","root":{"name":"Label","components":[{"type":"Label"}]}})");
  }

  tessar::PlayerController* makeHero(const engine::Vec3& pos = engine::Vec3(0)) {
    auto* h = spawn<tessar::PlayerController>("hero", pos, "Player");
    h->m_actorCamp = tessar::ActorCamp::Camp_A;
    h->Init();
    battle->SetPlayer(h->sceneObject());
    return h;
  }
  // A monster of AI kind `ai`, Init run, in the battle's monster list.
  template <class T = tessar::MonsterController>
  T* makeMonster(const std::string& name, const engine::Vec3& pos, int ai = tessar::AiType::Normal,
                 tessar::ActorType type = tessar::ActorType::Normal_Monster) {
    T* m = spawn<T>(name, pos);
    m->m_ai_type = ai;
    m->m_actorType = type;
    m->m_uniqueId = name;
    m->Init();
    m->SetMonsterId(1);
    return m;
  }
  // The child "detect" with its trigger sphere and the detection component.
  engine::SphereCollider* addDetect(tessar::Actor* m, float radius) {
    engine::SceneObject* d = engine::SceneObject::create("detect", m->sceneObject());
    auto* s = d->addComponent<engine::SphereCollider>();
    s->setIsTrigger(true);
    s->setRadius(radius);
    d->addComponent<tessar::MonsterDetectArea>();
    return s;
  }
  // A skill made through the binding as scripts make one; `fields` is a Lua table body.
  tessar::SkillBase* makeSkill(tessar::Actor* a, int id, const std::string& fields = "") {
    setGlobal("_owner", a);
    lua("Fake.makeSkill(" + std::to_string(id) + ", _owner, {" + fields + "})");
    return a->skillById(id);
  }
  std::vector<Request> requestsOf(const std::string& who) const {
    std::vector<Request> out;
    for (auto& r : requests())
      if (r.who == who) out.push_back(r);
    return out;
  }
  // The last request of `who`, or an empty one of type Idle.
  Request lastOf(const std::string& who) const {
    auto l = requestsOf(who);
    return l.empty() ? Request{who, tessar::ActionType::Idle, {}} : l.back();
  }
  // Puts the actor back to Idle without going through the gate.
  void backToIdle(tessar::Actor* a) { a->m_curAction = tessar::ActionMrg::create(a, tessar::ActionType::Idle, {}); }
};

}  // namespace units_testing
