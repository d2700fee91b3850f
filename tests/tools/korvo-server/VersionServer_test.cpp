/*
 * Runs the development server inside the test process and talks to it over real HTTP with a
 * curl-based client. The fixture builds a package folder, and Start puts a server in front of it;
 * tests then change the record, set faults or read counters on the server object while fetching
 * from its addresses. They cover the version record, the package files and the paths that must be
 * refused, the faults a client has to cope with, the app package, and stopping. Request counts and
 * recorded queries are kept on the server, so they show what really arrived.
 */
#include "tools/korvo-server/VersionServer.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "tests/support/EngineFixture.h"
#include "tests/support/HttpFetch.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using korvo::devserver::Fault;
using korvo::devserver::ServerOptions;
using korvo::devserver::VersionServer;
using testsupport::Fetch;
using testsupport::FetchOptions;

// The same seed gives the same bytes on each run, because the standard fixes the output of
// mt19937.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

// A package folder with a nested file and a large one, and a secret next to (not inside) it.
class VersionServerTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    package_ = tmp_ / "package";
    testsupport::WriteFile(package_ / "Main.version", "1.0.3");
    testsupport::WriteFile(package_ / "sub" / "a.bundle", RandomBytes(5000, 1));
    // 6 MiB and 17 bytes, 6291473 in all, so the size is no round multiple of a power-of-two
    // block.
    large_ = RandomBytes(6 * 1024 * 1024 + 17, 2);
    testsupport::WriteFile(package_ / "large.bundle", large_);
    testsupport::WriteFile(tmp_ / "secret.txt", "secret");
    // The link lies inside the package but leads out of it, so a check of the path text alone
    // would let it through.
    fs::create_symlink(tmp_ / "secret.txt", package_ / "link.txt");
  }

  // Replaces any server started before, which ends the life of the reference returned for that
  // one. packageDir is overwritten, so tests need not set it. A failed start is only an EXPECT
  // because the method returns a value.
  VersionServer& Start(ServerOptions options = {}) {
    options.packageDir = package_;
    server_ = std::make_unique<VersionServer>(std::move(options));
    std::string error;
    EXPECT_TRUE(server_->Start(&error)) << error;
    return *server_;
  }

  std::string File(const std::string& rel) { return testsupport::ReadFile(package_ / rel); }

  // Declared first, so it is destroyed last: the server is gone before its folder is removed.
  testsupport::TempDir tmp_{"korvo-server-test"};
  fs::path package_;
  std::string large_;
  std::unique_ptr<VersionServer> server_;
};

TEST_F(VersionServerTest, AnswersTheRecordAtEveryEndpointPathAndKeepsTheQuery) {
  VersionServer& server = Start({.version = "1.2.0", .apk = "http://example.test/app.apk"});
  const auto& paths = VersionServer::VersionPaths();
  ASSERT_EQ(paths.size(), 7u);
  for (const std::string& path : paths) {
    // The path is put into the device value, so each recorded query can be told from the one
    // before.
    auto reply = Fetch(server.VersionUrl(path) + "?channel=ch1&version=1.0.0&device=dev-" + path);
    ASSERT_TRUE(reply.Ok()) << path << ": " << reply.curlError << " " << reply.status;
    auto record = nlohmann::ordered_json::parse(reply.body);
    // ordered_json keeps the order of members, so comparing the dumps checks their order as well
    // as their values.
    EXPECT_EQ(record.dump(), nlohmann::ordered_json({{"version", "1.2.0"},
                                                     {"apk", "http://example.test/app.apk"},
                                                     {"cdn", server.CdnUrl()}})
                                 .dump());
    auto query = server.LastQuery();
    ASSERT_TRUE(query);
    EXPECT_EQ(query->path, path);
    EXPECT_EQ(query->channel, "ch1");
    EXPECT_EQ(query->version, "1.0.0");
    EXPECT_EQ(query->device, "dev-" + path);
    EXPECT_EQ(server.RequestCount(path), 1);
  }
  // One query is recorded per path, and all of them are kept, not just the last.
  EXPECT_EQ(server.Queries().size(), paths.size());
  EXPECT_EQ(server.CdnUrl(), "http://127.0.0.1:" + std::to_string(server.Port()) + "/cdn");
  EXPECT_EQ(Fetch(server.BaseUrl() + "/other.php").status, 404);
}

