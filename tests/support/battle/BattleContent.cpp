// The packed content of the battle fixture: pooled assets, bars, label windows, effects and the
// Lua scripts with the fake `Battle` module.
#include <string>

#include "support/TestSupport.h"
#include "support/battle/BattleFixture.h"

namespace battle_testing {
namespace {
// The raw string is closed around the name to splice it in. Nothing is escaped, so a name with a
// quote or a backslash would break the JSON.
std::string plain(const std::string& name) {
  return R"({"kind":"template","root":{"name":")" + name + R"("}})";
}
// The particle system sits on a child, not on the root, so code has to search below the root to
// find it. It does not loop: with a delay of 0.4 s and a duration of 0.6 s, emission ends 1 s
// after the start.
std::string effect(const std::string& name) {
  return R"({"kind":"template","root":{"name":")" + name +
         R"(","children":[{"name":"fx","components":[{"type":"ParticleSystem","fields":{"duration":0.6,"loop":false,"startDelay":0.4}}]}]}})";
}
// The three tweens share a duration of 0.4 s, so position, scale and alpha end together when
// started together. The second argument is the type name of the pool component and goes into the
// JSON as it stands, so it must name a type the engine can create.
std::string label(const std::string& name, const std::string& component) {
  return R"({"kind":"template","root":{"name":")" + name + R"(","components":[
      {"type":"Label","fields":{"text":"0"}},
      {"type":"PositionTween","fields":{"duration":0.4}},
      {"type":"ScaleTween","fields":{"duration":0.4}},
      {"type":"AlphaTween","fields":{"duration":0.4}},
      {"type":"ResetTweenPos","fields":{"_offsetY":40}},
      {"type":")" + component + R"("}]}})";
}
// The root and its first child are both named UIBlood, so the bar's path below the root is
// "UIBlood/Slider", with IconSprite beside that child. Flattening the doubled name would change
// the path.
const char* kBloodBar = R"({"kind":"template","root":{"name":"UIBlood","children":[
    {"name":"UIBlood","children":[{"name":"Slider","components":[{"type":"ProgressBar"}]}]},
    {"name":"IconSprite","components":[{"type":"Sprite"}]}]}})";
// Here the bar and the text are direct children of the root, one level higher than the bar in the
// blood template.
const char* kWarning = R"({"kind":"template","root":{"name":"UISkillWarning","children":[
    {"name":"Slider","components":[{"type":"ProgressBar"}]},
    {"name":"Label","components":[{"type":"Label"}]}]}})";
// The container starts empty; it is the only node a lookup below this window's root can find.
const char* kBattleWindow = R"({"kind":"template","root":{"name":"UIBattle","children":[{"name":"BloodContainer"}]}})";

