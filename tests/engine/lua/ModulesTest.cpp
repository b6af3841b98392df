// The native modules, each reached through require.
#include <gtest/gtest.h>

#include <cstdlib>

#include "LuaFixture.h"
#include "engine/lua/NativeModules.h"

using namespace engine;
using namespace engine::lua;

namespace {
// Opens the native modules on the new state, so that require finds them in every test. The
// temporary directory holds the .proto files and the descriptor set built from them.
class Modules : public lua_testing::LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    openNativeModules(L());
  }
  // Builds a binary descriptor set with protoc and hands it to Lua as the global `descriptors`.
  void buildDescriptors(const std::map<std::string, std::string>& protos) {
    std::string files;
    // Each map key is both the file name written under dir and the argument given to protoc. It
    // must match the name used in an import, as with "common.proto".
    for (auto& [name, text] : protos) {
      testing_support::writeFile(dir / name, text);
      files += " " + name;
    }
    std::string out = (dir / "set.pb").string();
    // --include_imports puts imported files into the set as well, so a single pb.load brings in
    // every type a message depends on. --proto_path lets protoc resolve the bare file names.
    std::string cmd = std::string(TESSAR_PROTOC) + " --include_imports --proto_path=" + dir.str() +
                      " --descriptor_set_out=" + out + files;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::string bytes = testing_support::readFile(out);
    // The set is binary and may contain zero bytes, so it is pushed with its length and not as a C
    // string.
    lua_pushlstring(L(), bytes.data(), bytes.size());
    lua_setglobal(L(), "descriptors");
  }
  testing_support::TempDir dir;
};

TEST_F(Modules, CjsonRoundTripAndSafeVariant) {
  // The two variants differ in how they report bad input: cjson.safe returns nil and a message,
  // while plain cjson raises, as the last check of the test shows.
  auto r = run(R"(
    local cjson = require 'cjson'
    local text = cjson.encode({ name = 'hero', hp = 12, tags = { 'a', 'b' } })
    local back = cjson.decode(text)
    local safe = require 'cjson.safe'
    local bad, err = safe.decode('{not json')
    return back.name, back.hp, back.tags[2], bad == nil, type(err)
  )");
  EXPECT_EQ(r[0].asString(), "hero");
  EXPECT_EQ(r[1].asNumber(), 12);
  EXPECT_EQ(r[2].asString(), "b");
  EXPECT_TRUE(r[3].asBool());
  EXPECT_EQ(r[4].asString(), "string");
  EXPECT_NE(runError("require('cjson').decode('{bad')").find("Expected"), std::string::npos);
}

TEST_F(Modules, LpegMatchesAndBitOperates) {
  // Only digits captures, so the '=' is matched but not returned. A match starts at the first
  // character, which is why 'x=1' gives nil. The bit results work out as 0xF0 and 0x3C = 0x30, 1
  // or 6 = 7, 1 shifted by 4 = 16, and 5 xor 1 = 4.
  auto r = run(R"(
    local lpeg = require 'lpeg'
    local digits = lpeg.C(lpeg.R('09') ^ 1)
    local pair = digits * '=' * digits
    local a, b = pair:match('12=345')
    local bit = require 'bit'
    return a, b, pair:match('x=1') == nil, bit.band(0xF0, 0x3C), bit.bor(1, 6), bit.lshift(1, 4), bit.bxor(5, 1), bit.tohex(255, 2)
  )");
  EXPECT_EQ(r[0].asString(), "12");
  EXPECT_EQ(r[1].asString(), "345");
  EXPECT_TRUE(r[2].asBool());
  EXPECT_EQ(r[3].asNumber(), 0x30);
  EXPECT_EQ(r[4].asNumber(), 7);
  EXPECT_EQ(r[5].asNumber(), 16);
  EXPECT_EQ(r[6].asNumber(), 4);
  EXPECT_EQ(r[7].asString(), "ff");
}

TEST_F(Modules, SocketCoreGivesAClock) {
  // gettime gives seconds since the Unix epoch, so a working clock reads well above 1e9.
  auto r = run("local s = require 'socket.core'; local t = s.gettime(); return type(t), t > 1e9, type(s.tcp)");
  EXPECT_EQ(r[0].asString(), "number");
  EXPECT_TRUE(r[1].asBool());
  EXPECT_EQ(r[2].asString(), "function");
}

