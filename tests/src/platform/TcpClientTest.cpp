// The socket client against real peers on 127.0.0.1 and ::1.
#include "src/platform/TcpClient.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <thread>

#include "engine/core/Thread.h"
#include "src/platform/HostResolver.h"
#include "support/TestSupport.h"
#include "tests/src/platform/LoopbackPeer.h"

using namespace tessar;
using namespace net_test;
using Bytes = TcpClient::Bytes;
using Events = std::vector<Bytes>;

namespace {

// A resolver that knows only the names a test gives it.
class FakeResolver : public HostResolver {
 public:
  // Names are matched exactly as written, and a name not in the map resolves to an empty list
  // rather than to a failure.
  std::map<std::string, std::vector<std::string>> names;
  std::vector<std::string> Resolve(const std::string& host) override {
    auto it = names.find(host);
    return it == names.end() ? std::vector<std::string>{} : it->second;
  }
};

class TcpClientTest : public testing_support::WorldTest {
 protected:
  // The resolver set by a test is shared by the whole process, so it is cleared here; otherwise a
  // FakeResolver would go on answering in the next test.
  void TearDown() override {
    HostResolver::SetCurrent(nullptr);
    WorldTest::TearDown();
  }
  // Events are taken off the client's queue as they are read, so a later call sees only what came
  // after. The predicate gets the events of this call, not those of earlier ones.
  static Events until(TcpClient& c, std::function<bool(const Events&)> done, int ms = kCapMs) {
    return pollEvents([&] { return c.PopEvent(); }, done, ms);
  }
  // pollEvents asks the predicate again after each event, so back() is the newest one and the wait
  // ends at the first event of this type. Later events stay queued. If the cap passes, the result
  // holds whatever came, which is why callers check it.
  static Events untilEvent(TcpClient& c, uint8_t type) {
    return until(c, [type](const Events& es) { return !es.empty() && es.back()[0] == type; });
  }
  // Joins the payloads of the read events.
  static std::string joined(const Events& es) {
    // The first byte of an event is its type, so the payload starts one byte in: a read event
    // carrying "hi" is three bytes long and adds two.
    std::string s;
    for (auto& e : es)
      if (e[0] == TcpClient::SE_ONREAD) s.append(e.begin() + 1, e.end());
    return s;
  }
  // Writes one digit per event, so a connect followed by two reads gives "244". In the
  // expectations below, 1 is an error, 2 connected, 3 disconnected and 4 a read.
  static std::string types(const Events& es) {
    std::string s;
    for (auto& e : es) s += char('0' + e[0]);
    return s;
  }
};

class TcpClientBothFamilies : public TcpClientTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TcpClientBothFamilies, ConnectedThenDataThenDisconnectedInOrder) {
  Listener server(GetParam());
  // The Fd closes when the lambda returns, and that close is what gives the client its disconnect
  // event. A failed ASSERT in here leaves only the lambda, not the test.
  std::jthread peer([&] {
    Fd c = server.accept();
    ASSERT_TRUE(c);
    sendAll(c.get(), "hello, client");
  });
  TcpClient client(server.host(), server.port(), 5);
  client.Connect();
  Events es = untilEvent(client, TcpClient::SE_ONDISCONNECTED);
  peer.join();

  // TCP may split even these 13 bytes, so the number of reads is left open: at least one must lie
  // between the connect and the disconnect.
  ASSERT_GE(es.size(), 3u) << types(es);
  EXPECT_EQ(es.front(), Bytes{TcpClient::SE_ONCONNECTED});
  EXPECT_EQ(es.back(), Bytes{TcpClient::SE_ONDISCONNECTED});
  for (size_t i = 1; i + 1 < es.size(); ++i) EXPECT_EQ(es[i][0], TcpClient::SE_ONREAD);
  EXPECT_EQ(joined(es), "hello, client");

  // The peer's close is a warning, written on the main thread.
  engine::MainQueue::drain();
  EXPECT_TRUE(log.contains(engine::LogKind::Warning, "&& TcpClient::AsyncRecive() fail!"));
}

INSTANTIATE_TEST_SUITE_P(Loopback, TcpClientBothFamilies, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "IPv6" : "IPv4"; });

