/*
 * Starts Lua's HTTP requests as routines on a host component, with CustomApi::SetHttpResponse as
 * the callback that stores replies.
 */
#include "src/platform/WebHttpTransport.h"

#include "src/core/GameLogger.h"
#include "src/platform/CustomApi.h"

namespace tessar {

bool WebHttpTransport::hostOk(int reqid) {
  if (host_.get()) return true;
  GameLogger::LogError("[WebHttpTransport] no host for the request routines");
  // The error is stored as the reply, so a script polling for this id gets an answer instead of
  // waiting for ever.
  CustomApi::SetHttpResponse(reqid, LuaHttp::kErrorText);
  return false;
}

void WebHttpTransport::HttpGet(const HttpRequest& req) {
  if (hostOk(req.reqid)) LuaHttp::HttpGet(host_.get(), req, &CustomApi::SetHttpResponse);
}

void WebHttpTransport::HttpGetByHeaders(const HttpRequest& req, const HttpHeaders& headers, const std::string& type,
                                        const std::string& bodies) {
  if (hostOk(req.reqid)) LuaHttp::HttpGetByHeaders(host_.get(), req, headers, type, bodies, &CustomApi::SetHttpResponse);
}

}  // namespace tessar
