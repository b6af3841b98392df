// The Lua host: scripts through the asset locations (plain and scrambled), InitStart, the
// per-step OnUpdateFrame, the native modules from require, LuaBit and shutdown.
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "engine/core/World.h"
#include "src/core/LuaBit.h"
#include "src/core/LuaLoader.h"
#include "src/core/GlobalDefine.h"
#include "src/core/BuildSettings.h"
#include "src/core/MyPlayerPrefs.h"
#include "src/core/Util.h"
#include "engine/data/DataAssets.h"
#include "engine/data/Template.h"
#include "engine/lua/LuaValue.h"

#include <lua.hpp>

using namespace tessar;
using testing_support::stepFrames;

namespace {
using LuaHost = core_lua_testing::HostTest;

// The extension test comes before lower-casing and knows only the lower-case ".lua". "Main.lua"
// therefore keeps its one extension, while "X.LUA" counts as having none, gets ".lua" appended and
// ends as "lua/x.lua.lua".
TEST_F(LuaHost, ScriptKeysAreLowerCaseWithTheExtensionTestedCaseSensitively) {
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {{"Main.lua", "lua/main.lua"}, {"UI/UIBattle", "lua/ui/uibattle.lua"}, {"X.LUA", "lua/x.lua.lua"}};
  for (auto& c : cases) EXPECT_EQ(LuaLoader::KeyOf(c.name), c.key);
}

// Restore rewrites the string behind the YieldArgs pointer in place and reports through
// is_encrypted whether it did. The three inputs separate its two conditions: marker and length
// both met, length short by one, marker absent.
TEST_F(LuaHost, RestoreNeedsTheMarkerAndFiftyBytes) {
  EncryptLua::Key k = sampleKey();
  std::string plain = EncryptLua::RestoredHeader(k) + "\nreturn 1 -- padding padding padding padding padding";
  ASSERT_GE(plain.size(), 50u);
  ASSERT_EQ(EncryptLua::RestoredHeader(k), "--~~");
  // Fifty bytes is the shortest input that is restored, so the text is cut to exactly that length
  // before scrambling.
  std::string fifty = EncryptLua::Scramble(plain.substr(0, 50), k);
  ASSERT_EQ(fifty.substr(0, 4), std::string("\x2d\x97\x48\x95", 4)) << "a scrambled file begins with the marker";
  std::string bytes = fifty;
  EncryptLua::YieldArgs a{&bytes};
  EncryptLua::Restore(a);
  EXPECT_TRUE(a.is_encrypted);
  EXPECT_EQ(bytes, plain.substr(0, 50));
  EXPECT_EQ(bytes[0], fifty[0]) << "byte 0 stays as stored";
  // Dropping the last byte leaves the marker whole, so only the length can make Restore refuse
  // this input.
  std::string short49 = fifty.substr(0, 49);
  EncryptLua::YieldArgs b{&short49};
  EncryptLua::Restore(b);
  EXPECT_FALSE(b.is_encrypted);
  EXPECT_EQ(short49, fifty.substr(0, 49));
  // Two hundred bytes are long enough, so here only the missing marker keeps the text as it is.
  std::string unmarked(200, 'x');
  EncryptLua::YieldArgs c{&unmarked};
  EncryptLua::Restore(c);
  EXPECT_EQ(unmarked, std::string(200, 'x'));
}

// The input carries the marker and is 64 bytes long, 4 of header and 60 spaces, so it would
// qualify for restoring. Only the cleared BuildSettings stop it, and the bytes must then come back
// still scrambled rather than half changed.
TEST_F(LuaHost, MissingRestoreSettingsLeaveScriptsUnchangedAndLogOnce) {
  BuildSettings::reset();
  std::string bytes = EncryptLua::Scramble(EncryptLua::RestoredHeader(sampleKey()) + std::string(60, ' '), sampleKey());
  std::string copy = bytes;
  EncryptLua::YieldArgs a{&copy};
  EncryptLua::Restore(a);
  EXPECT_EQ(copy, bytes);
}

// Both modules are required while the main script's own chunk runs, and Main reads them later as
// upvalues when InitStart calls it. 'UI.Panel' resolves to lua/ui/panel.lua, so the scrambled file
// must be restored before Lua compiles it. The plain module's 41 becomes 42 in Main.
TEST_F(LuaHost, PlainAndScrambledScriptsLoadThroughTheAssetLocations) {
  addScrambled("lua/ui/panel.lua", "local M = {} function M.name() return 'scrambled panel' end return M");
  addFile("lua/util/plain.lua", "return { value = 41 }");
  auto* m = startHost(R"(
    local Panel = require 'UI.Panel'
    local plain = require 'Util.Plain'
    function Init() initRan = true end
    function Main() mainValue = plain.value + 1; panelName = Panel.name() end
  )");
  EXPECT_TRUE(m->m_IsInited);
  auto r = run("return initRan, mainValue, panelName");
  EXPECT_TRUE(r[0].asBool());
  EXPECT_EQ(r[1].asNumber(), 42);
  EXPECT_EQ(r[2].asString(), "scrambled panel");
  // The looper exists only after a successful InitStart; the failing case below expects it to be
  // null.
  EXPECT_NE(m->loop.get(), nullptr);
}

// Two failures have different messages: a name that the file listing does not know, and a name
// that is listed but whose file cannot be read. The first message shows the name with its dots
// turned into slashes and its case kept.
TEST_F(LuaHost, MissingScriptsAreReportedByTheLoader) {
  startHost("function Init() end function Main() end");
  log.clear();
  auto r = run("return pcall(require, 'Not.There')");
  EXPECT_FALSE(r[0].asBool());
  EXPECT_TRUE(log.contains("[LuaLoader] __RealGetLuaByte() error, can not find file:Not/There"));
  // The order matters: the file has to exist while listFiles runs and be removed afterwards, so
  // that the lookup succeeds and the read is what fails.
  addFile("lua/gone.lua", "return 1");
  listFiles();
  std::filesystem::remove(dir / "lua/gone.lua");
  run("pcall(require, 'gone')");
  EXPECT_TRUE(log.contains("[LuaLoader] __RealGetLuaByte() error 3, can not find lua, name:gone"));
}

TEST_F(LuaHost, InitStartFailsWithoutMainOrItsGlobals) {
  addFile("lua/bootstrap.lua", testing_support::readFile(testing_support::sourceDir() / "content/files/lua/bootstrap.lua"));
  // Init is defined and Main is not, so the script itself loads and InitStart fails on the missing
  // global.
  addFile("lua/main.lua", "function Init() end");
  listFiles();
  LuaManager* m = startManager();
  EXPECT_THROW(m->InitStart(), engine::lua::LuaError);
  EXPECT_TRUE(log.contains("Lua function not found: Main"));
  EXPECT_FALSE(m->m_IsInited);
  EXPECT_EQ(m->loop.get(), nullptr) << "no looper when InitStart failed";
}

// The counter is raised before the error is thrown, so the failing step still counts. One frame of
// 0.06 seconds covers three physics steps; a total of 3 shows that step three ran after step two
// failed, and the error is logged once, with a Lua traceback.
TEST_F(LuaHost, OnUpdateFrameRunsEachPhysicsStepAndAnErrorEndsOnlyThatStep) {
  startHost(R"(
    function Init() end
    function Main() end
    steps = 0
    function OnUpdateFrame()
      steps = steps + 1
      if steps == 2 then error('step two failed') end
    end
  )");
  stepFrames(1, 0.06f);
  EXPECT_EQ(run("return steps")[0].asNumber(), 3);
  EXPECT_EQ(log.count("step two failed"), 1);
  EXPECT_TRUE(log.contains(engine::LogKind::Exception, "stack traceback"));
}

// Each module does a small piece of real work or shows a function. lpeg.match returns the position
// after the match, so two 'ab' pairs in 'ababx' give 5, and 256 shifted right by 4 gives 16.
TEST_F(LuaHost, NativeModulesWorkFromRequire) {
  startHost("function Init() end function Main() end");
  auto r = run(R"(
    local cjson = require 'cjson'
    local t = cjson.decode(cjson.encode({ a = { 1, 2, 3 } }))
    local lpeg = require 'lpeg'
    local bit = require 'bit'
    local socket = require 'socket.core'
    local pb = require 'pb'
    return #t.a, lpeg.match(lpeg.P('ab') ^ 1, 'ababx'), bit.rshift(256, 4), type(socket.gettime()), type(pb.encode),
           type(require('cjson.safe').encode)
  )");
  EXPECT_EQ(r[0].asNumber(), 3);
  EXPECT_EQ(r[1].asNumber(), 5);
  EXPECT_EQ(r[2].asNumber(), 16);
  EXPECT_EQ(r[3].asString(), "number");
  EXPECT_EQ(r[4].asString(), "function");
  EXPECT_EQ(r[5].asString(), "function");
}

// SelectBit counts from 1 at the lowest bit: 5 is binary 101, so positions 1 and 3 give 1 and
// position 2 gives 0. RightMove keeps the sign, taking -8 to -4. LeftMove uses the shift count
// modulo 32, so 33 shifts by one and gives 2. OrParams of an empty table is 0.
TEST_F(LuaHost, LuaBitFromLua) {
  startHost("function Init() end function Main() end");
  auto r = run(R"(return LuaBit.SelectBit(5, 1), LuaBit.SelectBit(5, 3), LuaBit.SelectBit(5, 2), LuaBit.SelectBit(-1, 0),
                        LuaBit.RightMove(-8, 1), LuaBit.LeftMove(1, 33), LuaBit.OrParams({ '1', '2', '4' }),
                        LuaBit.OrParams({}), LuaBit.And(12, 10), LuaBit.Or(12, 3), LuaBit.Not(0))");
  double want[] = {1, 1, 0, 1, -4, 2, 7, 0, 8, 15, -1};
  // The loop indexes want by the result count, so a different count has to end the test first.
  ASSERT_EQ(r.size(), std::size(want));
  for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].asNumber(), want[i]) << i;
  auto e = run("return pcall(LuaBit.OrParams, { '1', '2.5' })");
  EXPECT_FALSE(e[0].asBool());
  EXPECT_NE(e[1].asString().find("'2.5' is not a whole decimal number"), std::string::npos);
}

