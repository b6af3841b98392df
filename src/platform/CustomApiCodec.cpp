/*
 * Converts between the decimal text in which Lua holds 64-bit integers and their bit patterns,
 * halves and compact byte form, alongside hash, clock and URL helpers. Text enters through
 * parseDecimal, and the signed and unsigned variants share one uint64_t pattern, differing only in
 * how they read and print it. Encoding and decoding meet in encodePattern and decodePattern, whose
 * byte layouts must stay in step. The functions keep no state between calls.
 */
#include <cctype>
#include <charconv>
#include <ctime>
#include <stdexcept>

#include "engine/core/Time.h"
#include "engine/platform/Crypto.h"
#include "src/platform/CustomApi.h"

namespace tessar {
namespace {

// A whole decimal number with an optional sign and surrounding blanks.
template <class T>
bool parseDecimal(const std::string& text, T& out) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  // from_chars accepts no leading plus, so it is stepped over here.
  if (b < e && text[b] == '+') ++b;
  if (b == e) return false;
  if constexpr (std::is_unsigned_v<T>) {
    if (text[b] == '-') return false;
  }
  auto [p, ec] = std::from_chars(text.data() + b, text.data() + e, out);
  // Both tests matter: the error code catches overflow, and the end pointer rejects trailing
  // characters, as in "12a".
  return ec == std::errc() && p == text.data() + e;
}

template <class T>
T parseOrThrow(const std::string& text, const char* op) {
  T v{};
  if (!parseDecimal(text, v)) throw std::invalid_argument(std::string(op) + ": not a 64-bit integer: " + text);
  return v;
}

// high32 and low32 read the text as unsigned unless it holds a "-".
uint64_t parsePattern(const std::string& text, const char* op) {
  // The signed route lets "-1" give the pattern of 64 one bits, while the unsigned route still
  // admits values above the int64_t maximum.
  if (text.find('-') != std::string::npos) return static_cast<uint64_t>(parseOrThrow<int64_t>(text, op));
  return parseOrThrow<uint64_t>(text, op);
}

// Writes a header byte holding 16 times the byte count, then the value's bytes, lowest first,
// without the high zero bytes. For 300 (0x012C) the count is 2, giving 0x20 0x2C 0x01. Zero is the
// lone header 0x00, and a negative number takes all eight bytes, so -1 starts with 0x80.
std::string encodePattern(uint64_t v) {
  uint8_t bytes[8];
  int n = 0;
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<uint8_t>(v >> (8 * i));
    if (bytes[i]) n = i + 1;
  }
  std::string out(1, static_cast<char>(n * 16));
  out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
  return engine::base64Encode(out);
}

struct Decoded {
  uint8_t ok = 0, used = 0;
  uint64_t value = 0;
};

Decoded decodePattern(const std::string& base64str) {
  auto raw = engine::base64Decode(base64str);
  if (!raw) throw std::invalid_argument("decode: not Base64 text");
  const std::string& b = *raw;
  Decoded d;
  if (b.empty()) return d;
  uint8_t h = static_cast<uint8_t>(b[0]);
  // A header below 16 is itself the value and uses one byte; this is also how an encoded zero
  // comes back.
  if (h < 16) return {1, 1, h};
  size_t n = h / 16;
  // The header promises n bytes after itself, so n must be less than the size. Cut-off input
  // returns ok 0, value 0 and the whole length as used.
  if (n >= b.size()) {
    d.used = static_cast<uint8_t>(b.size());
    return d;
  }
  for (size_t i = 0; i < n; ++i) d.value += static_cast<uint64_t>(static_cast<uint8_t>(b[1 + i])) << (8 * (i % 8));
  d.ok = 1;
  d.used = static_cast<uint8_t>(n + 1);
  return d;
}

// The result is two raw bytes, the ok flag and the bytes used, followed by the decimal text, all
// wrapped in Base64. Failed decoding therefore still carries the text "0".
std::string decodeResult(const Decoded& d, const std::string& text) {
  std::string out;
  out.push_back(static_cast<char>(d.ok));
  out.push_back(static_cast<char>(d.used));
  out += text;
  return engine::base64Encode(out);
}

