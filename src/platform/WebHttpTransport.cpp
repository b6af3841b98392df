#include "src/platform/WebHttpTransport.h"

#include <utility>
#include <vector>

#include "engine/web/Http.h"
#include "src/core/GameLogger.h"
#include "src/platform/CustomApi.h"

namespace tessar {
namespace {

constexpr const char* kError = "www.error";

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// A query may carry tokens, so the log shows the address without it.
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

void applyTimeout(engine::WebRequest& r, int timeoutSeconds) {
  if (timeoutSeconds > 0) r.setTimeoutMs(static_cast<long>(timeoutSeconds) * 1000);
}

}  // namespace

std::string WebHttpTransport::BuildGetAddress(const std::string& url, const std::string& param_list_str) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& piece : split(param_list_str, '&')) {
    auto parts = split(piece, '=');
    if (parts.size() < 2) continue;
    bool replaced = false;
    for (auto& p : pairs)
      if (p.first == parts[0]) {
        p.second = parts[1];
        replaced = true;
      }
    if (!replaced) pairs.emplace_back(parts[0], parts[1]);
  }
  std::string address = url;
  if (address.find('?') == std::string::npos) address += "?";
  for (const auto& [name, value] : pairs) address += "&" + name + "=" + value;
  return address;
}

engine::Routine WebHttpTransport::Co_GetData(HttpRequest req) {
  auto r = engine::WebRequest::get(BuildGetAddress(req.url, req.param_list_str));
  applyTimeout(*r, req.timeout);
  r->send();
  co_await engine::operation(r);
  if (r->error().empty() || r->isHttpError()) {
    if (r->isHttpError())
      GameLogger::LogError("Co_GetData() url:" + withoutQuery(req.url) + "error: " + r->error());
    CustomApi::SetHttpResponse(req.reqid, r->takeBody());
  } else {
    GameLogger::LogError("Co_GetData() url:" + withoutQuery(req.url) + "error: " + r->error());
    CustomApi::SetHttpResponse(req.reqid, kError);
  }
}

engine::Routine WebHttpTransport::Co_GetDataByHeaders(HttpRequest req, HttpHeaders headers, std::string type,
                                                      std::string bodies) {
  std::shared_ptr<engine::WebRequest> r;
  if (type == "POST") {
    r = engine::WebRequest::post(req.url, bodies, "application/json");
  } else {
    r = engine::WebRequest::create(type, req.url);
  }
  for (const auto& [name, value] : headers) r->setHeader(name, value);
  applyTimeout(*r, req.timeout);
  r->send();
  co_await engine::operation(r);
  if (r->isNetworkError()) {
    GameLogger::LogError("Co_GetDataByHeaders() url:" + withoutQuery(req.url) + "error: " + r->error());
    CustomApi::SetHttpResponse(req.reqid, kError);
  } else {
    CustomApi::SetHttpResponse(req.reqid, r->takeBody());
  }
}

bool WebHttpTransport::start(engine::Routine routine, int reqid) {
  engine::Component* host = host_.get();
  if (!host) {
    GameLogger::LogError("[WebHttpTransport] no host for the request routines");
    CustomApi::SetHttpResponse(reqid, kError);
    return false;
  }
  host->startRoutine(std::move(routine));
  return true;
}

void WebHttpTransport::HttpGet(const HttpRequest& req) { start(Co_GetData(req), req.reqid); }

void WebHttpTransport::HttpGetByHeaders(const HttpRequest& req, const HttpHeaders& headers, const std::string& type,
                                        const std::string& bodies) {
  start(Co_GetDataByHeaders(req, headers, type, bodies), req.reqid);
}

}  // namespace tessar
