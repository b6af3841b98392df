// Class registration from the class description: fields, statics, methods, overloads, enums,
// constructors, destroyed objects, value types, delegates and native failures.
#include <gtest/gtest.h>

#include <stdexcept>

#include "LuaFixture.h"
#include "engine/core/World.h"
#include "engine/lua/LuaValue.h"

using namespace engine;
using namespace engine::lua;

namespace {
// One member for each thing the binding has to carry across: plain fields, math values, object
// handles, a list, a stored script function, and methods that take, return or throw something.
// describe() is what makes them visible to scripts under the names given there.
class Probe : public Component {
  ENGINE_CLASS(Probe, Component)

 public:
  int hp = 10;
  float speed = 1.5f;
  std::string label = "probe";
  Vec3 pos{1, 2, 3};
  Quat rot{1, 0, 0, 0};
  Color tint{};
  Handle<SceneObject> target;
  Handle<Object> held;
  std::vector<Vec3> path;
  // Described without write access, so scripts can read the 4 but an assignment raises an error.
  int secret = 4;
  int hits = 0;
  Function callback;
  // Shared by the whole process, so a test that changes it has to put the old value back.
  static float gravity;

  int Add(int a, int b) { return a + b; }
  std::string PickIndex(int i) { return "index " + std::to_string(i); }
  std::string PickKey(const std::string& k) { return "key " + k; }
  void Fail() { throw std::runtime_error("native failure"); }
  Vec3 Scaled(Vec3 v, float k) { return v * k; }
  void Hit() { ++hits; }
  // Moving the function in replaces the one held before, which lets go of the script reference
  // that one kept.
  void SetCallback(Function f) { callback = std::move(f); }
  SceneObject* Target() { return target.get(); }
  // The handle does not own the object: it reads as null once the object is gone.
  void Hold(Object* o) { held = o; }
  static int Twice(int x) { return 2 * x; }

  static void describe(ClassBuilder<Probe>& b) {
    b.field("hp", &Probe::hp);
    b.field("speed", &Probe::speed);
    b.field("label", &Probe::label);
    b.field("pos", &Probe::pos);
    b.field("rot", &Probe::rot);
    b.field("tint", &Probe::tint);
    b.ref("target", &Probe::target);
    b.ref("held", &Probe::held);
    b.field("path", &Probe::path);
    b.field("secret", &Probe::secret, kLua | kReadOnly);
    b.staticField("gravity", &Probe::gravity);
    b.method("Hit", &Probe::Hit);
    b.lua("Add", method<&Probe::Add>);
    // Both functions share one script name and the argument's type picks between them: a number
    // goes to PickIndex, a text to PickKey, and anything that fits neither is an error.
    b.lua("Pick", overloads<&Probe::PickIndex, &Probe::PickKey>);
    b.lua("Fail", method<&Probe::Fail>);
    b.lua("Scaled", method<&Probe::Scaled>);
    b.lua("SetCallback", method<&Probe::SetCallback>);
    b.lua("Target", method<&Probe::Target>);
    b.lua("Hold", method<&Probe::Hold>);
    // Needs no object, so scripts call it on the class, as in Probe.Twice(21).
    b.lua("Twice", fn<&Probe::Twice>, true);
  }
};
float Probe::gravity = 9.8f;

class SubProbe : public Probe {
  ENGINE_CLASS(SubProbe, Probe)

 public:
  int extra = 1;
  static void describe(ClassBuilder<SubProbe>& b) { b.field("extra", &SubProbe::extra); }
};

class Plain : public Object {
  ENGINE_CLASS(Plain, Object)

 public:
  // Goes up in the constructor and down in the destructor, so tests can see when the collector
  // really deletes an object.
  static int alive;
  int v = 7;
  Plain() { ++alive; }
  ~Plain() override { --alive; }
  static void describe(ClassBuilder<Plain>& b) { b.field("v", &Plain::v); }
};
int Plain::alive = 0;

// Too large for the small-object pools: made on the heap like any other object.
class BigPlain : public Object {
  ENGINE_CLASS(BigPlain, Object)

