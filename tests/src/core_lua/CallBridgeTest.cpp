// Util::CallMethod / CallGlobalMethod result kinds, the checked result accessors, LuaData reads
// and the general Util functions seen from Lua.
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "engine/lua/LuaValue.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/EventListener.h"
#include "src/core/LuaData.h"
#include "src/core/Util.h"

#include <lua.hpp>

#include <limits>

using namespace tessar;
using engine::Value;
using engine::ValueArray;

namespace {
// Every test here begins with a running host whose main script is the text below. Init and Main
// are there for the manager's start; the other tables are the targets of the calls and reads.
class CallBridge : public core_lua_testing::HostTest {
 protected:
  // The base step must come first: it prepares the settings and the user data folder before
  // startHost writes and lists the scripts.
  void SetUp() override {
    HostTest::SetUp();
    startHost(R"(
      function Init() end
      function Main() end
      Battle = {}
      function Battle.none() end
      function Battle.nilResult() return nil end
      function Battle.pair() return 3, 'x' end
      function Battle.echo(...) return ... end
      function Battle.fail() error('battle failed') end
      function Battle.text() return '2.5', 'abc', true end
      UI = { UIBattle = { f = function(a) return a * 2 end } }
      function globalCounter(n) counter = (counter or 0) + n return 'ignored' end
      GameMain = { playerPosition = 2.9, negative = -2.9, big = 1e12, huge = -1e300, name = 'hero', num = 7, sub = { a = 1 } }
      Data = { userdata = { level = 3 } }
    )");
  }
};

// A function that returns nothing gives no result at all, while one that returns nil gives an
// array of one null. Callers have to test the optional before they index it.
TEST_F(CallBridge, ResultShapes) {
  EXPECT_FALSE(Util::CallMethod("Battle", "none").has_value()) << "no value gives null, not an empty array";
  auto n = Util::CallMethod("Battle", "nilResult");
  ASSERT_TRUE(n.has_value());
  ASSERT_EQ(n->size(), 1u);
  EXPECT_TRUE((*n)[0].isNull());
  auto p = Util::CallMethod("Battle", "pair");
  ASSERT_EQ(p->size(), 2u);
  EXPECT_TRUE((*p)[0].is<double>());
  EXPECT_EQ((*p)[0].asNumber(), 3.0);
  EXPECT_EQ((*p)[1].asString(), "x");
  // The module part may be a dotted path, walked table by table: UI, then UIBattle, then f, which
  // gives 21 * 2 = 42.
  EXPECT_EQ((*Util::CallMethod("UI.UIBattle", "f", {21}))[0].asNumber(), 42);
  // The null in the fifth place must not cut the list short: six arguments go in and six results
  // come back, with the 5 still behind it.
  auto e = Util::CallMethod("Battle", "echo", {Value(holder), true, "t", engine::Vec3(1, 2, 3), nullptr, 5});
  ASSERT_EQ(e->size(), 6u);
  EXPECT_EQ((*e)[0].asObject(), holder);
  EXPECT_TRUE((*e)[1].asBool());
  EXPECT_EQ((*e)[3].asVec3(), engine::Vec3(1, 2, 3));
  EXPECT_TRUE((*e)[4].isNull());
  auto t = Util::CallMethod("Battle", "echo", {Value(ValueArray{1, 2})});
  EXPECT_TRUE(engine::lua::tableOf((*t)[0])) << "a table comes back as a reference";
}

TEST_F(CallBridge, MissingFunctionsGiveNullAndAreLoggedEachTime) {
  // The second call checks that a failed lookup is logged again and not silently remembered, hence
  // the count of 2.
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(Util::CallMethod("Battle", "absent").has_value());
  EXPECT_EQ(log.count("Lua function not found: Battle.absent"), 2);
  EXPECT_FALSE(Util::CallMethod("NoModule", "f").has_value());
  Util::CallGlobalMethod("noSuchGlobal");
  EXPECT_TRUE(log.contains("Lua function not found: noSuchGlobal"));
  // The string the function returns is dropped; its effect shows in the Lua global, 4 + 1 = 5.
  Util::CallGlobalMethod("globalCounter", {4});
  Util::CallGlobalMethod("globalCounter", {1});
  EXPECT_EQ(run("return counter")[0].asNumber(), 5);
}

// Names that the bridge's recent-name memo may file together each reach their own function, and
// one path spelt as different module and function parts reaches the same one.
TEST_F(CallBridge, EachNameReachesItsOwnFunctionWhateverItsParts) {
  // xA and yA differ in one letter and have names of equal length. "a.b" with "c" and "a" with
  // "b.c" join to the same path, while "a" with "bc" must stay apart from it, so the dot between
  // module and function has to count.
  run(R"(
    xA = { f = function() return 'xA' end }
    yA = { f = function() return 'yA' end }
    a = { b = { c = function() return 'a.b.c' end }, bc = function() return 'a.bc' end }
  )");
  struct Case {
    const char* module;
    const char* func;
    const char* gives;
  } cases[] = {{"xA", "f", "xA"}, {"yA", "f", "yA"}, {"a.b", "c", "a.b.c"}, {"a", "b.c", "a.b.c"}, {"a", "bc", "a.bc"}};
  // The second round repeats the names once all of them have been used, so a remembered lookup
  // must still give the right function.
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) {
      auto r = Util::CallMethod(c.module, c.func);
      ASSERT_TRUE(r.has_value()) << c.module << " " << c.func;
      EXPECT_EQ((*r)[0].asString(), c.gives) << c.module << " " << c.func;
    }
  // Removing one function must show at the next call, even though its name was found before, and
  // must leave xA untouched.
  run("yA.f = nil");
  EXPECT_FALSE(Util::CallMethod("yA", "f").has_value());
  EXPECT_EQ((*Util::CallMethod("xA", "f"))[0].asString(), "xA");
}

