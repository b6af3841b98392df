#include "src/platform/TcpClient.h"

#include <asio.hpp>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>

#include "engine/core/Thread.h"
#include "src/core/GameLogger.h"
#include "src/platform/HostResolver.h"
#include "src/platform/IoPool.h"

namespace tessar {

using asio::ip::tcp;

// The queue is shared with the connections, so a completion that outlives its client still has
// somewhere safe to push. Only the connection that is currently open may add to it.
struct TcpClient::EventQueue {
  std::mutex lock;
  std::deque<Bytes> events;
  uint64_t open = 0;  // generation of the connection allowed to push; 0 for none

  void push(Bytes e) {
    std::lock_guard g(lock);
    events.push_back(std::move(e));
  }
  void pushFrom(uint64_t generation, Bytes e) {
    std::lock_guard g(lock);
    if (generation != 0 && generation == open) events.push_back(std::move(e));
  }
};

namespace {

// Warnings and errors raised on the pool reach the log component through the main thread.
void logOnMain(bool warning, std::string text) {
  engine::MainQueue::post([warning, text = std::move(text)] {
    if (warning) GameLogger::LogWarning(text);
    else GameLogger::LogError(text);
  });
}

uint64_t nextGeneration() {
  static std::atomic<uint64_t> g{0};
  return ++g;
}

}  // namespace

// Everything of one connection attempt. Only the strand touches the socket, the timer, the
// buffer, the send queue and the state; the main thread reaches them by posting to it.
struct TcpClient::Connection : std::enable_shared_from_this<TcpClient::Connection> {
  enum class State { Connecting, Connected, Ended };

  Connection(std::shared_ptr<EventQueue> q, uint64_t gen)
      : strand(asio::make_strand(IoPool::context())), socket(strand), timer(strand), queue(std::move(q)), generation(gen) {}

  asio::strand<asio::io_context::executor_type> strand;
  tcp::socket socket;
  asio::steady_timer timer;
  std::array<uint8_t, kBufferSize> buffer{};
  std::deque<Bytes> sends;
  State state = State::Connecting;
  bool closing = false;  // closed by its owner: the queued sends finish, then the socket closes
  std::shared_ptr<EventQueue> queue;
  const uint64_t generation;

  void push(SocketEvent e) { queue->pushFrom(generation, Bytes{e}); }

  void start(std::vector<tcp::endpoint> endpoints, int timeoutSeconds) {
    auto self = shared_from_this();
    asio::async_connect(socket, endpoints, [self](const asio::error_code& ec, const tcp::endpoint&) { self->onConnect(ec); });
    timer.expires_after(std::chrono::seconds(timeoutSeconds > 0 ? timeoutSeconds : 0));
    timer.async_wait([self](const asio::error_code& ec) { self->TimeoutCallback(ec != asio::error::operation_aborted); });
  }

  void onConnect(const asio::error_code& ec) {
    // A connect that ends after its time-out or after Close was already answered.
    if (state != State::Connecting) return;
    timer.cancel();
    if (ec) {
      end();
      push(SE_ONDISCONNECTED);
      push(SE_ONERROR);  // the attempt ended without a connection
      return;
    }
    state = State::Connected;
    asio::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    push(SE_ONCONNECTED);
    AsyncRecive();
  }

  void TimeoutCallback(bool timedOut) {
    if (!timedOut || state != State::Connecting) return;
    // Cancels the pending connect: its completion then finds the state ended and stays quiet.
    end();
    push(SE_ONERROR);
  }

  void AsyncRecive() {
    auto self = shared_from_this();
    socket.async_read_some(asio::buffer(buffer), [self](const asio::error_code& ec, size_t n) { self->onReceive(ec, n); });
  }

  void onReceive(const asio::error_code& ec, size_t n) {
    if (state != State::Connected) return;
    if (ec || n == 0) {
      if (closing) return dropAndEnd();  // the owner closed already: no event, no peer warning
      if (ec == asio::error::eof || (!ec && n == 0)) logOnMain(true, "&& TcpClient::AsyncRecive() fail!");
      end();
      push(SE_ONDISCONNECTED);
      return;
    }
    // Copy out before the buffer is reused by the next receive.
    Bytes e(n + 1);
    e[0] = SE_ONREAD;
    std::copy(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n), e.begin() + 1);
    queue->pushFrom(generation, std::move(e));
    AsyncRecive();
  }

