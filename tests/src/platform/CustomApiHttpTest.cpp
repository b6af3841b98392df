// HTTP requests by id against a real HTTP server on 127.0.0.1, carried out by waiting routines.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <lua.hpp>

#include "engine/core/SceneObject.h"
#include "src/platform/CustomApi.h"
#include "src/platform/PlatformClasses.h"
#include "src/platform/CustomApiLua.h"
#include "src/platform/WebHttpTransport.h"
#include "support/TestSupport.h"
#include "tests/src/platform/LoopbackPeer.h"

using namespace tessar;

namespace {

// Starts requests through CustomApi and checks the text stored under each id. The fixture installs
// a WebHttpTransport bound to a component in the scene, and an httplib server answers on its own
// thread. A test starts a request, gets an id at once, and then calls await, which steps engine
// frames until the text for that id is no longer empty. The transport, the id counter and the
// reply table are static state of CustomApi, so they are reset around each test.
class RequestHost : public engine::Component {
  ENGINE_CLASS(RequestHost, engine::Component)
 public:
  static void describe(engine::ClassBuilder<RequestHost>&) {}
};

class HttpServer {
 public:
  HttpServer() {
    // Gives the request back as text, so that one comparison covers method, target, body and
    // headers. The headers come in the order of this list, not in the order of arrival, and a
    // header outside the list does not show.
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      std::string out = req.method + " " + req.target + "\nbody=" + req.body;
      for (const char* h : {"Content-Type", "X-Token", "X-One"})
        if (req.has_header(h)) out += std::string("\n") + h + "=" + req.get_header_value(h);
      res.set_content(out, "text/plain");
    };
    srv.Get("/echo", echo);
    srv.Post("/echo", echo);
    srv.Put("/echo", echo);
    srv.Delete("/echo", echo);
    auto failing = [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("server says no", "text/plain");
    };
    srv.Get("/fail", failing);
    srv.Post("/fail", failing);
    // Holds the reply back for about 2.5 s (250 sleeps of 10 ms), longer than the 1 s timeout the
    // tests give. It checks the stop flag between sleeps, so shutting down need not wait for the
    // full time.
    auto slow = [this](const httplib::Request&, httplib::Response& res) {
      for (int i = 0; i < 250 && !stopping; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content("late", "text/plain");
    };
    srv.Get("/slow", slow);
    srv.Post("/slow", slow);
    // One request per connection, so stopping never waits out a kept-alive one.
    srv.set_keep_alive_max_count(1);
    // Binding before the thread starts means the port is known as soon as the constructor ends;
    // the wait below makes sure that the server is also running.
    port = srv.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { srv.listen_after_bind(); });
    while (!srv.is_running()) std::this_thread::yield();
  }
  ~HttpServer() {
    // The flag is set first so that a handler still in its slow loop ends soon; only after stop
    // does the listening call return and the join finish.
    stopping = true;
    srv.stop();
    thread.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

  httplib::Server srv;
  // Written by the test thread and read by server threads, hence atomic.
  std::atomic<bool> stopping{false};
  std::thread thread;
  int port = 0;
};

class CustomApiHttp : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Also puts the id counter back, which is why a test can expect its first id to be 1001.
    tessar::resetPlatformState();
    host = engine::SceneObject::create("LuaManager")->addComponent<RequestHost>();
    CustomApi::SetHttpTransport(std::make_shared<WebHttpTransport>(host));
  }
  void TearDown() override {
    // The transport was given a raw pointer to the host, so it is dropped before the world that
    // owns the host is torn down.
    CustomApi::SetHttpTransport(nullptr);
    tessar::resetPlatformState();
    WorldTest::TearDown();
  }
  // Steps frames until the request has a response; the wall-clock cap only guards against a hang.
  std::string await(int id) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // An empty text stands for "no reply yet", so a reply that is itself empty would be waited for
    // until the cap.
    while (CustomApi::GetHttpResponse(id).empty() && std::chrono::steady_clock::now() < end) {
      engine::Runtime::step(1.f / 30);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return CustomApi::GetHttpResponse(id);
  }
  RequestHost* host = nullptr;
  // Built anew for each test and destroyed after TearDown, so it still runs while the transport is
  // being removed.
  HttpServer server;
};

TEST_F(CustomApiHttp, GetStoresTheReplyUnderItsId) {
  int id = CustomApi::AsyncHttpGet(server.url("/echo"), "a=1&b=two", 10);
  EXPECT_EQ(id, 1001);
  EXPECT_EQ(CustomApi::GetHttpResponse(id), "") << "not finished yet";
  // The data is joined with "&", and a "?" goes before it if the URL has none: "/echo" and "a=1"
  // give "/echo?&a=1", while "/echo?x=1" and "k=v" give "/echo?x=1&k=v".
  EXPECT_EQ(await(id), "GET /echo?&a=1&b=two\nbody=");
  EXPECT_EQ(CustomApi::GetHttpResponse(id), "GET /echo?&a=1&b=two\nbody=") << "read again, same text";

  int post = CustomApi::AsyncHttpPost(server.url("/echo?x=1"), "k=v", 10);
  EXPECT_EQ(post, 1002);
  EXPECT_EQ(await(post), "GET /echo?x=1&k=v\nbody=") << "the post kind is a GET too";
}

