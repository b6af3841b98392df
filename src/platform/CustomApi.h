#pragma once
// The socket and HTTP operations Lua uses to reach the game server, plus the 64-bit integer,
// hash and clock helpers that Lua 5.1 lacks. Sockets and requests are reached by numeric id and
// byte data crosses into Lua as Base64. Every operation is called from Lua on the main thread;
// the failures that reach Lua are thrown as std::invalid_argument.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "src/platform/HttpTransport.h"
#include "src/platform/TcpClient.h"

namespace tessar {

class CustomApi {
 public:
  static uint16_t s_socketid;
  static int32_t s_requestid;
  static std::map<int, std::unique_ptr<TcpClient>> s_sockets;

  // Sockets. The id is -1 (logged) when every id is in use.
  static int socket_create(const std::string& host, int port, int timeout);
  static void socket_connect(int sockid);
  static void socket_send(int sockid, const std::string& data);
  static std::string socket_getevent(int sockid);
  static void socket_close(int sockid);
  static void close_all_socket();

  // HTTP by request id.
  static int AsyncHttpGet(const std::string& url, const std::string& param_list_str, int timeout);
  static int AsyncHttpPost(const std::string& url, const std::string& param_list_str, int timeout);
  static int AsyncHttpGetByHeaders(const std::string& url, const std::vector<std::string>& param_list_str, int timeout,
                                   const std::string& type, const std::string& body);
  static std::string GetHttpResponse(int requestid);
  static void SetHttpResponse(int requestid, std::string text);
  // The whole response table: a copy taken under its lock, and a replacement (Lua reads and
  // assigns CustomApi.s_http_reponses through these).
  static std::map<int, std::string> HttpResponses();
  static void ReplaceHttpResponses(std::map<int, std::string> fresh);
  // Where requests go; without one a request fails at once with "www.error".
  static void SetHttpTransport(std::shared_ptr<HttpTransport> transport);
  static std::shared_ptr<HttpTransport> GetHttpTransport();
  // Gives the Lua manager its HTTP service: LuaHttp's routines storing into the response table.
  static void InstallLuaManagerHttp();

  // 64-bit integers as decimal text.
  static std::string mkint64(uint32_t low32, uint32_t high32);
  static std::string mkuint64(uint32_t low32, uint32_t high32);
  static int cmpint64(const std::string& a, const std::string& b);
  static int cmpuint64(const std::string& a, const std::string& b);
  static uint32_t high32(const std::string& int64str);
  static uint32_t low32(const std::string& int64str);
  static std::string bitShiftLeft(int32_t ori, int32_t bit);
  static std::string bitShiftRight(int32_t ori, int32_t bit);

  static double XGetTickCount();
  static std::string SHA256Encrypt(const std::string& str);

  // The compact 64-bit integer codec, as Base64.
  static std::string encode_int64(const std::string& valstr);
  static std::string encode_uint64(const std::string& valstr);
  static std::string decode_int64(const std::string& base64str);
  static std::string decode_uint64(const std::string& base64str);

  static std::string UrlEncode(const std::string& str);
  static void debugout(const std::string& message);

  // Not visible to Lua.
  static std::string encode_str(const std::vector<uint8_t>& bytes);
  static std::vector<uint8_t> decode_str(const std::string& message);

  // Tests: forgets every socket and response and restarts both counters.
  static void Reset();

 private:
  // Every read and write of the response table holds s_http_reponses_lock.
  static std::map<int, std::string> s_http_reponses;
  static std::mutex s_http_reponses_lock;
  static int StartRequest(HttpRequest req, bool byHeaders, const HttpHeaders& headers, const std::string& type,
                          const std::string& body);
};

}  // namespace tessar
