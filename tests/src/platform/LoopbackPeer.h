#pragma once
// A plain-socket TCP peer on 127.0.0.1 or ::1 for the socket tests, and helpers that poll a
// client's events. Every blocking call has a generous cap so a fault shows as a failure, not a hang.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace net_test {

constexpr int kCapMs = 20000;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

inline bool waitReadable(int fd, int ms = kCapMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) == 1;
}

// A listening socket on a loopback address and an ephemeral port.
class Listener {
 public:
  explicit Listener(bool ipv6 = false, int backlog = 16) : ipv6_(ipv6) {
    fd_ = Fd(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0));
    int one = 1;
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (ipv6) {
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_loopback;
      ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ::listen(fd_.get(), backlog);
    sockaddr_storage s{};
    socklen_t len = sizeof s;
    ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&s), &len);
    port_ = ipv6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&s)->sin6_port) : ntohs(reinterpret_cast<sockaddr_in*>(&s)->sin_port);
  }
  int port() const { return port_; }
  int fd() const { return fd_.get(); }
  std::string host() const { return ipv6_ ? "::1" : "127.0.0.1"; }
  // The next connection, or an empty Fd when none arrives within the cap.
  Fd accept(int ms = kCapMs) {
    if (!waitReadable(fd_.get(), ms)) return Fd();
    return Fd(::accept(fd_.get(), nullptr, nullptr));
  }
  void close() { fd_.reset(); }

 private:
  bool ipv6_;
  Fd fd_;
  int port_ = 0;
};

inline bool sendAll(int fd, const std::string& data) {
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

// Reads until `want` bytes arrived, the peer closed, or the cap passed.
inline std::string readBytes(int fd, size_t want, int ms = kCapMs) {
  std::string out;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  char buf[4096];
  while (out.size() < want && std::chrono::steady_clock::now() < end) {
    if (!waitReadable(fd, 50)) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Reads an HTTP request up to the end of its head (with whatever came after it), then answers 200
// with `reply` and closes.
inline std::string answerOneRequest(int fd, const std::string& reply) {
  std::string got;
  while (got.find("\r\n\r\n") == std::string::npos) {
    std::string more = readBytes(fd, 1, 5000);
    if (more.empty()) break;
    got += more;
  }
  sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply);
  return got;
}

// True once the peer has closed its side (a read gives 0 or an error) within the cap.
inline bool seesClose(int fd, int ms = kCapMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  char buf[4096];
  while (std::chrono::steady_clock::now() < end) {
    if (!waitReadable(fd, 50)) continue;
    if (::recv(fd, buf, sizeof buf, 0) <= 0) return true;
  }
  return false;
}

// A loopback port with nothing listening on it.
inline int closedPort() {
  Listener l;
  int p = l.port();
  l.close();
  return p;
}

// Polls `pop` (a function giving the next event or nullopt) until `done(events)` holds or the
// cap passes; gives every event seen.
template <class Pop, class Done>
auto pollEvents(Pop pop, Done done, int ms = kCapMs) {
  std::vector<typename decltype(pop())::value_type> events;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done(events) && std::chrono::steady_clock::now() < end) {
    if (auto e = pop()) events.push_back(std::move(*e));
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return events;
}

}  // namespace net_test
