#pragma once
// What CustomApi hands its HTTP requests to. The Lua manager carries the transfers out as
// waiting routines; tests may put any transport in its place.
#include <string>
#include <utility>
#include <vector>

namespace tessar {

struct HttpRequest {
  int reqid = 0;
  std::string url;
  std::string param_list_str;  // name=value pieces joined by "&"
  int timeout = 0;             // seconds; 0 or less: the web layer's default
};

// Header name and value pairs, kept in the order they were given.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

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
