/*
 * Runs web requests for scripts as routines and hands the reply, or kErrorText on failure, to
 * `store` under the request id. HttpGet and HttpGetByHeaders start the matching routine on a host
 * component; once it runs to its end, it has called `store` exactly once. The routines take their
 * arguments by value because they go on after the starting call has returned. They judge failure
 * differently: Co_GetData by any error text, Co_GetDataByHeaders by isNetworkError().
 */
#include "src/update/LuaHttp.h"

#include <sstream>

#include "engine/core/Component.h"
#include "engine/web/Http.h"
#include "src/core/GameLogger.h"

namespace tessar {
namespace {
// Empty pieces are kept: "a&&b" gives "a", "" and "b", and an empty text gives one empty piece, so
// parts[0] is there for every caller.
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
// The caller's time-out bounds the whole transfer; without one only a stall ends it.
long timeoutMs(int seconds) { return seconds > 0 ? static_cast<long>(seconds) * 1000 : 0; }
// A query may carry login tokens, so the log shows the address without it.
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }
}  // namespace

std::string LuaHttp::BuildGetUrl(const std::string& url, const std::string& params) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& piece : split(params, '&')) {
    auto parts = split(piece, '=');
    // A piece without "=" is dropped. Only the first two parts are used, so a value must not hold
    // a raw "=": "a=b=c" sends "a=b".
    if (parts.size() < 2) continue;
    bool seen = false;
    for (auto& p : pairs)
      if (p.first == parts[0]) {
        // A repeated name keeps its first place but takes the last value: "a=1&b=2&a=3" becomes
        // a=3, then b=2.
        p.second = parts[1];
        seen = true;
      }
    if (!seen) pairs.emplace_back(parts[0], parts[1]);
  }
  std::string out = url;
  if (out.find('?') == std::string::npos) out += "?";
  // Each pair brings its own "&", also right after the "?": "u" with "a=1&b=2" gives "u?&a=1&b=2".
  for (const auto& [name, value] : pairs) out += "&" + name + "=" + value;
  return out;
}

engine::Routine LuaHttp::Co_GetData(LuaHttpRequest req, LuaHttpStore store) {
  auto www = engine::WebRequest::get(BuildGetUrl(req.url, req.param_list_str));
  www->setTimeoutMs(timeoutMs(req.timeout));
  www->send();
  co_await engine::operation(www);
  // An error status is a failed request too ("HTTP 404"): scripts test for "www.error".
  if (!www->error().empty()) GameLogger::LogError("Co_GetData() url:" + withoutQuery(req.url) + "error: " + www->error());
  store(req.reqid, www->error().empty() ? www->body() : std::string(kErrorText));
}

engine::Routine LuaHttp::Co_GetDataByHeaders(LuaHttpRequest req, LuaHttpHeaders headers, std::string type,
                                             std::string bodies, LuaHttpStore store) {
  // A method or header that could split the request is refused before anything is sent.
  bool unsafe = !engine::isHttpToken(type);
  for (const auto& [name, value] : headers)
    if (!engine::isHttpToken(name) || !engine::isSafeHeaderValue(value)) unsafe = true;
  if (unsafe) {
    GameLogger::LogError("Co_GetDataByHeaders() url:" + withoutQuery(req.url) +
                         "error: refused method or header with CR or LF");
    // A refused request is answered too, so its id does not stay without a reply.
    store(req.reqid, kErrorText);
    co_return;
  }
  auto www = engine::WebRequest::create(type, req.url);
  // Only POST carries `bodies`; for other methods the text is ignored.
  if (type == "POST") {
    www->setBody(bodies);
    www->setHeader("Content-Type", "application/json");
  }
  for (const auto& [name, value] : headers) www->setHeader(name, value);
  www->setTimeoutMs(timeoutMs(req.timeout));
  www->send();
  co_await engine::operation(www);
  if (www->isNetworkError()) {
    GameLogger::LogError("Co_GetDataByHeaders() url:" + withoutQuery(req.url) + "error: " + www->error());
    store(req.reqid, kErrorText);
  } else {
    // The error text is not tested here, so a reply with an error status can still hand its body
    // to the script.
    store(req.reqid, www->body());
  }
}

void LuaHttp::HttpGet(engine::Component* host, LuaHttpRequest req, LuaHttpStore store) {
  // Without a host nothing starts and `store` is not called, so the request id gets no answer.
  if (!host) return;
  host->startRoutine(Co_GetData(std::move(req), std::move(store)));
}

void LuaHttp::HttpGetByHeaders(engine::Component* host, LuaHttpRequest req, LuaHttpHeaders headers, std::string type,
                               std::string bodies, LuaHttpStore store) {
  if (!host) return;
  host->startRoutine(Co_GetDataByHeaders(std::move(req), std::move(headers), std::move(type), std::move(bodies),
                                         std::move(store)));
}

}  // namespace tessar
