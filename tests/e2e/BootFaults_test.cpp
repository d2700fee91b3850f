// korvo-boot end to end against a CDN that misbehaves per file: each fault ends the boot with
// "资源加载失败", leaves nothing unverified in the cache, and a later boot against the healthy
// server succeeds from where the failed one stopped.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/e2e/E2eHarness.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"
#include "tools/korvo-server/VersionServer.h"

namespace e2e {
namespace {

using korvo::devserver::Fault;
using ::testing::HasSubstr;
using ::testing::Not;

// The asset's location, not its file name on the server; SetUp uses it to find the bundle that
// holds the asset.
const std::string kBig = "Assets/HotUpdateResources/Dll/Big.dll.bytes";

class E2eFaultBootTest : public BootTest {
 protected:
  E2eFaultBootTest() : BootTest("korvo-e2e-faults") {}

  void SetUp() override {
    BootTest::SetUp();
    PackageSpec layout;
    layout.extraFiles["Big.dll.bytes"] = PseudoRandomBytes(300000, 7);
    package_ = PackWithCli(layout, dir_ / "work", cdn_);
    ASSERT_TRUE(package_.ok) << package_.error;
    // Packing chooses the bundle's file name, so it is looked up through the asset it contains. An
    // empty result stops the test, since faults set on an empty name would hit nothing.
    for (const auto& b : package_.manifest.bundles)
      for (const auto& a : b.assets)
        if (a.location == kBig) big_ = b.fileName;
    ASSERT_FALSE(big_.empty());
    StartVersionServer({});
  }

  using BootTest::Boot;
  // Declaring this overload hides the base class's Boot, so the using-declaration is what lets the
  // inner call reach the version taking BootArgs.
  BootResult Boot(const fs::path& data) { return Boot(Args(data)); }

