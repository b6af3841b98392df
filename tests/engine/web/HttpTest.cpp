// The web requests against real servers on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "engine/core/World.h"
#include "engine/web/Http.h"
#include "support/TestSupport.h"

using namespace engine;
using testing_support::TempDir;

namespace {

// Steps frames until the request is done; the wall-clock cap only guards against a hang.
bool runUntilDone(const std::shared_ptr<WebRequest>& r, int capSeconds = 20) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(capSeconds);
  while (!r->isDone() && std::chrono::steady_clock::now() < end) {
    Runtime::step(1.f / 30);
    // A pass adds 1/30 s of frame time but takes only about 1 ms of real time. The limits in these
    // tests therefore have to count real time: 2 s of frame time would be gone after 60 passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return r->isDone();
}

// Runs an httplib server on its own thread, on a free local port. Routes go in through srv()
// before start(), and url() is useful only after it, since the port is 0 until then.
class LoopbackServer {
 public:
  // A server passed in stays the caller's and must outlive this object; without one, a plain
  // server is made and owned here. srv_ reads owned_, so owned_ has to stay declared first.
  explicit LoopbackServer(httplib::Server* s = nullptr) : owned_(s ? nullptr : new httplib::Server), srv_(s ? s : owned_.get()) {}
  ~LoopbackServer() { stop(); }
  httplib::Server& srv() { return *srv_; }
  void start() {
    port_ = srv_->bind_to_any_port("127.0.0.1");
    // A gtest ASSERT needs a void function, and on failure it only leaves start(). No thread
    // exists then, and stop() copes because it tests joinable().
    ASSERT_GT(port_, 0);
    // The port is bound before the thread starts, so url() is right as soon as start() returns.
    // The wait below keeps a quick stop() from arriving before the server runs.
    thread_ = std::thread([this] { srv_->listen_after_bind(); });
    while (!srv_->is_running()) std::this_thread::yield();
  }
  void stop() {
    // The flag goes up before the join because /slow and /stall poll it. Otherwise the join could
    // wait for their whole loops, up to 5 s and 60 s.
    stopping = true;
    // TearDown and the destructor both stop the server; the second time the thread is no longer
    // joinable and nothing happens.
    if (thread_.joinable()) {
      srv_->stop();
      thread_.join();
    }
  }
  std::string url(const std::string& path, const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Atomic because the test's thread writes it while the handlers read it on the server's threads.
  std::atomic<bool> stopping{false};

 private:
  std::unique_ptr<httplib::Server> owned_;
  httplib::Server* srv_;
  std::thread thread_;
  int port_ = 0;
};

class Http : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Answers with what arrived: the method, the body, those of the three headers that are
    // present, in this fixed order, then the query with its question mark. A GET of /echo?a=1
    // begins "GET", has an empty body line and ends "query=?a=1".
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      std::string out = req.method + "\n" + req.body + "\n";
      for (const char* h : {"Content-Type", "X-Token", "User-Agent"})
        if (req.has_header(h)) out += std::string(h) + "=" + req.get_header_value(h) + "\n";
      out += "query=" + (req.target.find('?') == std::string::npos ? std::string() : req.target.substr(req.target.find('?')));
      res.set_content(out, "text/plain");
    };
    auto& s = server.srv();
    s.Get("/echo", echo);
    s.Post("/echo", echo);
    s.Put("/echo", echo);
    s.Delete("/echo", echo);
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // At most 500 * 10 ms = 5 s, far beyond the 200 ms limit of the time-out test.
      for (int i = 0; i < 500 && !server.stopping; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content("late", "text/plain");
    });
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      std::string body(1 << 20, 'x');
      // A repeating alphabet lets a test see that the data starts at the right byte.
      for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
      res.set_content(body, "application/octet-stream");
    });
    s.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo"); });
    // Slow but steady: 100 bytes every 250 ms for 3 s.
    s.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
        // Twelve pauses of 250 ms make 3 s and 1200 bytes in all. A server that is stopping ends
        // the loop early, but done() still closes the body.
        for (int i = 0; i < 12 && pause(250); ++i) sink.write(std::string(100, 't').data(), 100);
        sink.done();
        return true;
      });
    });
    // Sends a little, then nothing until the server stops.
    s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
        sink.write("first", 5);
        pause(60000);
        // False tells httplib that the provider failed, so the body is never completed.
        return false;
      });
    });
    server.start();
  }
  void TearDown() override {
    // Requests a test left running end before their server goes away, and none carries over into
    // the next test.
    WebClient::abortAll();
    server.stop();
    WorldTest::TearDown();
  }
  // The fault servers' pacing; false once the server is stopping.
  bool pause(int ms) {
    // Sleeping in 10 ms slices lets a stop be noticed quickly. The division rounds down, so less
    // than 10 ms does not wait at all.
    for (int i = 0; i < ms / 10 && !server.stopping; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !server.stopping;
  }
  LoopbackServer server;
};

