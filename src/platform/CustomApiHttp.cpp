/*
 * Starts HTTP requests under increasing ids and keeps their response text in a table that callers
 * poll by id. A request goes to the installed transport if there is one, otherwise to the Lua
 * manager, whose hooks store the result through SetHttpResponse. The table and the transport
 * pointer have separate locks, each held only for a brief access and not while a request is being
 * started.
 */
#include <set>
#include <stdexcept>

#include "src/core/GameLogger.h"
#include "src/core/LuaManager.h"
#include "src/platform/CustomApi.h"
#include "src/update/LuaHttp.h"

namespace tessar {

int32_t CustomApi::s_requestid = 1000;
std::map<int, std::string> CustomApi::s_http_reponses;
std::mutex CustomApi::s_http_reponses_lock;

namespace {
std::mutex g_transportLock;
std::shared_ptr<HttpTransport> g_transport;
}  // namespace

void CustomApi::SetHttpTransport(std::shared_ptr<HttpTransport> transport) {
  std::lock_guard g(g_transportLock);
  g_transport = std::move(transport);
}

std::shared_ptr<HttpTransport> CustomApi::GetHttpTransport() {
  std::lock_guard g(g_transportLock);
  // Returning a shared_ptr copy keeps the transport alive for a caller even if another is
  // installed straight afterwards.
  return g_transport;
}

void CustomApi::InstallLuaManagerHttp() {
  auto& h = LuaManager::httpHooks();
  h.get = [](LuaManager& host, const HttpRequest& req) { LuaHttp::HttpGet(&host, req, &CustomApi::SetHttpResponse); };
  h.getByHeaders = [](LuaManager& host, const HttpRequest& req, const HttpHeaders& headers, const std::string& type,
                      const std::string& bodies) {
    LuaHttp::HttpGetByHeaders(&host, req, headers, type, bodies, &CustomApi::SetHttpResponse);
  };
}

int CustomApi::StartRequest(HttpRequest req, bool byHeaders, const HttpHeaders& headers, const std::string& type,
                            const std::string& body) {
  int id = req.reqid;
  auto transport = GetHttpTransport();
  if (!transport) {
    // The Lua manager carries the transfers out unless a test put another transport in place.
    if (LuaManager* lm = LuaManager::Instance()) {
      // Hooks are installed on first need, and a get hook that is already set is left in place.
      if (!LuaManager::httpHooks().get) InstallLuaManagerHttp();
      if (byHeaders)
        lm->HttpGetByHeaders(req, headers, type, body);
      else
        lm->HttpGet(req);
      return id;
    }
    GameLogger::LogError("[CustomApi] HTTP request error: no Lua manager");
    SetHttpResponse(id, "www.error");
    return id;
  }
  if (byHeaders) transport->HttpGetByHeaders(req, headers, type, body);
  else transport->HttpGet(req);
  return id;
}

int CustomApi::AsyncHttpGet(const std::string& url, const std::string& param_list_str, int timeout) {
  // The counter is raised before use, so the first id after a start or Reset is 1001.
  int id = ++s_requestid;
  return StartRequest(HttpRequest{id, url, param_list_str, timeout}, false, {}, {}, {});
}

// The same transfer as AsyncHttpGet: the pairs go into the query of a GET.
int CustomApi::AsyncHttpPost(const std::string& url, const std::string& param_list_str, int timeout) {
  return AsyncHttpGet(url, param_list_str, timeout);
}

int CustomApi::AsyncHttpGetByHeaders(const std::string& url, const std::vector<std::string>& param_list_str,
                                     int timeout, const std::string& type, const std::string& body) {
  int id = ++s_requestid;
  HttpHeaders headers;
  std::set<std::string> names;
  // The list alternates names and values. Testing i + 1 copes with an empty list and ignores a
  // last name without a value: {"A", "1", "B"} yields only A with 1.
  for (size_t i = 0; i + 1 < param_list_str.size(); i += 2) {
    // Names are compared exactly, so "Accept" and "accept" count as different headers. A repeat
    // throws before any request is started.
    if (!names.insert(param_list_str[i]).second)
      throw std::invalid_argument("AsyncHttpGetByHeaders: header given twice: " + param_list_str[i]);
    headers.emplace_back(param_list_str[i], param_list_str[i + 1]);
  }
  return StartRequest(HttpRequest{id, url, {}, timeout}, true, headers, type, body);
}

std::string CustomApi::GetHttpResponse(int requestid) {
  std::lock_guard g(s_http_reponses_lock);
  auto it = s_http_reponses.find(requestid);
  // An empty string can mean that no response is stored yet or that the stored text is empty.
  // Reading leaves the entry in the table, so repeated polls give the same text.
  return it == s_http_reponses.end() ? std::string() : it->second;
}

void CustomApi::SetHttpResponse(int requestid, std::string text) {
  std::lock_guard g(s_http_reponses_lock);
  s_http_reponses[requestid] = std::move(text);
}

std::map<int, std::string> CustomApi::HttpResponses() {
  std::lock_guard g(s_http_reponses_lock);
  return s_http_reponses;
}

void CustomApi::ReplaceHttpResponses(std::map<int, std::string> fresh) {
  std::lock_guard g(s_http_reponses_lock);
  s_http_reponses = std::move(fresh);
}

void CustomApi::Reset() {
  close_all_socket();
  s_socketid = 1000;
  s_requestid = 1000;
  // The lock is taken only for the table, after the sockets are closed and both counters are back
  // at 1000.
  std::lock_guard g(s_http_reponses_lock);
  s_http_reponses.clear();
}

}  // namespace tessar
