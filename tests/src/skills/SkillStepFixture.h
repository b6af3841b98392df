#pragma once
// The battle fixture with what the skill steps need: effect templates (plain, with a damage
// component, a fire-wall patch, a projectile), units by camp and id, skills built from Lua as
// Battle.createSkill builds them, and reads of the fake module's recorded lists.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/core/World.h"
#include "src/battle/Actor.h"
#include "src/skills/SkillBase.h"
#include "support/TestSupport.h"
#include "support/battle/BattleFixture.h"

namespace skills_testing {

inline std::string fxTemplate(const std::string& name, const std::string& components = "",
                              const std::string& particle = R"({"duration":0.6,"loop":false,"startDelay":0.4})",
                              const std::string& fields = "") {
  return R"({"kind":"template","root":{"name":")" + name + R"(")" + fields + R"(,"components":[)" + components +
         R"(],"children":[{"name":"fx","components":[{"type":"ParticleSystem","fields":)" + particle + "}]}]}}";
}

class SkillStepTest : public battle_testing::BattleTest {
 protected:
  void addContent(const std::filesystem::path& c) override {
    auto asset = [&](const std::string& name, const std::string& doc) {
      testing_support::writeFile(c / "assets" / (name + ".json"), doc);
    };
    for (const char* n : {"main", "b", "c", "target_fx", "toad"}) asset(std::string("Arts/FX/Prefab/") + n, fxTemplate(n));
    asset("Arts/FX/Prefab/scaled", fxTemplate("scaled", "", R"({"duration":0.6,"loop":false})", R"(,"scale":[2,2,2])"));
    asset("Arts/FX/Prefab/skillhuman01/human@skill04_02",
          fxTemplate("patch", R"({"type":"BoxCollider","fields":{"size":[2,1,2],"isTrigger":true}},{"type":"SkillEffectFireWall"})"));
    asset("Arts/FX/Prefab/pet/pet_08_02", fxTemplate("petpatch"));  // no burning component
    moreContent(asset);
  }
  using AssetWriter = std::function<void(const std::string&, const std::string&)>;
  virtual void moreContent(const AssetWriter&) {}

  void SetUp() override {
    BattleTest::SetUp();
    caster = unit("caster", engine::Vec3(0), tessar::ActorCamp::Camp_A);
    caster->m_actorType = tessar::ActorType::Player;
    setGlobal("caster", caster);
  }

  tessar::Actor* unit(const std::string& name, const engine::Vec3& pos, tessar::ActorCamp camp = tessar::ActorCamp::Monster) {
    tessar::Actor* a = spawn(name, pos, camp == tessar::ActorCamp::Camp_A ? "Player" : "Monster");
    a->m_uniqueId = name;
    a->m_actorCamp = camp;
    return a;
  }

  // Loads effect assets into the battle loader, so later loads answer at once.
  void preload(const std::vector<std::string>& names) {
    for (auto& n : names) loader->LoadAsset("Arts/FX/Prefab/" + n);
    loader->LoadingAsset();
    ASSERT_TRUE(settle());
  }

  // Runs Lua that builds a skill in `s` (a SkillBase with id 100 on the caster) and casts it.
  void cast(const std::string& buildLua, int id = 100) {
    lua("local s = SkillBase() s.m_skillID = " + std::to_string(id) + " " + buildLua + " caster:AddSkill(" +
        std::to_string(id) + ", s)");
    caster->playSkill(id);
  }
  tessar::SkillBase* skill(int id = 100) { return caster->skillById(id); }

  // The names of the objects in the list argument `arg` of the last call of `fullName`, sorted.
  std::vector<std::string> listed(const std::string& fullName, int arg = 2, int call = -1) {
    auto r = lua("local l = Fake.calls['" + fullName + "'] local i = " + std::to_string(call) +
                 " if i < 0 then i = #l + 1 + i end local out = {} for _, o in ipairs(l[i][" + std::to_string(arg) +
                 "]) do out[#out + 1] = o.sceneObject and o.sceneObject.name or o.name end table.sort(out) return table.concat(out, ',')");
    std::vector<std::string> out;
    std::string s = r.empty() ? "" : r[0].toText();
    size_t from = 0;
    while (!s.empty()) {
      size_t at = s.find(',', from);
      out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
      if (at == std::string::npos) break;
      from = at + 1;
    }
    return out;
  }

  // Steps until the call count of `fullName` grows; the number of frames it took, -1 at the limit.
  int framesUntilCall(const std::string& fullName, int limit = 200) {
    int before = callCount(fullName);
    for (int i = 1; i <= limit; ++i) {
      step();
      if (callCount(fullName) > before) return i;
    }
    return -1;
  }

  // Every live object of that name, anywhere.
  static std::vector<engine::SceneObject*> named(const std::string& name) {
    std::vector<engine::SceneObject*> out;
    std::function<void(engine::SceneObject*)> walk = [&](engine::SceneObject* o) {
      if (o->destroying()) return;
      if (o->name() == name) out.push_back(o);
      for (engine::SceneObject* c : o->children()) walk(c);
    };
    for (auto& scene : engine::World::get().scenes())
      for (engine::SceneObject* r : scene->rootObjects()) walk(r);
    return out;
  }

  tessar::Actor* caster = nullptr;
};

using Names = std::vector<std::string>;

}  // namespace skills_testing