TEST_F(TcpClientTest, LongMessageArrivesInPiecesThatJoinToIt) {
  std::string message;
  // Steps through the alphabet by seven (a, h, o, v, c, ...), so neighbouring bytes differ and a
  // shifted piece shows in the comparison.
  for (int i = 0; i < 3000; ++i) message.push_back(static_cast<char>('a' + (i * 7) % 26));
  Listener server;
  std::jthread peer([&] {
    Fd c = server.accept();
    ASSERT_TRUE(c);
    sendAll(c.get(), message);
  });
  TcpClient client(server.host(), server.port(), 5);
  client.Connect();
  Events es = untilEvent(client, TcpClient::SE_ONDISCONNECTED);
  peer.join();

  size_t reads = 0;
  for (auto& e : es) {
    if (e[0] != TcpClient::SE_ONREAD) continue;
    ++reads;
    // The lower bound is the type byte and at least one byte of payload; the upper bound is the
    // type byte and a full buffer.
    EXPECT_GE(e.size(), 2u);
    EXPECT_LE(e.size(), TcpClient::kBufferSize + 1);
  }
  // With 3000 bytes to deliver, at least three reads are certain only while one read carries fewer
  // than 1500 bytes. Raising kBufferSize to that or beyond could fail this line.
  EXPECT_GE(reads, 3u);
  EXPECT_EQ(joined(es), message);
}

TEST_F(TcpClientTest, ClosedPortGivesDisconnectedAndError) {
  TcpClient client("127.0.0.1", closedPort(), 5);
  client.Connect();
  Events es = until(client, [](const Events& e) { return e.size() >= 2; });
  ASSERT_EQ(es.size(), 2u);
  std::string t = types(es);
  // Sorting leaves the order of the two events open: "31" and "13" both pass, as one error and one
  // disconnect.
  std::sort(t.begin(), t.end());
  EXPECT_EQ(t, "13");
}

TEST_F(TcpClientTest, UnresolvedHostGivesExactlyOneError) {
  // No names are given to it, so every lookup comes back empty.
  auto resolver = std::make_shared<FakeResolver>();
  HostResolver::SetCurrent(resolver);
  TcpClient client("game.invalid", 4000, 5);
  client.Connect();
  // Resolution happens inside Connect, so the event is already there.
  EXPECT_EQ(client.PopEvent(), Bytes{TcpClient::SE_ONERROR});
  EXPECT_EQ(client.PopEvent(), std::nullopt);
  EXPECT_FALSE(client.HasSocket());
}

TEST_F(TcpClientTest, ResolvedNameConnectsToItsAddresses) {
  Listener server;
  auto resolver = std::make_shared<FakeResolver>();
  // Nothing listens on ::1 at that port; the connect goes on to the next address.
  resolver->names["game.test"] = {"::1", "127.0.0.1"};
  HostResolver::SetCurrent(resolver);
  // The peer drops the connection as soon as it accepts it. A disconnect may follow, but
  // untilEvent stops at the connect and leaves it in the queue.
  std::jthread peer([&] { Fd c = server.accept(); });
  TcpClient client("game.test", server.port(), 5);
  client.Connect();
  Events es = untilEvent(client, TcpClient::SE_ONCONNECTED);
  peer.join();
  // A lone "2" also shows that the failed attempt on ::1 queued no error or disconnect of its own.
  EXPECT_EQ(types(es), "2");
}

TEST_F(TcpClientTest, InvalidPortGivesOneError) {
  // These lie just below and well above the valid range of 1 to 65535. Cut to 16 bits, 70000 would
  // turn into 4464, a usable port, so the check has to come before any narrowing. The event is
  // read without polling, as Connect queues it before returning.
  for (int port : {0, -1, 70000}) {
    TcpClient client("127.0.0.1", port, 5);
    client.Connect();
    EXPECT_EQ(client.PopEvent(), Bytes{TcpClient::SE_ONERROR}) << port;
    EXPECT_EQ(client.PopEvent(), std::nullopt) << port;
  }
}

TEST_F(TcpClientTest, DefaultConnectTimeoutIsTenSeconds) { EXPECT_EQ(TcpClient().timeout, 10); }