TEST_F(CustomApiHttp, GetFailuresStoreWwwErrorAndAreLogged) {
  int refused = CustomApi::AsyncHttpGet("http://127.0.0.1:" + std::to_string(net_test::closedPort()) + "/x?token=s3cret", "", 10);
  EXPECT_EQ(await(refused), "www.error");
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "Co_GetData() url:http://127.0.0.1:"));
  EXPECT_FALSE(log.contains("s3cret")) << "the query may carry a token";

  // The timeout of 1 s ends before the 2.5 s of the slow handler, and is stored just as a refused
  // connection is.
  int timedOut = CustomApi::AsyncHttpGet(server.url("/slow"), "", 1);
  EXPECT_EQ(await(timedOut), "www.error");
}

TEST_F(CustomApiHttp, GetWithErrorStatusStoresTheErrorText) {
  int id = CustomApi::AsyncHttpGet(server.url("/fail"), "", 10);
  EXPECT_EQ(await(id), "www.error") << "scripts test for it; the error page is not the answer";
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "Co_GetData() url:" + server.url("/fail") + "error: HTTP 500"));
}

TEST_F(CustomApiHttp, HeaderRequestPostsJsonWithTheGivenHeaders) {
  // The list alternates names and values. The fifth entry has no value after it, and the request
  // still goes out with the two whole pairs.
  int id = CustomApi::AsyncHttpGetByHeaders(server.url("/echo"), {"X-Token", "t0ken", "X-One", "1", "X-Odd"}, 10, "POST",
                                            "{\"a\":1}");
  EXPECT_EQ(await(id), "POST /echo\nbody={\"a\":1}\nContent-Type=application/json\nX-Token=t0ken\nX-One=1");
  EXPECT_FALSE(log.contains("t0ken"));

  int typed = CustomApi::AsyncHttpGetByHeaders(server.url("/echo"), {"Content-Type", "text/plain"}, 10, "POST", "hi");
  EXPECT_EQ(await(typed), "POST /echo\nbody=hi\nContent-Type=text/plain") << "a given Content-Type replaces the JSON one";

  // The expected text has no Content-Type line either, so the JSON default belongs to POST, as the
  // body does.
  int put = CustomApi::AsyncHttpGetByHeaders(server.url("/echo"), {}, 10, "PUT", "ignored");
  EXPECT_EQ(await(put), "PUT /echo\nbody=") << "only POST carries the body";
}

TEST_F(CustomApiHttp, HeaderRequestOutcomes) {
  int failed = CustomApi::AsyncHttpGetByHeaders(server.url("/fail"), {}, 10, "POST", "{}");
  EXPECT_EQ(await(failed), "server says no") << "an error status keeps its body";

  int refused = CustomApi::AsyncHttpGetByHeaders("http://127.0.0.1:" + std::to_string(net_test::closedPort()) + "/x", {}, 10,
                                                 "GET", "");
  EXPECT_EQ(await(refused), "www.error");

  int timedOut = CustomApi::AsyncHttpGetByHeaders(server.url("/slow"), {}, 1, "POST", "{}");
  EXPECT_EQ(await(timedOut), "www.error");

  int badHeader = CustomApi::AsyncHttpGetByHeaders(server.url("/echo"), {"X-Token", "a\r\nInjected: 1"}, 10, "GET", "");
  EXPECT_EQ(await(badHeader), "www.error") << "a header value cannot add lines to the request";

  // A repeated name is refused by the call itself, as an exception, so there is no id to wait for.
  EXPECT_THROW(CustomApi::AsyncHttpGetByHeaders(server.url("/echo"), {"X-A", "1", "X-A", "2"}, 10, "GET", ""),
               std::invalid_argument);
}