// Records every call to the tables the battle calls, by full name, and answers what the test set
// (a table of results, or a function computing them). A name made missing reads nil.
const char* kMainLua = R"LUA(
Fake = { calls = {}, returns = {}, missing = {}, skills = {} }
local function recorder(module)
  return setmetatable({}, { __index = function(_, k)
    local full = module .. "." .. k
    if Fake.missing[full] then return nil end
    return function(...)
      -- The bridge may keep a function it found; a name made missing later answers nothing.
      if Fake.missing[full] then return end
      local list = Fake.calls[full]
      if not list then list = {}; Fake.calls[full] = list end
      list[#list + 1] = { n = select("#", ...), ... }
      -- Calls across names in order, while a test keeps Fake.order (a table).
      if Fake.order then Fake.order[#Fake.order + 1] = { name = full, n = select("#", ...), ... } end
      local r = Fake.returns[full]
      if type(r) == "function" then return r(...) end
      if type(r) == "table" then return unpack(r, 1, r.n or #r) end
    end
  end })
end
Fake.recorder = recorder
Battle = recorder("Battle")
EntitySpawn = recorder("EntitySpawn")
Table = recorder("Table")
TableData = recorder("TableData")
GuideManager = recorder("GuideManager")
PVXBattleModel = recorder("PVXBattleModel")
SoundManager = recorder("SoundManager")
UI = { UIBattle = recorder("UI.UIBattle"), UIDoor = recorder("UI.UIDoor") }
LuaObjGenerate = recorder("LuaObjGenerate")
InputManager = { ACTOR_ROTATE_SPEED = 3 }
GameMain = { playerPosition = 1 }
Data = { userdata = { face = 1 } }

-- A skill built through the binding as the game's scripts build one: fields from its description,
-- one step per kind named in desc.steps (a plain SkillAction by default), added to the actor.
function Fake.makeSkill(id, actor, desc)
  desc = desc or Fake.skills[id] or {}
  local s = SkillBase()
  s.m_skillID = id
  for k, v in pairs(desc) do
    if k ~= "steps" then s[k] = v end
  end
  for _, kind in ipairs(desc.steps or { "SkillAction" }) do
    local step = _G[kind]()
    step.m_skill = s
    s:AddAction(step)
  end
  if actor then actor:AddSkill(id, s) end
  return s
end
Fake.returns["Battle.createSkill"] = function(id, actor) return Fake.makeSkill(id, actor) end

function Init() end
function Main() end
function OnUpdateFrame() end
)LUA";
}  // namespace

// Writes templates below "assets" and scripts below "files/lua" of the given content root.
// Existing files are overwritten, so a test that wants its own version of an asset must write it
// after this call.
void writeBattleContent(const std::filesystem::path& c) {
  using testing_support::writeFile;
  // An asset name is its path without the extension: "UI/Battle/UIBlood" goes to
  // assets/UI/Battle/UIBlood.json. Missing folders are created on the way by writeFile().
  auto asset = [&](const std::string& name, const std::string& doc) { writeFile(c / "assets" / (name + ".json"), doc); };
  asset("Arts/FX/Prefab/skillmonster01/monster_shouji", effect("monster_shouji"));
  asset("Arts/FX/Prefab/skillhuman01/jida", effect("jida"));
  asset("Arts/Battle/Drop/dropCoin", plain("dropCoin"));
  asset("Arts/Battle/Drop/dropSkillPoint", plain("dropSkillPoint"));
  asset("Arts/FX/Prefab/skillmonster01/siwang", effect("siwang"));
  asset("Arts/FX/Prefab/skillhuman01/human@run", effect("human@run"));
  asset("Arts/Battle/Shadow/Show", plain("Show"));
  asset("Arts/FX/Prefab/buff/ring", effect("ring"));
  asset("Arts/FX/Prefab/buff/spark", effect("spark"));
  asset("Arts/FX/Prefab/hit/flash", effect("flash"));
  // The hero's marks, twinkle, teleport effect and the tap mark.
  asset("Arts/FX/Prefab/battle/Tx_xunluzhong", effect("Tx_xunluzhong"));
  asset("Arts/FX/Prefab/battle/Tx_zidongsaodang", effect("Tx_zidongsaodang"));
  asset("Arts/FX/Prefab/map/chuansongmen_02_02", effect("chuansongmen_02_02"));
  asset("Arts/FX/Prefab/battle/Efx_Click_Green", effect("Efx_Click_Green"));
  asset("UI/Battle/twinkleEffect", plain("twinkleEffect"));
  // The capsule is 1.6 high around a centre at 0.81, so it reaches from 0.81 - 0.8 = 0.01 to 1.61:
  // its foot sits just above the object's origin. Changing the height without the centre would
  // sink or lift it.
  asset("Actor/Human", R"({"kind":"template","root":{"name":"Human","layer":"Player","components":[
      {"type":"CharacterController","fields":{"center":[0,0.81,0],"radius":0.3,"height":1.6}},{"type":"PlayerController"}]}})");
  // Has the same capsule as the hero, so the two differ only in name, layer and controlling
  // component.
  asset("Arts/Charactor/Monster/Mon_01_01", R"({"kind":"template","root":{"name":"Mon_01_01","layer":"Monster","components":[
      {"type":"CharacterController","fields":{"center":[0,0.81,0],"radius":0.3,"height":1.6}},{"type":"Actor"}]}})");
  asset("UI/Battle/UIBlood", kBloodBar);
  // Uses the document of the plain blood bar unchanged, so the root of this asset is also named
  // UIBlood; its name cannot tell the two apart.
  asset("UI/Battle/UIBloodTrap", kBloodBar);
  asset("UI/Battle/UISkillWarning", kWarning);
  asset("UI/Battle/UIBattle", kBattleWindow);
  asset("UI/Battle/monsterLoseHpLabel", label("monsterLoseHpLabel", "PoolMonsterLb"));
  asset("UI/Battle/playerLoseHpLabel", label("playerLoseHpLabel", "PoolPlayerLb"));
  // Both crit labels carry PoolCritLb, so they differ by asset and root name, not by component
  // type.
  asset("UI/Battle/critLabel", label("critLabel", "PoolCritLb"));
  asset("UI/Battle/critPetLabel", label("critPetLabel", "PoolCritLb"));
  asset("UI/Battle/petLabel", label("petLabel", "PoolPetLb"));
  // Copies the repository's own bootstrap script, so the fixture starts Lua the way the real
  // content does. If the source folder is wrong, readFile() returns "" and an empty script is
  // written without an error here.
  writeFile(c / "files/lua/bootstrap.lua",
            testing_support::readFile(testing_support::sourceDir() / "content/files/lua/bootstrap.lua"));
  // In this script a call such as Battle.foo(1, nil) is stored in Fake.calls["Battle.foo"] as { n
  // = 2, 1, nil }; n keeps trailing nils that # could lose. It answers nothing unless Fake.returns
  // has an entry of that name: a function is run with the arguments, a table is unpacked up to its
  // n or its length. Battle.createSkill is preset to build a real skill through Fake.makeSkill.
  writeFile(c / "files/lua/main.lua", kMainLua);
}

