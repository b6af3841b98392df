#pragma once
// The record of an HTTP request that Lua starts; the Lua manager hands it to the HTTP service.
#include <string>
#include <utility>
#include <vector>

namespace tessar {

struct LuaHttpRequest {
  int reqid = 0;
  std::string url;
  std::string param_list_str;
  int timeout = 0;  // seconds for the whole transfer; 0 or less: none, only a stall ends it
};

using LuaHttpHeaders = std::vector<std::pair<std::string, std::string>>;

}  // namespace tessar
