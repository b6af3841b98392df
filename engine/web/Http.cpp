/*
 * Runs HTTP transfers on one shared libcurl multi handle. send() checks the request, configures an
 * easy handle and puts the request in a map that keeps it alive; a frame hook then calls poll(),
 * which advances the transfers and hands each completed one to finish(). While libcurl runs,
 * onWrite takes body bytes and onProgress watches for stalls. The handle, map and hook are shared
 * without a lock, so calls belong on one thread.
 */
#include "engine/web/Http.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

namespace engine {

// Owns what libcurl needs for one request. The header list and error buffer are only referenced by
// the easy handle, so they live here as long as it does.
struct WebRequest::Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::FILE* file = nullptr;
  // True between curl_multi_add_handle and curl_multi_remove_handle; the easy handle must leave
  // the multi handle before it is cleaned up.
  bool inMulti = false;
  // Stall watch: the last time bytes moved either way, in real time like libcurl's own limits.
  std::chrono::steady_clock::time_point lastMove;
  int64_t lastDown = 0, lastUp = 0;
  bool stalled = false;
  char errbuf[CURL_ERROR_SIZE] = {};
  ~Transfer() {
    if (file) std::fclose(file);
    if (headers) curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
  }
};

namespace {

struct ClientState {
  CURLM* multi = nullptr;
  // The shared pointer keeps a running request alive when its caller drops it, since libcurl holds
  // only a raw pointer for the callbacks.
  std::map<CURL*, std::shared_ptr<WebRequest>> active;
  int hookId = 0;
};

// Never destroyed: requests may still be released during static destruction.
ClientState& state() {
  static ClientState* s = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    auto* st = new ClientState;
    st->multi = curl_multi_init();
    return st;
  }();
  return *s;
}

bool iequals(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower((unsigned char)x) == std::tolower((unsigned char)y); });
}

}  // namespace

bool isHttpToken(const std::string& t) {
  if (t.empty()) return false;
  for (unsigned char c : t) {
    if (c <= 32 || c >= 127) return false;
    // strchr would also match the terminating NUL, but the range check above has already rejected
    // that byte.
    if (std::strchr("()<>@,;:\\\"/[]?={}", c)) return false;
  }
  return true;
}

