// korvo-boot end to end with signed manifests, against the development server: whoever controls
// the CDN can change every file it serves (version, hash, manifest, modules) but cannot sign, so
// what they change is refused before any of it is downloaded, cached or loaded.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/assets/FileUtil.h"
#include "tests/e2e/E2eHarness.h"
#include "tests/platform/assets/SigningKeys.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"
#include "tools/korvo-server/VersionServer.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kScripts = "Assets/HotUpdateResources/Dll/HotUpdateScripts.dll.bytes";
const std::string kFightCore = "Assets/HotUpdateResources/Dll/FightCore.dll.bytes";

assets::BundleInfo& Entry(assets::Manifest& m, const std::string& location) {
  for (auto& b : m.bundles)
    for (auto& a : b.assets)
      if (a.location == location) return b;
  throw std::runtime_error("no entry " + location);
}

class E2eSignatureTest : public BootTest {
 protected:
  E2eSignatureTest() : BootTest("korvo-e2e-signature") {}

  void SetUp() override {
    BootTest::SetUp();
    StartVersionServer({});
  }

  using BootTest::Boot;
  BootResult Boot(const fs::path& data, std::vector<std::string> extra = {}) {
    return Boot(Args(data, std::move(extra)));
  }
  static void ExpectRefused(const BootResult& r) {
    EXPECT_EQ(r.exitCode, 1) << r.Describe();
    EXPECT_THAT(r.out, HasSubstr(std::string("| ") + kFailedTips + " |"));
    EXPECT_EQ(r.BootPhase(), "failed");
    EXPECT_THAT(r.BootReason(), HasSubstr("manifest signature"));
  }