 public:
  static int alive;
  char bytes[512] = {};
  BigPlain() { ++alive; }
  ~BigPlain() override { --alive; }
  static void describe(ClassBuilder<BigPlain>&) {}
};
int BigPlain::alive = 0;

// Refuse to be made while `refuseToMake` is set: one small enough for the pools, one not.
bool refuseToMake = false;
int refusingAlive = 0;
class SmallRefusing : public Object {
  ENGINE_CLASS(SmallRefusing, Object)

 public:
  SmallRefusing() {
    // Throws before the count goes up. C++ does not run the destructor of an object whose
    // constructor threw, so the count stays balanced.
    if (refuseToMake) throw std::runtime_error("no room for it");
    ++refusingAlive;
  }
  ~SmallRefusing() override { --refusingAlive; }
  static void describe(ClassBuilder<SmallRefusing>&) {}
};
class BigRefusing : public Object {
  ENGINE_CLASS(BigRefusing, Object)

 public:
  char bytes[512] = {};
  BigRefusing() {
    if (refuseToMake) throw std::runtime_error("no room for it");
    ++refusingAlive;
  }
  ~BigRefusing() override { --refusingAlive; }
  static void describe(ClassBuilder<BigRefusing>&) {}
};

// An empty tag type: the description attached to it carries only named numbers, which scripts read
// as Mood.Calm and Mood.Angry.
struct Mood {};
void describeMood(ClassBuilder<Mood>& b) { b.enumValue("Calm", 0).enumValue("Angry", 2); }

// Registers the classes anew in each test's script state and leaves a live Probe in the global
// "probe", attached to an object named "holder".
class Binding : public lua_testing::LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    registerClass<Probe>(L());
    registerClass<SubProbe>(L());
    registerClass<Plain>(L());
    registerClass<BigPlain>(L());
    registerClass<SmallRefusing>(L());
    registerClass<BigRefusing>(L());
    // The static makes the description once for the process, while registering it is repeated for
    // every new script state.
    static const ClassDesc& mood = describeStatic<Mood>("Mood", describeMood);
    registerClass(L(), mood);
    go = SceneObject::create("holder");
    probe = go->addComponent<Probe>();
    // Key and value are pushed in the order lua_rawset expects. It pops both, leaving the stack as
    // it was, and the raw write bypasses any metatable on the globals table.
    lua_pushstring(L(), "probe");
    pushObject(L(), probe);
    lua_rawset(L(), LUA_GLOBALSINDEX);
  }
  SceneObject* go = nullptr;
  Probe* probe = nullptr;
};

TEST_F(Binding, FieldsReadAndWriteThroughTheDescription) {
  auto r = run("return probe.hp, probe.speed, probe.label");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].asNumber(), 10);
  EXPECT_FLOAT_EQ(float(r[1].asNumber()), 1.5f);
  EXPECT_EQ(r[2].asString(), "probe");
  run("probe.hp = 42; probe.label = 'changed'; probe.speed = 0.25");
  EXPECT_EQ(probe->hp, 42);
  EXPECT_EQ(probe->label, "changed");
  EXPECT_FLOAT_EQ(probe->speed, 0.25f);
  // -2.9 becomes -2 rather than -3, and 1e12, which no 32-bit integer can hold, stops at the
  // largest one instead of wrapping.
  run("probe.hp = -2.9");
  EXPECT_EQ(probe->hp, -2) << "whole fields truncate toward zero";
  run("probe.hp = 1e12");
  EXPECT_EQ(probe->hp, INT32_MAX) << "and saturate";
}