bool isSafeHeaderValue(const std::string& v) {
  // The explicit length 3 keeps the NUL in the search set. A CR or LF in a value would end the
  // header line and start another.
  return v.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

WebRequest::WebRequest(std::string method, std::string url) : method_(std::move(method)), url_(std::move(url)) {}

std::shared_ptr<WebRequest> WebRequest::create(std::string method, std::string url) {
  return std::shared_ptr<WebRequest>(new WebRequest(std::move(method), std::move(url)));
}

std::shared_ptr<WebRequest> WebRequest::post(std::string url, std::string body, std::string contentType) {
  auto r = create("POST", std::move(url));
  r->setBody(std::move(body));
  r->setHeader("Content-Type", contentType);
  return r;
}

WebRequest::~WebRequest() {
  if (transfer_ && transfer_->inMulti) {
    curl_multi_remove_handle(state().multi, transfer_->easy);
    state().active.erase(transfer_->easy);
  }
  // The file is still open only if the transfer never completed, so the partial download goes;
  // finish() has closed a completed one, which stays.
  if (transfer_ && transfer_->file && !downloadFile_.empty()) {
    std::fclose(transfer_->file);
    transfer_->file = nullptr;
    ::unlink(downloadFile_.c_str());
  }
}

void WebRequest::setHeader(const std::string& name, const std::string& value) {
  // Replacing in place keeps the header's position and avoids sending the same name twice:
  // "content-type" overwrites "Content-Type".
  for (auto& h : headers_)
    if (iequals(h.first, name)) {
      h.second = value;
      return;
    }
  headers_.emplace_back(name, value);
}

float WebRequest::progress() const {
  if (done_) return 1.f;
  if (contentLength_ <= 0) return 0.f;
  // 50 bytes of 200 give 0.25. The clamp holds the result in range if more bytes arrive than were
  // announced.
  return std::clamp(static_cast<float>(static_cast<double>(received_) / static_cast<double>(contentLength_)), 0.f, 1.f);
}

void WebRequest::fail(std::string error) {
  done_ = true;
  networkError_ = true;
  error_ = std::move(error);
  // Only a file this request has opened is removed; one rejected before the open leaves an
  // existing file at that path untouched.
  if (transfer_ && transfer_->file) {
    std::fclose(transfer_->file);
    transfer_->file = nullptr;
    ::unlink(downloadFile_.c_str());
  }
}

void WebRequest::send() {
  // A request is good for one transfer: a second send() does nothing, even after the first has
  // finished.
  if (sent_) return;
  sent_ = true;
  if (!isHttpToken(method_)) return fail("invalid HTTP method");
  for (auto& [name, value] : headers_)
    if (!isHttpToken(name) || !isSafeHeaderValue(value)) return fail("invalid HTTP header: " + name);
  if (url_.find_first_of(std::string("\r\n\0 ", 4)) != std::string::npos) return fail("invalid URL");

  ClientState& st = state();
  transfer_ = std::make_unique<Transfer>();
  CURL* e = transfer_->easy = curl_easy_init();
  if (!e) return fail("cannot create transfer");

  curl_easy_setopt(e, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  // A slow but moving transfer goes on; one that stalls ends (see onProgress).
  if (timeoutMs_ > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs_);
  // The whole-transfer limit can only shorten the connect limit: 5000 gives 5000, while 60000 or
  // no limit gives 15000.
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs_ > 0 ? std::min(timeoutMs_, kConnectTimeoutMs) : kConnectTimeoutMs);
  // The stall clock starts here, so time spent connecting without moving bytes counts too.
  transfer_->lastMove = std::chrono::steady_clock::now();
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, transfer_->errbuf);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
  // libcurl leaves the progress callback uncalled by default; without this line stalls would go
  // unnoticed.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  if (!userAgent_.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, userAgent_.c_str());
  if (http10_) curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  if (noProxy_) curl_easy_setopt(e, CURLOPT_PROXY, "");

  bool hasContentType = false;
  for (auto& h : headers_) hasContentType |= iequals(h.first, "Content-Type");
  // A GET with a body goes to the last branch, where the custom method name keeps it from being
  // sent as POST.
  if (method_ == "GET" && !hasBody_) {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (method_ == "HEAD") {
    // NOBODY also tells libcurl not to wait for a body; a HEAD response may announce a length that
    // never follows.
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    // Every other method states its body length, 0 included, so servers need not guess.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    // libcurl does not copy these bytes, so body_ must stay unchanged until the transfer ends.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body_.data());
    if (method_ != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method_.c_str());
    // No form content type unless the caller named one.
    if (!hasContentType) transfer_->headers = curl_slist_append(transfer_->headers, "Content-Type:");
  }
  bool hasExpect = false;
  for (auto& [name, value] : headers_) {
    // libcurl reads "Name:" as an order to drop that header, so one with an empty value is written
    // "Name;" to be sent empty.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    transfer_->headers = curl_slist_append(transfer_->headers, line.c_str());
    if (iequals(name, "Expect")) hasExpect = true;
  }
  // No 100-continue round trip for bodies: the servers we talk to answer directly.
  if (!hasExpect && method_ != "GET" && method_ != "HEAD") transfer_->headers = curl_slist_append(transfer_->headers, "Expect:");
  if (transfer_->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, transfer_->headers);

  if (!downloadFile_.empty()) {
    // Opening truncates any existing file at once, before it is known whether the transfer will
    // succeed.
    transfer_->file = std::fopen(downloadFile_.c_str(), "wbe");
    if (!transfer_->file) {
      std::string why = std::strerror(errno);
      transfer_->file = nullptr;
      done_ = true;
      networkError_ = true;
      error_ = "cannot open " + downloadFile_ + ": " + why;
      return;
    }
  }

  if (curl_multi_add_handle(st.multi, e) != CURLM_OK) return fail("cannot start transfer");
  transfer_->inMulti = true;
  // From here the map shares ownership, which requires the request to be held by a shared_ptr
  // already, as create() ensures.
  st.active[e] = shared_from_this();
  // Runtime::reset() drops hooks, so the poll hook is renewed with every transfer.
  if (st.hookId) Runtime::removeHook(st.hookId);
  st.hookId = Runtime::addHook(Phase::FrameStart, [] { WebClient::poll(); });
  int running = 0;
  // Starts the work now instead of at the next frame. Completion is still reported only by poll(),
  // which reads the message queue.
  curl_multi_perform(st.multi, &running);
}

void WebRequest::finish(int code, const char* errbuf) {
  done_ = true;
  CURL* e = transfer_->easy;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status_);
  curl_off_t len = -1;
  // An unknown length is reported as -1 and must not replace a value onProgress has already
  // stored.
  if (curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) == CURLE_OK && len >= 0) contentLength_ = len;
  bool ok = code == CURLE_OK;
  if (!ok) {
    networkError_ = true;
    // The callback abort code alone does not name a cause; the flag set by onProgress marks it as
    // a stall.
    if (code == CURLE_ABORTED_BY_CALLBACK && transfer_->stalled)
      error_ = "stalled: no data for " + std::to_string(stallMs_) + " ms";
    else
      error_ = (errbuf && *errbuf) ? errbuf : curl_easy_strerror(static_cast<CURLcode>(code));
  } else if (status_ >= 400) {
    // The transfer itself worked, so networkError_ stays false and isHttpError() can tell a 404
    // from a failed connection.
    error_ = "HTTP " + std::to_string(status_);
  }
  if (transfer_->file) {
    // Flush first, then sync: fsync sees only what has left the stdio buffer.
    bool written = std::fflush(transfer_->file) == 0 && ::fsync(::fileno(transfer_->file)) == 0;
    std::fclose(transfer_->file);
    transfer_->file = nullptr;
    if (ok && !written) {
      networkError_ = true;
      error_ = "cannot write " + downloadFile_;
    }
    // error_ is also set for a status of 400 or more, so a server's error page is not left behind
    // as the download.
    if (!error_.empty()) ::unlink(downloadFile_.c_str());
  }
}

