// Avatar assembly: parts bound to the skeleton's bones or hung on one, re-dressing, effects per
// type, the UI shader values, the glove's hidden frame, the copies Lua reads live by record in
// dressing order, and the model swap.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/data/Layers.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "src/battle/PlayerController.h"
#include "src/units/AvatarBehaviour.h"
#include "support/battle/BattleFixture.h"

using namespace tessar;
using engine::SceneObject;
using engine::Vec3;

namespace {
// Supplies small part assets and a skeleton with three nested bones, then lets AvatarBehaviour
// load and attach the parts as in a running battle. Loading takes frames, so tests step until a
// part is recorded instead of reading it straight after Dress.
class AvatarTest : public battle_testing::BattleTest {
 protected:
  // Each part is a template plus a StringHolder under a bones folder of the same directory,
  // holding the bone names that part asks for. The two are matched by file name, so a part added
  // here needs both files.
  void addContent(const std::filesystem::path& c) override {
    auto asset = [&](const std::string& name, const std::string& doc) {
      testing_support::writeFile(c / "assets" / (name + ".json"), doc);
    };
    auto bones = [&](const std::string& name, const std::string& list) {
      asset(name, R"({"kind":"data","class":"StringHolder","fields":{"content":)" + list + "}}");
    };
    asset("Arts/Charactor/Human/Man/Human_00_Body", R"({"kind":"template","root":{"name":"Human_00_Body",
        "components":[{"type":"SkinnedMeshRenderer"}]}})");
    // "Bip01 Tail" is left out of the skeleton built in SetUp, so this body has one bone that
    // cannot be found.
    bones("Arts/Charactor/Human/Man/bones/Human_00_Body", R"(["Bip01", "Bip01 Spine", "Bip01 Tail"])");
    asset("Arts/Charactor/Human/Man/Human_01_Body", R"({"kind":"template","root":{"name":"Human_01_Body",
        "components":[{"type":"SkinnedMeshRenderer"}]}})");
    bones("Arts/Charactor/Human/Man/bones/Human_01_Body", R"(["Bip01"])");
    asset("Arts/Charactor/Weapon/Sword_01", R"({"kind":"template","root":{"name":"Sword_01",
        "children":[{"name":"blade","components":[{"type":"MeshRenderer"}]}]}})");
    bones("Arts/Charactor/Weapon/bones/Sword_01", R"(["hand_R"])");
    // The glove has an Animator but no renderer. That is enough to be recorded as a part, unlike
    // the cape below, which has neither.
    asset("Arts/Charactor/Human/Man/Glove_01", R"({"kind":"template","root":{"name":"Glove_01",
        "components":[{"type":"Animator"}],"children":[{"name":"cap","components":[{"type":"CapsuleCollider"}]}]}})");
    bones("Arts/Charactor/Human/Man/bones/Glove_01", R"(["hand_R"])");
    asset("Arts/Charactor/Human/Man/Cape_01", R"({"kind":"template","root":{"name":"Cape_01"}})");
    bones("Arts/Charactor/Human/Man/bones/Cape_01", R"(["Bip01"])");
    // A part whose skinned mesh and child mesh share a plain material, for the UI shader settings,
    // with the create-role shader and its three textures (told apart by width).
    asset("Arts/Charactor/Human/Man/Materials/Plain", R"({"kind":"data","class":"Material","fields":{"shader":"Custom/Plain",
        "floats":[["_SHLightingScale",1],["_RimScale",0.5],["_ScaleLength",0.1]]}})");
    asset("Arts/Charactor/Human/Man/Human_02_Body", R"({"kind":"template","root":{"name":"Human_02_Body",
        "components":[{"type":"SkinnedMeshRenderer","fields":{"sharedMaterials":[{"asset":"Arts/Charactor/Human/Man/Materials/Plain"}]}}],
        "children":[{"name":"trim","components":[{"type":"MeshRenderer","fields":{"sharedMaterials":[{"asset":"Arts/Charactor/Human/Man/Materials/Plain"}]}}]}]}})");
    bones("Arts/Charactor/Human/Man/bones/Human_02_Body", R"(["Bip01"])");
    asset("Shaders/QS_Tex", R"({"kind":"data","class":"Shader","fields":{}})");
    // The widths run 3, 4, 5 in the order of the names in the loop. Reordering the names changes
    // the numbers the shader test expects.
    int width = 3;
    for (const char* t : {"Human_03_H", "Human_06_H", "Human_06_S"})
      asset(std::string("Arts/Charactor/Human/Man/Materials/") + t,
            R"({"kind":"data","class":"Texture2D","fields":{"size":[)" + std::to_string(width++) + ",1]}}");
  }
  // The bones exist before the skeleton is activated, and AvatarBehaviour is added last, so it
  // finds a complete hierarchy. PlayerController is there to receive the weapon name.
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
    // The mesh path leaves out the leading "Arts/Charactor/", which is put in front when the
    // resource is looked up. The wait is capped at 100 steps, after which the helper returns null
    // and the caller's assertion reports it.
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
  // Three names are listed and two are found. The missing one leaves no null slot, so the spine
  // sits at index 1 of a list of two.
  ASSERT_EQ(r->bones.size(), 2u);
  EXPECT_EQ(r->bones[1]->name(), "Bip01 Spine");
  EXPECT_TRUE(log.contains("的骨骼点(Bip01 Tail)缺失"));
  EXPECT_EQ(av->m_dicPartsRenderer.size(), 1u);
}

