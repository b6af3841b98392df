// Values cross the boundary exactly or not at all: vectors, flags, layers and whole numbers from
// Lua, and the argument errors that name the function.
#include <gtest/gtest.h>

#include <cstdint>

#include "LuaFixture.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

using namespace engine;
using namespace engine::lua;

namespace {
// A component whose bound members take exact native types, so a script's value must pass the
// argument conversion first. The static functions return what they received as a double, which
// lets a script see the converted number.
class Gauge : public Component {
  ENGINE_CLASS(Gauge, Component)

 public:
  // The float nearest to 0.1 is not the double 0.1, so reading this field from Lua shows whether
  // the text reports the stored value.
  Vec3 pos{0.1f, 0, 0};
  Color tint{};
  std::vector<Vec3> path;
  Vec3 moved{};

  void Move(Vec3 v) { moved = v; }
  void Tint(Color c) { tint = c; }
  static double Low32(uint32_t v) { return v; }
  static double Signed32(int32_t v) { return v; }
  static double Small(uint16_t v) { return v; }
  // A double holds whole numbers exactly only up to 2^53, so the cases for this function use
  // powers of two, which survive the trip back.
  static double Big(int64_t v) { return double(v); }
  static void describe(ClassBuilder<Gauge>& b) {
    b.field("pos", &Gauge::pos);
    b.field("path", &Gauge::path);
    b.lua("Move", method<&Gauge::Move>);
    b.lua("Tint", method<&Gauge::Tint>);
    // The trailing true goes with the functions that are called without an object, as
    // Gauge.Low32(v); their first argument is therefore number 1 in errors.
    b.lua("Low32", fn<&Gauge::Low32>, true);
    b.lua("Signed32", fn<&Gauge::Signed32>, true);
    b.lua("Small", fn<&Gauge::Small>, true);
    b.lua("Big", fn<&Gauge::Big>, true);
  }
};

// One script and what it must give. Cases in a list run in order on the same objects, so a later
// one sees what earlier ones wrote.
struct Case {
  const char* code;
  const char* expected;  // the result's text, or a fragment of the error ("error: ...")
};

class Values : public lua_testing::LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    // The class is registered before an instance is pushed, and the base set-up runs before both
    // because they need the Lua state.
    registerClass<Gauge>(L());
    go = SceneObject::create("holder");
    gauge = go->addComponent<Gauge>();
    pushObject(L(), go);
    lua_setglobal(L(), "go");
    pushObject(L(), gauge);
    lua_setglobal(L(), "gauge");
  }
  // The first result as text, or the error message.
  std::string eval(const std::string& code) {
    try {
      // The inner function lets a case consist of statements alone: without a return, r is nil and
      // the text is "nil". Converting with tostring inside Lua also puts the vector types' own
      // text under test.
      ValueArray r = run("local r = (function() " + code + " end)() return tostring(r)");
      return r.at(0).asString();
    } catch (const LuaError& e) {
      std::string m = e.what();
      // Cuts the traceback off. When there is none, find gives npos and substr keeps the whole
      // message.
      return "error: " + m.substr(0, m.find("\nstack traceback"));
    }
  }
  void expectCases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      std::string got = eval(c.code);
      std::string want = c.expected;
      // Searching backwards from position 0 can match only at the start, so this tests for the
      // prefix. The 7 characters of "error: " are then dropped and the rest may appear anywhere in
      // the message; other expectations must match the whole text.
      if (want.rfind("error: ", 0) == 0)
        EXPECT_NE(got.find(want.substr(7)), std::string::npos) << c.code << "\n  gave: " << got;
      else
        EXPECT_EQ(got, want) << c.code;
    }
  }
  SceneObject* go = nullptr;
  Gauge* gauge = nullptr;
};

