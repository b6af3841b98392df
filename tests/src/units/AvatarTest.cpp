// Avatar assembly: parts bound to the skeleton's bones or hung on one, re-dressing, effects per
// type, the glove's hidden frame, the copies Lua reads live by record in dressing order, and the model swap.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/data/Layers.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Renderer.h"
#include "src/battle/PlayerController.h"
#include "src/units/AvatarBehaviour.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {
class AvatarTest : public battle_testing::BattleTest {
 protected:
  void addContent(const std::filesystem::path& c) override {
    auto asset = [&](const std::string& name, const std::string& doc) {
      testing_support::writeFile(c / "assets" / (name + ".json"), doc);
    };
    auto bones = [&](const std::string& name, const std::string& list) {
      asset(name, R"({"kind":"data","class":"StringHolder","fields":{"content":)" + list + "}}");
    };
    asset("Arts/Charactor/Human/Man/Human_00_Body", R"({"kind":"template","root":{"name":"Human_00_Body",
        "components":[{"type":"SkinnedMeshRenderer"}]}})");
    bones("Arts/Charactor/Human/Man/bones/Human_00_Body", R"(["Bip01", "Bip01 Spine", "Bip01 Tail"])");
    asset("Arts/Charactor/Human/Man/Human_01_Body", R"({"kind":"template","root":{"name":"Human_01_Body",
        "components":[{"type":"SkinnedMeshRenderer"}]}})");
    bones("Arts/Charactor/Human/Man/bones/Human_01_Body", R"(["Bip01"])");
    asset("Arts/Charactor/Weapon/Sword_01", R"({"kind":"template","root":{"name":"Sword_01",
        "children":[{"name":"blade","components":[{"type":"MeshRenderer"}]}]}})");
    bones("Arts/Charactor/Weapon/bones/Sword_01", R"(["hand_R"])");
    asset("Arts/Charactor/Human/Man/Glove_01", R"({"kind":"template","root":{"name":"Glove_01",
        "components":[{"type":"Animator"}],"children":[{"name":"cap","components":[{"type":"CapsuleCollider"}]}]}})");
    bones("Arts/Charactor/Human/Man/bones/Glove_01", R"(["hand_R"])");
    asset("Arts/Charactor/Human/Man/Cape_01", R"({"kind":"template","root":{"name":"Cape_01"}})");
    bones("Arts/Charactor/Human/Man/bones/Cape_01", R"(["Bip01"])");
  }
  void SetUp() override {
    BattleTest::SetUp();
    skeleton = makeUnitObject("skeleton", Vec3(0), "Player");
    hero = skeleton->addComponent<PlayerController>();
    SceneObject* root = SceneObject::create("Bip01", skeleton);
    SceneObject* spine = SceneObject::create("Bip01 Spine", root);
    SceneObject::create("hand_R", spine);
    skeleton->setActive(true);
    av = skeleton->addComponent<AvatarBehaviour>();
  }
  // Dresses and steps until the batch has arrived.
  SceneObject* dress(int type, const std::string& mesh) {
    av->Dress(type, mesh, "", "");
    stepUntil([&] { return av->GetPartByType(type) != nullptr; }, 100);
    return av->GetPartByType(type);
  }
  SceneObject* skeleton = nullptr;
  PlayerController* hero = nullptr;
  AvatarBehaviour* av = nullptr;
};

TEST_F(AvatarTest, ASkinnedPartTakesTheBonesFoundAndLogsTheMissingOnes) {
  SceneObject* body = dress(4, "Human/Man/Human_00_Body");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->name(), "Human_00_Body");
  EXPECT_EQ(body->parent(), skeleton);
  auto* r = body->getComponent<engine::SkinnedMeshRenderer>();
  ASSERT_EQ(r->bones.size(), 2u);
  EXPECT_EQ(r->bones[1]->name(), "Bip01 Spine");
  EXPECT_TRUE(log.contains("的骨骼点(Bip01 Tail)缺失"));
  EXPECT_EQ(av->m_dicPartsRenderer.size(), 1u);
}

