// The socket table of CustomApi, from C++ and from real Lua, against loopback peers.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <thread>

#include "engine/lua/LuaBind.h"
#include "engine/platform/Crypto.h"
#include "src/platform/PlatformClasses.h"
#include "src/platform/CustomApi.h"
#include "src/platform/CustomApiLua.h"
#include "support/TestSupport.h"
#include "tests/src/platform/LoopbackPeer.h"
#include "tests/src/platform/PythonPeer.h"

using namespace tessar;
using namespace net_test;

namespace {

// Takes sockets through their life by id: socket_create gives the id, socket_connect starts the
// connection, socket_getevent is polled for what happened, and socket_send and socket_close end
// the exchange. Events and data to send cross this interface as Base64; the first byte of a
// decoded event is its kind, and received data follows it. The sockets and the id counter are
// static, so the fixture resets them before and after each test. The peers are listeners in this
// process or Python programs, and the later tests make the same calls from Lua.
class CustomApiSockets : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    tessar::resetPlatformState();
  }
  void TearDown() override {
    tessar::resetPlatformState();
    WorldTest::TearDown();
  }
  // The next event of a socket as bytes, waiting for it up to the cap.
  static std::string nextEvent(int id) {
    // An empty text from socket_getevent means no event yet and is passed on as "nothing". Polling
    // stops at the first event, and an empty result here means that the cap ran out.
    auto es = pollEvents(
        [id]() -> std::optional<std::string> {
          std::string e = CustomApi::socket_getevent(id);
          if (e.empty()) return std::nullopt;
          return *engine::base64Decode(e);
        },
        [](const auto& es) { return !es.empty(); });
    return es.empty() ? std::string() : es.front();
  }
};

// Accepts one connection, prints its port first; with "wait" it reads nothing until told "go".
// Then it reads to the end of the stream and prints the byte count and the MD5 of what came.
const char* kCountingPeer = R"(
import hashlib, socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
s.bind(("127.0.0.1", 0))
s.listen(1)
print(s.getsockname()[1])
c, _ = s.accept()
if len(sys.argv) > 1 and sys.argv[1] == "wait":
    sys.stdin.readline()
h, n = hashlib.md5(), 0
while True:
    try:
        b = c.recv(65536)
    except ConnectionResetError:
        break
    if not b:
        break
    h.update(b)
    n += len(b)
print(n, h.hexdigest())
)";

TEST_F(CustomApiSockets, CloseRightAfterSendDeliversEveryByte) {
  PythonPeer peer(kCountingPeer);
  // The peer picks a free port and prints it once it is listening, so reading this line also makes
  // sure that a connection can be accepted.
  int port = std::stoi(peer.readLine());
  int id = CustomApi::socket_create("127.0.0.1", port, 5);
  CustomApi::socket_connect(id);
  ASSERT_EQ(nextEvent(id), std::string(1, char(TcpClient::SE_ONCONNECTED)));
  std::string data(200 * 1024, '\0');
  // The pattern repeats every 251 bytes, which fits no power of two, so a lost or swapped block
  // would change the MD5.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
  CustomApi::socket_send(id, engine::base64Encode(data));
  // Closing comes directly after sending, with no event awaited, so what is still queued has to go
  // out during the close.
  CustomApi::socket_close(id);
  // The peer prints its report only after its stream has ended, so this line also shows that the
  // connection was closed.
  EXPECT_EQ(peer.readLine(), std::to_string(data.size()) + " " + engine::md5Hex(data));
}

TEST_F(CustomApiSockets, CloseGivesUpOnAPeerThatDoesNotReadAndSaysSo) {
  // Replacing zero characters at position 0 puts the line in front of the script, which then finds
  // "wait" among its arguments.
  PythonPeer peer(std::string(kCountingPeer).replace(0, 0, "import sys; sys.argv.append('wait')\n"));
  int port = std::stoi(peer.readLine());
  int id = CustomApi::socket_create("127.0.0.1", port, 5);
  CustomApi::socket_connect(id);
  ASSERT_EQ(nextEvent(id), std::string(1, char(TcpClient::SE_ONCONNECTED)));
  // Shortens the time a close may spend on unsent data; it has to be set before the close below.
  CustomApi::s_sockets.at(id)->closeDrainMs = 200;
  const size_t total = 16u << 20;  // far more than the socket buffers hold
  CustomApi::socket_send(id, engine::base64Encode(std::string(total, 'z')));
  CustomApi::socket_close(id);
  auto seen = pollEvents(
      [&]() -> std::optional<int> {
        testing_support::stepFrames(1);  // warnings from the pool reach the log on the main thread
        return log.contains(engine::LogKind::Warning, "&& TcpClient::Close() dropped ") ? std::optional<int>(1)
                                                                                        : std::nullopt;
      },
      [](const auto& es) { return !es.empty(); });
  ASSERT_FALSE(seen.empty()) << "the close is bounded and the loss is logged";
  // The peer starts to read only now, after the loss was logged, so it cannot have helped the
  // close along.
  peer.writeLine("go");
  std::string report = peer.readLine();
  ASSERT_FALSE(report.empty());
  // The report is the count, a space and the MD5. A count below the total shows that the rest
  // never arrived.
  EXPECT_LT(std::stoull(report.substr(0, report.find(' '))), total) << "the socket was closed";
}