TEST_F(AvatarTest, AWeaponNamesItselfAtOnceAndHangsOnItsBone) {
  av->Dress(1, "Weapon/Sword_01", "", "");
  // The name is set inside the Dress call, with no frame in between, while the model itself comes
  // later.
  EXPECT_EQ(hero->m_weaponName, "Weapon/Sword_01") << "before the asset arrives";
  ASSERT_TRUE(stepUntil([&] { return av->GetPart(AvatarPartsType::Weapon) != nullptr; }, 100));
  // With no skinned mesh to bind, the sword becomes a child of the bone named in its list, whereas
  // the skinned body above stays directly under the skeleton.
  EXPECT_EQ(av->GetPart(AvatarPartsType::Weapon)->parent()->name(), "hand_R");
  EXPECT_EQ(av->GetPart(AvatarPartsType::Helmet), nullptr);
}

TEST_F(AvatarTest, DressingATypeAgainLeavesOnlyTheSecondAndClearsItsEffects) {
  // A Handle reads as null once its object is destroyed, so it can be tested safely after the part
  // has been replaced.
  engine::Handle<SceneObject> first(dress(4, "Human/Man/Human_00_Body"));
  SceneObject* eff = SceneObject::create("glow");
  av->AddEff(4, eff);
  engine::Handle<SceneObject> effH(eff);
  av->Dress(4, "Human/Man/Human_01_Body", "", "");
  // Waits for the old part to go. A wait on GetPartByType could be satisfied by the first body
  // while the second is still loading.
  ASSERT_TRUE(stepUntil([&] { return !first; }, 100));
  step(1);
  // The effect was added under type 4, so it goes when that type is dressed anew, although it was
  // created apart from the body.
  EXPECT_FALSE(effH);
  EXPECT_EQ(av->m_dicParts.size(), 1u);
  EXPECT_EQ(av->GetPartByType(4)->name(), "Human_01_Body");
  av->UnDress(4);
  EXPECT_EQ(av->GetPartByType(4), nullptr);
  // Undressing drops the part from both maps. An entry left in the renderer map would refer to a
  // part no longer worn.
  EXPECT_TRUE(av->m_dicParts.empty() && av->m_dicPartsRenderer.empty());
}

TEST_F(AvatarTest, AUIGloveIsHiddenForOneFrameWithItsCapsuleOff) {
  // The layer name is read when a part is put on, so it has to be set before Dress.
  av->LayerName = "UI";
  av->Dress(6, "Human/Man/Glove_01", "", "");
  ASSERT_TRUE(stepUntil([&] { return av->GetPartByType(6) != nullptr; }, 100));
  SceneObject* glove = av->GetPartByType(6);
  // Tested straight after the step in which the glove is recorded, because one more step already
  // makes it visible.
  EXPECT_FALSE(glove->activeSelf());
  EXPECT_EQ(glove->layer(), engine::Layers::nameToLayer("UI"));
  step(1);
  EXPECT_TRUE(glove->activeSelf());
  // The collider is on a child of the glove, so switching it off has to reach below the part's
  // root.
  EXPECT_FALSE(glove->findChild("cap")->getComponent<engine::CapsuleCollider>()->enabled());
  EXPECT_EQ(glove->parent()->name(), "hand_R");
}