TEST_F(AvatarTest, AWeaponNamesItselfAtOnceAndHangsOnItsBone) {
  av->Dress(1, "Weapon/Sword_01", "", "");
  EXPECT_EQ(hero->m_weaponName, "Weapon/Sword_01") << "before the asset arrives";
  ASSERT_TRUE(stepUntil([&] { return av->GetPart(AvatarPartsType::Weapon) != nullptr; }, 100));
  EXPECT_EQ(av->GetPart(AvatarPartsType::Weapon)->parent()->name(), "hand_R");
  EXPECT_EQ(av->GetPart(AvatarPartsType::Helmet), nullptr);
}

TEST_F(AvatarTest, DressingATypeAgainLeavesOnlyTheSecondAndClearsItsEffects) {
  engine::Handle<SceneObject> first(dress(4, "Human/Man/Human_00_Body"));
  SceneObject* eff = SceneObject::create("glow");
  av->AddEff(4, eff);
  engine::Handle<SceneObject> effH(eff);
  av->Dress(4, "Human/Man/Human_01_Body", "", "");
  ASSERT_TRUE(stepUntil([&] { return !first; }, 100));
  step(1);
  EXPECT_FALSE(effH);
  EXPECT_EQ(av->m_dicParts.size(), 1u);
  EXPECT_EQ(av->GetPartByType(4)->name(), "Human_01_Body");
  av->UnDress(4);
  EXPECT_EQ(av->GetPartByType(4), nullptr);
  EXPECT_TRUE(av->m_dicParts.empty() && av->m_dicPartsRenderer.empty());
}

TEST_F(AvatarTest, AUIGloveIsHiddenForOneFrameWithItsCapsuleOff) {
  av->LayerName = "UI";
  av->Dress(6, "Human/Man/Glove_01", "", "");
  ASSERT_TRUE(stepUntil([&] { return av->GetPartByType(6) != nullptr; }, 100));
  SceneObject* glove = av->GetPartByType(6);
  EXPECT_FALSE(glove->activeSelf());
  EXPECT_EQ(glove->layer(), engine::Layers::nameToLayer("UI"));
  step(1);
  EXPECT_TRUE(glove->activeSelf());
  EXPECT_FALSE(glove->findChild("cap")->getComponent<engine::CapsuleCollider>()->enabled());
  EXPECT_EQ(glove->parent()->name(), "hand_R");
}

TEST_F(AvatarTest, BadPathsAndLayersAreLoggedAndNothingBreaks) {
  av->Dress(4, "NoSlash", "", "");
  EXPECT_TRUE(log.contains("has no \"/\""));
  av->Dress(4, "Human/Man/Missing", "", "Arts/Charactor/Human/Man/bones/Human_00_Body");
  step(20);
  EXPECT_TRUE(log.contains("[AvatarBehaviour] error: can not find the resource:Arts/Charactor/Human/Man/Missing"));
  av->LayerName = "NoSuchLayer";
  SceneObject* body = dress(4, "Human/Man/Human_00_Body");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->layer(), 0);
  EXPECT_TRUE(log.contains("the layer NoSuchLayer is unknown"));
  // A part with neither mesh nor animator stays under the skeleton, unrecorded.
  av->Dress(12, "Human/Man/Cape_01", "", "");
  step(20);
  EXPECT_EQ(av->GetPartByType(12), nullptr);
  EXPECT_TRUE(skeleton->findChild("Cape_01"));
}

