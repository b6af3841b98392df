// Container proxies (lists and dictionaries reached live through the owner) and shared ownership
// of Lua-built plain objects with native holders.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "LuaFixture.h"
#include "engine/core/Shared.h"
#include "engine/core/World.h"
#include "engine/lua/LuaValue.h"

using namespace engine;
using namespace engine::lua;

namespace {
// Each constructor adds one to alive and each destructor takes one away, so a test can see exactly
// when the last share of an object ends.
class Part : public SharedObject {
  ENGINE_CLASS(Part, SharedObject)

 public:
  static int alive;
  int power = 1;
  Part() { ++alive; }
  ~Part() override { --alive; }
  virtual std::string Kind() { return "part"; }
  static void describe(ClassBuilder<Part>& b) {
    b.field("power", &Part::power);
    // Kind is bound once, on Part, as a virtual call. Gear adds no binding of its own, yet a Gear
    // reached through this entry answers "gear".
    b.lua("Kind", method<&Part::Kind>);
  }
};
int Part::alive = 0;

class Gear : public Part {
  ENGINE_CLASS(Gear, Part)

 public:
  std::string Kind() override { return "gear"; }
};

// Holds one member for each kind of storage the tests reach from Lua: a string dictionary, a list
// of plain numbers, a dictionary and a list of shared objects, a list of weak handles and a single
// shared reference.
class Rack : public Component {
  ENGINE_CLASS(Rack, Component)

 public:
  std::map<std::string, std::string> attrs;
  std::vector<int> counts;
  std::map<int, Strong<Part>> parts;
  std::vector<Strong<Part>> list;
  std::vector<Handle<SceneObject>> marks;
  Strong<Part> held;
  static void describe(ClassBuilder<Rack>& b) {
    b.container("attrs", &Rack::attrs);
    b.container("counts", &Rack::counts);
    b.container("parts", &Rack::parts);
    b.container("list", &Rack::list);
    b.container("marks", &Rack::marks);
    // A second name for the same vector as counts. A write through sealed is refused while the
    // same write through counts goes in, so the access flags belong to the name and not to the
    // member.
    b.container("sealed", &Rack::counts, kLua | kReadOnly);
    b.ref("held", &Rack::held);
  }
};

class Containers : public lua_testing::LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    // The counter is static and outlives a test, so it starts again from zero before any Part is
    // made.
    Part::alive = 0;
    registerClass<Part>(L());
    registerClass<Gear>(L());
    registerClass<Rack>(L());
    go = SceneObject::create("rack");
    rack = go->addComponent<Rack>();
    // Key first, then value: lua_rawset takes both off the stack, which leaves it empty as
    // TearDown expects. The global "rack" is how the scripts below reach the component.
    lua_pushstring(L(), "rack");
    pushObject(L(), rack);
    lua_rawset(L(), LUA_GLOBALSINDEX);
  }
  // In Lua a full cycle runs the finalizers of dead userdata but keeps them, and what they refer
  // to, until the next cycle. The second pass clears those, so a share held by Lua is gone before
  // alive is read.
  void collect() { run("collectgarbage('collect'); collectgarbage('collect')"); }
  SceneObject* go = nullptr;
  Rack* rack = nullptr;
};

TEST_F(Containers, DictionaryReadsAndWritesReachTheMember) {
  rack->attrs = {{"hp", "10"}, {"atk", "3"}};
  // A missing key reads as nil and raises nothing. The length operator counts the entries, here hp
  // and atk, so #a is 2.
  auto r = run("local a = rack.attrs; return a.hp, a['atk'], a.none, #a");
  EXPECT_EQ(r[0].asString(), "10");
  EXPECT_EQ(r[1].asString(), "3");
  EXPECT_TRUE(r[2].isNull());
  EXPECT_EQ(r[3].asNumber(), 2);
  // The map stores strings, so the number 12.5 is converted to "12.5" on the way in. Assigning nil
  // erases atk, leaving two entries.
  run("local a = rack.attrs; a.hp = 12.5; a.crit = '0.1'; a.atk = nil");
  EXPECT_EQ(rack->attrs, (std::map<std::string, std::string>{{"hp", "12.5"}, {"crit", "0.1"}}));
  rack->attrs["late"] = "1";
  EXPECT_EQ(run("return rack.attrs.late")[0].asString(), "1") << "the proxy reads the member live";
  // pairs walks in key order, whatever order the entries came in.
  EXPECT_EQ(run("local s = '' for k, v in pairs(rack.attrs) do s = s .. k .. '=' .. v .. ';' end return s")[0].asString(),
            "crit=0.1;hp=12.5;late=1;");
}

