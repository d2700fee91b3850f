/*
 * A test normally calls Pack, Boot, UpdateManifest and Download in that order, each building on
 * what the previous one left in the folders and in package_. Calling Boot again acts as an app
 * restart: the in-memory system is rebuilt while the CDN, cache and built-in folders stay as they
 * are. Signing and verification keys are read from members at the time of Pack and Boot, so they
 * must be set beforehand.
 */
#pragma once
// Hosted-mode fixture: a content folder built into package versions by the package builder, a
// CDN folder served by the development server (per-file faults, request counters), a cache
// folder, and a package "Main" initialised in hosted mode against them. Operations are driven
// by the asset system's per-frame update in a bounded loop.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/FileCache.h"
#include "platform/assets/FileUtil.h"
#include "platform/assets/TransferLoop.h"
#include "platform/engine/Console.h"
#include "platform/engine/Time.h"
#include "tests/platform/assets/AssetTestSupport.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"
#include "tools/korvo-pack/Packer.h"
#include "tools/korvo-server/VersionServer.h"

namespace assets::test {

namespace fs = std::filesystem;
using korvo::devserver::Fault;
using korvo::devserver::ServerOptions;
using korvo::devserver::VersionServer;

// The standard fixes the output of mt19937 for a given seed, so the same size and seed give the
// same text everywhere. Another seed gives different content, which a test can use to make a
// changed bundle.
inline std::string RandomText(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>('a' + rng() % 26);
  return out;
}

// Joins a base URL and the file name with a slash. The two bases are separate so that a test can
// make main and fallback differ; Boot's default uses the same server for both.
class TestRemote : public IRemoteServices {
 public:
  TestRemote(std::string main, std::string fallback)
      : main_(std::move(main)), fallback_(std::move(fallback)) {}
  std::string GetRemoteMainURL(const std::string& f) override { return main_ + "/" + f; }
  std::string GetRemoteFallbackURL(const std::string& f) override { return fallback_ + "/" + f; }

 private:
  std::string main_, fallback_;
};

// Answers from a fixed set of file names and ignores the package name, so an empty set reports
// nothing as built in.
class ListQuery : public IBuildinQueryServices {
 public:
  explicit ListQuery(std::set<std::string> names) : names_(std::move(names)) {}
  bool QueryStreamingAssets(const std::string&, const std::string& f) override {
    return names_.count(f) > 0;
  }

