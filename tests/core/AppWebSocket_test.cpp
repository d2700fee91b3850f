/*
 * Sends messages through App::SendMsgToWebSocket to a local recording server and compares what
 * arrives with what the caller holds. Scrambling changes the caller's own array, so a message kept
 * for later use must be copied first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/App.h"
#include "core/BoxKorvoDll.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/WebSocketServer.h"

namespace {

using namespace std::chrono_literals;

class AppWebSocketTest : public korvo::test::EngineTest {
 protected:
  // Connecting needs engine steps to progress, so this steps and waits for up to 2000 rounds. A
  // failed ASSERT here leaves only Open, not the calling test.
  void Open() {
    ws = net::WebSocket::Connect(server.url());
    for (int i = 0; i < 2000 && ws->state() == net::WebSocketState::Connecting; ++i) {
      engine::Engine::Step(1.0f / 60);
      net::WebSocket::Wait(2ms);
    }
    ASSERT_EQ(ws->state(), net::WebSocketState::Open);
  }
  testsupport::WebSocketServer server{{.record = true}};
  std::shared_ptr<net::WebSocket> ws;
};

TEST_F(AppWebSocketTest, ScramblesTheCallersArrayInPlaceAndThePeerReversesIt) {
  Open();
  const std::vector<uint8_t> original = {'l', 'o', 'g', 'i', 'n', 0, 1, 2, 3, 250, 251, 252, 7};
  std::vector<uint8_t> scrambled = original;
  korvo::App::SendMsgToWebSocket(*ws, scrambled, true);
  EXPECT_NE(scrambled, original);

  std::vector<uint8_t> plain = original;
  korvo::App::SendMsgToWebSocket(*ws, plain, false);
  EXPECT_EQ(plain, original);

  ASSERT_TRUE(server.WaitForMessages(2, 5s));
  auto got = server.Received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].binary);
  // What went out is what the caller now holds; the server's reverse gives the first bytes.
  EXPECT_EQ(got[0].data, scrambled);
  // EncryptNet is its own inverse: a second pass over the scrambled bytes restores the original.
  korvo::BoxKorvoDll::EncryptNet(got[0].data);
  EXPECT_EQ(got[0].data, original);
  EXPECT_EQ(got[1].data, original);
}

TEST_F(AppWebSocketTest, ClosedConnectionSendsNothingAndSaysSo) {
  Open();
  ws->Close();
  engine::ConsoleCapture capture;
  std::vector<uint8_t> data = {1, 2, 3};
  korvo::App::SendMsgToWebSocket(*ws, data, true);
  EXPECT_TRUE(capture.Contains("SendMsgToWebSocket: the WebSocket is not open"));
  // Nothing should come, so the result is ignored; the 100 ms give a wrongly sent message time to
  // arrive before the check.
  server.WaitForMessages(1, 100ms);
  EXPECT_TRUE(server.Received().empty());
}

}  // namespace