TEST_F(Http, GetCollectsBodyAndStatus) {
  auto r = WebRequest::get(server.url("/echo?a=1"));
  r->send();
  ASSERT_TRUE(runUntilDone(r));
  EXPECT_EQ(r->error(), "");
  EXPECT_EQ(r->status(), 200);
  EXPECT_NE(r->body().find("GET\n"), std::string::npos);
  EXPECT_NE(r->body().find("query=?a=1"), std::string::npos);
  EXPECT_FLOAT_EQ(r->progress(), 1.f);
  EXPECT_EQ(WebClient::activeCount(), 0);
}

TEST_F(Http, MethodsBodiesAndHeaders) {
  struct Case {
    const char* method;
    const char* body;
    const char* expect;
  };
  for (Case c : {Case{"POST", "{\"a\":1}", "POST\n{\"a\":1}\nContent-Type=application/json\nX-Token=t1"},
                 Case{"PUT", "data", "PUT\ndata\n"}, Case{"DELETE", nullptr, "DELETE\n\n"}}) {
    auto r = WebRequest::create(c.method, server.url("/echo"));
    // The DELETE row has a null body and never calls setBody, so its echo shows an empty body
    // line.
    if (c.body) r->setBody(c.body);
    r->setHeader("Content-Type", "text/plain");
    r->setHeader("content-type", "application/json");  // replaces, whatever the case
    r->setHeader("X-Token", "t1");
    r->send();
    ASSERT_TRUE(runUntilDone(r)) << c.method;
    EXPECT_EQ(r->error(), "") << c.method;
    // rfind with position 0 matches only at the start, so this means "begins with". The PUT and
    // DELETE prefixes stop before the headers, which is why the content type is checked separately
    // below.
    EXPECT_EQ(r->body().rfind(c.expect, 0), 0u) << c.method << ": " << r->body();
    EXPECT_NE(r->body().find("Content-Type=application/json"), std::string::npos) << c.method;
  }
}

// A 404 is a finished exchange, not a transport failure: status and body stay readable, and only
// the error text and the HTTP error flag mark it.
TEST_F(Http, HttpErrorKeepsBodyAndStatus) {
  auto r = WebRequest::get(server.url("/missing"));
  r->send();
  ASSERT_TRUE(runUntilDone(r));
  EXPECT_EQ(r->status(), 404);
  EXPECT_EQ(r->error(), "HTTP 404");
  EXPECT_TRUE(r->isHttpError());
  EXPECT_FALSE(r->isNetworkError());
  EXPECT_EQ(r->body(), "not here");
}

TEST_F(Http, RedirectIsFollowed) {
  auto r = WebRequest::get(server.url("/moved"));
  r->send();
  ASSERT_TRUE(runUntilDone(r));
  EXPECT_EQ(r->status(), 200);
  // The echo's first line proves that a second request reached /echo, and that it was still a GET.
  EXPECT_EQ(r->body().rfind("GET\n", 0), 0u);
}