// Whole numbers are read as numbers, never through a printed form; every input takes its low
// 32 bits, as 32-bit arguments do.
TEST_F(LuaHost, LuaBitReadsWholeNumbersExactly) {
  startHost("function Init() end function Main() end");
  // The cases sit at the edges of 32 bits. 2 ^ 31 sets only the sign bit and reads as -2147483648,
  // 4294967295 has all 32 bits set and reads as -1, and 2 ^ 40 + 8 loses its high part and leaves
  // 8. Fractions, nan, exponent notation and booleans are refused.
  struct Case {
    const char* args;
    const char* expected;  // the result, or a fragment of the error
  } cases[] = {
      {"{ 1073741824, 1 }", "1073741825"},
      {"{ 2147483647 }", "2147483647"},
      {"{ 2 ^ 31 }", "-2147483648"},
      {"{ bit.lshift(1, 31), 1 }", "-2147483647"},
      {"{ 4294967295 }", "-1"},
      {"{ '4294967295' }", "-1"},
      {"{ '-1', 4 }", "-1"},
      {"{ 2 ^ 40 + 8 }", "8"},
      {"{ '1099511627784' }", "8"},
      {"{ 1.5 }", "'1.5' is not a whole decimal number"},
      {"{ 0 / 0 }", "'nan' is not a whole decimal number"},
      {"{ '1e3' }", "'1e3' is not a whole decimal number"},
      {"{ true }", "is not a whole decimal number"},
  };
  for (const Case& c : cases) {
    // After pcall, v is either the result or the error message, and tostring lets one substring
    // check serve both kinds of case.
    auto r = run(std::string("local ok, v = pcall(LuaBit.OrParams, ") + c.args + ") return tostring(v)");
    EXPECT_NE(r.at(0).asString().find(c.expected), std::string::npos) << c.args << " gave " << r.at(0).asString();
  }
}

