// The korvo-server tool as a user runs it: started with a package folder, it prints where it
// listens, serves the record and the files, and ends cleanly on SIGTERM or SIGINT.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"
#include "tests/support/HttpFetch.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::ChildProcess;
using testsupport::Fetch;

// The base URL the tool printed, once it has (bounded wait).
std::string WaitForListenUrl(ChildProcess& child) {
  const std::string marker = "listening on ";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline && child.Running()) {
    std::string out = child.Stdout();
    size_t at = out.find(marker);
    // Without the marker, end stays npos and the loop goes on.
    size_t end = at == std::string::npos ? at : out.find('\n', at);
    if (end != std::string::npos) return out.substr(at + marker.size(), end - at - marker.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}

// The parameter is the signal number that ends the tool.
class CliTest : public ::testing::TestWithParam<int> {};

TEST_P(CliTest, ServesTheRecordAndThePackageUntilSignalled) {
  testsupport::TempDir tmp("korvo-server-cli");
  testsupport::WriteFile(tmp / "package" / "Main.version", "7");
  ChildProcess child;
  std::string error;
  // No port is passed, so the test has to learn it from the printed address. The prefix replaces
  // the default path of the package files.
  ASSERT_TRUE(
      child.Spawn({.argv = {KORVO_SERVER_EXE, "--package", (tmp / "package").string(), "--version",
                            "2.0.1", "--apk", "http://x.test/a.apk", "--prefix", "/files"},
                   .stdoutFile = tmp / "out.txt",
                   .stderrFile = tmp / "err.txt"},
                  &error))
      << error;
  const std::string base = WaitForListenUrl(child);
  ASSERT_FALSE(base.empty()) << child.Stdout() << child.Stderr();

  // The query sent here must turn up again in the tool's output, checked at the end.
  auto record = nlohmann::json::parse(Fetch(base + "/ob.php?channel=c&version=1&device=d").body);
  EXPECT_EQ(record["version"], "2.0.1");
  EXPECT_EQ(record["apk"], "http://x.test/a.apk");
  // The record's cdn is built from the listening address and the prefix, so a client can fetch
  // package files from it directly.
  EXPECT_EQ(record["cdn"], base + "/files");
  EXPECT_EQ(Fetch(base + "/files/Main.version").body, "7");

  ASSERT_TRUE(child.Signal(GetParam()));
  ASSERT_TRUE(child.Wait(std::chrono::seconds(10)));
  // Zero means that the tool handled the signal and left by its normal way out.
  EXPECT_EQ(child.ExitCode(), 0);
  EXPECT_NE(child.Stdout().find("version /ob.php channel=c version=1 device=d"), std::string::npos)
      << child.Stdout();
}

INSTANTIATE_TEST_SUITE_P(StopSignals, CliTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Names the instances after their signal, so a failure reads SIGTERM or
                           // SIGINT and not an index.
                           return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

TEST(CliArguments, OffersTheSampleAppPackageUnlessToldOtherwise) {
  testsupport::TempDir tmp("korvo-server-cli");
  testsupport::WriteFile(tmp / "package" / "Main.version", "7");
  // The first case leaves the sample size alone and so shows the default of 262144 bytes; the
  // others set it to 1000 and to 0.
  struct Case {
    std::vector<std::string> extra;
    size_t apkBytes;  // 0: the record names no package
  } cases[] = {
      {{"--apk-rate", "0"}, 262144}, {{"--sample-apk", "1000"}, 1000}, {{"--sample-apk", "0"}, 0}};
  for (const Case& c : cases) {
    std::vector<std::string> argv = {KORVO_SERVER_EXE, "--package", (tmp / "package").string()};
    argv.insert(argv.end(), c.extra.begin(), c.extra.end());
    ChildProcess child;
    ASSERT_TRUE(child.Spawn({.argv = argv, .stdoutFile = tmp / "out.txt"}));
    const std::string base = WaitForListenUrl(child);
    ASSERT_FALSE(base.empty()) << child.Stdout();
    auto record = nlohmann::json::parse(Fetch(base + "/tolvane/dld.php").body);
    // With no sample the member is still in the record, as an empty string.
    if (c.apkBytes == 0) {
      EXPECT_EQ(record["apk"], "");
    } else {
      EXPECT_EQ(record["apk"], base + "/apk/korvo-sample.apk");
      // Follows the address from the record itself, so the record and the served file are checked
      // together.
      EXPECT_EQ(Fetch(record["apk"].get<std::string>()).body.size(), c.apkBytes);
    }
    // The next case writes to the same out.txt, so this child must have ended first.
    ASSERT_TRUE(child.Signal(SIGTERM));
    ASSERT_TRUE(child.Wait(std::chrono::seconds(10)));
  }
}

TEST(CliArguments, RejectsAMissingOrBadPackageFolder) {
  testsupport::TempDir tmp("korvo-server-cli");
  // In order: no package option, a folder that does not exist, a port above 65535, an unknown
  // option, a negative size and a rate that is no number.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {KORVO_SERVER_EXE},
           {KORVO_SERVER_EXE, "--package", (tmp / "absent").string()},
           {KORVO_SERVER_EXE, "--package", tmp.Path().string(), "--port", "99999"},
           {KORVO_SERVER_EXE, "--package", tmp.Path().string(), "--bogus"},
           {KORVO_SERVER_EXE, "--package", tmp.Path().string(), "--sample-apk", "-5"},
           {KORVO_SERVER_EXE, "--package", tmp.Path().string(), "--apk-rate", "fast"}}) {
    ChildProcess child;
    ASSERT_TRUE(child.Spawn({.argv = args, .stderrFile = tmp / "err.txt"}));
    ASSERT_TRUE(child.Wait(std::chrono::seconds(10)));
    // Bad arguments end with exit code 2 and a message on stderr. The last argument names the
    // failing case.
    EXPECT_EQ(child.ExitCode(), 2) << args.back();
    EXPECT_FALSE(child.Stderr().empty()) << args.back();
  }
}

}  // namespace