void WebRequest::abort() {
  if (!sent_ || done_) return;
  if (transfer_ && transfer_->inMulti) {
    curl_multi_remove_handle(state().multi, transfer_->easy);
    transfer_->inMulti = false;
    auto keep = shared_from_this();
    state().active.erase(transfer_->easy);
  }
  fail("aborted");
}

void WebClient::poll() {
  ClientState& st = state();
  if (st.active.empty()) {
    if (st.hookId) Runtime::removeHook(st.hookId);
    st.hookId = 0;
    return;
  }
  int running = 0;
  curl_multi_perform(st.multi, &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(st.multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    CURL* e = msg->easy_handle;
    // Copied out first because the message is no longer valid once its handle is removed from the
    // multi handle.
    CURLcode code = msg->data.result;
    auto it = st.active.find(e);
    curl_multi_remove_handle(st.multi, e);
    if (it == st.active.end()) continue;
    // Takes a reference before the erase, which could otherwise destroy the request before
    // finish() runs.
    auto req = it->second;
    st.active.erase(it);
    req->transfer_->inMulti = false;
    req->finish(code, req->transfer_->errbuf);
  }
  if (st.active.empty() && st.hookId) {
    Runtime::removeHook(st.hookId);
    st.hookId = 0;
  }
}

int WebClient::activeCount() { return static_cast<int>(state().active.size()); }

void WebClient::abortAll() {
  // abort() erases from the map, so the loop runs over a copy, which also keeps each request alive
  // through its abort.
  std::vector<std::shared_ptr<WebRequest>> all;
  for (auto& [e, r] : state().active) all.push_back(r);
  for (auto& r : all) r->abort();
  ClientState& st = state();
  // The easy handles must be detached before this cleanup, hence the aborts first. The fresh
  // handle lets later requests start.
  curl_multi_cleanup(st.multi);
  st.multi = curl_multi_init();
}

// Sends each block to the handler, else the file, else memory. Returning a count other than the
// one offered makes libcurl end the transfer with a write error.
size_t WebRequest::onWrite(char* data, size_t size, size_t n, void* user) {
  auto* r = static_cast<WebRequest*>(user);
  size_t bytes = size * n;
  if (r->handler_) {
    // Asked at the first block, when the response headers are in; the flag keeps later blocks from
    // announcing again.
    if (!r->lengthAnnounced_) {
      r->lengthAnnounced_ = true;
      curl_off_t len = -1;
      if (curl_easy_getinfo(r->transfer_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) == CURLE_OK && len >= 0)
        r->handler_->ReceiveContentLength(len);
    }
    if (!r->handler_->ReceiveData(data, bytes)) return 0;
  } else if (r->transfer_->file) {
    if (std::fwrite(data, 1, bytes, r->transfer_->file) != bytes) return 0;
  } else {
    r->response_.append(data, bytes);
  }
  r->received_ += static_cast<int64_t>(bytes);
  return bytes;
}

// libcurl calls this at least about once a second, also while nothing arrives.
int WebRequest::onProgress(void* user, int64_t dltotal, int64_t dlnow, int64_t, int64_t ulnow) {
  auto* r = static_cast<WebRequest*>(user);
  if (dltotal > 0) r->contentLength_ = dltotal;
  Transfer& t = *r->transfer_;
  auto now = std::chrono::steady_clock::now();
  // Any change in either counter restarts the clock. With a 30000 ms limit and the last movement
  // at 10 s, a call at 39 s continues and one at 40 s stops.
  if (dlnow != t.lastDown || ulnow != t.lastUp) {
    t.lastDown = dlnow;
    t.lastUp = ulnow;
    t.lastMove = now;
  } else if (now - t.lastMove >= std::chrono::milliseconds(r->stallMs_)) {
    t.stalled = true;
    // A nonzero result makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which finish() turns
    // into the stall message.
    return 1;
  }
  return 0;
}

}  // namespace engine
