// A boot process killed with SIGKILL in the middle of its download: what it left under real
// names is verified, the next boot fetches only what is missing, completes, and the cache
// verifies.

#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/E2eHarness.h"
#include "tests/support/TempDir.h"
#include "tools/korvo-server/VersionServer.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;

// The audit's lines except temporary files, which a killed writer may leave behind.
std::string ProblemsBesidesTemporaries(const std::string& audit) {
  std::istringstream in(audit);
  std::string line, out;
  while (std::getline(in, line))
    if (line.find("temporary file left") == std::string::npos) out += line + "\n";
  return out;
}

TEST(E2eBootKillTest, ABootKilledMidDownloadIsCompletedByTheNextOne) {
  testsupport::TempDir dir("korvo-e2e-kill");
  const fs::path cdn = dir / "cdn", data = dir / "data", builtin = dir / "builtin";
  PrepareBuiltin(builtin);

  PackageSpec layout;
  // Chunks 3 and 17 are the ones that stall: large enough that half of one is past the
  // receive buffer and on disk.
  for (int i = 0; i < 30; ++i) {
    const size_t size = i == 3 || i == 17 ? 1'200'000 : 30'000;
    layout.extraFiles["Chunk" + std::to_string(i) + ".dll.bytes"] =
        PseudoRandomBytes(size, 100 + i);
  }
  BuiltPackage p = PackWithCli(layout, dir / "work", cdn);
  ASSERT_TRUE(p.ok) << p.error;

  korvo::devserver::ServerOptions so;
  so.packageDir = cdn;
  korvo::devserver::VersionServer server(so);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  // Two files stop halfway through their bodies, so the download is sure to be under way, with
  // bytes of unfinished files on disk, when the process is killed.
  std::vector<std::string> stalled;
  for (const auto& b : p.manifest.bundles)
    if (b.fileName.find("chunk3.dll") != std::string::npos ||
        b.fileName.find("chunk17.dll") != std::string::npos)
      stalled.push_back(b.fileName);
  ASSERT_EQ(stalled.size(), 2u);
  for (const std::string& file : stalled)
    server.SetFault(file, korvo::devserver::Fault::StallMidBody(60));

  BootArgs args;
  args.server = server.VersionUrl();
  args.data = data;
  args.builtin = builtin;

  // Kill it once every other file is in and the stalled ones are half written.
  testsupport::ChildProcess child;
  ASSERT_TRUE(SpawnBoot(args, dir.Path(), child, &error)) << error;
  const size_t others = p.manifest.bundles.size() - stalled.size();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto halfWritten = [&] {
    for (const std::string& file : stalled) {
      std::error_code ec;
      if (fs::file_size(CacheFolder(data) / (file + ".tmp"), ec) == 0 || ec) return false;
    }
    return true;
  };
  while (child.Running() && std::chrono::steady_clock::now() < deadline) {
    if (CachedBundleFiles(data).size() == others && halfWritten()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(child.Running()) << "the boot ended before it could be killed\n" << child.Stdout();
  ASSERT_EQ(CachedBundleFiles(data).size(), others) << child.Stdout();
  ASSERT_TRUE(halfWritten());
  ASSERT_TRUE(child.Signal(SIGKILL));
  ASSERT_TRUE(child.Wait(std::chrono::seconds(10)));
  ASSERT_TRUE(child.Signaled());
  EXPECT_EQ(child.TermSignal(), SIGKILL);

  // Everything under a real name is exactly what the manifest lists; the version the next
  // start loads was not saved before its files were complete.
  EXPECT_EQ(ProblemsBesidesTemporaries(AuditCache(data)), "");
  for (const std::string& file : stalled) EXPECT_FALSE(fs::exists(CacheFolder(data) / file));
  EXPECT_FALSE(fs::exists(CacheFolder(data) / assets::VersionFileName("Main")));

  server.ClearFaults();
  server.ResetCounters();
  BootResult next = RunBoot(args, dir.Path());
  ASSERT_EQ(next.exitCode, 0) << next.Describe();
  EXPECT_THAT(next.out, HasSubstr(kLoginRunning));
  std::string missing;
  EXPECT_TRUE(CacheHoldsAll(data, p.manifest, &missing)) << missing;
  EXPECT_EQ(AuditCache(data), "");

  // Only the two unfinished files were fetched again.
  for (const auto& b : p.manifest.bundles) {
    const bool wasStalled = std::find(stalled.begin(), stalled.end(), b.fileName) != stalled.end();
    EXPECT_EQ(server.CdnRequestCount(b.fileName), wasStalled ? 1 : 0) << b.fileName;
  }
}

TEST(E2eBootKillTest, ABootKilledMidUpdateKeepsThePreviousVersionWhole) {
  testsupport::TempDir dir("korvo-e2e-kill-update");
  const fs::path cdn = dir / "cdn", data = dir / "data", builtin = dir / "builtin";
  PrepareBuiltin(builtin);
  PackageSpec v1;
  v1.extraFiles = {{"Small.dll.bytes", PseudoRandomBytes(30'000, 1)},
                   {"Large.dll.bytes", PseudoRandomBytes(1'200'000, 2)}};
  BuiltPackage p1 = PackWithCli(v1, dir / "work", cdn);
  ASSERT_TRUE(p1.ok) << p1.error;

  korvo::devserver::ServerOptions so;
  so.packageDir = cdn;
  korvo::devserver::VersionServer server(so);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  BootArgs args;
  args.server = server.VersionUrl();
  args.data = data;
  args.builtin = builtin;
  BootResult first = RunBoot(args, dir.Path());
  ASSERT_EQ(first.exitCode, 0) << first.Describe();

  // Version 1.0.1 changes both files; the large one stalls halfway.
  PackageSpec v2 = v1;
  v2.version = "1.0.1";
  v2.extraFiles = {{"Small.dll.bytes", PseudoRandomBytes(30'000, 3)},
                   {"Large.dll.bytes", PseudoRandomBytes(1'200'000, 4)}};
  BuiltPackage p2 = PackWithCli(v2, dir / "work", cdn);
  ASSERT_TRUE(p2.ok) << p2.error;
  std::string small, large;
  for (const auto& b : p2.manifest.bundles) {
    if (b.fileName.find("_small.dll.bytes_") != std::string::npos) small = b.fileName;
    if (b.fileName.find("_large.dll.bytes_") != std::string::npos) large = b.fileName;
  }
  ASSERT_FALSE(small.empty() || large.empty());
  server.SetFault(large, korvo::devserver::Fault::StallMidBody(60));

  testsupport::ChildProcess child;
  ASSERT_TRUE(SpawnBoot(args, dir.Path(), child, &error)) << error;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto underWay = [&] {
    std::error_code ec;
    return fs::exists(CacheFolder(data) / small) &&
           fs::file_size(CacheFolder(data) / (large + ".tmp"), ec) > 0 && !ec;
  };
  while (child.Running() && std::chrono::steady_clock::now() < deadline && !underWay())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(child.Running()) << child.Stdout();
  ASSERT_TRUE(underWay());
  ASSERT_TRUE(child.Signal(SIGKILL));
  ASSERT_TRUE(child.Wait(std::chrono::seconds(10)));

  // The next start would still load 1.0.0, and every file of it is there.
  EXPECT_EQ(testsupport::ReadFile(CacheFolder(data) / assets::VersionFileName("Main")), "1.0.0");
  std::string missing;
  EXPECT_TRUE(CacheHoldsAll(data, p1.manifest, &missing)) << missing;
  EXPECT_EQ(ProblemsBesidesTemporaries(AuditCache(data)), "");

  server.ClearFaults();
  server.ResetCounters();
  BootResult next = RunBoot(args, dir.Path());
  ASSERT_EQ(next.exitCode, 0) << next.Describe();
  EXPECT_THAT(next.out, HasSubstr("Res:1.0.1"));
  EXPECT_EQ(server.CdnRequestCount(small), 0);
  EXPECT_EQ(server.CdnRequestCount(large), 1);
  missing.clear();
  EXPECT_TRUE(CacheHoldsAll(data, p2.manifest, &missing)) << missing;
  EXPECT_EQ(testsupport::ReadFile(CacheFolder(data) / assets::VersionFileName("Main")), "1.0.1");
  EXPECT_EQ(AuditCache(data), "");
}

}  // namespace
}  // namespace e2e
