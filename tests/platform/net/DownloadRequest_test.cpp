/*
 * Checks downloads that stream an HTTP body into a file, against a real server on a loopback port.
 * Start returns a request object at once, and the transfer moves on when HttpClient is polled,
 * which WaitDone does until the request reports that it is done. Each test writes into a temporary
 * directory of its own, so leftovers from a failed or cancelled download show up there.
 */
#include "platform/net/DownloadRequest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/platform/net/LoopbackServer.h"
#include "tests/support/EngineFixture.h"

namespace {

namespace fs = std::filesystem;
using net::DownloadRequest;
using net::DownloadResult;

class DownloadRequestTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run in parallel out of each other's
    // directory.
    dir = fs::temp_directory_path() /
          ("korvo-download-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  static std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void WaitDone(const DownloadRequest& d) {
    // A time-out is recorded as a failure but only leaves this helper; the calling test goes on to
    // its own checks.
    ASSERT_TRUE(nettest::PollUntil([&] { return d.IsDone(); }));
  }

  nettest::LoopbackServer server;
  fs::path dir;
};

TEST_F(DownloadRequestTest, StreamsTheBodyIntoTheFile) {
  std::string body;
  // Multiplying by the odd number 7 runs through all 256 byte values, zeros and line ends
  // included, so any text conversion on the way to the file would show.
  for (int i = 0; i < 300000; ++i) body += static_cast<char>(i * 7);
  server.SetReply(200, body);
  auto path = (dir / "bundle.bin").string();
  auto d = DownloadRequest::Start(server.Url("/reply"), path);
  // Nothing has polled the client since Start, so the request is still in progress however fast
  // the server answers.
  EXPECT_FALSE(d->IsDone());
  EXPECT_EQ(d->Result(), DownloadResult::InProgress);
  EXPECT_EQ(d->Progress(), 0.0f);
  WaitDone(*d);
  EXPECT_EQ(d->Result(), DownloadResult::Success);
  EXPECT_EQ(d->Status(), 200);
  EXPECT_EQ(d->Progress(), 1.0f);
  EXPECT_EQ(d->ReceivedBytes(), static_cast<int64_t>(body.size()));
  EXPECT_EQ(d->Error(), "");
  EXPECT_EQ(ReadFile(path), body);
}

TEST_F(DownloadRequestTest, FailuresLeaveNoFile) {
  server.SetReply(404, "not here");
  auto missing = DownloadRequest::Start(server.Url("/reply"), (dir / "404.bin").string());
  auto refused = DownloadRequest::Start(nettest::RefusedUrl(), (dir / "refused.bin").string());
  auto unwritable =
      DownloadRequest::Start(server.Url("/reply"), (dir / "no-such-dir" / "x.bin").string());
  WaitDone(*missing);
  WaitDone(*refused);
  WaitDone(*unwritable);
  EXPECT_EQ(missing->Result(), DownloadResult::OtherError);
  EXPECT_EQ(missing->Status(), 404);
  EXPECT_EQ(missing->Error(), "HTTP status 404");
  EXPECT_EQ(refused->Result(), DownloadResult::ConnectionError);
  EXPECT_FALSE(refused->Error().empty());
  EXPECT_EQ(unwritable->Result(), DownloadResult::OtherError);
  // The server would answer this request with 404 as well, but the error has to name the file that
  // could not be created.
  EXPECT_NE(unwritable->Error().find("cannot create"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(DownloadRequestTest, CancelRemovesThePartialFileAtOnce) {
  auto path = (dir / "stalled.bin").string();
  auto d = DownloadRequest::Start(server.Url("/stall"), path);
  net::HttpClient::Poll();
  // The file exists although the server is still holding back its reply, so there is something for
  // Cancel to remove.
  EXPECT_TRUE(fs::exists(path));
  d->Cancel();
  // There is no poll between Cancel and this check: the file must be gone when Cancel returns.
  EXPECT_FALSE(fs::exists(path));
  WaitDone(*d);
  EXPECT_EQ(d->Result(), DownloadResult::OtherError);
  EXPECT_EQ(d->Error(), "cancelled");

  // Dropping a running request cancels it too.
  auto dropped = DownloadRequest::Start(server.Url("/stall"), path);
  dropped.reset();
  net::HttpClient::Poll();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(net::HttpClient::Pending(), 0u);
}

}  // namespace
