// The integer, hash, codec and clock operations that Lua 5.1 lacks.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <stdexcept>

#include "engine/core/Time.h"
#include "engine/platform/Crypto.h"
#include "src/platform/CustomApi.h"
#include "src/platform/CustomApiLua.h"

using namespace tessar;

namespace {

// Checks the number helpers, which pass 64-bit values as decimal text and encoded bytes as Base64.
// Expected results are fixed vectors, and hexOf spells Base64 out as spaced hex so that a failure
// shows the bytes. The C++ functions are tested first by direct calls, where bad input gives zero
// or an exception depending on the function. The last test repeats a selection through a Lua
// state, where exceptions become Lua errors and numbers are first narrowed to 32 bits.
std::string hexOf(const std::string& base64) {
  auto raw = engine::base64Decode(base64);
  if (!raw) return "not base64";
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : *raw) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// In the encoded form the high half of the first byte counts the bytes that follow, lowest byte
// first: 256 is 20 00 01. The decoded form is a success byte, the number of encoded bytes used,
// and the decimal text, so 256 decodes to 01 03 "256".
struct CodecRow {
  const char* value;
  const char* hex;
  const char* base64;
  const char* decoded;  // Base64 of decode_int64's result
};

const CodecRow kCodec[] = {
    {"0", "00", "AA==", "AQEw"},
    {"1", "10 01", "EAE=", "AQIx"},
    {"256", "20 00 01", "IAAB", "AQMyNTY="},
    {"4294967296", "50 00 00 00 00 01", "UAAAAAAB", "AQY0Mjk0OTY3Mjk2"},
    {"-1", "80 FF FF FF FF FF FF FF FF", "gP//////////", "AQktMQ=="},
};

TEST(CustomApiCodec, TableOfVectors) {
  for (const auto& row : kCodec) {
    SCOPED_TRACE(row.value);
    std::string enc = CustomApi::encode_int64(row.value);
    EXPECT_EQ(enc, row.base64);
    EXPECT_EQ(hexOf(enc), row.hex);
    // Decoding starts from the table's own text and not from enc, so a wrong encoder cannot hide a
    // wrong decoder.
    EXPECT_EQ(CustomApi::decode_int64(row.base64), row.decoded);
  }
}

TEST(CustomApiCodec, UnsignedValuesAndFullRange) {
  EXPECT_EQ(hexOf(CustomApi::encode_uint64("0")), "00");
  EXPECT_EQ(hexOf(CustomApi::encode_uint64("18446744073709551615")), "80 FF FF FF FF FF FF FF FF");
  // These are the bytes that mean -1 when signed. The escapes stand in a literal of their own
  // because digits right after \x09 would be read as part of the escape.
  EXPECT_EQ(*engine::base64Decode(CustomApi::decode_uint64("gP//////////")), std::string("\x01\x09") + "18446744073709551615");
  EXPECT_EQ(*engine::base64Decode(CustomApi::decode_int64(CustomApi::encode_int64("-9223372036854775808"))),
            std::string("\x01\x09") + "-9223372036854775808");
  // 1099511627776 is 2^40 and needs six bytes; with the header that makes the 7 in the result.
  EXPECT_EQ(*engine::base64Decode(CustomApi::decode_uint64(CustomApi::encode_uint64("1099511627776"))),
            std::string("\x01\x07") + "1099511627776");
}

TEST(CustomApiCodec, EncodersTurnBadTextIntoZero) {
  // The last entry has twenty digits and is above the unsigned maximum, so it fails for both
  // kinds. A plain "-1" is missing because it is valid as signed.
  for (const char* bad : {"abc", "", "12x", "-1x", "99999999999999999999"}) {
    EXPECT_EQ(CustomApi::encode_int64(bad), "AA==") << bad;
    EXPECT_EQ(CustomApi::encode_uint64(bad), "AA==") << bad;
  }
  EXPECT_EQ(CustomApi::encode_uint64("-1"), "AA==") << "negative is not unsigned";
  EXPECT_EQ(CustomApi::encode_int64("18446744073709551615"), "AA==") << "out of the signed range";
}

TEST(CustomApiCodec, DecoderEdgeCases) {
  // Takes raw bytes and gives raw bytes, so the cases below can be written without Base64.
  auto decoded = [](std::string bytes) { return *engine::base64Decode(CustomApi::decode_uint64(engine::base64Encode(bytes))); };
  // A first byte of 0 marks failure. The explicit length is needed because a zero byte would
  // otherwise end the literal.
  EXPECT_EQ(decoded(""), std::string("\x00\x00", 2) + "0");
  // With a high half of 0 the low half is the value itself. The encoder does not use this form for
  // 1, which it writes as 10 01.
  EXPECT_EQ(decoded("\x05"), std::string("\x01\x01") + "5");
  EXPECT_EQ(decoded(std::string("\x0F\xAA", 2)), std::string("\x01\x01") + "15") << "low header alone, rest ignored";
  EXPECT_EQ(decoded(std::string("\x30\x01", 2)), std::string("\x00\x02", 2) + "0") << "claims 3 bytes, carries 1";
  EXPECT_EQ(decoded(std::string("\x10\x07\x09", 3)), std::string("\x01\x02") + "7") << "trailing bytes are not used";
  // A header of nine bytes wraps: the ninth adds at the lowest position again.
  EXPECT_EQ(decoded(std::string("\x90\x01\x00\x00\x00\x00\x00\x00\x00\x02", 10)), std::string("\x01\x0A") + "3");
  // Text that is not Base64 throws, whereas valid Base64 with too few bytes inside gives the
  // failure byte seen above.
  EXPECT_THROW(CustomApi::decode_int64("@@@@"), std::invalid_argument);
  EXPECT_THROW(CustomApi::decode_uint64("AAA"), std::invalid_argument);
}

TEST(CustomApiIntegers, MakeCompareAndSplit) {
  EXPECT_EQ(CustomApi::mkint64(0xFFFFFFFFu, 0xFFFFFFFFu), "-1");
  EXPECT_EQ(CustomApi::mkuint64(0xFFFFFFFFu, 0xFFFFFFFFu), "18446744073709551615");
  // The low half comes first: 5 + 1 * 2^32 = 4294967301.
  EXPECT_EQ(CustomApi::mkint64(5, 1), "4294967301");
  EXPECT_EQ(CustomApi::mkint64(0, 0x80000000u), "-9223372036854775808");

  EXPECT_EQ(CustomApi::cmpuint64("18446744073709551615", "1"), 1);
  // The comparisons are strict about range and form and throw, where the encoders quietly give
  // zero.
  EXPECT_THROW(CustomApi::cmpint64("18446744073709551615", "1"), std::invalid_argument);
  EXPECT_EQ(CustomApi::cmpint64("-5", "3"), -1);
  EXPECT_EQ(CustomApi::cmpint64("7", "7"), 0);
  // The values are compared as numbers; as text "3" would come after "10".
  EXPECT_EQ(CustomApi::cmpuint64("3", "10"), -1);
  EXPECT_THROW(CustomApi::cmpuint64("-1", "1"), std::invalid_argument);
  EXPECT_THROW(CustomApi::cmpint64("x", "1"), std::invalid_argument);

  EXPECT_EQ(CustomApi::high32("-1"), 4294967295u);
  EXPECT_EQ(CustomApi::low32("-1"), 4294967295u);
  EXPECT_EQ(CustomApi::high32("4294967296"), 1u);
  EXPECT_EQ(CustomApi::low32("4294967296"), 0u);
  // The halves accept the signed and the unsigned range alike, so this and "-1" are the same 64
  // bits.
  EXPECT_EQ(CustomApi::high32("18446744073709551615"), 4294967295u);
  EXPECT_THROW(CustomApi::high32("twelve"), std::invalid_argument);
  EXPECT_THROW(CustomApi::low32(""), std::invalid_argument);
}

TEST(CustomApiIntegers, ShiftsTakeTheCountModulo32) {
  // A count of 33 shifts by 1 and a count of -1 by 31. Results are signed 32-bit numbers: bits
  // pushed out on the left are lost, so 0x40000000 shifted by 2 gives 0, and the right shift
  // copies the sign, so -8 by 1 gives -4.
  struct {
    int32_t ori, bit;
    const char *left, *right;
  } rows[] = {
      {1, 33, "2", "0"},
      {-8, 1, "-16", "-4"},
      {1, 31, "-2147483648", "0"},
      {-1, 32, "-1", "-1"},
      {0x40000000, 2, "0", "268435456"},
      {-2147483647 - 1, 31, "0", "-1"},
      {12345, -1, "-2147483648", "0"},
  };
  for (auto& r : rows) {
    EXPECT_EQ(CustomApi::bitShiftLeft(r.ori, r.bit), r.left) << r.ori << " << " << r.bit;
    EXPECT_EQ(CustomApi::bitShiftRight(r.ori, r.bit), r.right) << r.ori << " >> " << r.bit;
  }
}

TEST(CustomApiHashes, Sha256AndUrlEncode) {
  EXPECT_EQ(CustomApi::SHA256Encrypt(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(CustomApi::SHA256Encrypt("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The hash is taken over the UTF-8 bytes as they stand, here six bytes for two characters.
  EXPECT_EQ(CustomApi::SHA256Encrypt("\xE4\xBD\xA0\xE5\xA5\xBD"), "670d9743542cae3ea7ebe36af56bd53648b0a1126162e78d81a32934a711302e");

  EXPECT_EQ(CustomApi::UrlEncode(""), "");
  EXPECT_EQ(CustomApi::UrlEncode("AZaz09-._~"), "AZaz09-._~");
  // A space becomes %20 and not "+", and a real "+" is escaped, so the two cannot be confused.
  EXPECT_EQ(CustomApi::UrlEncode("a b&c=d/e?f+g%"), "a%20b%26c%3Dd%2Fe%3Ff%2Bg%25");
  EXPECT_EQ(CustomApi::UrlEncode("\xE4\xBD\xA0"), "%E4%BD%A0");
}

TEST(CustomApiClock, MillisecondsSinceYearOneInLocalTime) {
  engine::Time::setEpochClock([] { return int64_t(1'700'000'000'123); });
  double t = CustomApi::XGetTickCount();
  // The fixed clock is taken off right after the reading, so no later test runs on it.
  engine::Time::setEpochClock({});
  // The first number is the milliseconds from the start of year 1 to the start of 1970.
  double utc = 62135596800000.0 + 1'700'000'000'123.0;
  EXPECT_LE(std::abs(t - utc), 14 * 3600 * 1000.0) << "at most a time zone away";
  // Both values are whole numbers far below 2^53, so a double holds them exactly and the remainder
  // can be compared with 0.
  EXPECT_EQ(std::fmod(t - utc, 60000.0), 0.0) << "zones differ from UTC in whole minutes";
}

TEST(CustomApiLua, OperationsAndTheirErrorsInLua) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  RegisterCustomApi(L);
  auto run = [&](const char* code) {
    std::string r;
    if (luaL_loadstring(L, code) != 0 || lua_pcall(L, 0, 1, 0) != 0) r = "error: ";
    const char* s = lua_tostring(L, -1);
    r += s ? s : "nil";
    lua_pop(L, 1);
    return r;
  };
  EXPECT_EQ(run("return CustomApi.encode_int64('256')"), "IAAB");
  EXPECT_EQ(run("return CustomApi.decode_int64('gP//////////')"), "AQktMQ==");
  EXPECT_EQ(run("return CustomApi.bitShiftLeft(1, 33)"), "2");
  EXPECT_EQ(run("return CustomApi.high32('4294967296')"), "1");
  EXPECT_EQ(run("return CustomApi.low32('-1')"), "4294967295");
  EXPECT_EQ(run("return CustomApi.mkuint64(4294967295, 4294967295)"), "18446744073709551615");
  EXPECT_EQ(run("return CustomApi.cmpuint64('18446744073709551615', '1')"), "1");
  EXPECT_EQ(run("return CustomApi.UrlEncode('a b')"), "a%20b");
  EXPECT_EQ(run("return type(CustomApi.XGetTickCount())"), "number");
  // Counting the results tells "returns nothing" apart from "returns nil".
  EXPECT_EQ(run("return select('#', CustomApi.debugout('x'))"), "0");
  EXPECT_EQ(run("return CustomApi.encode_str"), "nil") << "not visible to Lua";
  EXPECT_NE(run("return CustomApi.cmpint64('18446744073709551615', '1')").find("error: "), std::string::npos);
  EXPECT_NE(run("return CustomApi.decode_uint64('!!')").find("not Base64"), std::string::npos);
  EXPECT_EQ(run("local ok = pcall(CustomApi.high32, 'x') return tostring(ok)"), "false");
  // 32-bit arguments take their low 32 bits, signed or not: LuaJIT's bit gives signed values.
  struct Case {
    const char* code;
    const char* expected;
  } cases[] = {
      {"return CustomApi.mkint64(-1, -1)", "-1"},
      {"return CustomApi.mkuint64(-1, -1)", "18446744073709551615"},
      {"return CustomApi.mkint64(bit.bnot(0), 0)", "4294967295"},
      {"return CustomApi.mkint64(0, bit.lshift(1, 31))", "-9223372036854775808"},
      {"return CustomApi.mkuint64(4294967296 + 7, 1)", "4294967303"},
      {"return CustomApi.bitShiftLeft(4294967295, 1)", "-2"},
      {"return CustomApi.bitShiftRight(bit.lshift(1, 31), 31)", "-1"},
      {"return CustomApi.bitShiftLeft(1, 4294967297)", "2"},
      {"return select(2, pcall(CustomApi.mkint64, 0 / 0, 0))", "bad argument #1 to 'CustomApi.mkint64' (finite number expected, got nan)"},
      {"return select(2, pcall(CustomApi.mkint64, 'x', 0))", "bad argument #1 to 'CustomApi.mkint64' (number expected, got string)"},
  };
  // Worked through: 4294967296 + 7 keeps 7 as the low half, and with 1 as the high half gives
  // 4294967303. The shift count 4294967297 is 2^32 + 1 and shifts by 1. NaN and strings have no
  // low 32 bits to take and are refused with an argument error.
  for (const Case& c : cases) EXPECT_EQ(run(c.code), c.expected) << c.code;
  lua_close(L);
}

}  // namespace
