/*
 * Runs the WebSocket client against real servers on this machine, inside a running engine. A test
 * connects, attaches a Recorder that turns the connection's events into log lines, and then steps
 * the engine through Frames::Until until a condition holds or five seconds pass. Events come from
 * the frame or from Poll and not from inside Connect, so a Recorder attached right after Connect
 * misses nothing. The order of the log is part of what is tested: an error line comes before the
 * close line, and a close line is the last event of a connection.
 */
#include "platform/net/WebSocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/Network.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/WebSocketServer.h"

namespace {

using namespace std::chrono_literals;
using net::WebSocket;
using net::WebSocketState;
using testsupport::PeerMode;
using testsupport::WebSocketServer;

// Everything one connection delivered, in order.
struct Recorder {
  std::vector<std::string> log;  // "open", "text:<t>", "binary:<n>", "error:<e>", "close:<c>:<r>"
  // Full copies, because the log shows only the size of a binary message.
  std::vector<net::WebSocketMessage> messages;
  // Being declared last, the subscriptions are destroyed before the vectors their handlers write
  // to. The handlers capture `this`, so a Recorder must not be moved or copied once attached.
  std::vector<engine::Subscription> subs;

  // The order of the subscriptions matters: FloodingPeerWaitsOnTcpWhileTheQueueIsFull removes the
  // message handler by its index, 1.
  void Attach(WebSocket& ws) {
    subs.push_back(ws.onOpen.Subscribe([this] { log.push_back("open"); }));
    subs.push_back(ws.onMessage.Subscribe([this](const net::WebSocketMessage& m) {
      messages.push_back(m);
      log.push_back(m.binary ? "binary:" + std::to_string(m.data.size())
                             : "text:" + std::string(m.text()));
    }));
    subs.push_back(
        ws.onError.Subscribe([this](const std::string& e) { log.push_back("error:" + e); }));
    subs.push_back(ws.onClose.Subscribe([this](uint16_t code, const std::string& reason) {
      log.push_back("close:" + std::to_string(code) + ":" + reason);
    }));
  }
  // rfind with position 0 looks only at the start of the line, so this is a prefix test: "text:"
  // matches "text:hello" but not "error:text:".
  bool Has(const std::string& prefix) const {
    for (const auto& l : log)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  bool Closed() const { return Has("close:"); }
};

// Runs frames until `done` or five seconds; the longest frame is kept so tests can see that
// none waited on the network.
struct Frames {
  // Kept across all calls of Until on the same object, so it covers the whole test.
  std::chrono::steady_clock::duration longest{};
  bool Until(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end) {
      auto start = std::chrono::steady_clock::now();
      engine::Engine::Step(1.0f / 60);
      // Taken right after Step, so the time spent in `done` and in Wait does not count towards the
      // longest frame.
      longest = std::max(longest, std::chrono::steady_clock::now() - start);
      // The condition is checked after a frame has run, so events delivered by that frame are
      // already visible to it.
      if (done()) return true;
      WebSocket::Wait(2ms);
    }
    return false;
  }
};

// gtest builds a new fixture for each test, so `longest` starts from zero and the server is a new
// one.
class WebSocketTest : public korvo::test::EngineTest {
 protected:
  WebSocketServer server;
  Frames frames;
};

TEST_F(WebSocketTest, EchoesTextAndBinaryAndClosesCleanly) {
  auto ws = WebSocket::Connect(server.url("/game?id=7"));
  Recorder r;
  r.Attach(*ws);
  EXPECT_EQ(ws->state(), WebSocketState::Connecting);
  // A send before the connection is open is refused, not queued: the server is later found to have
  // received exactly three messages.
  EXPECT_FALSE(ws->SendText("too early"));
  // Waiting for a close as well ends the wait at once when the connection fails, and the state
  // check below then reports it.
  ASSERT_TRUE(frames.Until([&] { return r.Has("open") || r.Closed(); }));
  ASSERT_EQ(ws->state(), WebSocketState::Open);

  // Zero bytes at both ends show that the length, not a terminator, decides where the data stops.
  std::vector<uint8_t> bytes = {0, 1, 2, 255, 0};
  EXPECT_TRUE(ws->SendText("hello"));
  EXPECT_TRUE(ws->SendBinary(bytes));
  // An empty text is still a message of its own and comes back as "text:".
  EXPECT_TRUE(ws->SendText(""));
  ASSERT_TRUE(frames.Until([&] { return r.messages.size() == 3; }));
  EXPECT_EQ(r.messages[1].data, bytes);

  // Close changes the state and stops further sends at once. The state becomes Closed only after
  // later frames, when the close handshake is done.
  ws->Close(net::kCloseNormal, "bye");
  EXPECT_EQ(ws->state(), WebSocketState::Closing);
  EXPECT_FALSE(ws->SendText("after close"));
  ASSERT_TRUE(frames.Until([&] { return r.Closed(); }));
  EXPECT_EQ(ws->state(), WebSocketState::Closed);
  // The peer's answering close frame: its code, no reason.
  EXPECT_EQ(r.log,
            (std::vector<std::string>{"open", "text:hello", "binary:5", "text:", "close:1000:"}));

  auto got = server.Received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_FALSE(got[0].binary);
  EXPECT_TRUE(got[1].binary);
  EXPECT_EQ(got[1].data, bytes);
  EXPECT_EQ(got[0].target, "/game?id=7");
  // A closed connection no longer counts as live even though `ws` still holds it.
  EXPECT_EQ(WebSocket::Live(), 0u);
}

// Every length form of a frame both ways, text with multi-byte characters, and replies the peer
// splits into frames of 1000 bytes (cutting characters in two).
TEST_F(WebSocketTest, EchoesEveryLengthFormWholeAndFragmented) {
  std::string text;
  // One round is 19 bytes, so the text is 9500 bytes. The first cut at 1000 falls 12 bytes into a
  // round (52 * 19 = 988), just before the last byte of a three-byte character.
  for (int i = 0; i < 500; ++i) text += "h\xc3\xa9llo \xe4\xb8\x96\xe7\x95\x8c \xf0\x9f\x98\x80 ";
  for (size_t fragment : {size_t{0}, size_t{1000}}) {
    SCOPED_TRACE(fragment);
    // The fragment size is fixed when a server is constructed, so each round has its own peer
    // instead of the fixture's server.
    WebSocketServer peer({.fragmentBytes = fragment});
    auto ws = WebSocket::Connect(peer.url());
    Recorder r;
    r.Attach(*ws);
    ASSERT_TRUE(frames.Until([&] { return r.Has("open") || r.Closed(); }));
    std::vector<std::vector<uint8_t>> sent;
    for (size_t n : {0, 125, 126, 65535, 65536, 300000}) {
      std::vector<uint8_t> bytes(n);
      // Adding n shifts the pattern for each size, so messages of different sizes also start
      // differently in most cases.
      for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + n);
      ASSERT_TRUE(ws->SendBinary(bytes));
      // The move empties `bytes`, so it has to come after the send.
      sent.push_back(std::move(bytes));
    }
    ASSERT_TRUE(ws->SendText(text));
    // The text is sent last, so six binary messages and one text make seven.
    ASSERT_TRUE(frames.Until([&] { return r.messages.size() == sent.size() + 1 || r.Closed(); }));
    ASSERT_EQ(r.messages.size(), sent.size() + 1);
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_TRUE(r.messages[i].binary);
      EXPECT_EQ(r.messages[i].data, sent[i]) << i;
    }
    EXPECT_FALSE(r.messages.back().binary);
    EXPECT_EQ(r.messages.back().text(), text);
    // With every echo back, nothing may be left in the client's send queue.
    EXPECT_EQ(ws->bufferedAmount(), 0u);
    ws->Close();
    ASSERT_TRUE(frames.Until([&] { return r.Closed(); }));
    EXPECT_EQ(r.log.back(), "close:1000:");
  }
}

