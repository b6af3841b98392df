#pragma once
// One asynchronous TCP connection to the game server. Everything that happens on it becomes an
// event (a byte array whose first byte is the SocketEvent) in a locked queue that Lua empties on
// the main thread. The socket's completions run on the I/O pool, all on one strand per
// connection, so they never race each other or Close.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessar {

class TcpClient {
 public:
  using Bytes = std::vector<uint8_t>;

  enum SocketEvent : uint8_t {
    SE_ONERROR = 1,
    SE_ONCONNECTED = 2,
    SE_ONDISCONNECTED = 3,
    SE_ONREAD = 4,
  };

  static constexpr size_t kBufferSize = 1024;

  TcpClient() = default;
  TcpClient(std::string host, int port, int timeout);
  ~TcpClient();  // closes the connection
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  std::string host;
  int port = 0;
  int timeout = 10;  // connect time-out, seconds
  // How long Close lets the sends queued before it finish; what is left then is dropped.
  int closeDrainMs = 5000;

  // Main thread. Resolves `host` (blocking), then connects in the background; a connection
  // still open from an earlier call is closed first.
  void Connect();
  // Queues `bytes` behind earlier sends; nothing unless connected.
  void SendBuff(Bytes bytes);
  // Closes the connection; from here on this connection queues no further event. Bytes already
  // handed to SendBuff are sent first, for up to closeDrainMs, then the socket closes.
  void Close();

  std::optional<Bytes> PopEvent();
  void PushEvent(SocketEvent e, const std::string& message);  // the message is not stored
  void PushEvent(SocketEvent e, Bytes data);                   // `data` begins with the event byte

  bool HasSocket() const { return _socket != nullptr; }

 private:
  struct EventQueue;
  struct Connection;

  std::shared_ptr<EventQueue> _event_queue = MakeQueue();
  std::shared_ptr<Connection> _socket;

  static std::shared_ptr<EventQueue> MakeQueue();
};

}  // namespace tessar