TEST_F(CustomApiSockets, IdsStartAt1001AndSkipIdsInUseAfterWrapping) {
  EXPECT_EQ(CustomApi::socket_create("127.0.0.1", 1, 1), 1001);
  EXPECT_EQ(CustomApi::socket_create("127.0.0.1", 1, 1), 1002);
  CustomApi::socket_close(1001);
  // The id 1001 is free again, but the counter moves on and does not hand it out at once.
  EXPECT_EQ(CustomApi::socket_create("127.0.0.1", 1, 1), 1003);

  // After 65535 the counter goes to 0, which is taken, so 1 is given; then 2 is taken, so 3 is
  // given.
  CustomApi::s_socketid = 65534;
  CustomApi::s_sockets.emplace(0, std::make_unique<TcpClient>());
  CustomApi::s_sockets.emplace(2, std::make_unique<TcpClient>());
  EXPECT_EQ(CustomApi::socket_create("h", 1, 1), 65535);
  EXPECT_EQ(CustomApi::socket_create("h", 1, 1), 1);
  EXPECT_EQ(CustomApi::socket_create("h", 1, 1), 3);

  CustomApi::close_all_socket();
  EXPECT_TRUE(CustomApi::s_sockets.empty());
  EXPECT_EQ(CustomApi::socket_create("h", 1, 1), 4) << "the counter keeps its value";
}

TEST_F(CustomApiSockets, CreateFailsCleanlyWhenEveryIdIsInUse) {
  // Fills 0 to 65535, so the search for a free id has to end by itself instead of going round
  // forever.
  for (int id = 0; id <= 0xFFFF; ++id) CustomApi::s_sockets.emplace(id, std::make_unique<TcpClient>());
  EXPECT_EQ(CustomApi::socket_create("h", 1, 1), -1);
  EXPECT_TRUE(log.contains(engine::LogKind::Error, "every socket id is in use"));
  // The failed call has added no entry and pushed none out.
  EXPECT_EQ(CustomApi::s_sockets.size(), 0x10000u);
}

TEST_F(CustomApiSockets, UnknownIdsAreIgnored) {
  CustomApi::socket_connect(4242);
  CustomApi::socket_send(4242, "AAEC");
  CustomApi::socket_close(4242);
  // An unknown id gives the same empty text as a socket without events, so a caller cannot tell
  // the two apart.
  EXPECT_EQ(CustomApi::socket_getevent(4242), "");
}

TEST_F(CustomApiSockets, EventsReachLuaAsBase64) {
  Listener server;
  int id = CustomApi::socket_create(server.host(), server.port(), 5);
  CustomApi::socket_connect(id);
  Fd peer = server.accept();
  ASSERT_TRUE(peer);
  EXPECT_EQ(nextEvent(id), std::string(1, '\x02'));
  EXPECT_EQ(CustomApi::socket_getevent(id), "") << "connected, nothing received";

  sendAll(peer.get(), "ping");
  // The kind byte 4 and the received bytes come as one event. The escape ends before the "p",
  // which is not a hex digit.
  EXPECT_EQ(nextEvent(id), std::string("\x04ping"));

  CustomApi::socket_send(id, engine::base64Encode("pong"));
  EXPECT_EQ(readBytes(peer.get(), 4), "pong");
  // Text that is not Base64 is reported by an exception, and the socket stays in the table until
  // it is closed below.
  EXPECT_THROW(CustomApi::socket_send(id, "not base64!"), std::invalid_argument);

  CustomApi::socket_close(id);
  EXPECT_TRUE(seesClose(peer.get()));
  EXPECT_EQ(CustomApi::socket_getevent(id), "");
}