TEST_F(WebSocketTest, ReadsFramesSentWithTheUpgradeAndAnswersPings) {
  // The mode must be set before Connect. In this mode the peer speaks first: "welcome" arrives
  // before the client has sent anything.
  server.SetMode(PeerMode::Greet);
  auto ws = WebSocket::Connect(server.url());
  Recorder r;
  r.Attach(*ws);
  ASSERT_TRUE(frames.Until([&] { return r.messages.size() == 1 || r.Closed(); }));
  server.PingAll("are you there");
  ASSERT_TRUE(ws->SendText("here"));
  ASSERT_TRUE(frames.Until([&] { return r.messages.size() == 2 || r.Closed(); }));
  // The client answers the ping by itself; neither ping nor pong shows up in the log.
  ASSERT_TRUE(frames.Until([&] { return !server.PongsReceived().empty(); }));
  EXPECT_EQ(server.PongsReceived(), std::vector<std::string>{"are you there"});
  EXPECT_EQ(r.log, (std::vector<std::string>{"open", "text:welcome", "text:here"}));
}

TEST_F(WebSocketTest, MessagesSentBeforeCloseGoOutFirst) {
  // Whether a close could overtake a message depends on thread timing, so one good run would prove
  // little.
  for (int attempt = 0; attempt < 10; ++attempt) {
    SCOPED_TRACE(attempt);
    auto ws = WebSocket::Connect(server.url());
    Recorder r;
    r.Attach(*ws);
    ASSERT_TRUE(frames.Until([&] { return r.Has("open"); }));
    // Just after an echo the I/O thread is awake and polling, where a close could overtake.
    ASSERT_TRUE(ws->SendText("ping"));
    ASSERT_TRUE(frames.Until([&] { return r.Has("text:ping"); }));
    ASSERT_TRUE(ws->SendText("last"));
    ws->Close();
    ASSERT_TRUE(frames.Until([&] { return r.Closed(); }));
    // The echo of "last" may come before the peer's answer or be dropped by the closing stream.
    EXPECT_EQ(r.log.back(), "close:1000:");
    // All attempts share one server, so only the newest message is compared.
    auto got = server.Received();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(std::string(got.back().data.begin(), got.back().data.end()), "last");
  }
}

