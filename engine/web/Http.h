#pragma once
// The engine's web requests: HTTP(S) transfers over libcurl's multi interface, advanced once a
// frame on the main thread. A request is an AsyncOperation, so a waiting routine can
// `co_await operation(req)`. Certificate verification is always on. A transfer fails when it
// cannot connect in time or when no data moves for the stall time, never for being long; a
// caller may add a limit on the whole transfer. It either collects its body in memory or
// streams it into a file.
//
//   auto req = engine::WebRequest::get("http://127.0.0.1:8080/pingip.txt");
//   req->send();
//   co_await engine::operation(req);
//   if (req->error().empty()) use(req->body());
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Routine.h"

namespace engine {

// Receives a request's body block by block on the main thread, in place of the memory buffer.
class ScriptedDownloadHandler {
 public:
  virtual ~ScriptedDownloadHandler() = default;
  // False ends the transfer with an error.
  virtual bool ReceiveData(const char* data, size_t dataLength) {
    (void)data;
    (void)dataLength;
    return true;
  }
  // Called once before the first block when the server announces the length.
  virtual void ReceiveContentLength(int64_t contentLength) { (void)contentLength; }
};

class WebRequest : public AsyncOperation, public std::enable_shared_from_this<WebRequest> {
 public:
  static constexpr long kDefaultStallMs = 30000;   // no data moving for this long ends a transfer
  static constexpr long kConnectTimeoutMs = 15000;

  static std::shared_ptr<WebRequest> create(std::string method, std::string url);
  static std::shared_ptr<WebRequest> get(std::string url) { return create("GET", std::move(url)); }
  static std::shared_ptr<WebRequest> post(std::string url, std::string body,
                                          std::string contentType = "application/x-www-form-urlencoded");

  ~WebRequest() override;
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Set before send(). A header of the same name (any case) replaces the earlier one.
  void setHeader(const std::string& name, const std::string& value);
  void setBody(std::string body) { body_ = std::move(body); hasBody_ = true; }
  // Limit on the whole transfer, for callers that give one; values <= 0: none (the default).
  void setTimeoutMs(long ms) { timeoutMs_ = ms > 0 ? ms : 0; }
  // No data in either direction for this long ends the transfer with the error "stalled: ...",
  // checked about once a second; values <= 0 fall back to the default.
  void setStallTimeoutMs(long ms) { stallMs_ = ms > 0 ? ms : kDefaultStallMs; }
  void setUserAgent(std::string ua) { userAgent_ = std::move(ua); }
  void setHttp10(bool on) { http10_ = on; }
  void setNoProxy(bool on) { noProxy_ = on; }
  // Streams the body into `path` instead of memory. The file is synced when the transfer
  // succeeds and removed when it fails; an existing file at `path` is replaced.
  void setDownloadFile(std::string path) { downloadFile_ = std::move(path); }
  void setDownloadHandler(std::shared_ptr<ScriptedDownloadHandler> h) { handler_ = std::move(h); }

  // Starts the transfer. A request that cannot start (bad method or header, unknown scheme)
  // finishes at once with a transport error.
  void send();
  void abort();  // finishes a running transfer with the error "aborted"

  bool isDone() const override { return done_; }
  float progress() const override;  // 0..1 of the announced length; 1 once done

  const std::string& method() const { return method_; }
  const std::string& url() const { return url_; }
  long status() const { return status_; }
  // Empty on success; the transport failure, or "HTTP <status>" for a status of 400 or more.
  const std::string& error() const { return error_; }
  bool isNetworkError() const { return networkError_; }
  bool isHttpError() const { return done_ && !networkError_ && status_ >= 400; }
  const std::string& body() const { return response_; }
  std::string takeBody() { return std::move(response_); }
  int64_t bytesReceived() const { return received_; }
  int64_t contentLength() const { return contentLength_; }  // -1 when not announced
  const std::string& downloadFile() const { return downloadFile_; }

 private:
  WebRequest(std::string method, std::string url);
  friend class WebClient;
  struct Transfer;

  void finish(int curlCode, const char* errbuf);
  static size_t onWrite(char* data, size_t size, size_t n, void* user);
  static int onProgress(void* user, int64_t dltotal, int64_t dlnow, int64_t ultotal, int64_t ulnow);
  void fail(std::string error);

  std::string method_, url_, body_, userAgent_, downloadFile_;
  std::vector<std::pair<std::string, std::string>> headers_;
  bool hasBody_ = false, http10_ = false, noProxy_ = false;
  long timeoutMs_ = 0, stallMs_ = kDefaultStallMs;

  bool sent_ = false, done_ = false, networkError_ = false;
  long status_ = 0;
  std::string error_, response_;
  int64_t received_ = 0, contentLength_ = -1;
  std::unique_ptr<Transfer> transfer_;
  std::shared_ptr<ScriptedDownloadHandler> handler_;
  bool lengthAnnounced_ = false;
};

// The shared multi handle. It polls from a frame hook while transfers are running; tests and
// the host may also poll directly.
class WebClient {
 public:
  static void poll();
  static int activeCount();
  static void abortAll();  // shutdown: ends every running transfer and closes kept-alive connections
};

// True when `text` is a valid HTTP method token / header name, and a value holds no CR, LF or NUL.
bool isHttpToken(const std::string& text);
bool isSafeHeaderValue(const std::string& text);

}  // namespace engine