TEST_F(AvatarTest, BadPathsAndLayersAreLoggedAndNothingBreaks) {
  av->Dress(4, "NoSlash", "", "");
  // A path without a slash cannot be split into directory and name, and it is reported in the call
  // itself, before any step.
  EXPECT_TRUE(log.contains("has no \"/\""));
  // The bone list named in the last argument does exist, so the failure logged here comes from the
  // mesh alone.
  av->Dress(4, "Human/Man/Missing", "", "Arts/Charactor/Human/Man/bones/Human_00_Body");
  step(20);
  EXPECT_TRUE(log.contains("[AvatarBehaviour] error: can not find the resource:Arts/Charactor/Human/Man/Missing"));
  av->LayerName = "NoSuchLayer";
  SceneObject* body = dress(4, "Human/Man/Human_00_Body");
  ASSERT_TRUE(body);
  // An unknown layer name does not stop the dressing: the part arrives and stays on layer 0.
  EXPECT_EQ(body->layer(), 0);
  EXPECT_TRUE(log.contains("the layer NoSuchLayer is unknown"));
  // A part with neither mesh nor animator stays under the skeleton, unrecorded.
  av->Dress(12, "Human/Man/Cape_01", "", "");
  // A fixed number of steps, since there is no recorded part to wait for: the cape is attached but
  // never enters the map.
  step(20);
  EXPECT_EQ(av->GetPartByType(12), nullptr);
  EXPECT_TRUE(skeleton->findChild("Cape_01"));
}

TEST_F(AvatarTest, TheUILayersSetTheirShaderValuesOnThePartsThatTakeThem) {
  // Widths of the textures: Human_03_H 3, Human_06_H 4, Human_06_S 5; 0 for none.
  struct Case {
    const char* layer;
    bool man;
    int type;
    bool createRole;   // the create-role shader and values on both renderers
    // For example, a man's body on the create-role layer gets width 3 as _SplTex and no _MainTex,
    // while a woman's gets 4 and 5. The expected width therefore names the texture without
    // comparing paths.
    int splTex, mainTex;
    float rim, scaleLength;  // on the skinned mesh's material (0.5 and 0.1 untouched)
  } cases[] = {
      {"UICreateRole", true, 4, true, 3, 0, 0.5f, 0.1f},
      {"UICreateRole", false, 4, true, 4, 5, 0.5f, 0.1f},
      {"UICreateRole", true, 11, false, 0, 0, 0.5f, 0.1f},  // hair, like face and weapon: nothing
      {"UICreateRole", true, 1, false, 0, 0, 0.5f, 0.1f},
      {"UI", true, 4, false, 0, 0, 1, 0.003f},
      {"UI", true, 3, false, 0, 0, 1, 0.003f},
      {"UI", true, 2, false, 0, 0, 1, 0.1f},  // a helmet: the rim only
      {"", true, 4, false, 0, 0, 0.5f, 0.1f},
  };
  // Maps a missing texture to 0, so that one comparison covers both the set and the unset case.
  auto width = [](engine::Texture* t) { return t ? t->width() : 0; };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.layer) + (c.man ? " man " : " woman ") + std::to_string(c.type));
    // Empties the avatar and lets a frame pass, so that dress cannot return the part of the
    // previous case.
    av->Clear();
    step(1);
    av->LayerName = c.layer;
    av->m_bMan = c.man;
    SceneObject* part = dress(c.type, "Human/Man/Human_02_Body");
    ASSERT_TRUE(part);
    // The part is recorded before the create-role shader and textures have loaded, so stopping at
    // dress would still find the plain material.
    for (int i = 0; i < 30; ++i) stepAndWait();  // the create-role batch, when there is one
    // Every case starts from the same Plain asset. The last row expects 0.5 again after earlier
    // rows wrote 1, so values set for one copy must not carry over to the next.
    engine::Material* skinned = part->getComponent<engine::SkinnedMeshRenderer>()->material();
    engine::Material* trim = part->findChild("trim")->getComponent<engine::MeshRenderer>()->material();
    ASSERT_TRUE(skinned && trim);
    for (engine::Material* m : {skinned, trim}) {
      EXPECT_EQ(m->shader()->name(), c.createRole ? "QS_Tex" : "Custom/Plain");
      // The asset holds 1 and the create-role setup writes 3. Both renderers are checked because
      // that setup reaches child meshes too.
      EXPECT_FLOAT_EQ(m->getFloat("_SHLightingScale"), c.createRole ? 3 : 1);
      EXPECT_EQ(m->getVector("_SplScl"), c.createRole ? engine::Vec4(0.2f) : engine::Vec4(0));
      EXPECT_EQ(width(m->getTexture("_SplTex")), c.splTex);
      EXPECT_EQ(width(m->getTexture("_MainTex")), c.mainTex);
    }
    // On the UI layer the rim goes from 0.5 to 1. _ScaleLength drops to 0.003 for types 4 and 3
    // but stays 0.1 for the helmet, type 2.
    EXPECT_FLOAT_EQ(skinned->getFloat("_RimScale"), c.rim);
    EXPECT_FLOAT_EQ(skinned->getFloat("_ScaleLength"), c.scaleLength);
    EXPECT_FLOAT_EQ(trim->getFloat("_RimScale"), 0.5f) << "the UI values go on the part's own skinned mesh only";
  }
}