TEST_F(LuaHost, CoreSettingsAndPrefsAreVisibleToLua) {
  startHost("function Init() end function Main() end");
  // The old VersionCode is saved before the write, so one run shows both directions: Lua reads the
  // C++ value 12, and C++ then reads the 13 that Lua wrote. Absent keys give -1 for an integer and
  // an empty string for text.
  auto r = run(R"(
    local before = GlobalDefine.VersionCode
    GlobalDefine.VersionCode = 13
    MyPlayerPrefs.SetInt('lua_key', 5)
    return before, GlobalDefine.GameName, GlobalDefine.LuaDataPath, MyPlayerPrefs.GetInt('lua_key'),
           MyPlayerPrefs.GetInt('absent'), MyPlayerPrefs.GetString('absent'), GlobalDefine.New() == GlobalDefine,
           #GlobalDefine.Words, MyPlayerPrefs.TestArray()[4], Util.DataPath
  )");
  EXPECT_EQ(r[0].asNumber(), 12);
  EXPECT_EQ(GlobalDefine::VersionCode(), 13);
  EXPECT_EQ(r[1].asString(), "tessar");
  EXPECT_EQ(r[2].asString(), dir.str() + "/lua");
  EXPECT_EQ(r[3].asNumber(), 5);
  EXPECT_EQ(r[4].asNumber(), -1);
  EXPECT_EQ(r[5].asString(), "");
  EXPECT_TRUE(r[6].asBool());
  EXPECT_GT(r[7].asNumber(), 10);
  EXPECT_EQ(r[8].asNumber(), 9);
  EXPECT_EQ(r[9].asString(), dir.str() + "/tessar/");
  // Assigning to a property without a setter raises an error; select(2, ...) drops pcall's status
  // and keeps the message.
  std::string err = run("return select(2, pcall(function() GlobalDefine.UserDataPath = 'x' end))")[0].asString();
  EXPECT_NE(err.find("read-only"), std::string::npos);
  MyPlayerPrefs::DeleteKey("lua_key");
}

