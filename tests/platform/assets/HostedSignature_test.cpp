// Signed manifests in hosted and offline mode: with a publisher key nothing of a manifest is used
// unless its signature verifies, whether it comes from the CDN, the cache or the app.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "tests/platform/assets/HostedFixture.h"
#include "tests/platform/assets/SigningKeys.h"

namespace assets::test {
namespace {

using ::testing::HasSubstr;

const char* kBig = "Assets/HotUpdateResources/Text/Big.txt";

class HostedSignatureTest : public HostedFixture {
 protected:
  void SetUp() override {
    HostedFixture::SetUp();
    signKey_ = publisher_.privateKey;
    auto key = ManifestKey::Load(publisher_.publicKey.string());
    ASSERT_TRUE(key) << key.error();
    publisherKey_ = key.value();
  }

  std::shared_ptr<const ManifestKey> KeyOf(const KeyPair& pair) {
    auto key = ManifestKey::Load(pair.publicKey.string());
    if (!key) {
      ADD_FAILURE() << key.error();
      return nullptr;
    }
    return key.value();
  }
  // Version 1.0.0 fetched, downloaded and saved as the one the next start loads.
  void InstallFirstVersion() {
    Pack("1.0.0");
    Boot();
    ASSERT_TRUE(UpdateManifest());
    ASSERT_EQ(Download().status, OperationStatus::Succeed);
    ASSERT_EQ(SavedVersionFile(), "1.0.0");
  }
  static void Rehash(const fs::path& folder, const std::string& version, const std::string& json) {
    WriteFile(folder / ManifestFileName("Main", version), json);
    WriteFile(folder / ManifestHashFileName("Main", version),
              Md5Hex(std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size())));
  }