TEST_F(Http, TimeOutEndsTheTransfer) {
  auto r = WebRequest::get(server.url("/slow"));
  r->setTimeoutMs(200);
  r->send();
  ASSERT_TRUE(runUntilDone(r));
  EXPECT_TRUE(r->isNetworkError());
  // Leaving out the first letter accepts "Timed out" as well as "timed out".
  EXPECT_NE(r->error().find("imed out"), std::string::npos) << r->error();
}

TEST_F(Http, ASlowButMovingTransferGoesOnAndAStalledOneEnds) {
  struct Case {
    const char* path;
    long limitMs;       // the caller's whole-transfer limit, 0 for none
    const char* error;  // part of the error text; empty: success
  };
  // The stall time is 2 s: the trickle lasts 3 s with data every 250 ms.
  for (Case c : {Case{"/trickle", 0, ""}, Case{"/trickle", 1000, "timed out"}, Case{"/stall", 0, "stalled"}}) {
    // The unlimited trickle outlasts the 2 s stall time but is never silent for longer than 250
    // ms, so it succeeds. A 1 s limit cuts the same transfer although data still flows. The stall
    // sends five bytes and then goes quiet, so the stall time ends it.
    SCOPED_TRACE(std::string(c.path) + " limit " + std::to_string(c.limitMs));
    TempDir dir;
    std::string path = (dir / "body.bin").string();
    auto r = WebRequest::get(server.url(c.path));
    r->setStallTimeoutMs(2000);
    r->setTimeoutMs(c.limitMs);
    r->setDownloadFile(path);
    r->send();
    ASSERT_TRUE(runUntilDone(r));
    if (!*c.error) {
      EXPECT_EQ(r->error(), "");
      EXPECT_EQ(testing_support::readFile(path), std::string(1200, 't'));
    } else {
      EXPECT_TRUE(r->isNetworkError());
      EXPECT_NE(r->error().find(c.error), std::string::npos) << r->error();
      EXPECT_FALSE(std::filesystem::exists(path)) << "a failed download leaves no file";
    }
  }
}

TEST_F(Http, RefusedConnectionIsATransportError) {
  LoopbackServer dead;
  // Starting and stopping a server yields a port that was free a moment ago and now has no
  // listener.
  dead.start();
  std::string url = dead.url("/echo");
  dead.stop();
  auto r = WebRequest::get(url);
  r->send();
  ASSERT_TRUE(runUntilDone(r));
  EXPECT_TRUE(r->isNetworkError());
  EXPECT_FALSE(r->error().empty());
  EXPECT_EQ(r->status(), 0);
}

TEST_F(Http, UnsafeMethodHeaderOrSchemeFailsAtOnce) {
  // One bad part each: method, header value, header name, scheme, URL. A line break in any of them
  // would end its line and let the rest pass as another header. Entries 1 and 2 get their bad
  // header below.
  std::vector<std::shared_ptr<WebRequest>> bad = {
      WebRequest::create("GET\r\nX-Evil: 1", server.url("/echo")),
      WebRequest::create("GET", server.url("/echo")), WebRequest::create("GET", server.url("/echo")),
      WebRequest::create("GET", "file:///etc/passwd"), WebRequest::create("GET", server.url("/echo\r\nX: 1"))};
  bad[1]->setHeader("X-Token", "a\r\nX-Evil: 1");
  bad[2]->setHeader("X-Bad\n", "1");
  for (size_t i = 0; i < bad.size(); ++i) {
    bad[i]->send();
    ASSERT_TRUE(runUntilDone(bad[i])) << i;
    EXPECT_TRUE(bad[i]->isNetworkError()) << i;
    // The server is running and would answer /echo, so status 0 shows that no response came back.
    EXPECT_EQ(bad[i]->status(), 0) << i;
  }
}