TEST_F(WebSocketTest, ServerCloseCarriesItsCodeAndReason) {
  auto ws = WebSocket::Connect(server.url());
  Recorder r;
  r.Attach(*ws);
  ASSERT_TRUE(frames.Until([&] { return r.Has("open"); }));
  server.CloseAll(4001, "maintenance");
  ASSERT_TRUE(frames.Until([&] { return r.Closed(); }));
  EXPECT_EQ(r.log, (std::vector<std::string>{"open", "close:4001:maintenance"}));
  // A close started by the peer ends sending just as a local one does.
  EXPECT_FALSE(ws->SendText("late"));
}

TEST_F(WebSocketTest, PeerCloseWithoutCodeIs1005AndNoCloseFrameIs1006) {
  struct Case {
    const char* name;
    // Held as a function because it must run only after the connection is open.
    std::function<void()> peer;
    std::vector<std::string> log;  // after "open"; an error line is matched by its prefix
  };
  const Case cases[] = {
      {"close frame without a code", [&] { server.CloseAll(0, ""); }, {"close:1005:"}},
      {"TCP closed, no close frame", [&] { server.DropAll(); }, {"error:read: ", "close:1006:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ws = WebSocket::Connect(server.url());
    Recorder r;
    r.Attach(*ws);
    ASSERT_TRUE(frames.Until([&] { return r.Has("open"); }));
    c.peer();
    ASSERT_TRUE(frames.Until([&] { return r.Closed(); }));
    // The 1 stands for "open". The exact count rejects extra events and keeps the indexing below
    // in range.
    ASSERT_EQ(r.log.size(), c.log.size() + 1) << r.log.back();
    for (size_t i = 0; i < c.log.size(); ++i)
      EXPECT_EQ(r.log[i + 1].rfind(c.log[i], 0), 0u) << r.log[i + 1];
    EXPECT_EQ(ws->state(), WebSocketState::Closed);
  }
}

TEST_F(WebSocketTest, RefusedConnectionFailsFromTheFrameNeverInsideConnect) {
  // Nothing listens on this port, so the connection is refused.
  int port = testsupport::FreePort();
  ASSERT_NE(port, 0);
  auto ws = WebSocket::Connect("ws://127.0.0.1:" + std::to_string(port) + "/");
  Recorder r;
  r.Attach(*ws);
  ASSERT_TRUE(frames.Until([&] { return r.Closed(); }));
  // The Recorder was attached after Connect returned, so seeing both events shows that the failure
  // was held back until a frame.
  ASSERT_EQ(r.log.size(), 2u);
  EXPECT_EQ(r.log[0].rfind("error:connect: ", 0), 0u) << r.log[0];
  EXPECT_EQ(r.log[1], "close:1006:");
  EXPECT_EQ(ws->state(), WebSocketState::Closed);
}

TEST_F(WebSocketTest, MalformedUrlsFailThroughTheEvents) {
  for (const char* url :
       {"http://127.0.0.1/", "ws://", "ws://127.0.0.1:0/", "ws://127.0.0.1:70000/",
        "ws://user@127.0.0.1/", "ws://127.0.0.1/a b", "ws://[::1/"}) {
    SCOPED_TRACE(url);
    auto ws = WebSocket::Connect(url);
    Recorder r;
    r.Attach(*ws);
    // Even a URL that can be rejected without the network reports nothing until a frame runs.
    EXPECT_TRUE(r.log.empty());
    ASSERT_TRUE(frames.Until([&] { return r.Closed(); }));
    ASSERT_EQ(r.log.size(), 2u);
    EXPECT_TRUE(r.Has("error:WebSocket "));
    EXPECT_EQ(r.log[1], "close:1006:");
  }
}

TEST_F(WebSocketTest, StalledHandshakeTimesOutWithoutBlockingAFrame) {
  // The peer accepts the TCP connection but does not complete the upgrade, so only the client's
  // own time-out ends the attempt.
  server.SetMode(PeerMode::StallHandshake);
  net::WebSocketOptions options;
  options.connectTimeout = 300ms;
  auto ws = WebSocket::Connect(server.url(), options);
  Recorder r;
  r.Attach(*ws);
  // A second stalled connection that is dropped mid-handshake: dropping does not wait either.
  auto dropped = WebSocket::Connect(server.url(), options);
  // Both connections must have reached the server, or the drop below would not happen in the
  // middle of a handshake.
  ASSERT_TRUE(frames.Until([&] { return server.Accepted() == 2; }));
  auto start = std::chrono::steady_clock::now();
  dropped.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);

  ASSERT_TRUE(frames.Until([&] { return r.Closed(); }));
  EXPECT_EQ(r.log, (std::vector<std::string>{"error:handshake: timed out", "close:1006:"}));
  // A frame that waited on the peer would take the whole 300 ms time-out.
  EXPECT_LT(frames.longest, 200ms);
}

TEST_F(WebSocketTest, PeerThatStopsReadingNeverBlocksSendsAndCloseTimesOut) {
  // The peer completes the upgrade and then stops reading, so the client opens normally but its
  // data backs up.
  server.SetMode(PeerMode::StallRead);
  net::WebSocketOptions options;
  options.connectTimeout = 300ms;
  auto ws = WebSocket::Connect(server.url(), options);
  Recorder r;
  r.Attach(*ws);
  ASSERT_TRUE(frames.Until([&] { return r.Has("open"); }));
  // Far more than the socket buffers hold.
  std::vector<uint8_t> chunk(256 * 1024, 0x5a);
  auto start = std::chrono::steady_clock::now();
  // 64 chunks of 256 KiB are 16 MiB. Each send must be accepted at once, which means queueing
  // whatever the socket cannot take.
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(ws->SendBinary(chunk));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  // Falling below 16 MiB shows that sending has begun. The check after five more frames shows that
  // the rest is still stuck behind the peer.
  ASSERT_TRUE(frames.Until([&] { return ws->bufferedAmount() < 64 * chunk.size(); }));
  for (int i = 0; i < 5; ++i) engine::Engine::Step(1.0f / 60);
  EXPECT_GT(ws->bufferedAmount(), 0u);

  // The close goes out after the queued data, which the peer does not read, so it ends by time-out
  // and not by an answer.
  ws->Close();
  ASSERT_TRUE(frames.Until([&] { return r.Closed(); }));
  EXPECT_EQ(r.log, (std::vector<std::string>{"open", "error:close: timed out", "close:1006:"}));
  // Data that never went out is no longer counted once the connection has closed.
  EXPECT_EQ(ws->bufferedAmount(), 0u);
  // A frame that waited on the peer would take the whole 300 ms time-out.
  EXPECT_LT(frames.longest, 200ms);
}

TEST_F(WebSocketTest, FloodingPeerWaitsOnTcpWhileTheQueueIsFull) {
  constexpr size_t kBytes = 64 * 1024;
  constexpr size_t kCount = 1000;  // 62 MiB: far more than the queue and the socket buffers
  net::WebSocketOptions options;
  options.maxQueuedBytes = 1 << 20;
  auto ws = WebSocket::Connect(server.url(), options);
  Recorder r;
  r.Attach(*ws);
  ASSERT_TRUE(frames.Until([&] { return r.Has("open"); }));
  // Index 1 is the message handler from Attach. Left in place, it would copy every message and
  // fill the log compared at the end.
  r.subs.erase(r.subs.begin() + 1);  // not kept: counted and checked here
  size_t received = 0;
  bool intact = true;
  auto sub = ws->onMessage.Subscribe([&](const net::WebSocketMessage& m) {
    auto index = static_cast<uint32_t>(received++);
    uint8_t fill = static_cast<uint8_t>(index % 251);
    // Bytes 0 and 1 hold the low 16 bits of the message's index; byte 4 and the last byte hold the
    // fill. Message 300 has 44, 1 and fill 49. The size is compared first, so a short message is
    // not indexed out of range.
    intact = intact && m.data.size() == kBytes && m.data[0] == (index & 0xff) &&
             m.data[1] == ((index >> 8) & 0xff) && m.data[4] == fill && m.data.back() == fill;
  });

  server.Flood(kBytes, kCount);
  // Nothing drains meanwhile: the peer stalls once the queue and the socket buffers are full.
  ASSERT_TRUE(server.WaitForFloodStall(50ms, 5s));
  // Fewer messages sent than asked for shows that the peer itself was held back, instead of the
  // client buffering all of them.
  EXPECT_LT(server.FloodSent(), kCount);
  WebSocket::Poll();
  EXPECT_GT(received, 0u);
  // The queue limit of 1 MiB holds 16 messages of 64 KiB; one more is allowed for, so at most 17
  // arrive from a single Poll.
  EXPECT_LE(received, options.maxQueuedBytes / kBytes + 1);

  // Draining lets the peer go on, to the last message, in order.
  ASSERT_TRUE(frames.Until([&] { return received == kCount || r.Closed(); })) << received;
  EXPECT_EQ(received, kCount);
  EXPECT_TRUE(intact);
  ws->Close();
  ASSERT_TRUE(frames.Until([&] { return r.Closed(); }));
  EXPECT_EQ(r.log, (std::vector<std::string>{"open", "close:1000:"}));
}

TEST_F(WebSocketTest, PeerBreakingTheRulesGetsTheMatchingCloseCode) {
  net::WebSocketOptions options;
  // The two flood rows lie on either side of this limit: 1000 bytes are delivered, 1001 close the
  // connection with 1009.
  options.maxMessageBytes = 1000;
  struct Case {
    const char* name;
    std::function<void()> peer;
    std::vector<std::string> log;  // after "open"; an error line is matched by its prefix
  };
  const Case cases[] = {
      {"message over the limit", [&] { server.Flood(1001, 1); }, {"error:read: ", "close:1009:"}},
      {"message at the limit", [&] { server.Flood(1000, 1); }, {"binary:1000"}},
      {"close code 5000",
       [&] { server.CloseAll(5000, "x"); },
       {"error:read: the peer closed with the invalid code 5000", "close:1002:"}},
      {"close code 999", [&] { server.CloseAll(999, "x"); }, {"error:read: ", "close:1002:"}},
      {"close code 4999", [&] { server.CloseAll(4999, "bye"); }, {"close:4999:bye"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ws = WebSocket::Connect(server.url(), options);
    Recorder r;
    r.Attach(*ws);
    ASSERT_TRUE(frames.Until([&] { return r.Has("open"); }));
    c.peer();
    // Waits for a number of log lines and not for a close, because the row at the limit leaves the
    // connection open.
    ASSERT_TRUE(frames.Until([&] { return r.log.size() >= c.log.size() + 1; }));
    ASSERT_EQ(r.log.size(), c.log.size() + 1) << r.log.back();
    for (size_t i = 0; i < c.log.size(); ++i)
      EXPECT_EQ(r.log[i + 1].rfind(c.log[i], 0), 0u) << r.log[i + 1];
    // Ends the connection of the row that is still open. In the other rows the close is already
    // logged, so the wait below ends after one frame.
    ws->Close();
    ASSERT_TRUE(frames.Until([&] { return r.Closed(); }));
  }
  // The stream told the peer why it closed on the oversized message.
  auto codes = server.CloseCodesReceived();
  EXPECT_NE(std::find(codes.begin(), codes.end(), 1009), codes.end());
  // An invalid code from the peer is answered with 1002 and must not be echoed back.
  EXPECT_EQ(std::find(codes.begin(), codes.end(), 5000), codes.end());
}

TEST_F(WebSocketTest, CloseBeforeOpenAbandonsTheAttempt) {
  server.SetMode(PeerMode::StallHandshake);
  auto ws = WebSocket::Connect(server.url());
  Recorder r;
  r.Attach(*ws);
  // Waits until the server has accepted, so that Close meets a handshake in progress.
  ASSERT_TRUE(frames.Until([&] { return server.Accepted() == 1; }))
      << server.Accepted() << " " << (r.log.empty() ? "" : r.log[0]);
  ws->Close();
  ASSERT_TRUE(frames.Until([&] { return r.Closed(); }));
  // Giving up on purpose is not an error: there is no "open" and no error line, just the close
  // with 1006.
  EXPECT_EQ(r.log, (std::vector<std::string>{"close:1006:"}));
}

TEST_F(WebSocketTest, HandlerMayDropTheConnectionMidDelivery) {
  auto ws = WebSocket::Connect(server.url());
  Recorder r;
  r.Attach(*ws);
  ASSERT_TRUE(frames.Until([&] { return r.Has("open"); }));
  int seen = 0;
  auto sub = ws->onMessage.Subscribe([&](const net::WebSocketMessage&) {
    ++seen;
    // Drops the test's handle while its own event is being delivered. `sub` and the Recorder still
    // hold subscriptions to it and are destroyed later, so a subscription must be able to outlast
    // its source.
    ws.reset();
  });
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(ws->SendText("x"));
  // All five messages have reached the server, so more echoes can be on their way when the first
  // one drops the connection.
  ASSERT_TRUE(server.WaitForMessages(5, 5s));
  ASSERT_TRUE(frames.Until([&] { return WebSocket::Live() == 0; }));
  // Later messages are not delivered after the drop, and a dropped connection reports no close
  // event either.
  EXPECT_EQ(seen, 1);
  EXPECT_FALSE(r.Closed());
}

TEST_F(WebSocketTest, AConnectionOutlivingItsContextGoesQuiet) {
  auto ws = WebSocket::Connect(server.url());
  Recorder r;
  r.Attach(*ws);
  ASSERT_TRUE(frames.Until([&] { return r.Has("open"); }));
  ASSERT_TRUE(ws->SendText("last words"));
  // Replaces the engine context under an open connection. From here on `ws` belongs to a context
  // that has ended: sends are refused, and Close and reset must still work without raising an
  // event.
  RestartContext();
  EXPECT_FALSE(ws->SendText("after the end"));
  ws->Close();
  ws.reset();
  EXPECT_EQ(r.log, (std::vector<std::string>{"open"}));
  // The new context has its own hub, untouched by the old connection.
  EXPECT_EQ(WebSocket::Live(), 0u);
}

// There is no server member here, because a TLS server needs its certificates before it is
// constructed.
class SecureWebSocketTest : public korvo::test::EngineTest {
 protected:
  testsupport::TestCertificates certs = testsupport::MakeTestCertificates();
  testsupport::TempDir dir;
  Frames frames;
};

TEST_F(SecureWebSocketTest, TrustsTheGivenCaAndRefusesWithoutIt) {
  testsupport::WebSocketServerOptions serverOptions;
  serverOptions.tls = true;
  serverOptions.certificatePem = certs.serverCertificatePem;
  serverOptions.privateKeyPem = certs.serverKeyPem;
  WebSocketServer server(serverOptions);
  // The client is given a path, so the file has to exist before Connect.
  testsupport::WriteFile(dir / "ca.pem", certs.caPem);

  net::WebSocketOptions trusted;
  trusted.extraCaFile = (dir / "ca.pem").string();
  auto ws = WebSocket::Connect(server.url("/secure"), trusted);
  Recorder r;
  r.Attach(*ws);
  ASSERT_TRUE(frames.Until([&] { return r.Has("open") || r.Closed(); }));
  ASSERT_TRUE(ws->SendText("over tls"));
  ASSERT_TRUE(frames.Until([&] { return r.messages.size() == 1; }));
  EXPECT_EQ(r.log, (std::vector<std::string>{"open", "text:over tls"}));

  // Same server, but without the extra CA file: the test CA is not among the default ones, so
  // verification must fail.
  auto untrusted = WebSocket::Connect(server.url("/secure"));
  Recorder u;
  u.Attach(*untrusted);
  ASSERT_TRUE(frames.Until([&] { return u.Closed(); }));
  ASSERT_EQ(u.log.size(), 2u);
  EXPECT_EQ(u.log[0].rfind("error:TLS handshake: ", 0), 0u) << u.log[0];
  EXPECT_NE(u.log[0].find("certificate verify failed"), std::string::npos) << u.log[0];

  // The right CA, but a certificate for another name.
  auto other = testsupport::MakeTestCertificates("DNS:elsewhere.test");
  // The first server was built from the earlier values and keeps running; only the next one gets
  // this certificate.
  serverOptions.certificatePem = other.serverCertificatePem;
  serverOptions.privateKeyPem = other.serverKeyPem;
  WebSocketServer misnamed(serverOptions);
  // The CA that signed the misnamed certificate is trusted here, so the host name is the one thing
  // left to fail on.
  testsupport::WriteFile(dir / "other-ca.pem", other.caPem);
  net::WebSocketOptions otherCa;
  otherCa.extraCaFile = (dir / "other-ca.pem").string();
  auto wrongName = WebSocket::Connect(misnamed.url(), otherCa);
  Recorder w;
  w.Attach(*wrongName);
  ASSERT_TRUE(frames.Until([&] { return w.Closed(); }));
  ASSERT_EQ(w.log.size(), 2u);
  EXPECT_NE(w.log[0].find("certificate verify failed"), std::string::npos) << w.log[0];

  net::WebSocketOptions missing;
  missing.extraCaFile = (dir / "absent.pem").string();
  // This server is up, so the failure comes from the missing file. It is reported as an error
  // event and does not fall back to the default CAs.
  auto noFile = WebSocket::Connect(server.url(), missing);
  Recorder m;
  m.Attach(*noFile);
  ASSERT_TRUE(frames.Until([&] { return m.Closed(); }));
  EXPECT_TRUE(m.Has("error:cannot load the CA file ")) << m.log[0];
}

}  // namespace
