#pragma once
// What CustomApi hands its HTTP requests to: by default the Lua manager, which carries the
// transfers out as waiting routines; tests may put any transport in its place.
#include <string>

#include "src/update/LuaHttp.h"

namespace tessar {

using HttpRequest = LuaHttpRequest;
using HttpHeaders = LuaHttpHeaders;

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Each starts a transfer and returns at once; the reply is stored later through
  // CustomApi::SetHttpResponse under `req.reqid`.
  virtual void HttpGet(const HttpRequest& req) = 0;
  virtual void HttpGetByHeaders(const HttpRequest& req, const HttpHeaders& headers, const std::string& type,
                                const std::string& bodies) = 0;
};

}  // namespace tessar