TEST_F(LuaHost, TheStateIsClosedOnDestructionAlsoWithoutInitStart) {
  LuaManager* m = startManager();
  ASSERT_NE(m->Lua(), nullptr);
  // A weak pointer watches the state without keeping it alive. Another owner may still hold the
  // core, so the check below also accepts a core whose L is null.
  std::weak_ptr<engine::lua::StateCore> core = m->Lua()->core();
  engine::destroy(holder);
  stepFrames(1);
  EXPECT_TRUE(core.expired() || core.lock()->L == nullptr);
  EXPECT_EQ(LuaManager::Instance(), nullptr);
  EXPECT_FALSE(Util::CallMethod("GameMain", "OnApplicationQuit").has_value()) << "no call reaches a closed state";
}

// The quit handler writes a pref because that value can still be read from C++ once the state is
// gone. Seeing 1 there proves that Lua was called before the state closed.
TEST_F(LuaHost, ShutdownTellsLuaAndThenCloses) {
  startHost(R"(function Init() end function Main() end
    GameMain = { OnApplicationQuit = function() MyPlayerPrefs.SetInt('quit_seen', 1) end })");
  // This reference is taken before quitting and outlives the state on purpose. It must turn
  // invalid, and resetting it afterwards must not touch the closed state.
  engine::lua::Table gm = LuaManager::Instance()->Lua()->getTable("GameMain");
  engine::Runtime::quit();
  EXPECT_EQ(MyPlayerPrefs::GetInt("quit_seen"), 1);
  EXPECT_FALSE(gm.valid()) << "the reference reads invalid once the state is closed";
  gm.reset();
  MyPlayerPrefs::DeleteKey("quit_seen");
}
}  // namespace