// A listener whose backlog is full leaves further connects unanswered.
TEST_F(TcpClientTest, UnansweredConnectTimesOutWithOneErrorOnly) {
  // Nobody accepts until later in the test, so the smallest backlog is soon filled by the
  // connections below.
  Listener server(false, 0);
  std::vector<Fd> fillers;
  for (int i = 0; i < 3; ++i) {
    // Non-blocking, since a blocking connect to the full queue would hold up the test itself.
    Fd f(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(server.port()));
    ::connect(f.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Kept in the vector so the sockets stay open; an Fd left to the loop's scope would close at
    // the end of each turn and give up its attempt.
    fillers.push_back(std::move(f));
  }
  // Gives the kernel time to settle the fillers' handshakes, so that the client under test finds
  // the queue already full.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  TcpClient client(server.host(), server.port(), 1);
  client.Connect();
  // Closed while connecting: its time-out check finds nothing to do.
  TcpClient closed(server.host(), server.port(), 1);
  // Closing right after Connect must cancel the attempt for good: this client may report neither a
  // time-out nor a connect, which the last line of the test checks.
  closed.Connect();
  closed.Close();
  Events es = until(client, [](const Events& e) { return !e.empty(); });
  EXPECT_EQ(types(es), "1");

  // Room in the backlog now: a connect that was not cancelled could still complete.
  while (Fd c = server.accept(200)) {
  }
  fillers.clear();
  // The window runs well past the one-second time-out of both clients, so a late connect or a
  // second error would show up in it.
  Events late = until(client, [](const Events& e) { return !e.empty(); }, 1500);
  EXPECT_EQ(types(late), "");
  EXPECT_EQ(closed.PopEvent(), std::nullopt);
}

TEST_F(TcpClientTest, ManySendsArriveWholeAndInOrder) {
  Listener server;
  std::string expected;
  std::vector<std::string> messages;
  for (int i = 0; i < 400; ++i) {
    // Each message carries its index, its own length and a letter: message 0 is "<0:A>", message 1
    // holds 38 letters B, and message 100 holds 701 letters W. Lost or swapped messages therefore
    // change the joined text.
    std::string m = "<" + std::to_string(i) + ":" + std::string(static_cast<size_t>(1 + (i * 37) % 3000), char('A' + i % 26)) + ">";
    messages.push_back(m);
    expected += m;
  }
  // Written by the peer thread and read here only after the join, so it needs no lock.
  std::string received;
  std::jthread peer([&] {
    Fd c = server.accept();
    ASSERT_TRUE(c);
    received = readBytes(c.get(), expected.size());
  });
  TcpClient client(server.host(), server.port(), 5);
  client.Connect();
  // Sending has to wait for this event, because bytes sent without a connection are dropped.
  ASSERT_EQ(types(untilEvent(client, TcpClient::SE_ONCONNECTED)), "2");
  for (auto& m : messages) client.SendBuff(Bytes(m.begin(), m.end()));
  peer.join();
  EXPECT_EQ(received.size(), expected.size());
  // A mismatch prints only that the comparison was false; EXPECT_EQ would print two strings of
  // several hundred thousand bytes.
  EXPECT_TRUE(received == expected);
}

TEST_F(TcpClientTest, SendWithoutConnectionDoesNothing) {
  Listener server;
  TcpClient client(server.host(), server.port(), 5);
  client.SendBuff(Bytes{1, 2, 3});  // before Connect
  EXPECT_EQ(client.PopEvent(), std::nullopt);

  std::jthread peer([&] {
    Fd c = server.accept();
    ASSERT_TRUE(c);
    // Only the bytes sent while connected arrive; the close ends the stream.
    EXPECT_EQ(readBytes(c.get(), 100), "abc");
  });
  client.Connect();
  ASSERT_EQ(types(untilEvent(client, TcpClient::SE_ONCONNECTED)), "2");
  client.SendBuff(Bytes{'a', 'b', 'c'});
  client.Close();  // the queued bytes still go out
  client.SendBuff(Bytes{'x'});  // after Close
  peer.join();
  // Neither the client's own Close nor the send after it queues an event; a disconnect is reported
  // for the peer's side only.
  EXPECT_EQ(client.PopEvent(), std::nullopt);
}

TEST_F(TcpClientTest, CloseDuringReceiveQueuesNothingMore) {
  Listener server;
  std::atomic<bool> stop{false};
  std::jthread peer([&] {
    Fd c = server.accept();
    ASSERT_TRUE(c);
    std::string chunk(700, 'z');
    while (!stop && sendAll(c.get(), chunk)) std::this_thread::sleep_for(std::chrono::microseconds(200));
  });
  TcpClient client(server.host(), server.port(), 5);
  client.Connect();
  // Waits for the connect and two reads, so the Close below falls in the middle of a running
  // stream.
  Events first = until(client, [](const Events& e) { return e.size() >= 3; });
  ASSERT_EQ(types(first).substr(0, 3), "244");

  client.Close();
  // The predicate never holds, so this drains the queue for the full 300 ms. Reads queued before
  // the Close may still come out, but no disconnect.
  Events rest = until(client, [](const Events&) { return false; }, 300);
  for (auto& e : rest) EXPECT_EQ(e[0], TcpClient::SE_ONREAD) << "only reads queued before the close";
  Events after = until(client, [](const Events& e) { return !e.empty(); }, 300);
  EXPECT_TRUE(after.empty()) << types(after);
  // Has to be set before the join, since the peer's loop ends only on this flag or on a failed
  // send.
  stop = true;
  peer.join();
}

TEST_F(TcpClientTest, DroppingAClientWhileReceivingIsSafe) {
  Listener server;
  std::atomic<bool> stop{false};
  std::jthread peer([&] {
    Fd c = server.accept();
    ASSERT_TRUE(c);
    while (!stop && sendAll(c.get(), std::string(300, 'q'))) std::this_thread::yield();
  });
  {
    auto client = std::make_unique<TcpClient>(server.host(), server.port(), 5);
    client->Connect();
    // Leaving the block after this destroys the client while the peer is still sending.
    until(*client, [](const Events& e) { return e.size() >= 2; });
  }
  // Leaves time for a receive still under way to finish after its client is gone, so trouble would
  // surface inside this test.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  stop = true;
  peer.join();
}

TEST_F(TcpClientTest, SecondConnectClosesTheFirstSocket) {
  Listener server;
  TcpClient client(server.host(), server.port(), 5);
  client.Connect();
  Fd first = server.accept();
  ASSERT_TRUE(first);
  ASSERT_EQ(types(untilEvent(client, TcpClient::SE_ONCONNECTED)), "2");

  client.Connect();
  Fd second = server.accept();
  ASSERT_TRUE(second);
  EXPECT_TRUE(seesClose(first.get()));
  // A lone "2" means that replacing the first connection reported no disconnect for it.
  Events es = untilEvent(client, TcpClient::SE_ONCONNECTED);
  EXPECT_EQ(types(es), "2");

  // The new connection works; nothing of the old one shows up.
  sendAll(second.get(), "second");
  es = until(client, [](const Events& e) { return !e.empty(); });
  EXPECT_EQ(joined(es), "second");
}

TEST_F(TcpClientTest, PeerResetGivesOneDisconnect) {
  Listener server;
  TcpClient client(server.host(), server.port(), 5);
  client.Connect();
  Fd c = server.accept();
  ASSERT_TRUE(c);
  ASSERT_EQ(types(untilEvent(client, TcpClient::SE_ONCONNECTED)), "2");
  // An abortive close: the client's receive fails with a reset, not an end of stream.
  linger l{1, 0};
  ::setsockopt(c.get(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
  // With linger on and a time of zero, closing sends a reset instead of the usual end of stream.
  c.reset();
  Events es = untilEvent(client, TcpClient::SE_ONDISCONNECTED);
  // Only the disconnect is expected; the reset must not add an error event, and the send below
  // must not bring a second disconnect.
  EXPECT_EQ(types(es), "3");
  client.SendBuff(Bytes{'x'});
  EXPECT_TRUE(until(client, [](const Events& e) { return !e.empty(); }, 200).empty());
}

}  // namespace