TEST_F(Http, DownloadToFileReportsProgressAndSyncs) {
  TempDir dir;
  std::string path = (dir / "big.bin").string();
  auto r = WebRequest::get(server.url("/big"));
  r->setDownloadFile(path);
  r->send();
  ASSERT_TRUE(runUntilDone(r));
  EXPECT_EQ(r->error(), "");
  // The data goes to the file instead of memory, so the body stays empty while the byte count
  // still reaches 1048576.
  EXPECT_TRUE(r->body().empty());
  EXPECT_EQ(r->bytesReceived(), 1 << 20);
  EXPECT_EQ(r->contentLength(), 1 << 20);
  std::string data = testing_support::readFile(path);
  ASSERT_EQ(data.size(), size_t(1) << 20);
  EXPECT_EQ(data.substr(0, 3), "abc");
}

TEST_F(Http, FailedDownloadLeavesNoFile) {
  TempDir dir;
  std::string path = (dir / "gone.bin").string();
  auto r = WebRequest::get(server.url("/missing"));
  r->setDownloadFile(path);
  r->send();
  ASSERT_TRUE(runUntilDone(r));
  EXPECT_TRUE(r->isHttpError());
  // The 404 came with the body "not here", which must not end up under the download's name.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Http, AbortAndDropWhileRunning) {
  auto r = WebRequest::get(server.url("/slow"));
  r->send();
  Runtime::step(1.f / 30);
  r->abort();
  // abort() finishes the request on the spot; no further frame is stepped before these checks.
  EXPECT_TRUE(r->isDone());
  EXPECT_EQ(r->error(), "aborted");
  EXPECT_EQ(WebClient::activeCount(), 0);
  // A request dropped by its owner keeps running until it ends on its own.
  WebRequest::get(server.url("/echo"))->send();
  // The only outside pointer was a temporary that is already gone, so the client must hold the
  // request itself. With no handle left to ask, the loop below watches the count.
  EXPECT_EQ(WebClient::activeCount(), 1);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (WebClient::activeCount() > 0 && std::chrono::steady_clock::now() < end) Runtime::step(1.f / 30);
  EXPECT_EQ(WebClient::activeCount(), 0);
}

// Has no behaviour of its own; it only gives the routine a component to run on.
class Waiter : public Component {
  ENGINE_CLASS(Waiter, Component)
};
// The URL is taken by value because the coroutine outlives the caller's temporary string; a
// reference would dangle after the first suspension. The string behind out must live until the
// routine ends.
Routine fetch(std::string url, std::string* out) {
  auto r = WebRequest::get(url);
  r->send();
  co_await operation(r);
  *out = r->error().empty() ? r->body() : "error";
}

TEST_F(Http, RoutineWaitsForTheRequest) {
  auto* host = SceneObject::create("host")->addComponent<Waiter>();
  std::string got;
  host->startRoutine(fetch(server.url("/echo"), &got));
  // Still empty, because the routine is suspended at its co_await. It later writes "error" on
  // failure, so the loop below ends either way.
  EXPECT_EQ(got, "");
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (got.empty() && std::chrono::steady_clock::now() < end) {
    Runtime::step(1.f / 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(got.rfind("GET\n", 0), 0u);
}

// A self-signed certificate must be refused: verification cannot be switched off.
TEST_F(Http, SelfSignedCertificateIsRefused) {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  ASSERT_NE(key, nullptr);
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, which together with signing by its own key makes the
  // certificate self-signed.
  X509_set_issuer_name(cert, name);
  // Signing comes last because the signature covers all the fields set above.
  X509_sign(cert, key, EVP_sha256());
  {
    // The inner block destroys the server before the certificate and key it was built from are
    // freed.
    httplib::SSLServer tls(cert, key);
    tls.Get("/echo", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    LoopbackServer s(&tls);
    s.start();
    auto r = WebRequest::get(s.url("/echo", "https"));
    r->send();
    ASSERT_TRUE(runUntilDone(r));
    EXPECT_TRUE(r->isNetworkError());
    EXPECT_EQ(r->body(), "");
    s.stop();
  }
  X509_free(cert);
  EVP_PKEY_free(key);
}

}  // namespace
