/*
 * Looks host names up through a resolver that can be swapped for the whole process, falling back
 * to the system's when none is set.
 */
#include "src/platform/HostResolver.h"

#include <asio.hpp>
#include <mutex>

namespace tessar {
namespace {

class SystemResolver : public HostResolver {
 public:
  std::vector<std::string> Resolve(const std::string& host) override {
    std::vector<std::string> out;
    asio::io_context ctx;
    asio::ip::tcp::resolver resolver(ctx);
    asio::error_code ec;
    auto results = resolver.resolve(host, "", ec);
    if (ec) return out;
    for (const auto& r : results) {
      std::string a = r.endpoint().address().to_string();
      bool seen = false;
      // One address may be listed more than once, so repeats are dropped by their text while the
      // order stays.
      for (const auto& o : out) seen = seen || o == a;
      if (!seen) out.push_back(std::move(a));
    }
    return out;
  }
};

std::mutex g_mutex;
std::shared_ptr<HostResolver> g_current;

}  // namespace

std::shared_ptr<HostResolver> HostResolver::System() {
  static auto system = std::make_shared<SystemResolver>();
  return system;
}

void HostResolver::SetCurrent(std::shared_ptr<HostResolver> resolver) {
  std::lock_guard lock(g_mutex);
  g_current = std::move(resolver);
}

std::shared_ptr<HostResolver> HostResolver::Current() {
  std::lock_guard lock(g_mutex);
  // The caller gets its own reference, so a swap during a look-up cannot destroy the resolver in
  // use.
  return g_current ? g_current : System();
}

}  // namespace tessar