TEST_F(Binding, FieldErrorsAreLuaErrors) {
  struct Case {
    const char* code;
    const char* fragment;
  } cases[] = {
      {"probe.hp = 'ten'", "cannot take a string"},
      {"probe.secret = 1", "read-only"},
      {"probe.nothing = 1", "has no field 'nothing'"},
      {"probe.target = 5", "cannot take a number"},
  };
  // Each failed write has to leave the native side alone, so hp still reads 10 afterwards. Reading
  // is more lenient than writing: an unknown key gives nil, while assigning to one is an error.
  for (auto& c : cases) EXPECT_NE(runError(c.code).find(c.fragment), std::string::npos) << c.code;
  EXPECT_EQ(probe->hp, 10);
  EXPECT_EQ(run("return probe.secret")[0].asNumber(), 4);
  EXPECT_TRUE(run("return probe.unknownKey == nil")[0].asBool());
}

TEST_F(Binding, VectorsQuaternionsAndColoursCrossAsCopiedValues) {
  // Changing p.x touches only the script's copy, so a second read of probe.pos still gives 1. To
  // change the native vector a script assigns the whole field.
  auto r = run("local p = probe.pos; p.x = 100; return p.x, probe.pos.x, getmetatable(p) == Vector3");
  EXPECT_EQ(r[0].asNumber(), 100);
  EXPECT_EQ(r[1].asNumber(), 1) << "a read is a copy";
  EXPECT_TRUE(r[2].asBool());
  // Scripts give a quaternion as x, y, z, w, whereas the native constructor takes w first, so y
  // and w are checked by name. 0.7071068 is the sine and cosine of 45 degrees, the half angle of a
  // 90 degree turn.
  run("probe.pos = Vector3.New(4, 5, 6) * 2; probe.rot = Quaternion.New(0, 0.7071068, 0, 0.7071068)");
  // The path mixes a real Vector3 with a bare table of x, y and z, and both have to arrive as
  // vectors.
  run("probe.tint = Color(0.5, 0.25, 1, 1); probe.path = { Vector3(1, 0, 0), {x = 0, y = 2, z = 0} }");
  EXPECT_EQ(probe->pos, Vec3(8, 10, 12));
  EXPECT_NEAR(probe->rot.y, 0.7071068f, 1e-6);
  EXPECT_NEAR(probe->rot.w, 0.7071068f, 1e-6);
  EXPECT_EQ(probe->tint, (Color{0.5f, 0.25f, 1, 1}));
  ASSERT_EQ(probe->path.size(), 2u);
  EXPECT_EQ(probe->path[1], Vec3(0, 2, 0)) << "a plain table converts by the element kind";
  auto s = run("local v = probe:Scaled(Vector3(1, 2, 3), 3); return v.x, v.y, v.z, tostring(v)");
  EXPECT_EQ(s[2].asNumber(), 9);
  EXPECT_EQ(s[3].asString(), "(3, 6, 9)");
  auto q = run("local v = Quaternion.New(0, 0.7071068, 0, 0.7071068) * Vector3(0, 0, 1); return v.x, v.z");
  EXPECT_NEAR(q[0].asNumber(), 1, 1e-5) << "y by 90 degrees turns forward into right";
  EXPECT_NEAR(q[1].asNumber(), 0, 1e-5);
}

TEST_F(Binding, MethodsOverloadsStaticsAndEnums) {
  auto r = run("return probe:Add(2, 3), probe:Pick(4), probe:Pick('k'), Probe.Twice(21), Probe.gravity, Mood.Angry");
  EXPECT_EQ(r[0].asNumber(), 5);
  EXPECT_EQ(r[1].asString(), "index 4");
  EXPECT_EQ(r[2].asString(), "key k");
  EXPECT_EQ(r[3].asNumber(), 42);
  EXPECT_FLOAT_EQ(float(r[4].asNumber()), 9.8f);
  EXPECT_EQ(r[5].asNumber(), 2);
  run("Probe.gravity = 1.25; probe:Hit(); probe:Hit()");
  EXPECT_FLOAT_EQ(Probe::gravity, 1.25f);
  EXPECT_EQ(probe->hits, 2);
  EXPECT_NE(runError("probe:Pick(true)").find("no overload matches"), std::string::npos);
  EXPECT_NE(runError("probe:Add('a', 1)").find("number expected"), std::string::npos);
  // Called with a dot, the first argument takes the place of the object, so the 5 is refused as
  // not being a Probe.
  EXPECT_NE(runError("Probe.Add(5, 1, 2)").find("Probe expected"), std::string::npos);
  // Undoes the script's write of 1.25, since the static outlives this test.
  Probe::gravity = 9.8f;
}