TEST_F(Containers, ListsIndexAppendRemoveAndIterate) {
  rack->counts = {5, 6, 7};
  // Indexes start at 1 as in Lua. The sum is 1*5 + 2*6 + 3*7 = 38, and c[4], one past the end,
  // reads as nil.
  auto r = run("local c = rack.counts; local s = 0 for i, v in ipairs(c) do s = s + i * v end return #c, c[2], c[4], s");
  EXPECT_EQ(r[0].asNumber(), 3);
  EXPECT_EQ(r[1].asNumber(), 6);
  EXPECT_TRUE(r[2].isNull());
  EXPECT_EQ(r[3].asNumber(), 5 + 12 + 21);
  // Traced from {5, 6, 7}: index 4 is the size plus one and appends 8, index 1 becomes 50, giving
  // {50, 6, 7, 8}, and nil at index 2 removes the 6.
  run("local c = rack.counts; c[4] = 8; c[1] = 50; c[2] = nil");
  EXPECT_EQ(rack->counts, (std::vector<int>{50, 7, 8})) << "nil closes the gap";
  // With three elements only index 4 could append. Index 9 would leave a gap, which a vector
  // cannot hold, so it is refused.
  EXPECT_NE(runError("rack.counts[9] = 1").find("cannot take"), std::string::npos);
  EXPECT_NE(runError("rack.counts[1] = 'x'").find("cannot take"), std::string::npos);
  EXPECT_NE(runError("rack.sealed[1] = 2").find("read-only"), std::string::npos);
  EXPECT_EQ(rack->counts, (std::vector<int>{50, 7, 8}));
}

TEST_F(Containers, AssigningATableReplacesTheContentsAndABadOneLosesNothing) {
  rack->counts = {1, 2};
  run("rack.counts = {9, 8, 7}");
  EXPECT_EQ(rack->counts, (std::vector<int>{9, 8, 7}));
  run("rack.attrs = {hp = 3, mp = '4'}");
  EXPECT_EQ(rack->attrs, (std::map<std::string, std::string>{{"hp", "3"}, {"mp", "4"}}));
  // The bad element sits between two good ones. The old {9, 8, 7} must survive whole, so nothing
  // may reach the member until every element has converted.
  EXPECT_NE(runError("rack.counts = {1, 'two', 3}").find("cannot take"), std::string::npos);
  EXPECT_EQ(rack->counts, (std::vector<int>{9, 8, 7}));
  // Source and target are the same vector here, so emptying the target before reading the source
  // would lose the contents.
  run("rack.counts = rack.counts");
  EXPECT_EQ(rack->counts, (std::vector<int>{9, 8, 7})) << "a proxy assigned to its own field keeps it";
  run("rack.attrs = nil");
  EXPECT_TRUE(rack->attrs.empty());
}

TEST_F(Containers, AGoneOwnerRaisesTheDestroyedObjectError) {
  // keep is a global, so the proxy outlives both this chunk and the Rack it points into.
  run("keep = rack.counts");
  destroyImmediate(go);
  // Reading, writing, taking the length and iterating are tried separately, because each one would
  // touch a vector that went away with its owner. Each must raise before doing so.
  for (const char* code : {"return keep[1]", "keep[1] = 2", "return #keep", "for k in pairs(keep) do end"})
    EXPECT_NE(runError(code).find("destroyed Rack"), std::string::npos) << code;
}

TEST_F(Containers, ObjectListsHoldHandlesAndSharesByClass) {
  auto* a = SceneObject::create("a");
  pushObject(L(), a);
  lua_setglobal(L(), "a");
  // The list is empty, so index 1 is the append position.
  run("rack.marks[1] = a");
  ASSERT_EQ(rack->marks.size(), 1u);
  EXPECT_EQ(rack->marks[0].get(), a);
  EXPECT_NE(runError("rack.parts[1] = a").find("cannot take"), std::string::npos) << "a scene object is no Part";
  // parts is a dictionary with whole-number keys, so key 3 is accepted in an empty map, where a
  // list would take only 1.
  EXPECT_TRUE(run("rack.parts[3] = Gear(); return rack.parts[3]:Kind() == 'gear'")[0].asBool())
      << "a call through the base's member reaches the override";
  EXPECT_NE(runError("rack.parts[1.5] = Part()").find("cannot take"), std::string::npos) << "whole keys only";
}

TEST_F(Containers, ALuaBuiltObjectLivesWhileANativeHolderKeepsIt) {
  // p is local to the chunk, so once it returns and the collector has run, the share in rack.list
  // is the only one left.
  run("local p = Part(); p.power = 9; rack.list[1] = p");
  collect();
  ASSERT_EQ(Part::alive, 1) << "the list keeps a share after Lua let go";
  // Built from the raw pointer, the handle adds no share. If it did, alive could not fall to 0
  // below.
  Handle<Part> weak(rack->list[0].get());
  EXPECT_EQ(run("return rack.list[1].power")[0].asNumber(), 9);
  run("rack.list[1] = nil");
  // Reading the element from Lua above may have left a share waiting for the collector, so the
  // count is checked only after a collection.
  collect();
  EXPECT_EQ(Part::alive, 0);
  EXPECT_FALSE(weak) << "a weak handle reads null once the last share is gone";
}

TEST_F(Containers, ANativeShareAndALuaShareEndInEitherOrder) {
  rack->held = makeShared<Part>();
  run("p = rack.held");
  // Drops the native share first, leaving the global p as the only holder. The last part of the
  // test turns this round: Lua builds the object and the native field alone keeps it.
  rack->held.reset();
  collect();
  EXPECT_EQ(Part::alive, 1) << "Lua's share keeps it";
  EXPECT_EQ(run("return p.power")[0].asNumber(), 1);
  run("p = nil");
  collect();
  EXPECT_EQ(Part::alive, 0);
  run("rack.held = Part()");
  collect();
  EXPECT_EQ(Part::alive, 1);
  // The two reads of the field are separate, and both results must still compare equal in Lua.
  EXPECT_TRUE(run("return rack.held == rack.held")[0].asBool());
}
}  // namespace