// A Lua state with the standard libraries and every registrar of the binding run.
class LuaSockets : public CustomApiSockets {
 protected:
  void SetUp() override {
    CustomApiSockets::SetUp();
    L = luaL_newstate();
    luaL_openlibs(L);
    tessar::registerPlatformClasses();
    engine::lua::registerAll(L);
  }
  void TearDown() override {
    // Each call of run must pop what it pushed; a value left over by any of them shows here.
    EXPECT_EQ(lua_gettop(L), 0) << "values left on the Lua stack";
    // The state is closed before the base class resets the platform state behind its bindings.
    lua_close(L);
    CustomApiSockets::TearDown();
  }
  // Runs `code`; gives its first result as text, or "error: <message>".
  std::string run(const std::string& code) {
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
      std::string e = std::string("error: ") + lua_tostring(L, -1);
      lua_pop(L, 1);
      return e;
    }
    const char* s = lua_tostring(L, -1);
    // lua_tostring gives null for a boolean, so true is spelled out here; false and nil both come
    // back as "nil".
    std::string r = s ? s : (lua_toboolean(L, -1) ? "true" : "nil");
    lua_pop(L, 1);
    return r;
  }
  lua_State* L = nullptr;
};

// The game's scripts frame their messages themselves and send each one as Base64.
constexpr const char* kSender = R"lua(
local chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
local function b64(s)
  local out = {}
  for i = 1, #s, 3 do
    local a, b, c = s:byte(i, i + 2)
    local n = a * 65536 + (b or 0) * 256 + (c or 0)
    local q = {}
    for k = 3, 0, -1 do
      local v = math.floor(n / 64 ^ k) % 64
      q[#q + 1] = chars:sub(v + 1, v + 1)
    end
    if not b then q[3] = "=" end
    if not c then q[4] = "=" end
    out[#out + 1] = table.concat(q)
  end
  return table.concat(out)
end

Sender = {}
function Sender.start(host, port)
  Sender.id = CustomApi.socket_create(host, port, 5)
  CustomApi.socket_connect(Sender.id)
  Sender.sent = false
end
-- Called once a frame; sends everything once the connection is up.
function Sender.step()
  local e = CustomApi.socket_getevent(Sender.id)
  if e == "Ag==" and not Sender.sent then
    for i = 1, 300 do
      CustomApi.socket_send(Sender.id, b64(string.format("[%d:%s]", i, string.rep("x", (i * 13) % 200))))
    end
    Sender.sent = true
  end
  return Sender.sent
end
)lua";

TEST_F(LuaSockets, ManySendsFromLuaArriveWholeAndInOrder) {
  std::string expected;
  // The same formula as in the script: message 1 has 13 letters, and message 200 has none because
  // 2600 is a multiple of 200.
  for (int i = 1; i <= 300; ++i) expected += "[" + std::to_string(i) + ":" + std::string(static_cast<size_t>((i * 13) % 200), 'x') + "]";

  Listener server;
  std::string received;
  // The peer reads at the same time as the script sends. It writes received, which is declared
  // before it and read only after the join.
  std::jthread peer([&] {
    Fd c = server.accept();
    ASSERT_TRUE(c);
    received = readBytes(c.get(), expected.size());
  });
  ASSERT_EQ(run(kSender), "nil");
  ASSERT_EQ(run("Sender.start('127.0.0.1', " + std::to_string(server.port()) + ")"), "nil");
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCapMs);
  // The script sends when it sees "Ag==", the Base64 of the single byte 2 that reports the
  // connection, so step has to be called until then.
  while (run("return Sender.step()") != "true" && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  peer.join();
  EXPECT_EQ(received.size(), expected.size());
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both long texts.
  EXPECT_TRUE(received == expected);
  EXPECT_EQ(run("CustomApi.socket_close(Sender.id) return CustomApi.socket_getevent(Sender.id)"), "");
}

TEST_F(LuaSockets, FailuresReachTheCallingScript) {
  EXPECT_EQ(run("return CustomApi.socket_create('127.0.0.1', 1, 5)"), "1001");
  EXPECT_EQ(run("return CustomApi.socket_getevent(9999)"), "");
  // For an unknown id the call returns quietly, and the script goes on to its next statement.
  EXPECT_EQ(run("CustomApi.socket_send(9999, 'AAAA') return 'ignored'"), "ignored");
  // A connected socket decodes what it is given; text that is not Base64 is an error in Lua.
  Listener server;
  ASSERT_EQ(run("id = CustomApi.socket_create('127.0.0.1', " + std::to_string(server.port()) + ", 5) CustomApi.socket_connect(id)"), "nil");
  // pcall turns the C++ exception into false and a message, so a script can go on after bad data.
  std::string r = run("local ok, e = pcall(CustomApi.socket_send, id, '@@@') return tostring(ok) .. ' ' .. tostring(e)");
  EXPECT_EQ(r.rfind("false ", 0), 0u) << r;
  EXPECT_NE(r.find("Base64"), std::string::npos) << r;
  EXPECT_EQ(run("CustomApi.close_all_socket() return CustomApi.socket_getevent(id)"), "");
}

}  // namespace