TEST_F(AvatarTest, LuaReadsTheCopiesLiveByRecordInDressingOrderAndUndressesByRecord) {
  SceneObject* body = dress(4, "Human/Man/Human_00_Body");
  SceneObject* sword = dress(1, "Weapon/Sword_01");
  setGlobal("av", av);
  // The walk is in dressing order and reads each copy under its record.
  auto r = lua(R"(
    Parts = av.m_dicParts
    function firstOf(p) for rec, copy in pairs(p) do return rec, copy end end
    local types, names = {}, {}
    for rec, copy in pairs(Parts) do
      types[#types + 1] = rec.m_type
      names[#names + 1] = copy.name
      assert(Parts[rec] == copy)
    end
    return table.concat(types, ","), table.concat(names, ","), #Parts, Parts[1] == nil, Parts["x"] == nil
  )");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].asString(), "4,1");
  EXPECT_EQ(r[1].asString(), "Human_00_Body,Sword_01");
  EXPECT_EQ(r[2].asNumber(), 2);
  EXPECT_TRUE(r[3].asBool() && r[4].asBool()) << "a key that is no record reads nil";

  // Live: the proxy Lua kept sees an undress by record, and a re-dress of the same record.
  r = lua(R"(
    local body = firstOf(Parts)
    av:UnDress(body)
    local n = #Parts
    av:Dress(body)
    return n, #Parts, Parts[body] ~= nil, av:GetPart(AvatarPartsType.Weapon) ~= nil
  )");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].asNumber(), 1);
  EXPECT_EQ(r[1].asNumber(), 2);
  EXPECT_TRUE(r[2].asBool()) << "the record was dressed again under itself";
  EXPECT_TRUE(r[3].asBool());
  EXPECT_EQ(av->m_dicParts.size(), 2u);
  EXPECT_EQ(av->m_dicParts.begin()->second.get(), sword) << "the re-dressed body now comes last";
  (void)body;

  // Writes: an entry by record, nil removes it; a key that is no record or a copy that is no scene
  // object raises and changes nothing.
  r = lua(R"(
    local rec = firstOf(Parts)
    local keep = Parts[rec]
    Parts[rec] = nil
    local removed = #Parts
    Parts[rec] = keep
    local bad1 = pcall(function() Parts[5] = keep end)
    local bad2 = pcall(function() Parts[rec] = 5 end)
    return removed, #Parts, bad1, bad2
  )");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].asNumber(), 1);
  EXPECT_EQ(r[1].asNumber(), 2);
  EXPECT_FALSE(r[2].asBool());
  EXPECT_FALSE(r[3].asBool());

  // A plain table has no order of its own: it may empty the records or set one, not several.
  std::string e = luaError(R"(
    local t = {}
    for rec, copy in pairs(Parts) do t[rec] = copy end
    av.m_dicParts = t
  )");
  EXPECT_NE(e.find("set them one by one"), std::string::npos) << e;
  EXPECT_EQ(av->m_dicParts.size(), 2u) << "kept";
  r = lua("local rec, copy = firstOf(Parts) av.m_dicParts = { [rec] = copy } return #Parts");
  EXPECT_EQ(r[0].asNumber(), 1);
  lua("av.m_dicParts = {}");
  EXPECT_TRUE(av->m_dicParts.empty());

  // The proxy outliving its owner raises instead of reading freed memory.
  engine::destroyImmediate(skeleton);
  e = luaError("return #Parts");
  EXPECT_NE(e.find("destroyed AvatarBehaviour"), std::string::npos) << e;
}

TEST_F(AvatarTest, ReplaceModelSwapsThePetModelInAndOut) {
  engine::AnimatorController monAC, petAC;
  SceneObject* mon = SceneObject::create("mon");
  mon->addComponent<engine::Animator>()->setController(&monAC);
  SceneObject* monBody = SceneObject::create("monBody", mon);
  SceneObject* pet = SceneObject::create("pet");
  pet->addComponent<engine::Animator>()->setController(&petAC);
  SceneObject* petBody = SceneObject::create("petBody", pet);
  auto* swap = SceneObject::create("swap")->addComponent<ReplaceModel>();
  swap->monster = mon;
  swap->pet = pet;
  step(1);
  EXPECT_EQ(petBody->parent(), mon);
  EXPECT_FALSE(petBody->activeSelf());
  EXPECT_FALSE(pet->activeSelf());
  swap->onClick();
  EXPECT_TRUE(petBody->activeSelf());
  EXPECT_FALSE(monBody->activeSelf());
  EXPECT_EQ(mon->getComponent<engine::Animator>()->controller(), &petAC);
  swap->onClick();
  EXPECT_TRUE(monBody->activeSelf());
  EXPECT_FALSE(petBody->activeSelf());
  EXPECT_EQ(mon->getComponent<engine::Animator>()->controller(), &monAC);
  engine::destroyImmediate(mon);
}
}  // namespace