TEST_F(VersionServerTest, QueryValuesAreKeptAsSentAndMissingOnesAreEmpty) {
  VersionServer& server = Start();
  // The values come back undecoded: '+' and '%20' stay as they were sent, and an empty channel
  // stays empty.
  ASSERT_TRUE(Fetch(server.VersionUrl() + "?channel=&version=2.1&device=a+b%20c").Ok());
  auto query = server.LastQuery();
  ASSERT_TRUE(query);
  EXPECT_EQ(query->rawQuery, "channel=&version=2.1&device=a+b%20c");
  EXPECT_EQ(query->channel, "");
  EXPECT_EQ(query->version, "2.1");
  EXPECT_EQ(query->device, "a+b%20c");

  // With no query string at all, the request is still recorded, with empty fields.
  ASSERT_TRUE(Fetch(server.VersionUrl()).Ok());
  EXPECT_EQ(server.LastQuery()->rawQuery, "");
  EXPECT_EQ(server.LastQuery()->device, "");
}

TEST_F(VersionServerTest, RecordMembersCanBeChangedAndTheReplyReplaced) {
  VersionServer& server = Start({.extraVersionPaths = {"/version"}});
  server.SetRecordMember("version", "3.0.0");
  // A new member goes to the end, while the changed version keeps its place. With apk removed, the
  // order is version, cdn, notice.
  server.SetRecordMember("notice", {{"text", "hi"}});
  server.RemoveRecordMember("apk");
  auto record = nlohmann::ordered_json::parse(Fetch(server.VersionUrl("/version")).body);
  EXPECT_EQ(record.dump(),
            nlohmann::ordered_json(
                {{"version", "3.0.0"}, {"cdn", server.CdnUrl()}, {"notice", {{"text", "hi"}}}})
                .dump());

  // From here the text and status are sent as given, even when the body is no valid record.
  server.SetRawVersionReply(200, "[1,2]");
  EXPECT_EQ(Fetch(server.VersionUrl()).body, "[1,2]");
  server.SetRawVersionReply(500, "{}");
  EXPECT_EQ(Fetch(server.VersionUrl()).status, 500);
  // Only the replacement is dropped. The members changed earlier are still in force, so the
  // version is 3.0.0.
  server.ClearRawVersionReply();
  EXPECT_EQ(nlohmann::json::parse(Fetch(server.VersionUrl()).body)["version"], "3.0.0");
}

TEST_F(VersionServerTest, ServesPackageFilesByteIdenticalWithTheirLength) {
  VersionServer& server = Start();
  for (std::string rel : {"Main.version", "sub/a.bundle", "large.bundle"}) {
    auto reply = Fetch(server.CdnUrl() + "/" + rel);
    ASSERT_TRUE(reply.Ok()) << rel << ": " << reply.curlError;
    EXPECT_EQ(reply.contentLength, static_cast<int64_t>(File(rel).size())) << rel;
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of random bytes.
    EXPECT_TRUE(reply.body == File(rel)) << rel;
  }
  // Cache-busting queries are ignored; HEAD reports the size without a body.
  EXPECT_EQ(Fetch(server.CdnUrl() + "/Main.version?t=638000").body, "1.0.3");
  auto head = Fetch(server.CdnUrl() + "/large.bundle", {.head = true});
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.contentLength, static_cast<int64_t>(large_.size()));
  EXPECT_TRUE(head.body.empty());
}

TEST_F(VersionServerTest, RefusesMissingFilesAndPathsOutsideThePackage) {
  VersionServer& server = Start();
  // Covers a missing file, a folder, plain and percent-encoded ways up, the symbolic link, and a
  // backslash as separator.
  for (std::string rel :
       {"missing.bundle", "sub", "../secret.txt", "sub/../../secret.txt", "%2e%2e/secret.txt",
        "..%2fsecret.txt", "sub%2f..%2f..%2fsecret.txt", "link.txt", "..\\secret.txt"}) {
    // Without pathAsIs curl would resolve the dot segments itself, and the server would never see
    // them.
    auto reply = Fetch(server.CdnUrl() + "/" + rel, {.pathAsIs = true});
    // A refusal has to be a complete 404 answer, not a broken connection. The body must not
    // contain "secret", which also keeps it from echoing the path asked for.
    EXPECT_EQ(reply.curlCode, CURLE_OK) << rel;
    EXPECT_EQ(reply.status, 404) << rel;
    EXPECT_EQ(reply.body.find("secret"), std::string::npos) << rel;
  }
  // Harmless dot segments inside the folder still resolve.
  EXPECT_TRUE(Fetch(server.CdnUrl() + "/sub/./a.bundle", {.pathAsIs = true}).Ok());
}