TEST_F(Binding, SubclassSeesBaseMembersAndObjectsKeepIdentity) {
  auto* sub = go->addComponent<SubProbe>();
  lua_pushstring(L(), "sub");
  pushObject(L(), sub);
  lua_rawset(L(), LUA_GLOBALSINDEX);
  probe->target = go;
  // rawequal skips any equality metamethod, so it is true only if the field and the method gave
  // the very same userdata. The plain comparison before it could pass with two different ones.
  auto r = run("return sub.extra, sub:Add(1, 1), sub.hp, probe.target == probe:Target(), rawequal(probe.target, probe:Target())");
  EXPECT_EQ(r[0].asNumber(), 1);
  EXPECT_EQ(r[1].asNumber(), 2);
  EXPECT_EQ(r[2].asNumber(), 10);
  EXPECT_TRUE(r[3].asBool());
  EXPECT_TRUE(r[4].asBool()) << "one userdata per live object, so objects work as table keys";
}

TEST_F(Binding, DestroyedObjectIsNilEqualAndItsUseIsALuaError) {
  run("keep = probe");
  // Destroying the holder takes its component along at once, while the script still holds the
  // userdata in keep. That userdata then counts as null for IsNull and tostring, but using its
  // fields or methods raises an error naming the class.
  destroyImmediate(go);
  auto r = run("return IsNull(keep), IsNull(nil), tostring(keep)");
  EXPECT_TRUE(r[0].asBool());
  EXPECT_TRUE(r[1].asBool());
  EXPECT_EQ(r[2].asString(), "null");
  EXPECT_NE(runError("return keep.hp").find("destroyed Probe object"), std::string::npos);
  EXPECT_NE(runError("keep.hp = 3").find("destroyed Probe object"), std::string::npos);
  EXPECT_NE(runError("keep:Add(1, 2)").find("attempt to use a destroyed Probe object"), std::string::npos);
  EXPECT_NE(runError("keep:Hit()").find("destroyed"), std::string::npos);
  // The value read back on the native side is a null object too.
  EXPECT_TRUE(run("return keep")[0].isNull());
}

TEST_F(Binding, NativeExceptionBecomesALuaErrorThatScriptsCanCatch) {
  // pcall turns the C++ exception into a false and a message. Left uncaught, the same failure
  // reaches the host with a stack traceback added.
  auto r = run("local ok, err = pcall(function() probe:Fail() end); return ok, err");
  EXPECT_FALSE(r[0].asBool());
  EXPECT_NE(r[1].asString().find("native failure"), std::string::npos);
  EXPECT_NE(runError("probe:Fail()").find("stack traceback"), std::string::npos);
}

TEST_F(Binding, PlainClassesAreConstructedAndOwnedByLua) {
  int before = Plain::alive;
  auto r = run("local p = Plain.New(); local q = Plain(); p.v = 9; return p.v, q.v");
  EXPECT_EQ(r[0].asNumber(), 9);
  EXPECT_EQ(r[1].asNumber(), 7);
  // Both objects were locals of a chunk that has finished and only numbers were returned, so
  // nothing refers to them and a collection can delete them.
  state->collectGarbage();
  EXPECT_EQ(Plain::alive, before) << "collected userdata deletes the objects Lua made";
  EXPECT_NE(runError("Probe.New()").find("attempt to call"), std::string::npos) << "components are added, not constructed";
}