TEST_F(CallBridge, LuaErrorsAndStackLimitsReachTheCaller) {
  try {
    // The Lua error arrives as a C++ exception whose text carries both the message and the Lua
    // traceback.
    Util::CallMethod("Battle", "fail");
    FAIL();
  } catch (const engine::lua::LuaError& e) {
    EXPECT_NE(std::string(e.what()).find("battle failed"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("stack traceback"), std::string::npos);
  }
  // A million arguments are more than the Lua stack accepts. The call must refuse them with an
  // error and leave the stack balanced, which the following call and the check in TearDown
  // confirm.
  ValueArray huge(1000000, Value(1));
  EXPECT_THROW(Util::CallMethod("Battle", "echo", huge), engine::lua::LuaError);
  EXPECT_EQ(Util::CallMethod("Battle", "echo", {1})->size(), 1u) << "the state is usable afterwards";
}

TEST_F(CallBridge, CheckedAccessorsTurnBadResultsIntoErrors) {
  auto r = Util::CallMethod("Battle", "text");
  // Text that reads as a number is accepted as one, so '2.5' gives 2.5.
  EXPECT_FLOAT_EQ(Util::ResultFloat(r, 0, "Battle.text"), 2.5f);
  EXPECT_TRUE(Util::ResultBool(r, 2, "Battle.text"));
  EXPECT_FLOAT_EQ(Util::ResultFloat(Util::CallMethod("Battle", "pair"), 0, "Battle.pair"), 3.f);
  // The index counts from zero but the message counts from one: index 2 on a pair reads "result 3
  // needed". A nil result is shown as an empty text between the quotes, and the text '2.5' is no
  // flag even though it is a number.
  struct Case {
    LuaResults res;
    size_t index;
    bool asFlag;
    const char* fragment;
  } cases[] = {
      {Util::CallMethod("Battle", "none"), 0, false, "returned nothing"},
      {Util::CallMethod("Battle", "pair"), 2, false, "returned 2 value(s), result 3 needed"},
      {Util::CallMethod("Battle", "text"), 1, false, "'abc' is not a number"},
      {Util::CallMethod("Battle", "nilResult"), 0, false, "'' is not a number"},
      {Util::CallMethod("Battle", "text"), 0, true, "is not a flag"},
  };
  for (auto& c : cases) {
    try {
      if (c.asFlag) Util::ResultBool(c.res, c.index, "Battle.x");
      else Util::ResultFloat(c.res, c.index, "Battle.x");
      ADD_FAILURE() << c.fragment;
    } catch (const LuaResultError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
  // The whole text must be a number: a trailing letter, blank text, a decimal comma and a doubled
  // sign each give no value instead of a partial one.
  for (const char* bad : {"1.5x", "", " ", "1,5", "nan(", "--1"}) EXPECT_FALSE(Util::ParseFloat(bad)) << bad;
  EXPECT_EQ(*Util::ParseFloat("-0.25"), -0.25f);
}

TEST_F(CallBridge, LuaDataReads) {
  LuaData* d = LuaData::getInstance();
  EXPECT_EQ(d, LuaData::getInstance());
  // The fraction is cut toward zero, so 2.9 gives 2 and -2.9 gives -2, and 1e12 is held at the
  // largest 32-bit integer instead of wrapping.
  EXPECT_EQ(d->TryInt("GameMain", "playerPosition"), 2);
  EXPECT_EQ(d->TryInt("GameMain", "negative"), -2);
  EXPECT_EQ(d->TryInt("GameMain", "big"), INT32_MAX);
  EXPECT_DOUBLE_EQ(d->TryDouble("GameMain", "playerPosition"), 2.9);
  EXPECT_FLOAT_EQ(d->TryFloat("GameMain", "negative"), -2.9f);
  EXPECT_EQ(d->TryFloat("GameMain", "huge"), -std::numeric_limits<float>::infinity()) << "beyond the float range";
  EXPECT_EQ(d->TryString("GameMain", "name").value(), "hero");
  // For text and table reads a missing field is an ordinary answer, an empty optional or an empty
  // table. The numeric reads have no such value and throw, as the error test shows.
  EXPECT_FALSE(d->TryString("GameMain", "missing").has_value());
  EXPECT_FALSE(d->TryLuaTable("GameMain", "missing"));
  engine::lua::Table sub = d->TryLuaTable("GameMain", "sub");
  ASSERT_TRUE(sub);
  EXPECT_EQ(d->TryInt(sub, "a"), 1);
  EXPECT_EQ(d->TryInt("Data.userdata", "level"), 3);
  EXPECT_TRUE(d->GetLuaTable("Data.userdata"));
}

TEST_F(CallBridge, LuaDataErrors) {
  LuaData* d = LuaData::getInstance();
  EXPECT_THROW(d->TryString("GameMain", "num"), LuaDataError) << "a number is not its text";
  EXPECT_THROW(d->TryInt("GameMain", "missing"), LuaDataError);
  EXPECT_THROW(d->TryDouble("GameMain", "name"), LuaDataError);
  EXPECT_THROW(d->TryLuaTable("GameMain", "name"), LuaDataError);
  log.clear();
  // A missing table, unlike a missing field, is an error even for a text read, and it is logged as
  // well as thrown.
  EXPECT_THROW(d->TryString("NoSuchTable", "x"), LuaDataError);
  EXPECT_TRUE(log.contains("Lua table not found: NoSuchTable"));
  // The __index function runs just for fields that are absent, so viaMeta triggers it. Its Lua
  // error must come back as a LuaDataError like any other failed read.
  run("function badMeta() end; setmetatable(GameMain, { __index = function() error('no such field') end })");
  EXPECT_THROW(d->TryInt("GameMain", "viaMeta"), LuaDataError);
  EXPECT_THROW(d->TryInt(engine::lua::Table(), "x"), LuaDataError);
}

TEST_F(CallBridge, UtilFunctionsFromLua) {
  // The inputs 0.125 and 0.375 are exact in binary, so they are true ties at two decimals: 0.125
  // goes down to 0.12 and 0.375 up to 0.38, each to the even digit. The results are indexed in the
  // order of this return list.
  auto r = run(R"(
    return Util.Int(2.5), Util.Int(3.5), Util.Int('-17'), Util.Float(0.125), Util.Float(0.375), Util.Long('9007199254740993'),
           Util.Uid('role_12_345'), Util.Uid('plain'), Util.md5('abc'), Util.CheckEnvironment(),
           Util.CallMethod('Battle', 'pair', {})[2], Util.CallMethod('Battle', 'none', {}) == nil
  )");
  EXPECT_EQ(r[0].asNumber(), 2) << "halves go to the even neighbour";
  EXPECT_EQ(r[1].asNumber(), 4);
  EXPECT_EQ(r[2].asNumber(), -17);
  EXPECT_NEAR(r[3].asNumber(), 0.12, 1e-6) << "two decimals, halves to even";
  EXPECT_NEAR(r[4].asNumber(), 0.38, 1e-6);
  EXPECT_EQ(run("return Util.Float(-1e300)")[0].asNumber(), -std::numeric_limits<double>::infinity())
      << "beyond the float range: the infinity of its sign";
  EXPECT_EQ(r[6].asString(), "345");
  EXPECT_EQ(r[7].asString(), "plain");
  EXPECT_EQ(r[8].asString(), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_TRUE(r[9].asBool());
  EXPECT_EQ(r[10].asString(), "x");
  EXPECT_TRUE(r[11].asBool());
  // The second value of a failed pcall is the error message, and select drops the false before it.
  // The first select is cut to one value by the comma after it, so two messages come back.
  auto e = run("return select(2, pcall(Util.md5file, '/no/such/file')), select(2, pcall(Util.Int, '1.5'))");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_NE(e[0].asString().find("md5file() fail, error:"), std::string::npos);
  EXPECT_NE(e[1].asString().find("not a whole decimal number"), std::string::npos);
  // A pair of whole numbers draws whole numbers below the upper bound, so 1 and 3 give 1 or 2. A
  // fractional pair draws from the range between them.
  auto rnd = run("local a = Util.Random(1, 3) local b = Util.Random(0.5, 0.75) return a, b");
  EXPECT_TRUE(rnd[0].asNumber() == 1 || rnd[0].asNumber() == 2);
  EXPECT_GE(rnd[1].asNumber(), 0.5);
  EXPECT_LE(rnd[1].asNumber(), 0.75);
  // The tree is holder with the children a and peer, and b under a, so Child looks below nodeA and
  // Peer looks beside it.
  engine::SceneObject* a = engine::SceneObject::create("a", holder);
  engine::SceneObject* b = engine::SceneObject::create("b", a);
  engine::SceneObject* peer = engine::SceneObject::create("peer", holder);
  lua_State* L = LuaManager::Instance()->Lua()->L();
  // The pushed object is taken off again by lua_setglobal, which keeps the stack at the zero
  // height that TearDown expects.
  engine::lua::pushObject(L, a);
  lua_setglobal(L, "nodeA");
  auto c = run("return Util.Child(nodeA, 'b'), Util.Peer(nodeA, 'peer'), Util.Child(nodeA, 'zz') == nil, Util.Child(nil, 'b')");
  EXPECT_EQ(c[0].asObject(), b);
  EXPECT_EQ(c[1].asObject(), peer);
  EXPECT_TRUE(c[2].asBool());
  EXPECT_TRUE(c[3].isNull());
  auto* ps = b->addComponent<engine::ParticleSystem>();
  ps->startSize = 2;
  ps->gravityModifier = 1;
  // The particle system sits on the child b while the call names a, so scaling must reach the
  // descendants: size 2 becomes 1 and gravity 1 becomes 0.5.
  run("Util.ScaleEffect(nodeA, 0.5) Util.AddClick(nodeA, function() clicked = (clicked or 0) + 1 end)");
  EXPECT_FLOAT_EQ(ps->startSize, 1);
  EXPECT_FLOAT_EQ(ps->gravityModifier, 0.5f);
  EXPECT_EQ(a->localScale(), engine::Vec3(0.5f));
  engine::EventListener::get(a)->onClick(a);
  EXPECT_EQ(run("return clicked")[0].asNumber(), 1);
  EXPECT_TRUE(run("return Util.LoadPrefab('No/Such/Prefab')")[0].isNull());
  run("Util.ClearChild(nodeA)");
  // The count is read after a frame so that the destruction of the children has taken effect.
  testing_support::stepFrames(1);
  EXPECT_EQ(a->childCount(), 0);
}
}  // namespace