TEST_F(Modules, PbRoundTripsMessagesFromADescriptorSet) {
  // Hero imports Vec from the other file and has fields of many shapes: scalars, an enum, repeated
  // values, nested messages, a map and bytes.
  buildDescriptors({{"common.proto", "syntax = \"proto3\"; package game; message Vec { float x = 1; float y = 2; }"},
                    {"hero.proto", R"(syntax = "proto3"; package game; import "common.proto";
                       enum Kind { NONE = 0; WARRIOR = 1; MAGE = 2; }
                       message Hero { string name = 1; int32 level = 2; int64 exp = 3; bool alive = 4;
                         Kind kind = 5; repeated int32 skills = 6; Vec pos = 7; repeated Vec path = 8;
                         map<string, int32> items = 9; bytes blob = 10; double ratio = 11; })"}});
  // The field named unknown is not in Hero and is skipped without an error. A type can be named
  // with or without the leading dot, and an enum can be given by name or by number, though decode
  // returns the name.
  auto r = run(R"(
    local pb = require 'pb'
    assert(pb.load(descriptors))
    local bytes = pb.encode('game.Hero', { name = 'Ann', level = 7, exp = 1234567890123, alive = true,
      kind = 'MAGE', skills = { 3, 1, 2 }, pos = { x = 1.5, y = -2 }, path = { { x = 1 }, { y = 2 } },
      items = { sword = 1, potion = 5 }, blob = 'a\0b', ratio = 0.125, unknown = 1 })
    local h = pb.decode('.game.Hero', bytes)
    return h.name, h.level, h.exp, h.alive, h.kind, #h.skills, h.skills[1], h.pos.x, h.path[2].y,
           h.items.potion, h.blob, h.ratio, pb.encode('game.Hero', { kind = 2 }) ~= nil
  )");
  ASSERT_EQ(r.size(), 13u);
  EXPECT_EQ(r[0].asString(), "Ann");
  EXPECT_EQ(r[1].asNumber(), 7);
  // Too large for 32 bits but below 2^53, so a Lua number holds it exactly.
  EXPECT_EQ(r[2].asNumber(), 1234567890123.0);
  EXPECT_TRUE(r[3].asBool());
  EXPECT_EQ(r[4].asString(), "MAGE");
  EXPECT_EQ(r[5].asNumber(), 3);
  EXPECT_EQ(r[6].asNumber(), 3);
  EXPECT_EQ(r[7].asNumber(), 1.5);
  EXPECT_EQ(r[8].asNumber(), 2);
  EXPECT_EQ(r[9].asNumber(), 5);
  // The length is given because a plain C string would end at the zero byte, and the test is that
  // the byte survives.
  EXPECT_EQ(r[10].asString(), std::string("a\0b", 3));
  EXPECT_EQ(r[11].asNumber(), 0.125);
  EXPECT_TRUE(r[12].asBool());
}

TEST_F(Modules, PbReportsBadInputAndForgetsTypesOnClear) {
  buildDescriptors({{"m.proto", "syntax = \"proto3\"; message M { int32 a = 1; repeated string s = 2; }"}});
  run("pb = require 'pb'; assert(pb.load(descriptors))");
  // Pairs a failing call with text its error must contain. Field errors name both message and
  // field, as in 'M.a', so a script author can find the bad value.
  struct Case {
    const char* code;
    const char* fragment;
  } errors[] = {
      {"pb.encode('Nope', {})", "unknown type 'Nope'"},
      {"pb.encode('M', { a = 'x' })", "field 'M.a': number expected, got string"},
      {"pb.encode('M', { s = 'notalist' })", "field 'M.s': table expected"},
      {"pb.encode('M', { s = { 1 } })", "string expected, got number"},
      {"pb.decode('Nope', '')", "unknown type"},
  };
  for (auto& c : errors) EXPECT_NE(runError(c.code).find(c.fragment), std::string::npos) << c.code;
  // Malformed bytes give nil and a message, unlike an unknown type name, which raises.
  auto bad = run("return pb.decode('M', '\\255\\255\\255')");
  EXPECT_TRUE(bad[0].isNull());
  EXPECT_NE(bad[1].asString().find("not a valid M"), std::string::npos);
  // Bytes that are not a descriptor set make load return a false value and no error, so callers
  // have to test the result, as the assert around the good load does.
  auto notSet = run("return pb.load('garbage')");
  EXPECT_FALSE(notSet[0].asBool());
  // M was known until here, so the error that follows comes from the clear. The same bytes can
  // then be loaded once more.
  run("pb.clear()");
  EXPECT_NE(runError("pb.encode('M', {})").find("unknown type"), std::string::npos);
  EXPECT_TRUE(run("return pb.load(descriptors)")[0].asBool()) << "loads again after clear";
}
TEST_F(Modules, PbWholeNumbersTakeTheirLowBitsAndOnlyOutOfRangeValuesRaise) {
  buildDescriptors({{"n.proto", R"(syntax = "proto3"; enum E { Z = 0; ONE = 1; NEG = -1; }
                     message N { int32 i32 = 1; uint32 u32 = 2; int64 i64 = 3; uint64 u64 = 4; E e = 5;
                                 repeated int32 many = 6; })"}});
  run("pb = require 'pb'; bit = require 'bit'; assert(pb.load(descriptors))");
  // Whole numbers in range wrap to the width of the field: 1e10 less 2 * 2^32 is 1410065408, and
  // 2^31 sets the sign bit of an int32, giving -2147483648. The limits are tested with
  // neighbouring doubles: 2^64 - 2^11 is the largest below 2^64, and -2^63 - 2^11 is the first
  // below -2^63. Fractions, NaN and infinities raise.
  struct Case {
    const char* field;
    const char* value;
    const char* back;  // what decode gives, as Lua prints it; null: the encode raises
  } cases[] = {
      {"i32", "7", "7"},
      {"i32", "-1", "-1"},
      {"i32", "1e10", "1410065408"},  // 10^10 mod 2^32
      {"i32", "2^31", "-2147483648"},
      {"i32", "4294967295", "-1"},
      {"u32", "-1", "4294967295"},
      {"u32", "bit.bnot(0)", "4294967295"},  // bit results are signed 32-bit
      {"u32", "bit.lshift(1, 31)", "2147483648"},
      {"u32", "2^32 + 5", "5"},
      {"i64", "-2^63", "-9.2233720368548e+18"},
      {"i64", "2^53", "9.007199254741e+15"},
      {"u64", "2^64 - 2^11", "1.844674407371e+19"},
      {"u64", "-1", "1.844674407371e+19"},
      {"e", "1", "ONE"},
      {"e", "-1", "NEG"},
      {"e", "2^32 + 1", "ONE"},
      {"i32", "1.5", nullptr},
      {"u32", "0/0", nullptr},
      {"i32", "1/0", nullptr},
      {"i32", "-1/0", nullptr},
      {"i32", "2^64", nullptr},
      {"i64", "2^63", nullptr},
      {"u64", "2^64", nullptr},
      {"i64", "-2^63 - 2^11", nullptr},
      {"e", "0.5", nullptr},
      {"many", "{ 1, 2.5 }", nullptr},
  };
  for (auto& c : cases) {
    // For the first row this builds: return tostring(pb.decode('N', pb.encode('N', { i32 = 7
    // })).i32). Comparing the text that tostring gives also covers enums, which come back as
    // names.
    std::string code = std::string("return tostring(pb.decode('N', pb.encode('N', { ") + c.field + " = " + c.value +
                       " })).";
    code += std::string(c.field) + ")";
    if (c.back) {
      auto r = run(code);
      ASSERT_EQ(r.size(), 1u) << code;
      EXPECT_EQ(r[0].asString(), c.back) << code;
    } else {
      // The error must name the field. For a bad element inside many, that is the list field
      // itself.
      std::string err = runError(code);
      EXPECT_NE(err.find(std::string("field 'N.") + c.field + "'"), std::string::npos) << code << ": " << err;
    }
  }
  // The maxima of the 64-bit fields, decoded and encoded again, are refused with a message.
  for (const char* f : {"i64", "u64"}) {
    // A Lua number is a double, so 2^63 - 1 decodes to 2^63 and 2^64 - 1 to 2^64. Both lie just
    // past the range of their field, so encoding them again raises and does not wrap to another
    // value.
    std::string bytes = std::string("\x18\xff\xff\xff\xff\xff\xff\xff\xff\x7f", 10);
    if (std::string(f) == "u64") bytes = std::string("\x20\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11);
    // Passed to Lua with an explicit length, as binary data, and popped by lua_setglobal so the
    // stack stays empty.
    lua_pushlstring(L(), bytes.data(), bytes.size());
    lua_setglobal(L(), "maxed");
    std::string err = runError("pb.encode('N', pb.decode('N', maxed))");
    EXPECT_NE(err.find(std::string("field 'N.") + f + "'"), std::string::npos) << f << ": " << err;
  }
}
}  // namespace