// Whichever side ends an object Lua made, it ends once: destroyed natively, its userdata reads as
// destroyed and collecting it later deletes nothing; collected, it is deleted; and the memory of
// either kind is used again by the next objects.
TEST_F(Binding, PlainObjectsLuaMadeEndOnceFromEitherSide) {
  for (const char* cls : {"Plain", "BigPlain"}) {
    SCOPED_TRACE(cls);
    // Binds to the counter of the class under test, so the checks below read the live count and
    // not a snapshot.
    int& alive = std::string(cls) == "Plain" ? Plain::alive : BigPlain::alive;
    int before = alive;
    // Later rounds allocate after both kinds of ending, which is where a slot freed twice or never
    // given back would upset the counts.
    for (int round = 0; round < 3; ++round) {
      run(std::string("kept = {} for i = 1, 50 do kept[i] = ") + cls + ".New() end");
      EXPECT_EQ(alive, before + 50);
      // Two of the 50 are ended from native code, leaving 48 after the frame. The collection at
      // the end of the round must then delete just those 48, bringing the count back to its start.
      run(std::string(cls) + ".Destroy(kept[1]) " + cls + ".Destroy(kept[2])");
      testing_support::stepFrames(1);  // destruction happens at the end of the frame
      EXPECT_EQ(alive, before + 48);
      auto r = run("return IsNull(kept[1]), IsNull(kept[3]), pcall(function() return kept[2].name end)");
      EXPECT_TRUE(r[0].asBool());
      EXPECT_FALSE(r[1].asBool());
      EXPECT_FALSE(r[2].asBool()) << "a destroyed object's use is an error";
      run("kept = nil");
      state->collectGarbage();
      EXPECT_EQ(alive, before) << "collected once, the natively destroyed ones not again";
    }
  }
}

// A constructor that throws fails New with its message and leaves nothing made: no object, no
// slot, and nothing for the collector to end; the next New works.
TEST_F(Binding, ANewWhoseConstructorThrowsRaisesTheErrorAndMakesNothing) {
  for (const char* cls : {"SmallRefusing", "BigRefusing"}) {
    SCOPED_TRACE(cls);
    size_t objects = Object::liveCount();
    refuseToMake = true;
    // New is handed to pcall directly, so the error comes straight out of the constructor call.
    // The two results are false and the message.
    auto r = run(std::string("return pcall(") + cls + ".New)");
    // Cleared before the first assertion, because a failing ASSERT leaves the test at once and the
    // flag would stay set for whatever runs next.
    refuseToMake = false;
    ASSERT_EQ(r.size(), 2u);
    EXPECT_FALSE(r[0].asBool());
    EXPECT_NE(r[1].asString().find("no room for it"), std::string::npos);
    state->collectGarbage();
    EXPECT_EQ(Object::liveCount(), objects);
    EXPECT_EQ(refusingAlive, 0);
    // The same class is made again with the flag off, showing that the failed attempt did not
    // spoil later ones. The global keeps the object alive until it is set to nil below.
    EXPECT_EQ(run(std::string("kept = ") + cls + ".New() return IsNull(kept)")[0].asBool(), false);
    EXPECT_EQ(refusingAlive, 1);
    run("kept = nil");
    state->collectGarbage();
    EXPECT_EQ(refusingAlive, 0);
    EXPECT_EQ(Object::liveCount(), objects);
  }
}