// The method name is sent as given: a lower-case "post" is not a POST and has no body.
TEST_F(CustomApiHttp, LowerCasePostIsSentAsItsOwnMethod) {
  // A bare listener keeps the request head as it came over the wire, so the spelling of the method
  // can be checked.
  net_test::Listener raw;
  std::string head;
  std::jthread peer([&] {
    net_test::Fd c = raw.accept();
    ASSERT_TRUE(c);
    head = net_test::answerOneRequest(c.get(), "ok");
  });
  int id = CustomApi::AsyncHttpGetByHeaders("http://127.0.0.1:" + std::to_string(raw.port()) + "/m", {}, 10, "post", "{}");
  EXPECT_EQ(await(id), "ok");
  // The peer thread writes head, so it has to be joined before head is read.
  peer.join();
  // Searching backwards from position 0 can match only there, so this tests the start of the text.
  EXPECT_EQ(head.rfind("post /m HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_EQ(head.find("{}"), std::string::npos) << head;
  EXPECT_EQ(head.find("application/json"), std::string::npos) << head;
}

TEST_F(CustomApiHttp, IdsCountUpAndRepliesStay) {
  int a = CustomApi::AsyncHttpGet(server.url("/echo"), "n=1", 10);
  int b = CustomApi::AsyncHttpGetByHeaders(server.url("/echo"), {}, 10, "GET", "");
  int c = CustomApi::AsyncHttpGet(server.url("/echo"), "n=3", 10);
  // Both kinds of request draw from one counter, so their ids never meet in the shared table.
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, b + 1);
  // The replies are awaited in another order than the requests were started; each is still found
  // under its own id.
  EXPECT_EQ(await(c), "GET /echo?&n=3\nbody=");
  EXPECT_EQ(await(a), "GET /echo?&n=1\nbody=");
  EXPECT_EQ(await(b), "GET /echo\nbody=");
  // Reading a reply does not remove it, so the table still holds all three.
  EXPECT_EQ(CustomApi::HttpResponses().size(), 3u);
}

TEST_F(CustomApiHttp, WithoutTransportOrHostTheRequestFailsAtOnce) {
  CustomApi::SetHttpTransport(nullptr);
  int id = CustomApi::AsyncHttpGet(server.url("/echo"), "", 10);
  // No frame is stepped here: with nothing to carry the request out, the error is already stored
  // when the call returns.
  EXPECT_EQ(CustomApi::GetHttpResponse(id), "www.error");

  CustomApi::SetHttpTransport(std::make_shared<WebHttpTransport>(nullptr));
  id = CustomApi::AsyncHttpGetByHeaders(server.url("/echo"), {}, 10, "GET", "");
  EXPECT_EQ(CustomApi::GetHttpResponse(id), "www.error");
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "no host"));
}

// What a script does: start a request, poll for its reply, read the table itself.
TEST_F(CustomApiHttp, FromLua) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  RegisterCustomApi(L);
  // Runs a piece of Lua and gives its first result as text. On failure Lua leaves the message
  // where the result would be, so one pop clears the stack in both cases.
  auto run = [&](const std::string& code) {
    std::string r;
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) r = "error: ";
    const char* t = lua_tostring(L, -1);
    r += t ? t : "nil";
    lua_pop(L, 1);
    return r;
  };
  std::string url = "'" + server.url("/echo") + "'";
  // The id is kept as a Lua global because the later pieces of code read it again.
  EXPECT_EQ(run("id = CustomApi.AsyncHttpGetByHeaders(" + url + ", {'X-One', '1', 'X-Token'}, 10, 'GET', '') return id"), "1001");
  EXPECT_EQ(await(1001), "GET /echo\nbody=\nX-One=1") << "three texts make one header";
  EXPECT_EQ(run("return CustomApi.GetHttpResponse(id)"), "GET /echo\nbody=\nX-One=1");
  EXPECT_EQ(run("return CustomApi.s_http_reponses[id]"), "GET /echo\nbody=\nX-One=1");

  // Assigning a table from Lua replaces the one that GetHttpResponse reads, so replies stored
  // earlier are gone.
  EXPECT_EQ(run("CustomApi.s_http_reponses = {[7] = 'seven'} return CustomApi.GetHttpResponse(7)"), "seven");
  EXPECT_EQ(run("return CustomApi.GetHttpResponse(id)"), "") << "the table was replaced";
  // The keys would collide if they were cut down to int: 1001.5 truncates to 1001, and 4294968297
  // is 2^32 + 1001. The lookup of -2147483648 covers the value that an out-of-range conversion
  // commonly gives.
  EXPECT_EQ(run("CustomApi.s_http_reponses = {[1001.5] = 'half', [4294968297] = 'big', [9] = 'nine'} "
                "return CustomApi.GetHttpResponse(1001) .. '|' .. CustomApi.GetHttpResponse(-2147483648) "
                ".. '|' .. CustomApi.GetHttpResponse(9)"),
            "||nine")
      << "keys that are no request id alias none";

  // The exception that C++ callers get for a repeated header arrives here as a Lua error carrying
  // its message.
  std::string dup = run("return CustomApi.AsyncHttpGetByHeaders(" + url + ", {'X-A', '1', 'X-A', '2'}, 10, 'GET', '')");
  EXPECT_EQ(dup.rfind("error: ", 0), 0u) << dup;
  EXPECT_NE(dup.find("header given twice"), std::string::npos) << dup;
  lua_close(L);
}

}  // namespace
