#include "src/update/LuaHttp.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "../platform/LoopbackPeer.h"
#include "UpdateTestSupport.h"
#include "engine/core/World.h"
#include "engine/web/Http.h"
#include "support/TestSupport.h"

using tessar::LuaHttp;
using tessar::LuaHttpRequest;

namespace {

class Host : public engine::Component {
  ENGINE_CLASS(Host, engine::Component)
};

TEST(LuaHttpUrl, ParametersAreAppendedAsGiven) {
  struct Case {
    const char* url;
    const char* params;
    const char* expect;
  };
  // Each kept pair is written with a leading "&", and "?" is added only when the URL has none. A
  // part without "=" is dropped, and a value ends at its second "=", so "a=1&b&c=2=3" gives
  // "&a=1&c=2". A repeated key keeps its first place but takes its last value: "b=1&a=2&b=3" gives
  // "&b=3&a=2".
  for (Case c : {Case{"http://h/p", "a=1&b&c=2=3", "http://h/p?&a=1&c=2"}, Case{"http://h/p", "a=1&a=2", "http://h/p?&a=2"},
                 Case{"http://h/p", "", "http://h/p?"}, Case{"http://h/p?x=0", "a=1&b=2", "http://h/p?x=0&a=1&b=2"},
                 Case{"http://h/p", "b=1&a=2&b=3", "http://h/p?&b=3&a=2"},
                 Case{"http://h/p", "q=a%20b&r=%E4%BD%A0", "http://h/p?&q=a%20b&r=%E4%BD%A0"}})
    EXPECT_EQ(LuaHttp::BuildGetUrl(c.url, c.params), c.expect) << c.params;
}

// The server, the reply map and the world live for one test. Ids must differ within a test,
// because a reply left under an id would satisfy the next wait at once.
class LuaHttpTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    auto echo = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu);
        ++hits;
      }
      std::string out = req.method + "|" + req.target + "|" + req.body;
      // Headers are appended only when present and in this fixed order, so the expected text does
      // not depend on the order they were sent in.
      for (const char* h : {"Content-Type", "X-Token"})
        if (req.has_header(h)) out += std::string("|") + h + "=" + req.get_header_value(h);
      res.set_content(out, "text/plain");
    };
    auto& s = server.srv();
    s.Get("/echo", echo);
    s.Post("/echo", echo);
    s.Put("/echo", echo);
    // Called for error statuses, including the 404 of a path without a route. "/teapot" has no
    // route either; its 404 becomes 418 here, which gives a test an error status of its own with a
    // known body.
    s.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
      if (req.path == "/teapot") res.status = 418;
      res.set_content("error page", "text/plain");
    });
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // Waits up to 800 * 10 ms = 8 s, well past the 1 s time-out the tests pass. The stopping
      // flag ends it early; otherwise joining the server thread would wait for the handler.
      for (int i = 0; i < 800 && !server.stopping; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content("late", "text/plain");
    });
    // Routes are registered before the listening thread starts, and start() returns once the
    // server is running, so the first request finds both.
    server.start();
    host = engine::SceneObject::create("lua")->addComponent<Host>();
  }
  void TearDown() override {
    // Client requests are dropped before the server is joined, since an open connection could hold
    // the join up. The world, which owns the host component, is reset last.
    engine::WebClient::abortAll();
    server.stop();
    WorldTest::TearDown();
  }
  tessar::LuaHttpStore store() {
    // The key's presence marks completion, so an empty reply text still counts as an answer.
    return [this](int id, const std::string& text) { replies[id] = text; };
  }
  bool waitReply(int id) { return update_test::stepUntil([&] { return replies.count(id) > 0; }); }

  update_test::Loopback server;
  Host* host = nullptr;
  std::map<int, std::string> replies;
  std::mutex mu;
  int hits = 0;
};

TEST_F(LuaHttpTest, GetStoresTheBodyUnderTheId) {
  LuaHttp::HttpGet(host, {7, server.url("/echo"), "a=1&b=x%2Fy", 5}, store());
  // No frame has been stepped yet, so a reply here would mean that the call had blocked or
  // answered inside itself.
  EXPECT_EQ(replies.count(7), 0u) << "returns at once";
  ASSERT_TRUE(waitReply(7));
  EXPECT_EQ(replies[7], "GET|/echo?&a=1&b=x%2Fy|") << "values already encoded are sent unchanged";
}

TEST_F(LuaHttpTest, FailedGetLogsTheRequestUrlWithoutItsQuery) {
  std::string url = server.url("/missing");
  LuaHttp::HttpGet(host, {1, url + "?token=s3cret", "a=1", 5}, store());
  ASSERT_TRUE(waitReply(1));
  EXPECT_EQ(replies[1], "www.error") << "an HTTP error status is a failed GET, not the server's error page";
  // The message joins the URL and "error:" without a separator, so this fragment matches only if
  // everything from "?" on was cut off.
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "Co_GetData() url:" + url + "error: HTTP 404"));
  EXPECT_FALSE(log.contains("s3cret")) << "a query may carry a login token";

  std::string dead = server.url("");
  engine::WebClient::abortAll();  // drops the kept-alive connection, or the server waits it out
  server.stop();                  // nothing answers there any more
  LuaHttp::HttpGet(host, {2, dead + "/echo", "", 5}, store());
  ASSERT_TRUE(waitReply(2));
  EXPECT_EQ(replies[2], "www.error") << "no HTTP answer at all";
}