  BuiltPackage package_;
  std::string big_;
};

TEST_F(E2eFaultBootTest, EachFaultFailsTheBootCleanlyAndAHealthyServerThenCompletesIt) {
  const std::string version = assets::VersionFileName("Main");
  const std::string manifest = assets::ManifestFileName("Main", "1.0.0");
  struct Case {
    const char* name;
    // Kept as a callable because the loop clears the previous case's fault first and only then
    // sets the new one.
    std::function<void()> inject;
    std::function<std::string()> logged;  // a line the failure text must hold
  } cases[] = {
      {"a bundle answered 404", [&] { server_->SetFault(big_, Fault::Status(404)); },
       [&] { return "下载文件错误 " + big_; }},
      {"a bundle with wrong bytes", [&] { server_->SetFault(big_, Fault::WrongBytes()); },
       [&] { return "下载文件错误 " + big_; }},
      {"a bundle dropped halfway", [&] { server_->SetFault(big_, Fault::DropHalfway()); },
       [&] { return "下载文件错误 " + big_; }},
      {"the version file answered 404", [&] { server_->SetFault(version, Fault::Status(404)); },
       [&] { return version; }},
      {"the manifest answered 404", [&] { server_->SetFault(manifest, Fault::Status(404)); },
       [&] { return manifest; }},
      {"the manifest's hash file dropped halfway",
       [&] {
         // This case only asks for the general failure text, not for the file's name as the others
         // do.
         server_->SetFault(assets::ManifestHashFileName("Main", "1.0.0"), Fault::DropHalfway());
       },
       [&] { return std::string(kFailedTips); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own data folder. With a shared one, the previous healthy boot would have
    // cached the big bundle, and a fault set on it would never be met.
    const fs::path data = dir_ / ("data" + std::to_string(n++));
    server_->ClearFaults();
    c.inject();
    BootResult failed = Boot(data);
    EXPECT_EQ(failed.exitCode, 1) << failed.Describe();
    EXPECT_EQ(failed.BootPhase(), "failed") << failed.Describe();
    EXPECT_THAT(failed.out, HasSubstr("| 资源加载失败 |"));
    EXPECT_THAT(failed.out, Not(HasSubstr(kLoginRunning)));
    EXPECT_THAT(failed.err, HasSubstr(c.logged())) << failed.Describe();
    // An empty audit also means that no temporary file was left behind, because the audit lists
    // those too.
    EXPECT_EQ(AuditCache(data), "");
    EXPECT_FALSE(fs::exists(CacheFolder(data) / big_)) << "the faulty file entered the cache";

    server_->ClearFaults();
    // Uses the failed boot's folder again on purpose, so recovery starts from whatever that boot
    // left there.
    BootResult healthy = Boot(data);
    EXPECT_EQ(healthy.exitCode, 0) << healthy.Describe();
    EXPECT_EQ(healthy.BootPhase(), "login scene loaded") << healthy.Describe();
    EXPECT_THAT(healthy.out, HasSubstr(kLoginRunning));
    std::string missing;
    EXPECT_TRUE(CacheHoldsAll(data, package_.manifest, &missing)) << missing;
    EXPECT_EQ(AuditCache(data), "");
  }
}

TEST_F(E2eFaultBootTest, AFileIsTriedFourTimesBeforeTheBootFails) {
  // Three bad answers, then the right bytes: the fourth try lands and the boot goes on.
  server_->SetFault(big_, Fault::WrongBytes().Times(3));
  BootResult r = Boot(dir_ / "data-retry");
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  // Three wrong answers and one right one make 4 requests.
  EXPECT_EQ(server_->CdnRequestCount(big_), 4);
  EXPECT_EQ(AuditCache(dir_ / "data-retry"), "");

  // Four bad answers exhaust the tries.
  server_->ResetCounters();
  server_->SetFault(big_, Fault::Status(500).Times(4));
  BootResult failed = Boot(dir_ / "data-exhausted");
  EXPECT_EQ(failed.exitCode, 1) << failed.Describe();
  // The fault covers exactly four answers, so a fifth request would have received the right file.
  // A count of 4 shows that the boot gave up instead of asking again.
  EXPECT_EQ(server_->CdnRequestCount(big_), 4);
  EXPECT_THAT(failed.err, HasSubstr("下载文件错误 " + big_));
  EXPECT_EQ(failed.BootPhase(), "failed");
  EXPECT_THAT(failed.BootReason(), HasSubstr("下载文件错误 " + big_));
}

TEST_F(E2eFaultBootTest, AManifestNamingAFileOutsideTheCacheIsRefused) {
  const fs::path data = dir_ / "data";
  // Keeps an intact copy, because the manifest in the served folder is about to be rewritten.
  fs::copy(cdn_, dir_ / "cdn-good", fs::copy_options::recursive);
  assets::Manifest bad = package_.manifest;
  ASSERT_FALSE(bad.bundles.empty());
  // Only the name changes. The file placed outside the package is generated with the same size and
  // seed as Big.dll.bytes, so the refusal has to rest on the name and not on different contents.
  for (auto& b : bad.bundles)
    if (b.fileName == big_) b.fileName = "../x";
  RewriteManifest(cdn_, bad);
  // The "file" it names exists on the server, one level up from the package.
  testsupport::WriteFile(dir_ / "x", PseudoRandomBytes(300000, 7));

  BootResult failed = Boot(data);
  EXPECT_EQ(failed.exitCode, 1) << failed.Describe();
  EXPECT_THAT(failed.out, HasSubstr("| 资源加载失败 |"));
  EXPECT_THAT(failed.err, HasSubstr("has an unsafe file name : ../x"));
  // The two places "../x" could land: one level above a folder inside AssetCache, or one level
  // above AssetCache itself.
  EXPECT_FALSE(fs::exists(data / "AssetCache" / "x"));
  EXPECT_FALSE(fs::exists(data / "x"));
  EXPECT_EQ(AuditCache(data), "");
  // Covers the path both resolved and sent as written. Zero requests for either means the name was
  // refused before a download was tried.
  EXPECT_EQ(server_->RequestCount("/x"), 0);
  EXPECT_EQ(server_->RequestCount("/cdn/../x"), 0);

  // The healthy package again.
  fs::remove_all(cdn_);
  fs::copy(dir_ / "cdn-good", cdn_, fs::copy_options::recursive);
  // Boots on the same data folder, so this also shows that the refused manifest left nothing there
  // that blocks a later start.
  BootResult healthy = Boot(data);
  EXPECT_EQ(healthy.exitCode, 0) << healthy.Describe();
  std::string missing;
  EXPECT_TRUE(CacheHoldsAll(data, package_.manifest, &missing)) << missing;
  EXPECT_EQ(AuditCache(data), "");
}

}  // namespace
}  // namespace e2e
