#pragma once
// The name look-up behind TcpClient::Connect. The system's resolver blocks its caller until the
// name service answers; tests put their own in its place so no real host name is ever looked up.
#include <memory>
#include <string>
#include <vector>

namespace tessar {

class HostResolver {
 public:
  virtual ~HostResolver() = default;
  // The numeric addresses of `host`, in the name service's order; empty when it does not resolve.
  virtual std::vector<std::string> Resolve(const std::string& host) = 0;

  static std::shared_ptr<HostResolver> System();
  // The resolver every client uses; null restores the system's.
  static void SetCurrent(std::shared_ptr<HostResolver> resolver);
  static std::shared_ptr<HostResolver> Current();
};

}  // namespace tessar
