/*
 * Drives the HTTP client against a loopback server and checks what each request's completion
 * receives and what the server saw. A request call only starts the work; completions run later,
 * when the client is polled directly or through the frame services. Every request, whether
 * answered, failed or cancelled, is expected to complete exactly once. An answer with any status
 * counts as a response, while a failure carries an error text and no body.
 */
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "platform/engine/FrameServices.h"
#include "tests/platform/net/LoopbackServer.h"
#include "tests/support/EngineFixture.h"

namespace {

using net::HttpClient;
using net::HttpResponse;
using nettest::PollUntil;

// Collects the completions of one request.
struct Completions {
  // Keeps every response and not just the last, so a completion that runs twice shows up in the
  // size.
  std::vector<HttpResponse> got;
  // The handler captures this object's address, so the object must stay in place and outlive the
  // request.
  net::HttpCompletion Handler() {
    return [this](const HttpResponse& r) { got.push_back(r); };
  }
  bool Done() const { return !got.empty(); }
};

// The server's /echo path answers with JSON that describes the request it received, which shows
// what was really sent.
nlohmann::json Echo(const HttpResponse& r) {
  return nlohmann::json::parse(r.body);
}

class HttpClientTest : public korvo::test::EngineTest {
 protected:
  // GoogleTest builds a new fixture for each test, so Seen() lists only the current test's
  // requests.
  nettest::LoopbackServer server;
};

TEST_F(HttpClientTest, GetCompletesOnceFromPollNeverInsideTheCall) {
  Completions c;
  HttpClient::Get(server.Url("/echo?a=1"), {{"X-Extra", "yes"}}, c.Handler());
  EXPECT_FALSE(c.Done());
  ASSERT_TRUE(PollUntil([&] { return c.Done(); }));
  // Further polls after the first completion would expose a second delivery.
  for (int i = 0; i < 5; ++i) HttpClient::Poll();
  ASSERT_EQ(c.got.size(), 1u);
  const HttpResponse& r = c.got[0];
  EXPECT_TRUE(r.hasResponse);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.error, "");
  auto echo = Echo(r);
  EXPECT_EQ(echo["method"], "GET");
  EXPECT_EQ(echo["target"], "/echo?a=1");
  EXPECT_EQ(echo["extra"], "yes");
  EXPECT_EQ(HttpClient::Pending(), 0u);
}

TEST_F(HttpClientTest, PostSendsHeaderAndRawBodyBytes) {
  // The explicit length carries the body past its NUL byte; built from the pointer alone, the
  // string would stop after the closing brace. The 0xFF byte is not valid UTF-8 and must arrive
  // unchanged too.
  const std::string body = std::string("{\"k\":\"值\"}\0\xFF tail", 17);
  Completions c;
  HttpClient::Post(server.Url("/echo"), {{"Content-Type", "application/json; charset=utf-8"}}, body,
                   c.Handler());
  EXPECT_FALSE(c.Done());
  ASSERT_TRUE(PollUntil([&] { return c.Done(); }));
  auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].contentType, "application/json; charset=utf-8");
  EXPECT_EQ(seen[0].body, body);
  EXPECT_EQ(c.got.size(), 1u);
}

TEST_F(HttpClientTest, ErrorStatusIsStillAResponse) {
  server.SetReply(500, R"({"err":1})");
  Completions c;
  HttpClient::Get(server.Url("/reply"), {}, c.Handler());
  ASSERT_TRUE(PollUntil([&] { return c.Done(); }));
  EXPECT_TRUE(c.got[0].hasResponse);
  EXPECT_EQ(c.got[0].status, 500);
  EXPECT_EQ(c.got[0].body, R"({"err":1})");
}

// The space becomes %20 and the three raw bytes become %E4%B8%AD. The existing %41 stays as it is:
// encoding its percent sign again would send %2541.
TEST_F(HttpClientTest, UrlCharactersAUrlCannotCarryAreEncoded) {
  Completions c;
  HttpClient::Get(server.Url("/echo?q=a b\xE4\xB8\xAD%41"), {}, c.Handler());
  ASSERT_TRUE(PollUntil([&] { return c.Done(); }));
  EXPECT_EQ(Echo(c.got[0])["target"], "/echo?q=a%20b%E4%B8%AD%41");
}

TEST_F(HttpClientTest, RedirectsAreFollowedWithinTheBound) {
  Completions followed;
  HttpClient::Get(server.Url("/redirect"), {}, followed.Handler());
  Completions stopped;
  net::HttpOptions noRedirects;
  // With no redirects allowed, the 302 itself is delivered as the response and not as an error.
  noRedirects.maxRedirects = 0;
  HttpClient::Get(server.Url("/redirect"), {}, stopped.Handler(), noRedirects);
  ASSERT_TRUE(PollUntil([&] { return followed.Done() && stopped.Done(); }));
  EXPECT_EQ(followed.got[0].status, 200);
  EXPECT_EQ(Echo(followed.got[0])["target"], "/echo?from=redirect");
  EXPECT_EQ(stopped.got[0].status, 302);
}