 private:
  std::set<std::string> names_;
};

class HostedFixture : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    engine::Console::SetStderrEnabled(false);
    // The asset system is static state, so whatever an earlier test left there is dropped first.
    AssetSystem::Destroy();
    // Copied before the budget is changed, because TearDown writes this copy back for the tests
    // that follow.
    saved_ = TransferLoop::Settings();
    TransferLoop::Settings().frameBudget = std::chrono::milliseconds(5);
    content_ = tmp_ / "content";
    cdn_ = tmp_ / "cdn";
    cache_ = tmp_ / "cache";
    buildin_ = tmp_ / "app" / "BuildinFiles";
    WriteFile(content_ / "Assets/HotUpdateResources/Json/Config.json", R"({"speed": 3})");
    WriteFile(content_ / "Assets/HotUpdateResources/Text/Big.txt", RandomText(300000, 1));
    WriteFile(content_ / "Assets/HotUpdateResources/Text/Small.txt", "small");
    WriteFile(content_ / "Assets/HotUpdateResources/Dll/FightCore.dll.bytes", "module bytes");
    WriteFile(content_ / "korvo-pack.json",
              R"({"Rules":[{"Match":"Assets/HotUpdateResources/Text/**","Group":"File"}]})");
    ServerOptions o;
    o.packageDir = cdn_;
    server_ = std::make_unique<VersionServer>(o);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
  }
  void TearDown() override {
    EndContext();  // pending operations end while the server still answers
    server_->Stop();
    TransferLoop::Settings() = saved_;
  }

  korvo::pack::PackResult Pack(const std::string& version,
                               std::vector<std::string> buildinPatterns = {}) {
    korvo::pack::PackOptions o;
    o.contentRoot = content_;
    o.outDir = cdn_;
    o.packageVersion = version;
    o.signKey = signKey_;
    // Built-in output is requested only with patterns; otherwise the packer writes just to the CDN
    // folder.
    if (!buildinPatterns.empty()) {
      o.buildinOut = buildin_;
      o.buildinPatterns = std::move(buildinPatterns);
    }
    auto r = korvo::pack::BuildPackage(o);
    // A failed build is recorded but does not stop the test, and the result is returned either
    // way.
    EXPECT_TRUE(r.ok) << r.error;
    return r;
  }

  // A new start: the asset system from scratch, "Main" initialised in hosted mode.
  Package* Boot(std::shared_ptr<IRemoteServices> remote = nullptr,
                std::shared_ptr<IBuildinQueryServices> query = nullptr) {
    AssetSystem::Destroy();
    AssetSystem::Initialize();
    package_ = AssetSystem::CreatePackage("Main");
    AssetSystem::SetDefaultPackage(package_);
    HostedParameters p;
    p.buildinRoot = buildin_.parent_path() / "BuildinFiles";
    p.cacheRoot = cache_;
    p.decryptionServices = std::make_shared<TestDecryption>();
    // Passed on as given, null included, unlike the remote services, which get a default.
    p.buildinQueryServices = query;
    p.remoteServices =
        remote ? remote : std::make_shared<TestRemote>(server_->CdnUrl(), server_->CdnUrl());
    p.manifestKey = publisherKey_;
    auto init = package_->InitializeAsync(p);
    Drive(*init);
    // Initialisation is expected to succeed even when no manifest can be used; callers then find
    // ActiveManifest() null.
    EXPECT_EQ(init->Status(), OperationStatus::Succeed) << init->Error();
    return package_;
  }

  // Runs per-frame updates until `op` is done (bounded by real time).
  static void Drive(AsyncOperation& op, double seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!op.IsDone() && std::chrono::steady_clock::now() < end) AssetSystem::Update();
    // A fatal assertion only returns from Drive, so the caller carries on and should check the
    // status itself.
    ASSERT_TRUE(op.IsDone()) << "operation did not finish in time";
  }

  // Version request + manifest update of the served version; true when both succeed.
  bool UpdateManifest() {
    // The version string from the first operation feeds the second, so a failed request returns
    // before any manifest is asked for.
    auto v = package_->RequestPackageVersionAsync();
    Drive(*v);
    if (v->Status() != OperationStatus::Succeed) {
      ADD_FAILURE() << v->Error();
      return false;
    }
    auto m = package_->UpdatePackageManifestAsync(v->PackageVersion());
    Drive(*m);
    EXPECT_EQ(m->Status(), OperationStatus::Succeed) << m->Error();
    return m->Status() == OperationStatus::Succeed;
  }

  // What one download did, collected from its callbacks and final state. progressMonotonic stays
  // false once any report goes backwards, and lastBytes stays 0 if there was no report.
  struct DownloadRun {
    OperationStatus status = OperationStatus::None;
    std::string error;
    int total = 0;
    std::vector<std::string> failedFiles;
    int progressCalls = 0;
    bool progressMonotonic = true;
    int64_t lastBytes = 0;
  };
  DownloadRun Download(int maxNumber = 10, int tryAgain = 3) {
    auto d = package_->CreateResourceDownloader(maxNumber, tryAgain);
    return Run(*d);
  }
  static DownloadRun Run(ResourceDownloaderOperation& d) {
    DownloadRun run;
    run.total = d.TotalDownloadCount();
    // The callbacks are attached before BeginDownload so that no early report is missed.
    d.OnDownloadError = [&](std::string file, std::string) { run.failedFiles.push_back(file); };
    int lastCount = 0;
    d.OnDownloadProgress = [&](int, int count, int64_t, int64_t bytes) {
      ++run.progressCalls;
      // Equal values are fine: 100 then 100 bytes passes, 100 then 90 clears the flag.
      if (count < lastCount || bytes < run.lastBytes) run.progressMonotonic = false;
      lastCount = count;
      run.lastBytes = bytes;
    };
    d.BeginDownload();
    Drive(d);
    run.status = d.Status();
    run.error = d.Error();
    // The cache's commit (flush, record, saved version) follows the operation.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits for all pending operations, not just this one; without it a test reading the saved
    // version straight after Run could be too early.
    while (AssetSystem::PendingOperationCount() > 0 && std::chrono::steady_clock::now() < end)
      AssetSystem::Update();
    return run;
  }

  // Returns a pointer into the active manifest, not a copy, so look it up again after another Boot
  // or manifest update. A manifest must be active; an unknown name records a failure and yields
  // null.
  const BundleInfo* Bundle(const std::string& bundleName) const {
    for (auto& b : package_->ActiveManifest()->bundles)
      if (b.bundleName == bundleName) return &b;
    ADD_FAILURE() << "no bundle " << bundleName;
    return nullptr;
  }
  fs::path CacheDir() const { return cache_ / "Main"; }
  std::string SavedVersionFile() const {
    return testsupport::ReadFile(CacheDir() / "PackageManifest_Main.version");
  }
  // Every file in the cache is either a manifest/record file or verifies against the manifest.
  void ExpectCacheVerified() const {
    // Keyed by file name rather than bundle name, since file names are what the folder listing
    // gives.
    std::map<std::string, const BundleInfo*> byName;
    for (auto& b : package_->ActiveManifest()->bundles) byName[b.fileName] = &b;
    for (auto& e : fs::directory_iterator(CacheDir())) {
      std::string name = e.path().filename().string();
      // Tested before the lookup, because a leftover temporary file is not in the manifest and
      // would otherwise be skipped below.
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
      auto it = byName.find(name);
      if (it == byName.end()) continue;
      auto verified = VerifyBytes(ReadAll(e.path()), it->second->fileSize, it->second->fileHash);
      EXPECT_TRUE(verified) << name << " " << (verified ? "" : verified.error());
    }
  }

  // Declared first and therefore destroyed last, after the server that works on folders inside it.
  testsupport::TempDir tmp_{"korvo-hosted"};
  fs::path content_, cdn_, cache_, buildin_;
  std::unique_ptr<VersionServer> server_;
  // Null until the first Boot; the manifest and download helpers dereference it.
  Package* package_ = nullptr;
  TransferSettings saved_;
  std::optional<fs::path> signKey_;                  // packages are signed with it
  std::shared_ptr<const ManifestKey> publisherKey_;  // starts verify with it
};

}  // namespace assets::test