  void send(Bytes bytes) {
    if (state != State::Connected || bytes.empty()) return;
    sends.push_back(std::move(bytes));
    if (sends.size() == 1) writeFront();
  }

  // One write at a time, in call order, so the bytes of two sends never interleave.
  void writeFront() {
    auto self = shared_from_this();
    asio::async_write(socket, asio::buffer(sends.front()), [self](const asio::error_code& ec, size_t) { self->onWrite(ec); });
  }

  void onWrite(const asio::error_code& ec) {
    if (state != State::Connected) return;
    if (ec) {
      logOnMain(false, "&& TcpClient::SendBuff()  1 fail! info:" + ec.message());
      end();
      push(SE_ONDISCONNECTED);
      return;
    }
    sends.pop_front();
    if (!sends.empty()) return writeFront();
    if (closing) {
      asio::error_code ignored;
      socket.shutdown(tcp::socket::shutdown_send, ignored);
      end();
    }
  }

  // The owner's close: what was handed to SendBuff still goes out, within `drainMs`; what is
  // left then is dropped with a warning.
  void closeAfterSends(int drainMs) {
    if (state != State::Connected || sends.empty() || drainMs <= 0) return dropAndEnd();
    closing = true;
    timer.cancel();
    timer.expires_after(std::chrono::milliseconds(drainMs));
    auto self = shared_from_this();
    timer.async_wait([self](const asio::error_code& ec) {
      if (!ec && self->state == State::Connected) self->dropAndEnd();
    });
  }

  void dropAndEnd() {
    size_t left = 0;
    for (auto& b : sends) left += b.size();
    if (left > 0) logOnMain(true, "&& TcpClient::Close() dropped " + std::to_string(left) + " unsent bytes");
    end();
  }

  void end() {
    state = State::Ended;
    sends.clear();
    asio::error_code ignored;
    timer.cancel();
    socket.close(ignored);
  }
};

std::shared_ptr<TcpClient::EventQueue> TcpClient::MakeQueue() { return std::make_shared<EventQueue>(); }

TcpClient::TcpClient(std::string h, int p, int t) : host(std::move(h)), port(p), timeout(t) {}

TcpClient::~TcpClient() { Close(); }

void TcpClient::Connect() {
  Close();
  if (port <= 0 || port > 65535) {
    PushEvent(SE_ONERROR, "invalid port");
    return;
  }
  std::vector<tcp::endpoint> endpoints;
  for (const auto& text : HostResolver::Current()->Resolve(host)) {
    asio::error_code ec;
    auto address = asio::ip::make_address(text, ec);
    if (!ec) endpoints.emplace_back(address, static_cast<uint16_t>(port));
  }
  if (endpoints.empty()) {
    PushEvent(SE_ONERROR, "host does not resolve");
    return;
  }
  uint64_t gen = nextGeneration();
  {
    std::lock_guard g(_event_queue->lock);
    _event_queue->open = gen;
  }
  auto conn = std::make_shared<Connection>(_event_queue, gen);
  _socket = conn;
  asio::post(conn->strand, [conn, endpoints = std::move(endpoints), t = timeout]() mutable { conn->start(std::move(endpoints), t); });
}

void TcpClient::SendBuff(Bytes bytes) {
  if (!_socket) return;
  auto conn = _socket;
  asio::post(conn->strand, [conn, b = std::move(bytes)]() mutable { conn->send(std::move(b)); });
}

void TcpClient::Close() {
  if (!_socket) return;
  {
    // From here on nothing of this connection reaches the queue.
    std::lock_guard g(_event_queue->lock);
    if (_event_queue->open == _socket->generation) _event_queue->open = 0;
  }
  auto conn = std::move(_socket);
  _socket.reset();
  asio::post(conn->strand, [conn, ms = closeDrainMs] { conn->closeAfterSends(ms); });
}

std::optional<TcpClient::Bytes> TcpClient::PopEvent() {
  std::lock_guard g(_event_queue->lock);
  if (_event_queue->events.empty()) return std::nullopt;
  Bytes e = std::move(_event_queue->events.front());
  _event_queue->events.pop_front();
  return e;
}

void TcpClient::PushEvent(SocketEvent e, const std::string&) { _event_queue->push(Bytes{e}); }

void TcpClient::PushEvent(SocketEvent, Bytes data) { _event_queue->push(std::move(data)); }

}  // namespace tessar