TEST_F(VersionServerTest, FaultsShowTheirMisbehaviourToAPlainClient) {
  VersionServer& server = Start();
  const std::string file = File("sub/a.bundle");
  // Far shorter than the 10 seconds the stalls are set to, so the client always gives up first.
  const FetchOptions shortTimeout{.timeout = std::chrono::milliseconds(400)};

  server.SetFault("sub/a.bundle", Fault::Status(404));
  auto missing = Fetch(server.CdnUrl() + "/sub/a.bundle");
  EXPECT_EQ(missing.status, 404);

  server.SetFault("a.bundle", Fault::Status(503));  // by last segment
  // With the entry for the full path gone, the 503 can only come from the one for the last
  // segment.
  server.ClearFault("sub/a.bundle");
  EXPECT_EQ(Fetch(server.CdnUrl() + "/sub/a.bundle").status, 503);
  server.ClearFaults();

  // The status and length are right and only the bytes differ, so a client can notice this only by
  // checking the content.
  server.SetFault("sub/a.bundle", Fault::WrongBytes());
  auto wrong = Fetch(server.CdnUrl() + "/sub/a.bundle");
  EXPECT_TRUE(wrong.Ok());
  EXPECT_EQ(wrong.body.size(), file.size());
  EXPECT_NE(wrong.body, file);

  // The full 5000 bytes are announced but the connection ends after 2500, which curl reports as a
  // partial file.
  server.SetFault("sub/a.bundle", Fault::DropHalfway());
  auto dropped = Fetch(server.CdnUrl() + "/sub/a.bundle");
  EXPECT_EQ(dropped.curlCode, CURLE_PARTIAL_FILE) << dropped.curlError;
  EXPECT_EQ(dropped.contentLength, static_cast<int64_t>(file.size()));
  EXPECT_EQ(dropped.body, file.substr(0, file.size() / 2));

  // Nothing arrives before the timeout, not even a status line, so the status stays 0.
  server.SetFault("sub/a.bundle", Fault::Stall(10));
  auto stalled = Fetch(server.CdnUrl() + "/sub/a.bundle", shortTimeout);
  EXPECT_EQ(stalled.curlCode, CURLE_OPERATION_TIMEDOUT) << stalled.curlError;
  EXPECT_EQ(stalled.status, 0);

  // Here the headers and the first 2500 bytes do arrive, so the status is 200 although the
  // transfer times out.
  server.SetFault("sub/a.bundle", Fault::StallMidBody(10));
  auto stalledMid = Fetch(server.CdnUrl() + "/sub/a.bundle", shortTimeout);
  EXPECT_EQ(stalledMid.curlCode, CURLE_OPERATION_TIMEDOUT) << stalledMid.curlError;
  EXPECT_EQ(stalledMid.status, 200);
  EXPECT_EQ(stalledMid.body, file.substr(0, file.size() / 2));
}

TEST_F(VersionServerTest, LimitedFaultsLetALaterRetrySucceed) {
  VersionServer& server = Start();
  // The fault wears off after two requests, so the third gets the whole file. The failed requests
  // are counted as well, which makes three.
  server.SetFault("large.bundle", Fault::DropHalfway().Times(2));
  EXPECT_NE(Fetch(server.CdnUrl() + "/large.bundle").curlCode, CURLE_OK);
  EXPECT_NE(Fetch(server.CdnUrl() + "/large.bundle").curlCode, CURLE_OK);
  auto third = Fetch(server.CdnUrl() + "/large.bundle");
  EXPECT_TRUE(third.Ok());
  EXPECT_TRUE(third.body == large_);
  EXPECT_EQ(server.CdnRequestCount("large.bundle"), 3);
}

