/*
 * Runs the hosted mode end to end against real local servers: first start, update, faults,
 * retries, hostile manifests, built-in files, time-outs and shutdown. Most tests pack a version,
 * boot, update the manifest and download, then judge the outcome from three sides: the operation's
 * status, the files in the cache and the server's request counts. One rule runs through many of
 * them: the saved version moves forward only when all files of that version are in the cache, so a
 * later start can rely on it. Two tests go below the package and drive a single transfer or
 * downloader directly.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <thread>

#include "platform/assets/FileUtil.h"
#include "tests/platform/assets/HostedFixture.h"
#include "tests/support/NginxServer.h"

namespace assets::test {
namespace {

const char* kBig = "Assets/HotUpdateResources/Text/Big.txt";

TEST_F(HostedFixture, FirstBootDownloadsEverythingAndTheSecondNothing) {
  auto packed = Pack("1.0.0");
  Boot();
  EXPECT_EQ(package_->ActiveManifest(), nullptr);  // empty cache, nothing built in
  ASSERT_TRUE(UpdateManifest());
  EXPECT_EQ(SavedVersionFile(), "");  // not before its files are there

  DownloadRun run = Download();
  EXPECT_EQ(run.status, OperationStatus::Succeed) << run.error;
  EXPECT_EQ(run.total, static_cast<int>(packed.manifest.bundles.size()));
  EXPECT_TRUE(run.failedFiles.empty());
  EXPECT_GT(run.progressCalls, 0);
  EXPECT_TRUE(run.progressMonotonic);
  int64_t total = 0;
  for (auto& b : packed.manifest.bundles) total += static_cast<int64_t>(b.fileSize);
  // The last progress report has to reach the sum of the sizes in the manifest.
  EXPECT_EQ(run.lastBytes, total);
  EXPECT_EQ(SavedVersionFile(), "1.0.0");
  EXPECT_EQ(package_->SavedPackageVersion(), "1.0.0");
  ExpectCacheVerified();
  auto raw = package_->LoadRawFileSync("Assets/HotUpdateResources/Dll/FightCore.dll.bytes");
  ASSERT_EQ(raw->Status(), OperationStatus::Succeed) << raw->LastError();
  EXPECT_EQ(*raw->GetRawFileText(), "module bytes");
  // One request per file shows that nothing was fetched twice, not even by the raw file load
  // above.
  for (auto& b : packed.manifest.bundles) EXPECT_EQ(server_->CdnRequestCount(b.fileName), 1);

  // Second start: the cached version loads before any request; nothing is downloaded again.
  server_->ResetCounters();
  Boot();
  ASSERT_NE(package_->ActiveManifest(), nullptr);
  EXPECT_EQ(package_->GetPackageVersion(), "1.0.0");
  EXPECT_EQ(server_->TotalCdnRequests(), 0);
  auto text = package_->LoadAssetSync(kBig);
  EXPECT_EQ(text->Status(), OperationStatus::Succeed) << text->LastError();
  ASSERT_TRUE(UpdateManifest());
  // Version and hash only: the cached manifest with that hash is reused.
  EXPECT_EQ(server_->TotalCdnRequests(), 2);
  auto d = package_->CreateResourceDownloader();
  EXPECT_EQ(d->TotalDownloadCount(), 0);
  d->BeginDownload();
  // With nothing to fetch the operation succeeds inside BeginDownload, with no frame update
  // needed.
  EXPECT_EQ(d->Status(), OperationStatus::Succeed);
  EXPECT_EQ(server_->TotalCdnRequests(), 2);
}

TEST_F(HostedFixture, NewVersionDownloadsOnlyWhatChangedAndClearRemovesTheRest) {
  auto v1 = Pack("1.0.0");
  Boot();
  ASSERT_TRUE(UpdateManifest());
  ASSERT_EQ(Download().status, OperationStatus::Succeed);
  // Copied as a string, because the manifest it comes from is replaced below.
  std::string oldBig = Bundle(kBig)->fileName;

  // The same length with another seed changes only the content, so the update must notice it
  // through the hash and not the size.
  WriteFile(content_ / kBig, RandomText(300000, 2));
  auto v2 = Pack("1.0.1");
  server_->ResetCounters();
  Boot();
  EXPECT_EQ(package_->GetPackageVersion(), "1.0.0");
  ASSERT_TRUE(UpdateManifest());
  EXPECT_EQ(package_->GetPackageVersion(), "1.0.1");
  // The new manifest is active in memory while the disk still names 1.0.0. A start at this point
  // would go back to the complete old version.
  EXPECT_EQ(SavedVersionFile(), "1.0.0");
  DownloadRun run = Download();
  ASSERT_EQ(run.status, OperationStatus::Succeed) << run.error;
  EXPECT_EQ(run.total, 1);
  EXPECT_EQ(server_->CdnRequestCount(Bundle(kBig)->fileName), 1);
  EXPECT_EQ(SavedVersionFile(), "1.0.1");

  // A download does not remove old files; they stay until the clearing operation runs.
  EXPECT_TRUE(fs::exists(CacheDir() / oldBig));
  auto clear = package_->ClearUnusedCacheFilesAsync();
  Drive(*clear);
  EXPECT_EQ(clear->Status(), OperationStatus::Succeed);
  EXPECT_FALSE(fs::exists(CacheDir() / oldBig));
  EXPECT_FALSE(fs::exists(CacheDir() / "PackageManifest_Main_1.0.0.json"));
  // Clearing goes by the active manifest: the bundles of 1.0.1 and the cache's record file stay,
  // while the old bundle and the old manifest go.
  for (auto& b : v2.manifest.bundles) EXPECT_TRUE(fs::exists(CacheDir() / b.fileName));
  EXPECT_TRUE(fs::exists(CacheDir() / FileCache::kRecordFileName));
  auto text = package_->LoadAssetSync(kBig);
  EXPECT_EQ(text->Status(), OperationStatus::Succeed) << text->LastError();
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores, as GoogleTest requires.
struct FaultCase {
  const char* name;
  Fault fault;
};

// WithParamInterface adds only the parameter, because the fixture already derives from the
// GoogleTest base class.
class HostedFaultTest : public HostedFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(HostedFaultTest, FailsTheFileOnceKeepsTheCacheCleanAndRecoversLater) {
  // Short enough for the stall cases to be cut by the client long before the server goes on.
  // TearDown restores the old value.
  TransferLoop::Settings().stallTimeout = std::chrono::milliseconds(300);
  Pack("1.0.0");
  Boot();
  ASSERT_TRUE(UpdateManifest());
  std::string faulty = Bundle(kBig)->fileName;
  // Set after the manifest update, and only for Big.txt's bundle, so the other files arrive and
  // the later start has just this one to fetch.
  server_->SetFault(faulty, GetParam().fault);

  DownloadRun run = Download(10, 1);
  EXPECT_EQ(run.status, OperationStatus::Failed);
  EXPECT_NE(run.error.find(faulty), std::string::npos) << run.error;
  // Two tries fail but the file is reported once, after the last of them.
  EXPECT_EQ(run.failedFiles, std::vector<std::string>{faulty});
  EXPECT_EQ(server_->CdnRequestCount(faulty), 2);  // the first try and one more
  EXPECT_FALSE(fs::exists(CacheDir() / faulty));
  ExpectCacheVerified();
  EXPECT_EQ(SavedVersionFile(), "");  // the version is not saved without all its files

  // The next start resumes: only the failed file is fetched.
  server_->ClearFaults();
  server_->ResetCounters();
  Boot();
  ASSERT_TRUE(UpdateManifest());
  run = Download();
  EXPECT_EQ(run.status, OperationStatus::Succeed) << run.error;
  EXPECT_EQ(run.total, 1);
  EXPECT_EQ(SavedVersionFile(), "1.0.0");
  ExpectCacheVerified();
}

// The cases cover a refused request, a complete body with wrong content, a broken connection, and
// a silence both after and before the headers. They share one test because the outcome must be the
// same for each.
INSTANTIATE_TEST_SUITE_P(Faults, HostedFaultTest,
                         ::testing::Values(FaultCase{"NotFound", Fault::Status(404)},
                                           FaultCase{"WrongBytes", Fault::WrongBytes()},
                                           FaultCase{"DropHalfway", Fault::DropHalfway()},
                                           FaultCase{"StallMidBody", Fault::StallMidBody(3)},
                                           FaultCase{"StallBeforeHeaders", Fault::Stall(4)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostedFixture, RetryCountMeansFurtherTriesAlternatingMainAndFallback) {
  // Serves the same folder as the main server, so either one can complete the download.
  VersionServer fallback(ServerOptions{.packageDir = cdn_});
  ASSERT_TRUE(fallback.Start());
  Pack("1.0.0");
  auto remote = std::make_shared<TestRemote>(server_->CdnUrl(), fallback.CdnUrl());
  struct Case {
    int tryAgain;
    int mainFaults;      // requests of the main server that fail
    int fallbackFaults;  // of the fallback server
    bool ok;
    int mainRequests, fallbackRequests;
  };
  // In the third case, three further tries allow four requests: main fails, fallback fails, main
  // fails again, fallback succeeds, which gives two requests each. The fourth case makes that last
  // one fail too, and the file is given up. With no further tries the fallback is not asked at
  // all.
  for (Case c : {Case{0, 1, 0, false, 1, 0}, Case{1, 1, 0, true, 1, 1}, Case{3, 2, 1, true, 2, 2},
                 Case{3, 2, 2, false, 2, 2}}) {
    SCOPED_TRACE("tryAgain " + std::to_string(c.tryAgain));
    // The cache must go before the boot, or the file downloaded by an earlier case would not be
    // requested again.
    fs::remove_all(cache_);
    Boot(remote);
    ASSERT_TRUE(UpdateManifest());
    std::string file = Bundle(kBig)->fileName;
    server_->ResetCounters();
    fallback.ResetCounters();
    server_->ClearFaults();
    fallback.ClearFaults();
    // Times limits the fault to the given number of requests, after which the server answers
    // normally.
    if (c.mainFaults) server_->SetFault(file, Fault::Status(500).Times(c.mainFaults));
    if (c.fallbackFaults) fallback.SetFault(file, Fault::Status(404).Times(c.fallbackFaults));
    DownloadRun run = Download(10, c.tryAgain);
    EXPECT_EQ(run.status == OperationStatus::Succeed, c.ok) << run.error;
    EXPECT_EQ(run.failedFiles.size(), c.ok ? 0u : 1u);
    EXPECT_EQ(server_->CdnRequestCount(file), c.mainRequests);
    EXPECT_EQ(fallback.CdnRequestCount(file), c.fallbackRequests);
  }
  server_->ClearFaults();
}

TEST_F(HostedFixture, ManifestNamingAFileOutsideTheCacheIsRefused) {
  auto v1 = Pack("1.0.0");
  Boot();
  ASSERT_TRUE(UpdateManifest());
  ASSERT_EQ(Download().status, OperationStatus::Succeed);

  // The last name uses a backslash, which separates folders on Windows and must be refused as
  // well.
  for (const char* bad : {"../x", "/tmp/x", "sub/x", "..\\x"}) {
    SCOPED_TRACE(bad);
    // Starts from the good manifest each time, so the one changed file name is all that is wrong.
    Manifest m = v1.manifest;
    m.packageVersion = "2.0.0";
    m.bundles[0].fileName = bad;
    std::string json = m.ToJson();  // written by hand, as a hostile CDN would
    WriteFile(cdn_ / "PackageManifest_Main_2.0.0.json", json);
    // The hash is taken from the altered text, so the hash check passes and the refusal has to
    // come from the file name.
    WriteFile(cdn_ / "PackageManifest_Main_2.0.0.hash",
              Md5Hex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(json.data()),
                                              json.size())));
    auto op = package_->UpdatePackageManifestAsync("2.0.0");
    Drive(*op);
    EXPECT_EQ(op->Status(), OperationStatus::Failed);
    EXPECT_NE(op->Error().find("unsafe file name"), std::string::npos) << op->Error();
    // A refused manifest must leave the version in use untouched, both in memory and on disk.
    EXPECT_EQ(package_->GetPackageVersion(), "1.0.0");
    EXPECT_EQ(SavedVersionFile(), "1.0.0");
  }
  EXPECT_FALSE(fs::exists(tmp_ / "x"));
  // The version becomes part of the manifest's file name, so the version text is checked as well.
  for (const char* bad : {"../1.0.0", ""}) {
    auto op = package_->UpdatePackageManifestAsync(bad);
    Drive(*op);
    EXPECT_EQ(op->Status(), OperationStatus::Failed);
  }
  // A manifest that does not match its hash file.
  WriteFile(cdn_ / "PackageManifest_Main_2.0.0.hash", std::string(32, '0'));
  // The JSON still holds the bad file name of the last round. The hash mismatch being reported
  // instead shows that the hash is checked before the content is judged.
  auto op = package_->UpdatePackageManifestAsync("2.0.0");
  Drive(*op);
  EXPECT_EQ(op->Status(), OperationStatus::Failed);
  EXPECT_NE(op->Error().find("hash mismatch"), std::string::npos) << op->Error();
}

TEST_F(HostedFixture, UnpackerCopiesVerifiedBuiltinFiles) {
  auto packed = Pack("1.0.0", {"Assets/HotUpdateResources/Text/**"});
  // Two files match the pattern, Big.txt and Small.txt, each in its own bundle.
  ASSERT_EQ(packed.buildinFiles.size(), 2u);
  auto list = testsupport::ReadFile(buildin_.parent_path() / "Resources/BuildinFileManifest.json");
  for (auto& f : packed.buildinFiles) EXPECT_NE(list.find(f), std::string::npos);
  auto query = std::make_shared<ListQuery>(
      std::set<std::string>(packed.buildinFiles.begin(), packed.buildinFiles.end()));

  // No cache yet: the built-in version is active, its built-in files load from the app.
  Boot(nullptr, query);
  EXPECT_EQ(package_->GetPackageVersion(), "1.0.0");
  auto text = package_->LoadAssetSync(kBig);
  EXPECT_EQ(text->Status(), OperationStatus::Succeed) << text->LastError();

  // A damaged built-in file fails its tries and is reported once.
  std::string small = Bundle("Assets/HotUpdateResources/Text/Small.txt")->fileName;
  std::string good = testsupport::ReadFile(buildin_ / "Main" / small);
  // The length is kept, so only the hash can tell that the file is damaged.
  testsupport::WriteFile(buildin_ / "Main" / small, std::string(good.size(), 'x'));
  auto unpacker = package_->CreateResourceUnpacker(32, 2);
  // Both count, since neither is in the cache yet; the damage only shows when the file is copied.
  EXPECT_EQ(unpacker->TotalDownloadCount(), 2);
  DownloadRun run = Run(*unpacker);
  EXPECT_EQ(run.status, OperationStatus::Failed);
  EXPECT_EQ(run.failedFiles, std::vector<std::string>{small});
  EXPECT_FALSE(fs::exists(CacheDir() / small));
  // One bad file does not hold back the others.
  EXPECT_TRUE(fs::exists(CacheDir() / Bundle(kBig)->fileName));
  ExpectCacheVerified();

  testsupport::WriteFile(buildin_ / "Main" / small, good);
  unpacker = package_->CreateResourceUnpacker();
  // Only the repaired file is left, because Big.txt reached the cache in the failed run.
  EXPECT_EQ(unpacker->TotalDownloadCount(), 1);
  EXPECT_EQ(Run(*unpacker).status, OperationStatus::Succeed);
  // Starting, loading and unpacking all worked from local files.
  EXPECT_EQ(server_->TotalCdnRequests(), 0);

  // The downloader fetches only what is not built in.
  ASSERT_TRUE(UpdateManifest());
  run = Download();
  EXPECT_EQ(run.status, OperationStatus::Succeed) << run.error;
  EXPECT_EQ(run.total, static_cast<int>(packed.manifest.bundles.size()) - 2);
  for (auto& f : packed.buildinFiles) EXPECT_EQ(server_->CdnRequestCount(f), 0);
}

// Nothing is packed or cached here, so no manifest is active. The failure is set at creation, and
// the caller sees it without running a frame.
TEST_F(HostedFixture, UnpackerWithoutAManifestHasFailedAlready) {
  Boot();
  auto unpacker = package_->CreateResourceUnpacker();
  EXPECT_EQ(unpacker->Status(), OperationStatus::Failed);
  EXPECT_NE(unpacker->Error().find("has no manifest"), std::string::npos) << unpacker->Error();
  unpacker->BeginDownload();  // nothing to begin
  EXPECT_EQ(unpacker->Status(), OperationStatus::Failed);
  EXPECT_EQ(unpacker->TotalDownloadCount(), 0);
}

TEST_F(HostedFixture, VersionRequestTimesOutAndFallsBack) {
  Pack("1.0.0");
  Boot();
  server_->SetFault("PackageManifest_Main.version", Fault::Stall(5));
  auto start = std::chrono::steady_clock::now();
  // The one-second limit applies to each address. Main and fallback are the same stalled server,
  // so about two seconds may pass; the bound of four still lies below the stall.
  auto op = package_->RequestPackageVersionAsync(false, 1);
  Drive(*op);
  EXPECT_EQ(op->Status(), OperationStatus::Failed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_TRUE(op->PackageVersion().empty());

  // A failing main address is followed by the fallback.
  server_->ClearFaults();
  // Nothing is expected to listen on port 1 of the local machine, so the main address fails
  // quickly.
  Boot(std::make_shared<TestRemote>("http://127.0.0.1:1", server_->CdnUrl()));
  op = package_->RequestPackageVersionAsync();
  Drive(*op);
  EXPECT_EQ(op->Status(), OperationStatus::Succeed) << op->Error();
  EXPECT_EQ(op->PackageVersion(), "1.0.0");
}

TEST_F(HostedFixture, VersionRequestAppendsATimeStampOnRequest) {
  TESTSUPPORT_REQUIRE_NGINX();
  Pack("1.0.0");
  // A real web server is used for its access log, which shows the request line with its query.
  testsupport::NginxServer nginx(cdn_);
  std::string error;
  ASSERT_TRUE(nginx.Start(&error)) << error;
  Boot(std::make_shared<TestRemote>(nginx.Url(), nginx.Url()));
  for (bool stamp : {true, false}) {
    auto op = package_->RequestPackageVersionAsync(stamp);
    Drive(*op);
    EXPECT_EQ(op->PackageVersion(), "1.0.0") << op->Error();
  }
  std::string log = nginx.AccessLog();
  EXPECT_NE(log.find("GET /PackageManifest_Main.version?t="), std::string::npos) << log;
  // The protocol follows the file name directly, which proves that the unstamped request carried
  // no query.
  EXPECT_NE(log.find("GET /PackageManifest_Main.version HTTP"), std::string::npos) << log;
}

TEST_F(HostedFixture, DestroyEndsPendingOperationsAsFailed) {
  Pack("1.0.0");
  Boot();
  ASSERT_TRUE(UpdateManifest());
  server_->SetFault(Bundle(kBig)->fileName, Fault::Stall(10));
  server_->SetFault("PackageManifest_Main.version", Fault::Stall(10));
  // Three kinds of operation are left open: a download, a version request and an asset load. The
  // stalls keep the first two from finishing on their own.
  auto d = package_->CreateResourceDownloader();
  d->BeginDownload();
  auto version = package_->RequestPackageVersionAsync();
  auto load = package_->LoadAssetAsync(kBig);
  int completions = 0;
  d->AddCompleted([&](AsyncOperation&) { ++completions; });
  // One frame gets the operations going, so that Destroy meets running work.
  AssetSystem::Update();
  AssetSystem::Destroy();
  EXPECT_EQ(d->Status(), OperationStatus::Failed);
  EXPECT_EQ(version->Status(), OperationStatus::Failed);
  // Only the end is required here; the load may finish either way.
  EXPECT_TRUE(load->IsDone());
  EXPECT_EQ(completions, 1);
  for (auto& e : fs::directory_iterator(CacheDir()))
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

// The stall time-out runs on the engine clock: real time alone never cuts a transfer, and the
// engine clock passing the time-out since the last byte does, leaving no file behind.
TEST_F(HostedFixture, AStalledTransferIsCutWhenTheEngineClockPassesTheStallTimeOut) {
  Pack("1.0.0");
  Boot();
  ASSERT_TRUE(UpdateManifest());
  // A copy, so that the name, size and hash do not depend on the manifest staying in place.
  const BundleInfo b = *Bundle(kBig);
  server_->SetFault(b.fileName, Fault::StallMidBody(10));
  // This clock moves only through Advance, so the test decides exactly how much engine time has
  // passed since the last byte.
  engine::ManualClock clock(100);
  clock.Install();
  TransferLoop::Settings().stallTimeout = std::chrono::seconds(2);
  TransferLoop& loop = AssetSystem::Transfers();
  // The target lies outside the cache, because the transfer loop is tested here without the
  // package.
  const fs::path target = tmp_ / "out" / b.fileName;
  std::optional<TransferResult> result;
  TransferLoop::Id id =
      loop.FetchFile(server_->CdnUrl() + "/" + b.fileName, {target, b.fileSize, b.fileHash},
                     [&](const TransferResult& r) { result = r; });
  // Measures real time with the steady clock, so it ends even while the engine clock stands still,
  // and it returns early once there is a result.
  auto pumpFor = [&](std::chrono::milliseconds realTime) {
    auto end = std::chrono::steady_clock::now() + realTime;
    while (!result && std::chrono::steady_clock::now() < end) loop.Pump();
  };
  pumpFor(std::chrono::milliseconds(300));  // the first half of the body arrives, then nothing
  EXPECT_FALSE(result.has_value());
  EXPECT_GT(loop.Received(id), 0);
  // 1.9 s is just under the limit of 2 s, so the transfer must live on. The next 0.2 s bring the
  // total to 2.1 s and must end it.
  clock.Advance(1.9);
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_FALSE(result.has_value());
  clock.Advance(0.2);
  pumpFor(std::chrono::seconds(1));  // well short of 2 s of real time in all
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->ok);
  EXPECT_NE(result->error.find("Transfer stalled : no data for 2 s"), std::string::npos)
      << result->error;
  EXPECT_EQ(loop.ActiveCount(), 0u);
  // The partial file goes shortly after the result is reported, so the test allows up to 20 rounds
  // of 10 ms for it.
  for (int i = 0; i < 20 && fs::exists(fs::path(target.string() + ".tmp")); ++i) {
    loop.Pump();  // the writer discards the partial file
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(fs::path(target.string() + ".tmp")));
}

// Operations created before their package is destroyed (or initialised again) and used after:
// each fails with the destroyed-package error and touches nothing of the old package.
TEST_F(HostedFixture, OperationsOutlivingTheirPackageFailCleanly) {
  Pack("1.0.0");
  Boot();
  ASSERT_TRUE(UpdateManifest());
  server_->ResetCounters();
  auto downloader = package_->CreateResourceDownloader();
  auto unpacker = package_->CreateResourceUnpacker();
  // An empty download would succeed at once and prove nothing, so there must be something to
  // fetch.
  ASSERT_GT(downloader->TotalDownloadCount(), 0);
  int completions = 0;
  downloader->AddCompleted([&](AsyncOperation&) { ++completions; });
  AssetSystem::DestroyPackage("Main");
  // The package is gone, so the fixture's pointer must not be used again.
  package_ = nullptr;

  for (ResourceDownloaderOperation* op :
       std::vector<ResourceDownloaderOperation*>{downloader.get(), unpacker.get()}) {
    op->BeginDownload();
    Drive(*op);
    EXPECT_EQ(op->Status(), OperationStatus::Failed);
    EXPECT_EQ(op->Error(), "The asset package was destroyed.");
  }
  // Only the downloader has the callback, and it must run exactly once although the failure came
  // from outside.
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(server_->TotalCdnRequests(), 0);
  EXPECT_FALSE(fs::exists(CacheDir() / "PackageManifest_Main.version"));
}

// Byte totals beyond the int64 range are refused, not wrapped into a small or negative total
// (which would also defeat the large-download prompt).
TEST_F(HostedFixture, ADownloadWhoseSizesOverflowTheTotalIsRefused) {
  // No package content is needed; the start only gives Drive a running asset system to update.
  Boot();
  const uint64_t huge = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // As a signed total, the first case would wrap to -2 and the second to the lowest negative
  // value. The third is a single size that does not fit by itself.
  std::vector<std::vector<uint64_t>> cases = {{huge, huge}, {huge, 1}, {UINT64_MAX}};
  for (const auto& sizes : cases) {
    std::vector<ResourceDownloaderOperation::Item> items;
    for (uint64_t size : sizes) {
      BundleInfo b;
      b.fileName = "f" + std::to_string(items.size());
      b.fileSize = size;
      items.push_back({b, false});
    }
    // The empty weak pointer means there is no package behind the operation. The size error must
    // still be the one reported, so the sizes have to be judged before the missing package is.
    auto op = std::make_shared<ResourceDownloaderOperation>(std::weak_ptr<HostedState>(),
                                                            std::move(items), 10, 0, false);
    // The total stops at the largest value instead of wrapping, so a comparison with a size limit
    // still sees a huge download.
    EXPECT_EQ(op->TotalDownloadBytes(), std::numeric_limits<int64_t>::max());
    op->BeginDownload();
    Drive(*op);
    EXPECT_EQ(op->Status(), OperationStatus::Failed);
    EXPECT_NE(op->Error().find("more bytes than can be counted"), std::string::npos) << op->Error();
  }
}

}  // namespace
}  // namespace assets::test