  // The attacker's version: the genuine manifest with the logic module replaced by their own
  // file (here FightCore's, a module that loads), listed with its own size and MD5, the hash
  // file recomputed; the genuine signature is all they have.
  std::string PlantReplacedModule(const assets::Manifest& genuine, const std::string& version) {
    assets::Manifest evil = genuine;
    evil.packageVersion = version;
    assets::BundleInfo& scripts = Entry(evil, kScripts);
    const std::string bytes = testsupport::ReadFile(cdn_ / Entry(evil, kFightCore).fileName) + "!";
    scripts.fileSize = bytes.size();
    scripts.fileHash =
        assets::Md5Hex(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    scripts.fileName = "evil_" + scripts.fileHash + ".rawfile";
    testsupport::WriteFile(cdn_ / scripts.fileName, bytes);
    RewriteManifest(cdn_, evil, std::nullopt);
    fs::copy_file(cdn_ / assets::ManifestSignatureFileName("Main", genuine.packageVersion),
                  cdn_ / assets::ManifestSignatureFileName("Main", version),
                  fs::copy_options::overwrite_existing);
    testsupport::WriteFile(cdn_ / assets::VersionFileName("Main"), version);
    return scripts.fileName;
  }
};

TEST_F(E2eSignatureTest, ASignedUpdatePassesAndAReplacedModuleNeverGetsIn) {
  const fs::path data = dir_ / "data";
  Pack({});
  BootResult first = Boot(data);
  ASSERT_EQ(first.exitCode, 0) << first.Describe();
  EXPECT_THAT(first.out, HasSubstr("korvo-boot: manifest key "));
  EXPECT_TRUE(fs::exists(CacheFolder(data) / assets::ManifestSignatureFileName("Main", "1.0.0")));

  // A signed update goes through.
  PackageSpec update;
  update.version = "1.1.0";
  update.extraFiles["Extra.dll.bytes"] = PseudoRandomBytes(20000, 3);
  BuiltPackage v2 = Pack(update);
  BootResult updated = Boot(data);
  ASSERT_EQ(updated.exitCode, 0) << updated.Describe();
  std::string missing;
  EXPECT_TRUE(CacheHoldsAll(data, v2.manifest, &missing)) << missing;
  EXPECT_EQ(testsupport::ReadFile(CacheFolder(data) / assets::VersionFileName("Main")), "1.1.0");

  // The attacker's version, on this device and on a new one.
  const std::string evil = PlantReplacedModule(v2.manifest, "1.1.1");
  server_->ResetCounters();
  for (const fs::path& folder : {data, dir_ / "data-new"}) {
    SCOPED_TRACE(folder.filename().string());
    BootResult refused = Boot(folder);
    ExpectRefused(refused);
    EXPECT_THAT(refused.out, Not(HasSubstr(kLoginRunning)));
    EXPECT_FALSE(fs::exists(CacheFolder(folder) / evil));
    EXPECT_FALSE(fs::exists(CacheFolder(folder) / assets::ManifestFileName("Main", "1.1.1")));
    EXPECT_EQ(AuditCache(folder), "");
  }
  EXPECT_EQ(server_->CdnRequestCount(evil), 0);
  EXPECT_EQ(testsupport::ReadFile(CacheFolder(data) / assets::VersionFileName("Main")), "1.1.0");
}

TEST_F(E2eSignatureTest, PackagesNotSignedWithThePublisherKeyAreRefused) {
  const auto other = assets::test::WriteKeyPair(dir_ / "keys", "other");
  struct Case {
    const char* name;
    std::function<void(const BuiltPackage&)> make;
  } cases[] = {
      {"re-signed with another key",
       [&](const BuiltPackage& p) {
         ResignManifest(cdn_, p.manifest.packageVersion, other.privateKey);
       }},
      {"no signature file",
       [&](const BuiltPackage& p) {
         fs::remove(cdn_ / assets::ManifestSignatureFileName("Main", p.manifest.packageVersion));
       }},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(cdn_);
    BuiltPackage p = Pack({});
    c.make(p);
    server_->ResetCounters();
    const fs::path data = dir_ / ("data" + std::to_string(run++));
    ExpectRefused(Boot(data));
    for (const auto& b : p.manifest.bundles) EXPECT_EQ(server_->CdnRequestCount(b.fileName), 0);
    EXPECT_EQ(AuditCache(data), "");
  }

  // Unsigned, it still boots in the unauthenticated mode.
  fs::remove_all(cdn_);
  PackageSpec plain;
  plain.signKey.reset();
  Pack(plain);
  BootResult open = Boot(dir_ / "data-open", {"--no-signature"});
  EXPECT_EQ(open.exitCode, 0) << open.Describe();
  EXPECT_THAT(open.out, HasSubstr("manifests are not authenticated"));
}

TEST_F(E2eSignatureTest, ATamperedCachedManifestIsNotTrustedAtTheNextStart) {
  const fs::path data = dir_ / "data";
  BuiltPackage v1 = Pack({});
  ASSERT_EQ(Boot(data).exitCode, 0);
  const fs::path cache = CacheFolder(data);
  const std::string genuine =
      testsupport::ReadFile(cache / assets::ManifestFileName("Main", "1.0.0"));

  // The replaced module planted in the cache, listed by the cached manifest with its MD5.
  assets::Manifest evil = v1.manifest;
  assets::BundleInfo& scripts = Entry(evil, kScripts);
  const std::string bytes = testsupport::ReadFile(cache / Entry(evil, kFightCore).fileName) + "!";
  scripts.fileSize = bytes.size();
  scripts.fileHash =
      assets::Md5Hex(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  scripts.fileName = "evil_" + scripts.fileHash + ".rawfile";
  testsupport::WriteFile(cache / scripts.fileName, bytes);
  RewriteManifest(cache, evil, std::nullopt);

  BootResult next = Boot(data, {"--verbose"});
  ASSERT_EQ(next.exitCode, 0) << next.Describe();
  EXPECT_THAT(next.err, HasSubstr("ignores its cached version : Bad manifest signature"));
  // The genuine manifest is back from the CDN, and the planted file gone with the clean-up.
  EXPECT_EQ(testsupport::ReadFile(cache / assets::ManifestFileName("Main", "1.0.0")), genuine);
  EXPECT_FALSE(fs::exists(cache / scripts.fileName));
  EXPECT_EQ(AuditCache(data), "");
}

}  // namespace
}  // namespace e2e