TEST_F(LuaHttpTest, CallersTimeOutIsApplied) {
  // Both requests wait on the slow route together, so the test takes about one time-out rather
  // than two.
  LuaHttp::HttpGet(host, {2, server.url("/slow"), "", 1}, store());
  LuaHttp::HttpGetByHeaders(host, {3, server.url("/slow"), "", 1}, {}, "GET", "", store());
  ASSERT_TRUE(waitReply(2));
  ASSERT_TRUE(waitReply(3));
  EXPECT_EQ(replies[2], "www.error");
  EXPECT_EQ(replies[3], "www.error") << "a transport failure of the header request is an error too";
}

TEST_F(LuaHttpTest, HeaderRequestMethodsBodiesAndHeaders) {
  struct Case {
    const char* type;
    tessar::LuaHttpHeaders headers;
    const char* expect;
  };
  // A POST without a content type gets the JSON one, and a caller's own Content-Type replaces it.
  // GET and PUT are handed the same body but send none. The parameters "ignored=1" appear in no
  // expected target.
  std::vector<Case> cases = {
      {"POST", {{"X-Token", "t"}}, "POST|/echo|{\"k\":1}|Content-Type=application/json|X-Token=t"},
      {"POST", {{"Content-Type", "text/plain"}}, "POST|/echo|{\"k\":1}|Content-Type=text/plain"},
      {"GET", {{"X-Token", "g"}}, "GET|/echo||X-Token=g"},
      {"PUT", {}, "PUT|/echo|"},
  };
  int id = 100;
  for (auto& c : cases) {
    LuaHttp::HttpGetByHeaders(host, {id, server.url("/echo"), "ignored=1", 5}, c.headers, c.type, "{\"k\":1}", store());
    ASSERT_TRUE(waitReply(id)) << c.type;
    EXPECT_EQ(replies[id], c.expect) << c.type;
    ++id;
  }
}

TEST_F(LuaHttpTest, HeaderRequestStoresTheBodyWhateverTheStatus) {
  LuaHttp::HttpGetByHeaders(host, {4, server.url("/teapot"), "", 5}, {}, "GET", "", store());
  ASSERT_TRUE(waitReply(4));
  EXPECT_EQ(replies[4], "error page");
  EXPECT_FALSE(log.contains(engine::LogKind::Error, "Co_GetDataByHeaders"));
}

// "post" is a method name of its own, sent as given: no body and no JSON content type.
TEST_F(LuaHttpTest, LowerCasePostIsSentAsItsOwnMethodWithoutABody) {
  // A raw socket shows the request bytes as they were sent, which the routes of the echo server,
  // bound to known methods, could not.
  net_test::Listener raw;
  std::string request;
  std::jthread peer([&] {
    net_test::Fd c = raw.accept();
    ASSERT_TRUE(c);
    request = net_test::answerOneRequest(c.get(), "ok");
  });
  std::string url = "http://127.0.0.1:" + std::to_string(raw.port()) + "/m";
  LuaHttp::HttpGetByHeaders(host, {5, url, "", 5}, {}, "post", "body", store());
  ASSERT_TRUE(waitReply(5));
  // The join must come before the checks below: it ensures that the peer thread has finished
  // writing the request text.
  peer.join();
  EXPECT_EQ(replies[5], "ok");
  EXPECT_EQ(request.rfind("post /m HTTP/1.1\r\n", 0), 0u) << request;
  // An empty body, said so or not at all.
  EXPECT_TRUE(request.find("Content-Length") == std::string::npos || request.find("Content-Length: 0\r\n") != std::string::npos)
      << request;
  EXPECT_EQ(request.find("application/json"), std::string::npos) << request;
  EXPECT_EQ(request.find("body"), std::string::npos) << request;
}

TEST_F(LuaHttpTest, CrOrLfInMethodOrHeaderIsRefusedUnsent) {
  struct Case {
    const char* type;
    tessar::LuaHttpHeaders headers;
  };
  // Covers the method, a header value and a header name, with CR LF and with a lone LF.
  std::vector<Case> cases = {{"GET\r\nX-Evil: 1", {}},
                             {"GET", {{"X-Token", "a\r\nX-Evil: 1"}}},
                             {"GET", {{"X-Evil\n", "1"}}},
                             {"POST", {{"X-Token", "a\nb"}}}};
  int id = 200;
  for (auto& c : cases) {
    LuaHttp::HttpGetByHeaders(host, {id, server.url("/echo"), "", 5}, c.headers, c.type, "", store());
    // No frame is stepped between the call and this check, so the refusal has to be stored inside
    // the call itself.
    EXPECT_EQ(replies[id], "www.error") << "stored at once: " << id;
    ++id;
  }
  // Gives a request that was wrongly started up to 2 s to finish; without this the hit count could
  // be read before it arrived.
  update_test::stepUntil([] { return engine::WebClient::activeCount() == 0; }, 2);
  std::lock_guard lock(mu);
  EXPECT_EQ(hits, 0) << "nothing reached the server";
}

}  // namespace