  KeyPair publisher_ = WriteKeyPair(tmp_ / "keys", "publisher");
  KeyPair other_ = WriteKeyPair(tmp_ / "keys", "other");
};

TEST_F(HostedSignatureTest, ASignedUpdatePassesAndItsSignatureStaysBesideTheCachedManifest) {
  InstallFirstVersion();
  const std::string sig = ManifestSignatureFileName("Main", "1.0.0");
  EXPECT_EQ(testsupport::ReadFile(CacheDir() / sig), testsupport::ReadFile(cdn_ / sig));

  // The next start trusts the cached manifest by its signature, before any request.
  server_->ResetCounters();
  Boot();
  ASSERT_NE(package_->ActiveManifest(), nullptr);
  EXPECT_EQ(package_->GetPackageVersion(), "1.0.0");
  EXPECT_EQ(server_->TotalCdnRequests(), 0);
  ASSERT_TRUE(UpdateManifest());  // version, hash and signature; the manifest is the cached one
  EXPECT_EQ(server_->TotalCdnRequests(), 3);

  // Clearing the cache keeps the signature of the versions it keeps.
  auto clear = package_->ClearUnusedCacheFilesAsync();
  Drive(*clear);
  EXPECT_TRUE(fs::exists(CacheDir() / sig));
}

TEST_F(HostedSignatureTest, AnUnverifiedManifestIsRefusedAndTheCacheKeepsTheLastVerifiedVersion) {
  InstallFirstVersion();
  WriteFile(content_ / kBig, RandomText(300000, 9));
  const std::string json = ManifestFileName("Main", "2.0.0");
  const std::string sig = ManifestSignatureFileName("Main", "2.0.0");
  struct Case {
    const char* name;
    std::function<void()> tamper;
  } cases[] = {
      {"re-signed with another key",
       [&] {
         auto s = SignManifest(other_.privateKey, testsupport::ReadFile(cdn_ / json));
         ASSERT_TRUE(s) << s.error();
         WriteFile(cdn_ / sig, SignatureFileText(s.value()));
       }},
      {"an entry replaced, its hash file recomputed",
       [&] {
         auto m = Manifest::Parse(testsupport::ReadFile(cdn_ / json));
         ASSERT_TRUE(m);
         for (BundleInfo& b : m.value().bundles)
           if (b.bundleName == kBig) b.fileHash = std::string(32, 'a');
         Rehash(cdn_, "2.0.0", m.value().ToJson());
       }},
      {"no signature", [&] { fs::remove(cdn_ / sig); }},
      {"a signature file that is not one", [&] { WriteFile(cdn_ / sig, "signed, honest\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto v2 = Pack("2.0.0");
    c.tamper();
    server_->ResetCounters();
    Boot();
    auto op = package_->UpdatePackageManifestAsync("2.0.0");
    Drive(*op);
    EXPECT_EQ(op->Status(), OperationStatus::Failed);
    EXPECT_THAT(op->Error(), HasSubstr("anifest signature"));
    // Nothing of it is kept or used: the active and saved version are the verified one.
    EXPECT_EQ(package_->GetPackageVersion(), "1.0.0");
    EXPECT_EQ(SavedVersionFile(), "1.0.0");
    for (const std::string& name : {json, ManifestHashFileName("Main", "2.0.0"), sig})
      EXPECT_FALSE(fs::exists(CacheDir() / name)) << name;
    auto d = package_->CreateResourceDownloader();
    EXPECT_EQ(d->TotalDownloadCount(), 0);
    for (const BundleInfo& b : v2.manifest.bundles)
      EXPECT_EQ(server_->CdnRequestCount(b.fileName), 0) << b.fileName;
  }
}

TEST_F(HostedSignatureTest, ACachedManifestIsVerifiedAgainAtEachStart) {
  InstallFirstVersion();
  const fs::path json = CacheDir() / ManifestFileName("Main", "1.0.0");
  const std::string good = testsupport::ReadFile(json);

  // Another key setting: the cached version is no longer trusted.
  publisherKey_ = KeyOf(other_);
  Boot();
  EXPECT_EQ(package_->ActiveManifest(), nullptr);
  publisherKey_ = KeyOf(publisher_);
  Boot();
  EXPECT_EQ(package_->GetPackageVersion(), "1.0.0");

  // Edited in the cache with its hash file to match.
  std::string edited = good;
  edited.replace(edited.find("\"Main\""), 6, "\"Main\" ");
  Rehash(CacheDir(), "1.0.0", edited);
  Boot();
  EXPECT_EQ(package_->ActiveManifest(), nullptr);
  // The unauthenticated mode does not look at signatures.
  publisherKey_ = nullptr;
  Boot();
  EXPECT_EQ(package_->GetPackageVersion(), "1.0.0");

  // The update brings the genuine manifest back, signature and all.
  publisherKey_ = KeyOf(publisher_);
  Boot();
  ASSERT_TRUE(UpdateManifest());
  EXPECT_EQ(testsupport::ReadFile(json), good);
  Boot();
  EXPECT_EQ(package_->GetPackageVersion(), "1.0.0");
}

TEST_F(HostedSignatureTest, BuiltinManifestsAreVerifiedWhenTheyCarryASignature) {
  Pack("1.0.0", {"Assets/HotUpdateResources/Text/**"});
  const fs::path builtSig = buildin_ / "Main" / ManifestSignatureFileName("Main", "1.0.0");
  ASSERT_TRUE(fs::exists(builtSig));
  auto offline = [&]() {
    AssetSystem::Destroy();
    AssetSystem::Initialize();
    Package* p = AssetSystem::CreatePackage("Main");
    OfflineParameters o;
    o.buildinRoot = buildin_;
    o.decryptionServices = std::make_shared<TestDecryption>();
    o.manifestKey = publisherKey_;
    auto init = p->InitializeAsync(o);
    Drive(*init);
    return init->Status() == OperationStatus::Succeed ? std::string() : init->Error();
  };

  Boot();
  EXPECT_EQ(package_->GetPackageVersion(), "1.0.0");
  EXPECT_EQ(offline(), "");

  publisherKey_ = KeyOf(other_);
  Boot();
  EXPECT_EQ(package_->ActiveManifest(), nullptr);
  EXPECT_THAT(offline(), HasSubstr("manifest signature"));

  // Without a signature the built-in manifest is part of the app, as it was.
  fs::remove(builtSig);
  Boot();
  EXPECT_EQ(package_->GetPackageVersion(), "1.0.0");
  EXPECT_EQ(offline(), "");
}

}  // namespace
}  // namespace assets::test