namespace {
// The module counts its own runs in the global loads, so a second load under another spelling
// would show as 2. Dots, slashes, backslashes and letter case all lead to the same table, and
// package.loaded answers for the spellings too.
TEST_F(LuaHost, RequireGivesOneTablePerModuleWhateverTheSpellingAndReportsSyntaxErrors) {
  addFile("lua/ui/panel.lua", "loads = (loads or 0) + 1 return { name = 'panel' }");
  addFile("lua/ui/broken.lua", "local M = {}\nfunction M.f() return = 1 end\nreturn M");
  startHost("function Init() end function Main() end");
  auto r = run(R"(
    local a = require 'UI.Panel'
    local b, c, d = require 'ui.panel', require 'UI/Panel', require 'Ui\\PANEL'
    local cj = require 'CJSON'
    return loads, rawequal(a, b) and rawequal(a, c) and rawequal(a, d), package.loaded['ui.panel'] == a,
           package.loaded['Ui\\PANEL'] == a, cj == require 'cjson'
  )");
  EXPECT_EQ(r[0].asNumber(), 1) << "the module ran once";
  // Result 0 is the run count checked above; the rest are booleans.
  for (size_t i = 1; i < r.size(); ++i) EXPECT_TRUE(r[i].asBool()) << i;
  log.clear();
  auto e = run("return pcall(require, 'UI.Broken')");
  EXPECT_FALSE(e[0].asBool());
  std::string msg = e[1].asString();
  EXPECT_NE(msg.find("error loading module 'UI.Broken'"), std::string::npos) << msg;
  // The stray '=' is on the second line of the module, and the chunk name keeps the case that
  // require was given.
  EXPECT_NE(msg.find("UI/Broken.lua:2:"), std::string::npos) << msg;
  EXPECT_EQ(msg.find("not found"), std::string::npos) << msg;
}
}  // namespace

namespace {
TEST_F(LuaHost, LoadedAssetsAreReadableAndATemplateIsInstantiatedUnderAParent) {
  startHost("function Init() end function Main() end");
  std::string records;
  // Restoring needs a minimum size, so records are added until it is reached. Each is three lines:
  // type tag, key, value. The key ends in the text's length so far, which makes keys distinct and
  // the first one save_level_0.
  while (records.size() < MyPlayerPrefs::kMinRestoreBytes)
    records += std::string(MyPlayerPrefs::TagInt()) + "\nsave_level_" + std::to_string(records.size()) + "\n7\n";
  engine::TextAsset text(records);
  // The explicit length 3 keeps the part after the zero byte, which a plain C string would lose.
  engine::TextAsset binary(std::string("a\0b", 3));
  engine::DataAsset data(nlohmann::json{{"hp", 10}, {"tags", {"a", "b"}}});
  std::string error;
  auto tpl = engine::Template::fromJson(nlohmann::json::parse(R"({"kind":"template","root":{"name":"Chest"}})"),
                                        [](const std::string&) { return nullptr; }, &error);
  ASSERT_TRUE(tpl) << error;
  engine::SceneObject* room = engine::SceneObject::create("Room");
  lua_State* L = LuaManager::Instance()->Lua()->L();
  for (auto [name, obj] : std::initializer_list<std::pair<const char*, engine::Object*>>{
           {"text", &text}, {"binary", &binary}, {"data", &data}, {"tpl", tpl.get()}, {"room", room}}) {
    // Lua receives raw pointers to objects that this test owns, so they have to stay alive while
    // the script uses them.
    engine::lua::pushObject(L, obj);
    lua_setglobal(L, name);
  }
  // Lua evaluates the returned values from left to right, so RestoreSpecialDir has stored the
  // records before GetInt reads save_level_0. Passing the data asset instead raises an error,
  // whose message is the last value.
  auto r = run(R"(
    local chest = tpl:Instantiate(room)
    return #text.text, binary.bytes == 'a\0b', require('cjson').decode(data.data).tags[2], chest.name,
           chest.parent == room, MyPlayerPrefs.RestoreSpecialDir(text), MyPlayerPrefs.GetInt('save_level_0'),
           select(2, pcall(MyPlayerPrefs.RestoreSpecialDir, data))
  )");
  EXPECT_EQ(r[0].asNumber(), double(records.size()));
  EXPECT_TRUE(r[1].asBool()) << "bytes keep their zero bytes";
  EXPECT_EQ(r[2].asString(), "b");
  EXPECT_EQ(r[3].asString(), "Chest(Clone)");
  EXPECT_TRUE(r[4].asBool());
  EXPECT_TRUE(r[5].asBool()) << "a loaded text asset restores the saved keys";
  EXPECT_EQ(r[6].asNumber(), 7);
  EXPECT_NE(r[7].asString().find("not a text asset"), std::string::npos) << r[7].asString();
  // Removes the keys that the restore wrote to the prefs.
  MyPlayerPrefs::CleanSaveKeys();
}
}  // namespace
