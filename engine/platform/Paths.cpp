/*
 * Keeps three folder settings in one process-wide object, stripping trailing slashes as they are
 * set.
 */
#include "engine/platform/Paths.h"

namespace engine {
namespace {
struct P {
  std::string user = "userdata", package = "package", streaming = "package/StreamingAssets";
};
P& p() {
  static P x;
  return x;
}
// "data//" becomes "data"; a lone "/" stays, since it names the root.
std::string trimSlash(std::string d) {
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}
}  // namespace

const std::string& Paths::userData() { return p().user; }
const std::string& Paths::package() { return p().package; }
const std::string& Paths::streamingAssets() { return p().streaming; }
void Paths::setUserData(std::string d) { p().user = trimSlash(std::move(d)); }
// The streaming-assets folder is stored separately and does not follow this change.
void Paths::setPackage(std::string d) { p().package = trimSlash(std::move(d)); }
void Paths::setStreamingAssets(std::string d) { p().streaming = trimSlash(std::move(d)); }
void Paths::reset() { p() = P{}; }

}  // namespace engine
