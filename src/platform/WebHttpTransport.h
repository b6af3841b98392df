#pragma once
// The HTTP transfers for Lua over the engine's web requests, run as waiting routines on a host
// component (the Lua manager). Each stores its reply in CustomApi's response table: the body,
// also for an HTTP error status, or "www.error" when no HTTP response arrived (failure or
// time-out).
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "src/platform/HttpTransport.h"

namespace tessar {

class WebHttpTransport : public HttpTransport {
 public:
  explicit WebHttpTransport(engine::Component* host) : host_(host) {}

  void HttpGet(const HttpRequest& req) override;
  void HttpGetByHeaders(const HttpRequest& req, const HttpHeaders& headers, const std::string& type,
                        const std::string& bodies) override;

  // `url`, then "?" unless it holds one, then "&name=value" for each pair of `param_list_str`
  // in order of first appearance (a later value replaces an earlier one); nothing is encoded.
  static std::string BuildGetAddress(const std::string& url, const std::string& param_list_str);

  static engine::Routine Co_GetData(HttpRequest req);
  static engine::Routine Co_GetDataByHeaders(HttpRequest req, HttpHeaders headers, std::string type, std::string bodies);

 private:
  bool start(engine::Routine routine, int reqid);
  engine::Handle<engine::Component> host_;
};

}  // namespace tessar