namespace {
// A box effect: "jump" with its curve animation (1 s) and the inner "box", and "shadow" with its beam.
std::string boxEffect(const std::string& name) {
  // The two animations are nested and equally long, so the motion of "box" adds to that of "jump"
  // over the same second. Lookups depend on the paths "jump/box" and "shadow/guangshu".
  return R"({"kind":"template","root":{"name":")" + name + R"(","children":[
      {"name":"jump","components":[{"type":"CurveAnimation","fields":{"durationTime":1}}],
       "children":[{"name":"box","components":[{"type":"CurveAnimation","fields":{"durationTime":1}}]}]},
      {"name":"shadow","children":[{"name":"guangshu"}]}]}})";
}
}  // namespace

// Adds the templates that drop tests need. Two of them, dropCoin and dropSkillPoint, use the same
// paths as the plain ones of writeBattleContent(), so this must run second; in the reverse order
// the bare templates would replace these.
void writeDropContent(const std::filesystem::path& c) {
  using testing_support::writeFile;
  auto asset = [&](const std::string& name, const std::string& doc) { writeFile(c / "assets" / (name + ".json"), doc); };
  // The DropItem component is on the root while the picture is on a child, which is named after
  // its component type.
  asset("Arts/Battle/Drop/dropItem", R"({"kind":"template","root":{"name":"dropItem","components":[{"type":"DropItem"}],
      "children":[{"name":"Sprite","components":[{"type":"Sprite"}]}]}})");
  // Names are one case-blind space, so "Cube01" (the box of any other quality) reads cube01.
  for (const char* q : {"cube01", "cube02", "cube03", "cube05"}) asset(std::string("Arts/FX/Prefab/map/") + q, boxEffect(q));
  // Replaces the bare coin with one whose child carries both particles and a trail. The trail
  // narrows from 0.2 to 0.1, so its two widths can be told apart.
  asset("Arts/Battle/Drop/dropCoin", R"({"kind":"template","root":{"name":"dropCoin","children":[
      {"name":"fx","components":[{"type":"ParticleSystem"},{"type":"TrailRenderer","fields":{"startWidth":0.2,"endWidth":0.1}}]}]}})");
  // The mover is on the root and the particles are on the child "p", so moving the root carries
  // them along. Their start lifetime is set to 3.
  asset("Arts/Battle/Drop/dropSkillPoint", R"({"kind":"template","root":{"name":"dropSkillPoint",
      "components":[{"type":"EffectDropAndMoveToTarget"}],
      "children":[{"name":"p","components":[{"type":"ParticleSystem","fields":{"startLifetime":3}}]}]}})");
}

}  // namespace battle_testing
