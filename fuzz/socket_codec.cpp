// The socket API's codecs for Lua: 64-bit integers as text and Base64, message bytes as text.
// Bad text raises std::invalid_argument (a Lua error for scripts); nothing else may escape.
#include <stdexcept>

#include "FuzzSupport.h"
#include "src/platform/CustomApi.h"

namespace {
template <class F>
void raisesOnlyInvalidArgument(F&& f) {
  try {
    f();
  } catch (const std::invalid_argument&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::init();
  using tessar::CustomApi;
  const std::string s = fuzz_support::text(data, size);
  const std::string half = s.substr(0, s.size() / 2), rest = s.substr(s.size() / 2);
  raisesOnlyInvalidArgument([&] { CustomApi::decode_int64(s); });
  raisesOnlyInvalidArgument([&] { CustomApi::decode_uint64(s); });
  raisesOnlyInvalidArgument([&] {
    std::string enc = CustomApi::encode_int64(s);
    if (CustomApi::decode_int64(enc).empty()) __builtin_trap();
  });
  raisesOnlyInvalidArgument([&] { CustomApi::encode_uint64(s); });
  raisesOnlyInvalidArgument([&] { CustomApi::high32(s); });
  raisesOnlyInvalidArgument([&] { CustomApi::low32(s); });
  raisesOnlyInvalidArgument([&] { CustomApi::cmpint64(half, rest); });
  raisesOnlyInvalidArgument([&] { CustomApi::cmpuint64(half, rest); });
  std::vector<uint8_t> bytes(s.begin(), s.end());
  if (CustomApi::decode_str(CustomApi::encode_str(bytes)) != bytes) __builtin_trap();
  raisesOnlyInvalidArgument([&] { CustomApi::decode_str(s); });
  CustomApi::UrlEncode(s);
  return 0;
}
