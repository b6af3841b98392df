#pragma once
// The HTTP transfers that Lua starts through the platform services: routines on the main thread
// over the engine's web requests. The reply text is handed to `store` (the platform services'
// response table) under the request id. LuaManager::HttpGet and HttpGetByHeaders start these
// routines on the Lua manager component.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Routine.h"
#include "src/core/LuaHttpRequest.h"

namespace engine {
class Component;
}

namespace tessar {

using LuaHttpStore = std::function<void(int reqid, const std::string& text)>;

class LuaHttp {
 public:
  static constexpr const char* kErrorText = "www.error";

  // url + "?" (unless it holds one) + "&name=value" per parameter in order of first appearance;
  // names and values are sent exactly as given.
  static std::string BuildGetUrl(const std::string& url, const std::string& param_list_str);

  static engine::Routine Co_GetData(LuaHttpRequest req, LuaHttpStore store);
  static engine::Routine Co_GetDataByHeaders(LuaHttpRequest req, LuaHttpHeaders headers, std::string type,
                                             std::string bodies, LuaHttpStore store);

  // Start the routines on `host` and return at once.
  static void HttpGet(engine::Component* host, LuaHttpRequest req, LuaHttpStore store);
  static void HttpGetByHeaders(engine::Component* host, LuaHttpRequest req, LuaHttpHeaders headers, std::string type,
                               std::string bodies, LuaHttpStore store);
};

}  // namespace tessar
