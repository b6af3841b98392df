/*
 * Keeps Lua's TCP clients in a map keyed by socket id: create makes a client, connect opens it,
 * and scripts then poll getevent for one event at a time. Data passes as encoded text both ways,
 * and an unknown id is ignored.
 */
#include <stdexcept>

#include "engine/lua/LuaBind.h"
#include "src/core/GameLogger.h"
#include "src/platform/CustomApi.h"
#include "src/platform/CustomApiLua.h"

namespace tessar {

uint16_t CustomApi::s_socketid = 1000;
std::map<int, std::unique_ptr<TcpClient>> CustomApi::s_sockets;

namespace {
TcpClient* find(int sockid) {
  auto it = CustomApi::s_sockets.find(sockid);
  return it == CustomApi::s_sockets.end() ? nullptr : it->second.get();
}
}  // namespace

int CustomApi::socket_create(const std::string& host, int port, int timeout) {
  // The 16-bit counter wraps; every id is tried at most once.
  for (int tries = 0; tries <= 0xFFFF; ++tries) {
    // The first id given out is 1001, and 65535 is followed by 0, so -1 is free to report failure.
    ++s_socketid;
    if (s_sockets.count(s_socketid)) continue;
    s_sockets.emplace(s_socketid, std::make_unique<TcpClient>(host, port, timeout));
    return s_socketid;
  }
  GameLogger::LogError("[CustomApi] socket_create() error: every socket id is in use");
  return -1;
}

void CustomApi::socket_connect(int sockid) {
  if (auto* c = find(sockid)) c->Connect();
}

void CustomApi::socket_send(int sockid, const std::string& data) {
  auto* c = find(sockid);
  if (!c) return;
  c->SendBuff(decode_str(data));
}

std::string CustomApi::socket_getevent(int sockid) {
  auto* c = find(sockid);
  if (!c) return {};
  auto e = c->PopEvent();
  return e ? encode_str(*e) : std::string();
}

void CustomApi::socket_close(int sockid) {
  auto it = s_sockets.find(sockid);
  if (it == s_sockets.end()) return;
  // The connection lives on in its posted handler to send what is queued, so the client can be
  // erased at once; events not yet read are lost.
  it->second->Close();
  s_sockets.erase(it);
}

void CustomApi::close_all_socket() {
  for (auto& [id, client] : s_sockets) client->Close();
  s_sockets.clear();
}

}  // namespace tessar
