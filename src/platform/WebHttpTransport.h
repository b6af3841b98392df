#pragma once
// Runs the HTTP transfers for Lua as waiting routines on a chosen host component and stores each
// reply in CustomApi's response table.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "src/platform/HttpTransport.h"

namespace tessar {

class WebHttpTransport : public HttpTransport {
 public:
  explicit WebHttpTransport(engine::Component* host) : host_(host) {}

  void HttpGet(const HttpRequest& req) override;
  void HttpGetByHeaders(const HttpRequest& req, const HttpHeaders& headers, const std::string& type,
                        const std::string& bodies) override;

 private:
  bool hostOk(int reqid);
  engine::Handle<engine::Component> host_;
};

}  // namespace tessar