// Many clients change a POST into a GET on 301, 302 or 303 and drop the body. This one has to
// repeat the method and body for those as well as for 307 and 308.
TEST_F(HttpClientTest, APostStaysAPostWithItsBodyOnEveryRedirect) {
  for (int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    Completions c;
    HttpClient::Post(server.Url("/redirect?status=" + std::to_string(status)),
                     {{"Content-Type", "application/json"}}, R"({"events":[1,2,3]})", c.Handler());
    ASSERT_TRUE(PollUntil([&] { return c.Done(); }));
    EXPECT_EQ(c.got[0].status, 200);
    auto echo = Echo(c.got[0]);
    EXPECT_EQ(echo["method"], "POST");
    EXPECT_EQ(echo["target"], "/echo?from=redirect");
    EXPECT_EQ(echo["body"], R"({"events":[1,2,3]})");
  }
}

TEST_F(HttpClientTest, FailuresCompleteWithoutAResponse) {
  Completions refused;
  HttpClient::Get(nettest::RefusedUrl(), {}, refused.Handler());

  Completions timedOut;
  net::HttpOptions shortTotal;
  shortTotal.totalTimeout = std::chrono::milliseconds(300);
  HttpClient::Get(server.Url("/stall"), {}, timedOut.Handler(), shortTotal);

  Completions tooLarge;
  net::HttpOptions tinyBody;
  // The echo reply is longer than 8 bytes, so the limit is certain to be hit.
  tinyBody.maxBodyBytes = 8;
  HttpClient::Get(server.Url("/echo"), {}, tooLarge.Handler(), tinyBody);

  Completions badScheme;
  HttpClient::Get("file:///etc/hostname", {}, badScheme.Handler());

  // A header that would inject a second header line is refused before anything is sent.
  Completions injected;
  HttpClient::Get(server.Url("/echo?injected"), {{"X-Extra", "a\r\nX-Evil: 1"}},
                  injected.Handler());
  // Even a request refused up front reports through a later poll, so callers never see their
  // completion run inside Get.
  EXPECT_FALSE(injected.Done());

  ASSERT_TRUE(PollUntil([&] {
    return refused.Done() && timedOut.Done() && tooLarge.Done() && badScheme.Done() &&
           injected.Done();
  }));
  for (auto* c : {&refused, &timedOut, &tooLarge, &badScheme, &injected}) {
    ASSERT_EQ(c->got.size(), 1u);
    EXPECT_FALSE(c->got[0].hasResponse);
    EXPECT_FALSE(c->got[0].error.empty());
    EXPECT_EQ(c->got[0].body, "");
  }
  // Leaves out the first letter so that either capitalisation matches.
  EXPECT_NE(timedOut.got[0].error.find("imed out"), std::string::npos) << timedOut.got[0].error;
  EXPECT_NE(tooLarge.got[0].error.find("larger than 8 bytes"), std::string::npos);
  // The error alone would not prove that nothing was sent; the server's own record does.
  for (const auto& seen : server.Seen()) EXPECT_NE(seen.target, "/echo?injected");
}

TEST_F(HttpClientTest, CancelCompletesOnceWithoutAResponse) {
  Completions c;
  auto id = HttpClient::Get(server.Url("/stall"), {}, c.Handler());
  HttpClient::Poll();
  EXPECT_TRUE(HttpClient::Cancel(id));
  // Cancel only marks the end of the request; the completion waits for the next Poll. A second
  // Cancel returns false even though that completion is still due.
  EXPECT_FALSE(c.Done());
  EXPECT_FALSE(HttpClient::Cancel(id));
  HttpClient::Poll();
  ASSERT_EQ(c.got.size(), 1u);
  EXPECT_FALSE(c.got[0].hasResponse);
  EXPECT_EQ(c.got[0].error, "cancelled");
  HttpClient::Poll();
  EXPECT_EQ(c.got.size(), 1u);
}

TEST_F(HttpClientTest, CompletionsMayStartRequestsAndTheFrameStepPolls) {
  int step = 0;
  std::optional<HttpResponse> second;
  HttpClient::Get(server.Url("/echo?first"), {}, [&](const HttpResponse&) {
    step = 1;
    HttpClient::Get(server.Url("/echo?second"), {}, [&](const HttpResponse& r) { second = r; });
  });
  // Bounds the loop, so a request that never finishes fails the test instead of hanging it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!second && std::chrono::steady_clock::now() < deadline) {
    // Goes through the frame services instead of calling Poll, which shows that an ordinary frame
    // update delivers completions.
    engine::FrameServices::UpdateAll();
    HttpClient::Wait(20);
  }
  EXPECT_EQ(step, 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(Echo(*second)["target"], "/echo?second");
}

// Both completions throw, so whichever finishes first, the other has to run after an exception.
// The counter rises before each throw, so reaching 2 proves that both ran.
TEST_F(HttpClientTest, ThrowingCompletionDoesNotLoseOthers) {
  int ran = 0;
  HttpClient::Get(server.Url("/echo?1"), {}, [&](const HttpResponse&) {
    ++ran;
    throw std::runtime_error("boom");
  });
  HttpClient::Get(server.Url("/echo?2"), {}, [&](const HttpResponse&) {
    ++ran;
    throw std::runtime_error("boom");
  });
  EXPECT_TRUE(PollUntil([&] { return ran == 2; }));
}

}  // namespace