TEST_F(AvatarTest, LuaReadsTheCopiesLiveByRecordInDressingOrderAndUndressesByRecord) {
  // The body goes on first and the sword second. Type 4 ahead of type 1 tells dressing order from
  // an order sorted by type.
  SceneObject* body = dress(4, "Human/Man/Human_00_Body");
  SceneObject* sword = dress(1, "Weapon/Sword_01");
  // The script below stores Parts and firstOf as Lua globals, and the later scripts rely on both.
  // Turning them into locals would break every chunk after the first.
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
  // Sorted by type this would read "1,4", so the string proves the order of the walk.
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
  // No frame passes between Dress and the count in the script, so dressing a mesh that is already
  // loaded has to finish inside the call.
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
  // firstOf now yields the sword's record, because the body moved to the end. Setting it to nil
  // leaves one entry, and writing the kept copy back makes two again.
  EXPECT_EQ(r[0].asNumber(), 1);
  EXPECT_EQ(r[1].asNumber(), 2);
  // pcall returns false when the assignment raised. The count of 2 returned beside it shows that
  // neither bad write changed the map.
  EXPECT_FALSE(r[2].asBool());
  EXPECT_FALSE(r[3].asBool());

  // A plain table has no order of its own: it may empty the records or set one, not several.
  std::string e = luaError(R"(
    local t = {}
    for rec, copy in pairs(Parts) do t[rec] = copy end
    av.m_dicParts = t
  )");
  // Two entries in a plain table would arrive in no defined order, so the whole assignment is
  // refused and the old map stays.
  EXPECT_NE(e.find("set them one by one"), std::string::npos) << e;
  EXPECT_EQ(av->m_dicParts.size(), 2u) << "kept";
  r = lua("local rec, copy = firstOf(Parts) av.m_dicParts = { [rec] = copy } return #Parts");
  // One entry has no order to lose. The assignment replaces the whole map, so two records become
  // one rather than being merged.
  EXPECT_EQ(r[0].asNumber(), 1);
  lua("av.m_dicParts = {}");
  EXPECT_TRUE(av->m_dicParts.empty());

  // The proxy outliving its owner raises instead of reading freed memory.
  engine::destroyImmediate(skeleton);
  // The skeleton took its AvatarBehaviour with it while Lua still holds Parts. The proxy has to
  // check its owner on each access, and av and hero must not be used from here on.
  e = luaError("return #Parts");
  EXPECT_NE(e.find("destroyed AvatarBehaviour"), std::string::npos) << e;
}

TEST_F(AvatarTest, ReplaceModelSwapsThePetModelInAndOut) {
  // The controllers live on the stack and the animators point at them, so mon is destroyed at the
  // end while both still exist.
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
  // The first frame starts the component: it moves the pet's body under the monster, hides it, and
  // switches the emptied pet object off.
  step(1);
  EXPECT_EQ(petBody->parent(), mon);
  EXPECT_FALSE(petBody->activeSelf());
  EXPECT_FALSE(pet->activeSelf());
  swap->onClick();
  EXPECT_TRUE(petBody->activeSelf());
  EXPECT_FALSE(monBody->activeSelf());
  // The monster's own animator stays in use and takes over the pet's controller, so the moved body
  // is animated from its new root. The second click puts monAC back.
  EXPECT_EQ(mon->getComponent<engine::Animator>()->controller(), &petAC);
  swap->onClick();
  EXPECT_TRUE(monBody->activeSelf());
  EXPECT_FALSE(petBody->activeSelf());
  EXPECT_EQ(mon->getComponent<engine::Animator>()->controller(), &monAC);
  engine::destroyImmediate(mon);
}
}  // namespace