// A plain object Lua made gets its userdata cache entry only when native code first sees it; from
// then on, whichever way native code got it, pushing it back gives the same userdata, and Lua
// still owns it.
TEST_F(Binding, APlainObjectLuaMadeKeepsOneUserdataOnceNativeCodeHasIt) {
  struct Way {
    const char* name;
    const char* handOver;  // Lua run with `p` made; a returned value is read natively
  };
  // Four routes by which native code can come to hold an object that Lua made. The last makes 20
  // unreferenced objects first, so the one handed over is not simply the latest.
  for (const Way& way : {Way{"method argument", "probe:Hold(p)"}, Way{"reference field", "probe.held = p"},
                         Way{"value read back", "return p"}, Way{"made in a loop", "for i = 1, 20 do Plain.New() end "
                                                                                  "probe:Hold(p)"}}) {
    SCOPED_TRACE(way.name);
    int before = Plain::alive;
    auto r = run(std::string("p = Plain.New() ") + way.handOver);
    // Only the "value read back" way returns something; here the native side stores it in the
    // handle itself, so the checks below are the same for every way.
    if (!r.empty() && r[0].isObject()) probe->held = r[0].asObject();
    ASSERT_TRUE(probe->held.get());
    state->collectGarbage();  // a cache entry must not keep the userdata alive, nor lose it
    pushObject(L(), probe->held.get());
    lua_setglobal(L(), "back");
    auto same = run("return rawequal(p, back), rawequal(p, probe.held), back.v");
    EXPECT_TRUE(same[0].asBool());
    EXPECT_TRUE(same[1].asBool());
    EXPECT_EQ(same[2].asNumber(), 7);
    // Both globals name the same userdata and both must go before it can be collected. The handle
    // in held does not count as a reference, so it reads as null afterwards and the next way
    // starts empty.
    run("p = nil back = nil");
    state->collectGarbage();
    EXPECT_EQ(Plain::alive, before) << "still owned by Lua: collected, it is deleted";
    EXPECT_FALSE(probe->held.get());
  }
}

TEST_F(Binding, LuaFunctionsBecomeDelegatesReleasedByTheirOwner) {
  long base = state->liveRefs();
  // The stored function costs one reference in the script state. Replacing it leaves the count at
  // base + 1, and passing nil brings it back to base.
  run("probe:SetCallback(function(a, b) return a * b, 'done' end)");
  EXPECT_EQ(state->liveRefs(), base + 1);
  // Calls the script function from native code and collects every result: 6 * 7 gives 42, followed
  // by the text.
  ValueArray r = probe->callback.call({6, 7});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].asNumber(), 42);
  EXPECT_EQ(r[1].asString(), "done");
  run("probe:SetCallback(function() end)");
  EXPECT_EQ(state->liveRefs(), base + 1) << "replacing the delegate releases the old reference";
  run("probe:SetCallback(nil)");
  EXPECT_EQ(state->liveRefs(), base);
  auto onPick = makeDelegate<SceneObject*, Vec2>(state->getFunction("pickHandler"));
  onPick(go, Vec2(1, 2));  // no such function: nothing happens
  run("function pickHandler(obj, pos) picked = obj.name .. ':' .. pos.y end");
  // The function has to be fetched again: the earlier lookup took place before pickHandler was
  // defined, and that delegate stays empty.
  onPick = makeDelegate<SceneObject*, Vec2>(state->getFunction("pickHandler"));
  onPick(go, Vec2(1, 2));
  EXPECT_EQ(run("return picked")[0].asString(), "holder:2");
}

TEST_F(Binding, ValuesRoundTripThroughPushAndRead) {
  // The array mixes scalars, math values, an object and a closing null. Seven entries go in and
  // six come back, because a nil at the end of a Lua table is the same as no entry.
  ValueArray arr{1, "two", true, Vec2(1, 2), Color{0, 1, 0, 1}, Value(static_cast<Object*>(go)), nullptr};
  pushValue(L(), Value(arr));
  // The table is read while it is still on the stack and popped afterwards. The final check for a
  // height of 0 shows that pushing left one value and reading left none.
  Value back = toValue(L(), -1, FieldKind::Array);
  lua_pop(L(), 1);
  const ValueArray& b = back.asArray();
  ASSERT_EQ(b.size(), 6u) << "a trailing nil ends a Lua sequence";
  EXPECT_EQ(b[0].asNumber(), 1);
  EXPECT_EQ(b[1].asString(), "two");
  EXPECT_TRUE(b[2].asBool());
  EXPECT_EQ(b[3].asVec2(), Vec2(1, 2));
  EXPECT_EQ(b[4].asColor(), (Color{0, 1, 0, 1}));
  EXPECT_EQ(b[5].asObject(), go);
  EXPECT_EQ(lua_gettop(L()), 0);
}
}  // namespace