// Argument numbers follow the call syntax: with gauge:Move(v) the vector is number 1, and with
// gauge.Move(gauge, v) it is number 2, since the object is then written out. Vectors must have all
// their components when given as tables, while the constructors fill in missing numbers, so
// Vector3.New(1) is (1, 0, 0).
TEST_F(Values, VectorsAreReadWholeOrRefused) {
  expectCases(
              {
                  {"go.position = {1, 2, 3} return tostring(Vector3(go.position.x, go.position.y, go.position.z))",
                   "(1, 2, 3)"},
                  {"go.position = {x = 4, y = 5, z = 6} return go.position.z", "6"},
                  {"go.position = {x = 1, y = 2}",
                   "error: field 'position' of SceneObject cannot take a table value (Vector3 expected)"},
                  {"go.position = {}", "error: (Vector3 expected)"},
                  {"go.position = {1, 2, 'a'}", "error: (Vector3 expected)"},
                  {"go.position = Vector2(1, 2)", "error: cannot take a Vector2 value (Vector3 expected)"},
                  {"gauge:Move({1, 2})", "error: bad argument #1 to 'Gauge.Move' (Vector3 expected, got table)"},
                  {"gauge:Move(7)", "error: bad argument #1 to 'Gauge.Move' (Vector3 expected, got number)"},
                  {"gauge.Move(gauge, {x = 1})", "error: bad argument #2 to 'Gauge.Move' (Vector3 expected, got table)"},
                  {"Gauge.Move(5, {1, 2, 3})", "error: bad argument #1 to 'Gauge.Move' (Gauge expected, got number)"},
                  {"gauge:Move({7, 8, 9}) return 0", "0"},
                  {"gauge:Tint({1, 0.5, 0}) return 0", "0"},
                  {"gauge:Tint({r = 1, g = 0.5})", "error: (Color expected, got table)"},
                  {"gauge.path = {Vector3(1, 2, 3), {1}}", "error: (Vector3 expected at 2)"},
                  {"gauge.path = {Vector3(1, 2, 3), {4, 5, 6}} return #gauge.path", "2"},
                  {"local v = Vector3.New('a', 'b')",
                   "error: bad argument #1 to 'Vector3.New' (number expected, got string)"},
                  {"local v = Vector3(1, {})", "error: bad argument #2 to 'Vector3.New' (number expected, got table)"},
                  {"local q = Quaternion.New(0, 0, 0, true)", "error: bad argument #4 to 'Quaternion.New'"},
                  {"return tostring(Vector3.New(1))", "(1, 0, 0)"},
                  {"return tostring(Quaternion.New())", "(0, 0, 0, 1)"},
                  {"return tostring(Color(1, 0, 0))", "(1, 0, 0, 1)"},
              });
  // The second case wrote (4, 5, 6) and the refused ones came after it. A write that stored
  // components before checking them all would show here.
  EXPECT_EQ(go->position(), Vec3(4, 5, 6)) << "a refused write changes nothing";
  EXPECT_EQ(gauge->moved, Vec3(7, 8, 9));
  EXPECT_EQ(gauge->tint, (Color{1, 0.5f, 0, 1})) << "an array colour without alpha is opaque";
  // The refused list had a good first element and a bad second one; the later accepted list has to
  // replace the path as a whole.
  ASSERT_EQ(gauge->path.size(), 2u);
  EXPECT_EQ(gauge->path[1], Vec3(4, 5, 6));
}

// Nine significant digits are enough to tell any two floats apart; with six, 1.000001 would read
// as 1. Vectors made in Lua keep doubles, so 1 / 3 prints as 0.333333333, while a native field
// shows its float, 0.100000001 for 0.1.
TEST_F(Values, VectorTextTellsValuesApart) {
  expectCases(
              {
                  {"return tostring(Vector3(0.1, 2.5, -3))", "(0.1, 2.5, -3)"},
                  {"return tostring(Vector3(1, 1.000001, 0))", "(1, 1.000001, 0)"},
                  {"return tostring(Vector2(1 / 3, 1e-7))", "(0.333333333, 1e-07)"},
                  {"return tostring(gauge.pos)", "(0.100000001, 0, 0)"},  // the float the native side holds
                  {"return tostring(Vector2(0 / 0, 1 / 0))", "(nan, inf)"},
              });
}