template <class T>
int compare(T a, T b) {
  // Comparing instead of subtracting keeps far-apart values from overflowing and gives exactly -1,
  // 0 or 1.
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

std::string CustomApi::mkint64(uint32_t low, uint32_t high) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // Two halves of 0xFFFFFFFF give "-1" here and "18446744073709551615" in mkuint64.
  return std::to_string(static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low));
}

std::string CustomApi::mkuint64(uint32_t low, uint32_t high) {
  return std::to_string((static_cast<uint64_t>(high) << 32) | low);
}

int CustomApi::cmpint64(const std::string& a, const std::string& b) {
  return compare(parseOrThrow<int64_t>(a, "cmpint64"), parseOrThrow<int64_t>(b, "cmpint64"));
}

int CustomApi::cmpuint64(const std::string& a, const std::string& b) {
  return compare(parseOrThrow<uint64_t>(a, "cmpuint64"), parseOrThrow<uint64_t>(b, "cmpuint64"));
}

uint32_t CustomApi::high32(const std::string& s) { return static_cast<uint32_t>(parsePattern(s, "high32") >> 32); }

uint32_t CustomApi::low32(const std::string& s) { return static_cast<uint32_t>(parsePattern(s, "low32")); }

// The shift count is taken modulo 32; the shift is done on the unsigned pattern so no count and
// no sign is undefined.
std::string CustomApi::bitShiftLeft(int32_t ori, int32_t bit) {
  uint32_t r = static_cast<uint32_t>(ori) << (static_cast<uint32_t>(bit) & 31u);
  return std::to_string(static_cast<int32_t>(r));
}

std::string CustomApi::bitShiftRight(int32_t ori, int32_t bit) {
  // The sign is kept, unlike in a shift of the unsigned pattern: -8 shifted by 33 moves one place
  // and gives "-4".
  return std::to_string(ori >> (static_cast<uint32_t>(bit) & 31u));
}

double CustomApi::XGetTickCount() {
  // Milliseconds from 0001-01-01 to 1970-01-01.
  constexpr int64_t kEpochFromYearOne = 62135596800000LL;
  int64_t ms = engine::Time::epochMillis();
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&t, &local);
  // The offset is in seconds east of UTC, so UTC+8 adds 28800000 ms. The sum stays far below 2^53,
  // where a double still holds whole milliseconds exactly.
  return static_cast<double>(kEpochFromYearOne + ms + static_cast<int64_t>(local.tm_gmtoff) * 1000);
}

std::string CustomApi::SHA256Encrypt(const std::string& str) { return engine::sha256Hex(str); }

std::string CustomApi::encode_uint64(const std::string& valstr) {
  uint64_t v = 0;
  // Bad text encodes as zero instead of throwing. The reset is needed because parsing "12a" fails
  // yet has already stored 12 in v.
  if (!parseDecimal(valstr, v)) v = 0;
  return encodePattern(v);
}

std::string CustomApi::encode_int64(const std::string& valstr) {
  int64_t v = 0;
  if (!parseDecimal(valstr, v)) v = 0;
  return encodePattern(static_cast<uint64_t>(v));
}

std::string CustomApi::decode_int64(const std::string& base64str) {
  Decoded d = decodePattern(base64str);
  return decodeResult(d, std::to_string(static_cast<int64_t>(d.value)));
}

std::string CustomApi::decode_uint64(const std::string& base64str) {
  Decoded d = decodePattern(base64str);
  return decodeResult(d, std::to_string(d.value));
}

std::string CustomApi::UrlEncode(const std::string& str) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(str.size() * 3);
  // The unsigned char keeps both hex indexes within 0 to 15 for bytes above 127. A space becomes
  // "%20", and a multi-byte UTF-8 character is escaped byte by byte.
  for (unsigned char c : str) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

void CustomApi::debugout(const std::string&) {}

std::string CustomApi::encode_str(const std::vector<uint8_t>& bytes) {
  return engine::base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<uint8_t> CustomApi::decode_str(const std::string& message) {
  auto raw = engine::base64Decode(message);
  if (!raw) throw std::invalid_argument("not Base64 text");
  return std::vector<uint8_t>(raw->begin(), raw->end());
}

}  // namespace tessar
