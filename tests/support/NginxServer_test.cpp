/*
 * Starts real nginx processes over small temporary folders and checks them through HTTP requests.
 * The cases cover serving under a URL prefix and at the root, files that must stay unreachable,
 * what remains after destruction or Stop, and the error for a folder that does not exist.
 */
#include "tests/support/NginxServer.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/HttpFetch.h"

namespace {

using testsupport::Fetch;
using testsupport::NginxServer;

// The seed is fixed, so every run serves the same bytes and a failure can be repeated.
std::string RandomBytes(size_t size) {
  std::mt19937 rng(7);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

TEST(NginxServer, ServesAFolderAndLeavesNoProcessBehind) {
  TESTSUPPORT_REQUIRE_NGINX();
  testsupport::TempDir tmp("korvo-nginx-test");
  // The 5 extra bytes leave a short last block, so a transfer cut at a block boundary would show.
  const std::string large = RandomBytes(3 * 1024 * 1024 + 5);
  testsupport::WriteFile(tmp / "pkg" / "large.bundle", large);
  testsupport::WriteFile(tmp / "pkg" / "sub dir" / "Main.version", "1.0.9");
  testsupport::WriteFile(tmp / "outside.txt", "outside");

  // Kept outside the inner scope because they are checked after the server in it has been
  // destroyed.
  pid_t pid = 0;
  std::filesystem::path prefix;
  {
    NginxServer nginx(tmp / "pkg", "/cdn");
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    pid = nginx.Pid();
    prefix = nginx.Prefix();
    EXPECT_EQ(nginx.Url(), "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/cdn");

    auto reply = Fetch(nginx.Url() + "/large.bundle");
    ASSERT_TRUE(reply.Ok()) << reply.curlError << " " << reply.status << "\n" << nginx.ErrorLog();
    EXPECT_EQ(reply.contentLength, static_cast<int64_t>(large.size()));
    // Not EXPECT_EQ, which would print megabytes of binary data on a mismatch.
    EXPECT_TRUE(reply.body == large);
    // The escaped space must find the folder "sub dir", and the query must not become part of the
    // file name.
    EXPECT_EQ(Fetch(nginx.Url() + "/sub%20dir/Main.version?t=1").body, "1.0.9");
    EXPECT_EQ(Fetch(nginx.Url() + "/missing").status, 404);
    EXPECT_EQ(Fetch(nginx.BaseUrl() + "/outside.txt").status, 404);
    // Any kind of refusal will do, as long as the text of the file beside the served folder does
    // not come back.
    EXPECT_EQ(Fetch(nginx.Url() + "/../outside.txt", {.pathAsIs = true}).body.find("outside"),
              std::string::npos);
    EXPECT_NE(nginx.AccessLog().find("GET /cdn/large.bundle"), std::string::npos);
    EXPECT_TRUE(testsupport::ProcessExists(pid));
  }
  EXPECT_FALSE(testsupport::ProcessExists(pid));
  EXPECT_FALSE(std::filesystem::exists(prefix));
}

TEST(NginxServer, ServesAtTheRootWithoutAPrefixAndStopsOnRequest) {
  TESTSUPPORT_REQUIRE_NGINX();
  testsupport::TempDir tmp("korvo-nginx-test");
  testsupport::WriteFile(tmp / "a.txt", "hello");
  NginxServer nginx({.root = tmp.Path(), .accessLog = false});
  std::string error;
  ASSERT_TRUE(nginx.Start(&error)) << error;
  EXPECT_EQ(nginx.Url(), nginx.BaseUrl());
  EXPECT_EQ(Fetch(nginx.Url() + "/a.txt").body, "hello");
  const pid_t pid = nginx.Pid();
  nginx.Stop();
  EXPECT_FALSE(nginx.Running());
  EXPECT_FALSE(testsupport::ProcessExists(pid));
  // With nothing listening, the fetch has to fail as a transfer, not return an HTTP status.
  EXPECT_NE(Fetch(nginx.Url() + "/a.txt", {.timeout = std::chrono::seconds(2)}).curlCode, 0);
}

TEST(NginxServer, ReportsAMissingFolder) {
  TESTSUPPORT_REQUIRE_NGINX();
  NginxServer nginx("/nonexistent/korvo-folder");
  std::string error;
  EXPECT_FALSE(nginx.Start(&error));
  EXPECT_NE(error.find("/nonexistent/korvo-folder"), std::string::npos) << error;
}

}  // namespace