// Flags do not follow Lua truthiness: 1 and 'yes' are refused, and only nil or an absent argument
// reads as false. Layers must be finite and from 0 to 31.
TEST_F(Values, FlagsAndLayers) {
  expectCases(
              {
                  {"go:SetActive('yes')", "error: bad argument #1 to 'SceneObject.SetActive' (boolean expected, got string)"},
                  {"go:SetActive(1)", "error: (boolean expected, got number)"},
                  {"go:SetActive(false) return go.activeSelf", "false"},
                  {"go:SetActive(true) return go.activeSelf", "true"},
                  {"go:SetActive() return go.activeSelf", "false"},  // an absent flag reads false
                  {"go:SetActive(true) go:SetActive(nil) return go.activeSelf", "false"},
                  {"go.layer = 31 return go.layer", "31"},
                  {"go.layer = 32", "error: field 'layer' of SceneObject cannot take 32 (a layer from 0 to 31 expected)"},
                  {"go.layer = -1", "error: cannot take -1 (a layer from 0 to 31"},
                  {"go.layer = 0 / 0", "error: cannot take nan (a finite number expected)"},
                  {"go.layer = 'x'", "error: cannot take a string value"},
              });
  // 31 was the last accepted layer, and the four refused writes followed it.
  EXPECT_EQ(go->layer(), 31) << "refused layers change nothing";
}

// The 32-bit cases drop multiples of 2^32: 4294967296 + 5 leaves 5, and 2^53 + 2 leaves 2. Read as
// signed, 4294967295 is -1. In signed 64 bits -2^63 fits exactly but 2^63 is one too many, and
// converting it unchecked would be undefined in C++. The Big results are compared inside Lua
// because tostring in Lua 5.1 keeps only 14 digits.
TEST_F(Values, WholeNumberArguments) {
  expectCases(
              {
                  // 32-bit arguments take the low 32 bits, signed or not
                  {"return Gauge.Low32(-1)", "4294967295"},
                  {"return Gauge.Low32(bit.bnot(0))", "4294967295"},
                  {"return Gauge.Low32(4294967296 + 5)", "5"},
                  {"return Gauge.Low32(2 ^ 53 + 2)", "2"},
                  {"return Gauge.Low32(-2 ^ 63)", "0"},
                  {"return Gauge.Signed32(4294967295)", "-1"},
                  {"return Gauge.Signed32(2147483648)", "-2147483648"},
                  {"return Gauge.Signed32(bit.lshift(1, 31))", "-2147483648"},
                  {"return Gauge.Signed32(-7.9)", "-7"},  // a fraction truncates toward zero
                  {"return Gauge.Low32('12')", "12"},     // numeric text converts, as in Lua
                  {"return Gauge.Low32(2 ^ 64)",
                   "error: bad argument #1 to 'Gauge.Low32' (whole number within 64 bits expected, got 1.8446744073709552e+19)"},
                  {"return Gauge.Low32(0 / 0)", "error: (finite number expected, got nan)"},
                  {"return Gauge.Low32(-1 / 0)", "error: (finite number expected, got -inf)"},
                  {"return Gauge.Low32('x')", "error: bad argument #1 to 'Gauge.Low32' (number expected, got string)"},
                  {"return Gauge.Low32()", "error: (number expected, got no value)"},
                  // other widths must fit
                  {"return Gauge.Small(65535)", "65535"},
                  {"return Gauge.Small(65536)", "error: (whole number from 0 to 65535 expected, got 65536)"},
                  {"return Gauge.Small(-1)", "error: (whole number from 0 to 65535 expected, got -1)"},
                  {"return Gauge.Big(2 ^ 53) == 2 ^ 53", "true"},
                  {"return Gauge.Big(-2 ^ 63) == -2 ^ 63", "true"},
                  {"return Gauge.Big(2 ^ 63)", "error: (whole number within signed 64 bits expected"},
              });
}

}  // namespace