TEST_F(VersionServerTest, CountsRequestsPerPathWhateverTheAnswer) {
  VersionServer& server = Start();
  Fetch(server.CdnUrl() + "/Main.version");
  Fetch(server.CdnUrl() + "/Main.version?t=1");
  Fetch(server.CdnUrl() + "/missing.bundle");
  Fetch(server.VersionUrl());
  // The query is not part of the counted path, so both requests for Main.version add to one count.
  EXPECT_EQ(server.CdnRequestCount("Main.version"), 2);
  EXPECT_EQ(server.RequestCount("/cdn/missing.bundle"), 1);
  EXPECT_EQ(server.CdnRequestCount("sub/a.bundle"), 0);
  // Two for Main.version and one for the missing file. The version request is not a package file
  // request.
  EXPECT_EQ(server.TotalCdnRequests(), 3);
  server.ResetCounters();
  EXPECT_EQ(server.TotalCdnRequests(), 0);
  EXPECT_EQ(server.RequestCount("/tolvane/dld.php"), 0);
}

TEST_F(VersionServerTest, ServesTheApkAndNamesItInTheRecord) {
  testsupport::WriteFile(tmp_ / "app-1.2.apk", "PK-apk-bytes");
  VersionServer& server = Start({.apkFile = tmp_ / "app-1.2.apk"});
  // The address ends in the file's own name, and a fault for that name works here as it does for
  // package files.
  EXPECT_EQ(server.ApkUrl(), server.BaseUrl() + "/apk/app-1.2.apk");
  EXPECT_EQ(nlohmann::json::parse(Fetch(server.VersionUrl()).body)["apk"], server.ApkUrl());
  EXPECT_EQ(Fetch(server.ApkUrl()).body, "PK-apk-bytes");
  server.SetFault("app-1.2.apk", Fault::Status(404));
  EXPECT_EQ(Fetch(server.ApkUrl()).status, 404);
}

TEST_F(VersionServerTest, WithoutAnApkFileTheSampleAppPackageIsOffered) {
  // Paced too, to a client that reads it whole (a slow client gets the same bytes).
  VersionServer& server = Start({.sampleApkBytes = 100000, .apkBytesPerSecond = 4 << 20});
  EXPECT_EQ(server.ApkUrl(), server.BaseUrl() + "/apk/" + VersionServer::kSampleApkName);
  EXPECT_EQ(nlohmann::json::parse(Fetch(server.VersionUrl()).body)["apk"], server.ApkUrl());
  const std::string first = Fetch(server.ApkUrl()).body;
  ASSERT_EQ(first.size(), 100000u);
  // The four bytes that open a zip file entry; an APK is a zip file.
  EXPECT_EQ(first.substr(0, 4), std::string("PK\x03\x04"));
  EXPECT_EQ(Fetch(server.ApkUrl()).body, first);  // the same package every time
  server.SetFault(VersionServer::kSampleApkName, Fault::Status(503));
  EXPECT_EQ(Fetch(server.ApkUrl()).status, 503);
  // A record without an APK names none.
  EXPECT_EQ(Start().ApkUrl(), "");
}

TEST_F(VersionServerTest, StopEndsAStalledResponseAndFreesThePort) {
  VersionServer& server = Start();
  const int port = server.Port();
  // The stall is far longer than the 30 seconds allowed below, and so is the client's own timeout,
  // so only Stop can end the request in time.
  server.SetFault("sub/a.bundle", Fault::Stall(100));
  testsupport::FetchResult stalled;
  std::thread client([&] {
    stalled = Fetch(server.CdnUrl() + "/sub/a.bundle", {.timeout = std::chrono::seconds(100)});
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Stop must not come before the request has reached the server, or there would be no stalled
  // response to end.
  while (server.CdnRequestCount("sub/a.bundle") == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto before = std::chrono::steady_clock::now();
  server.Stop();
  // Joined before stalled is read, since the client thread writes it.
  client.join();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
  EXPECT_NE(stalled.curlCode, CURLE_OK);
  EXPECT_FALSE(server.Running());

  // The port can be taken again at once.
  VersionServer again({.port = port, .packageDir = package_});
  std::string error;
  EXPECT_TRUE(again.Start(&error)) << error;
}

TEST(VersionServerStart, ReportsAPortThatIsTaken) {
  VersionServer first;
  ASSERT_TRUE(first.Start());
  // Asks for the very port the first server holds, and the error text must contain that number.
  VersionServer second({.port = first.Port()});
  std::string error;
  EXPECT_FALSE(second.Start(&error));
  EXPECT_NE(error.find(std::to_string(first.Port())), std::string::npos) << error;
}

}  // namespace
