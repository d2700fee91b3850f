// The package updater in the authored boot scene: a real package built by the package builder,
// served by the local CDN (with per-file faults), updated into a cache on disk, the game logic
// loaded from it and the login scene entered.
//   display sizes; the fixture (packages shared per suite)
//   whole boots, the large-download question
//   Android: the first-run unpack, zero files, a damaged built-in file and its retries
//   failing steps, stalled version and manifest requests, the download's retries, the end of
//   the chain

#include "startup/Updater.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/BoxKorvoDll.h"
#include "core/GameLog.h"
#include "platform/assets/FileCache.h"
#include "platform/assets/Manifest.h"
#include "platform/assets/TransferLoop.h"
#include "platform/engine/Console.h"
#include "platform/engine/Prefs.h"
#include "tests/startup/BootSceneFixture.h"
#include "tools/korvo-pack/Packer.h"

namespace korvo::test {
namespace {

const std::string kDll = "Assets/HotUpdateResources/Dll/";

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(UpdaterDisplaySizeTest, ShowsOneDecimalInTheLargestFittingUnit) {
  struct Case {
    float bytes;
    const char* text;
  } cases[] = {
      {3145728.0f, "3.0MB"},    {1536.0f, "1.5KB"},      {100.0f, "100.0B"},
      {1048575.0f, "1024.0KB"}, {1048576.0f, "1.0MB"},   {1023.0f, "1023.0B"},
      {1024.0f, "1.0KB"},       {0.0f, "0.0B"},          {1280.0f, "1.3KB"},
      {5767168.0f, "5.5MB"},    {52428800.0f, "50.0MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(Updater::GetDisplaySize(c.bytes), c.text) << c.bytes;
}

// The sample package: the login scene, the logic modules (scrambled with the module table), the
// metadata images, and a plain file of `paddingBytes` bytes.
void WriteContent(const fs::path& content, size_t paddingBytes = 1000) {
  fs::remove_all(content);
  fs::copy(fs::path(KORVO_SOURCE_DIR) / "content/package", content, fs::copy_options::recursive);
  fs::create_directories(content / kDll);
  for (const char* name : {"mscorlib", "System", "System.Core"}) {
    fs::copy_file(
        fs::path(KORVO_SOURCE_DIR) / "content/logic/metadata" / (std::string(name) + ".dll.bytes"),
        content / (kDll + name + ".dll.bytes"));
  }
  for (auto [name, path] : {std::pair{"FightCore", KORVO_FIGHTCORE_MODULE},
                            std::pair{"HotUpdateScripts", KORVO_HOTUPDATE_MODULE}}) {
    std::string bytes = ReadBytes(path);
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    BoxKorvoDll::EncryptDll(data);
    testsupport::WriteFile(
        content / (kDll + name + ".dll.bytes"),
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  }
  std::string padding(paddingBytes, 'p');
  testsupport::WriteFile(content / (kDll + "Padding.dll.bytes"), padding);
}

// Builds the package of `content` into `out` and returns its manifest.
assets::Manifest Pack(const fs::path& content, const fs::path& out,
                      const std::string& version = "1.0.0") {
  pack::PackResult r = pack::BuildPackage({content, out, "Main", version, std::nullopt});
  EXPECT_TRUE(r.ok) << r.error;
  return r.manifest;
}

int64_t TotalBytes(const assets::Manifest& m) {
  int64_t total = 0;
  for (const auto& b : m.bundles) total += static_cast<int64_t>(b.fileSize);
  return total;
}

class UpdaterTest : public BootSceneTest {
 protected:
  // The packages the cases of one suite share, built on first use (a CDN folder is only read).
  struct Built {
    fs::path content;
    fs::path cdn;
    assets::Manifest manifest;
  };
  static void TearDownTestSuite() {
    built_.clear();
    suiteDir_.reset();
  }
  static const Built& SharedPackage(size_t paddingBytes = 1000) {
    if (!suiteDir_) suiteDir_ = std::make_unique<testsupport::TempDir>("korvo-updater-suite");
    auto it = built_.find(paddingBytes);
    if (it == built_.end()) {
      const std::string tag = std::to_string(paddingBytes);
      Built b{*suiteDir_ / ("content-" + tag), *suiteDir_ / ("cdn-" + tag), {}};
      WriteContent(b.content, paddingBytes);
      b.manifest = Pack(b.content, b.cdn);
      it = built_.emplace(paddingBytes, std::move(b)).first;
    }
    return it->second;
  }
  // The padding that makes the whole package exactly `totalBytes`.
  static size_t PaddingForTotal(int64_t totalBytes) {
    const int64_t others = TotalBytes(SharedPackage(1000).manifest) - 1000;
    return static_cast<size_t>(totalBytes - others);
  }

  void SetUp() override {
    BootSceneTest::SetUp();
    engine::Application::SetSpawner([](const std::vector<std::string>&) { return true; });
  }

  // The CDN serving the shared build of the sample package.
  assets::Manifest ServePackage(size_t paddingBytes = 1000) {
    const Built& b = SharedPackage(paddingBytes);
    StartServer(b.cdn, "1.2.3");
    return b.manifest;
  }

  // One boot: the boot scene, frames until the boot state says how it ended (the login scene
  // loaded or the boot failed). Tips are sampled after each frame.
  bool Boot() {
    tips_.clear();
    LoadBootScene();
    return StepUntil([&] {
      if (view_) {
        std::string t = Tips();
        if (tips_.empty() || tips_.back() != t) tips_.push_back(t);
      }
      return Phase() == BootPhase::GameSceneLoaded || Phase() == BootPhase::Failed;
    });
  }
  // Back to a fresh process state that keeps the app's folders and stored settings.
  void Restart() {
    RestartContext();
    ConfigureEngine();
    server_->ResetCounters();
  }
  static bool LoginActive() { return engine::SceneManager::ActiveScene().name() == "Login"; }
  bool TipsSeen(const std::string& prefix) const {
    for (const auto& t : tips_)
      if (t.rfind(prefix, 0) == 0) return true;
    return false;
  }
  int BundleRequests(const assets::Manifest& m) {
    int n = 0;
    for (const auto& b : m.bundles) n += server_->CdnRequestCount(b.fileName);
    return n;
  }

  std::vector<std::string> tips_;

 private:
  static inline std::unique_ptr<testsupport::TempDir> suiteDir_;
  static inline std::map<size_t, Built> built_;
};

TEST_F(UpdaterTest, FirstBootDownloadsThePackageLoadsTheLogicAndEntersTheLoginScene) {
  assets::Manifest m = ServePackage();
  ASSERT_TRUE(Boot());
  ASSERT_TRUE(LoginActive()) << Tips();
  EXPECT_EQ(Phase(), BootPhase::GameSceneLoaded) << Reason();
  EXPECT_EQ(Reason(), "");
  EXPECT_EQ(StepIds(), (std::vector<int>{1, 2, 3, 6, 7, 10, 11, 12, 13, 15, 17, 19}));
  EXPECT_EQ(GlobalFunc::ResVersion, "1.0.0");
  EXPECT_TRUE(BaseBehaviour::GAME_INIT_FLAGE);
  EXPECT_TRUE(TipsSeen("获取版本号"));
  EXPECT_TRUE(TipsSeen("获取资源列表"));
  EXPECT_TRUE(TipsSeen("资源检测完成"));
  EXPECT_EQ(BundleRequests(m), static_cast<int>(m.bundles.size()));
  for (const auto& b : m.bundles) {
    EXPECT_TRUE(fs::exists(dir_ / "data/AssetCache/Main" / b.fileName)) << b.fileName;
  }
  EXPECT_FALSE(view_);  // the boot scene was unloaded
  EXPECT_TRUE(MessageBox::showed().empty());
}

TEST_F(UpdaterTest, ASecondBootWithNothingMissingSkipsTheDownloadReports) {
  assets::Manifest m = ServePackage();
  ASSERT_TRUE(Boot());
  ASSERT_TRUE(LoginActive());
  Restart();

  ASSERT_TRUE(Boot());
  ASSERT_TRUE(LoginActive()) << Tips();
  EXPECT_EQ(Phase(), BootPhase::GameSceneLoaded);  // the second boot's own state
  EXPECT_EQ(StepIds(), (std::vector<int>{1, 2, 3, 6, 7, 10, 11, 15, 17, 19}));
  EXPECT_EQ(BundleRequests(m), 0);
}

// Off the local network, a package of exactly the threshold (0) or one byte more (1).
class UpdaterAskTest : public UpdaterTest, public ::testing::WithParamInterface<int64_t> {};

TEST_P(UpdaterAskTest, OffTheLocalNetworkOnlyADownloadAboveThreeMegabytesAsks) {
  const int64_t extra = GetParam();
  engine::Application::SetInternetReachability(engine::NetworkReachability::ViaCarrierDataNetwork);
  assets::Manifest m = ServePackage(PaddingForTotal(Updater::kAskDownloadBytes + extra));
  ASSERT_EQ(TotalBytes(m), Updater::kAskDownloadBytes + extra);
  LoadBootScene();
  ASSERT_TRUE(StepUntil([&] { return HasStep(12); }));
  auto box = Dialog("更新", "更新资源数：" + std::to_string(m.bundles.size()) + " 总大小：3.0MB",
                    "确定", "取消");
  if (extra == 0) {
    EXPECT_FALSE(box);
    EXPECT_TRUE(HasStep(13));
    return;
  }
  ASSERT_TRUE(box);
  EXPECT_EQ(Tips(), "更新资源包：3.0MB");
  EXPECT_FALSE(HasStep(13));
  StepFrames(3);  // the question holds the download
  EXPECT_EQ(BundleRequests(m), 0);
  box->HandleEvent(EventId::Ok);
  EXPECT_EQ(Steps().back(), (ReportStep{14, "手动开始更新"}));
  ASSERT_TRUE(StepUntil([&] { return LoginActive(); }));
  EXPECT_FALSE(HasStep(13));
  EXPECT_TRUE(HasStep(15));
}

INSTANTIATE_TEST_SUITE_P(Threshold, UpdaterAskTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int64_t>& info) {
                           return info.param == 0 ? std::string("Exactly3MiB")
                                                  : std::string("OneByteMore");
                         });

TEST_F(UpdaterTest, DecliningALargeDownloadQuits) {
  engine::Application::SetInternetReachability(engine::NetworkReachability::ViaCarrierDataNetwork);
  assets::Manifest m = ServePackage(PaddingForTotal(Updater::kAskDownloadBytes + 4096));
  LoadBootScene();
  ASSERT_TRUE(StepUntil([&] { return HasStep(12); }));
  auto box = MessageBox::showed().empty() ? nullptr : MessageBox::showed().back();
  ASSERT_TRUE(box);
  box->HandleEvent(EventId::No);
  EXPECT_TRUE(engine::Application::IsQuitting());
  StepFrames(3);
  EXPECT_EQ(BundleRequests(m), 0);
  EXPECT_EQ(Phase(), BootPhase::Running);  // not a failure: the app quits
}

TEST_F(UpdaterTest, AManifestKeySettingThatHoldsNoKeyFailsTheBootBeforeAnyRequest) {
  assets::Manifest m = ServePackage();
  LoadBootScene();
  // Falling back to the unauthenticated mode would let any manifest in.
  updater_->manifestPublicKey = "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n";
  ASSERT_TRUE(StepUntil([&] { return Phase() == BootPhase::Failed; }));
  EXPECT_EQ(Reason().rfind("package initialisation: ", 0), 0u) << Reason();
  StepFrames(3);
  EXPECT_EQ(Tips(), "资源加载失败");
  EXPECT_EQ(server_->TotalCdnRequests(), 0);
  EXPECT_EQ(BundleRequests(m), 0);
}

class UpdaterAndroidTest : public UpdaterTest {
 protected:
  // The package built into the app: its manifest, and every file listed as built in unless
  // `listFiles` is false.
  assets::Manifest BuildIntoApp(bool listFiles = true) {
    assets::Manifest m = Pack(SharedPackage().content, dir_ / "app/BuildinFiles/Main");
    nlohmann::json list = {{"BuildinFiles", nlohmann::json::array()}};
    if (listFiles)
      for (const auto& b : m.bundles) list["BuildinFiles"].push_back(b.fileName);
    testsupport::WriteFile(dir_ / "app/Resources/BuildinFileManifest.json", list.dump());
    return m;
  }
  static std::string UnpackFlag() {
    return engine::Prefs::GetString("__buildin_unpacked__Bool", "");
  }
};

TEST_F(UpdaterAndroidTest, TheFirstRunUnpacksTheBuiltInFilesAndTheNextSkipsIt) {
  engine::Application::SetPlatform(engine::Platform::Android);
  assets::Manifest m = ServePackage();
  BuildIntoApp();
  ASSERT_TRUE(Boot());
  ASSERT_TRUE(LoginActive()) << Tips();
  EXPECT_EQ(UnpackFlag(), "True");
  EXPECT_TRUE(TipsSeen("首次进入游戏解压文件（不占流量）"));
  EXPECT_EQ(StepIds(),
            (std::vector<int>{1, 2, 3, 6, 7, 10, 11, 15, 17, 19}));  // nothing to download
  EXPECT_EQ(BundleRequests(m), 0);
  for (const auto& b : m.bundles)
    EXPECT_TRUE(fs::exists(dir_ / "data/AssetCache/Main" / b.fileName));

  // Without the unpack, a file missing from the cache is the downloader's (copied from the app).
  Restart();
  fs::remove(dir_ / "data/AssetCache/Main" / m.bundles.front().fileName);
  ASSERT_TRUE(Boot());
  ASSERT_TRUE(LoginActive()) << Tips();
  EXPECT_TRUE(HasStep(12));
  EXPECT_FALSE(TipsSeen("首次进入游戏解压文件"));
  EXPECT_EQ(BundleRequests(m), 0);
}

TEST_F(UpdaterAndroidTest, WithoutBuiltInFilesTheFlagStaysUnset) {
  engine::Application::SetPlatform(engine::Platform::Android);
  ServePackage();
  engine::ConsoleCapture console;
  ASSERT_TRUE(Boot());
  ASSERT_TRUE(LoginActive()) << Tips();
  // No manifest before the first update: there is no unpacker to make.
  EXPECT_TRUE(console.Has(engine::LogLevel::Info, "[GameLog] UnpackerFiles 首次启动是空包？"));
  EXPECT_EQ(UnpackFlag(), "");
  EXPECT_TRUE(HasStep(12));
}

TEST_F(UpdaterAndroidTest, AnUnpackerWithNothingToUnpackGoesOnAndLeavesTheFlagUnset) {
  // The app holds the package's manifest but lists none of its files as built in: there is an
  // unpacker, with zero files. It must not be waited for (it is never begun) nor mark the run.
  engine::Application::SetPlatform(engine::Platform::Android);
  assets::Manifest m = ServePackage();
  BuildIntoApp(/*listFiles=*/false);
  engine::ConsoleCapture console;
  ASSERT_TRUE(Boot());
  ASSERT_TRUE(LoginActive()) << Tips() << " " << Reason();
  ASSERT_TRUE(updater_ == nullptr);
  EXPECT_FALSE(console.Contains("UnpackerFiles"));
  EXPECT_FALSE(TipsSeen("首次进入游戏解压文件"));
  EXPECT_EQ(UnpackFlag(), "");  // checked again at the next start
  EXPECT_EQ(BundleRequests(m), static_cast<int>(m.bundles.size()));
}

// Counts the opens of one file (by any thread of the process).
class OpenCounter {
 public:
  explicit OpenCounter(const fs::path& file) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Closes too: identical unread events are merged, an open and a close between are not.
    if (fd_ >= 0) ::inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_CLOSE);
  }
  ~OpenCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenCounter(const OpenCounter&) = delete;
  OpenCounter& operator=(const OpenCounter&) = delete;
  int Count() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->mask & IN_OPEN) ++count_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return count_;
  }

 private:
  int fd_ = -1;
  int count_ = 0;
};

TEST_F(UpdaterAndroidTest, ADamagedBuiltInFileFailsTheUnpackAfterTwoRetriesAndLeavesTheFlagUnset) {
  engine::Application::SetPlatform(engine::Platform::Android);
  assets::Manifest m = ServePackage();
  BuildIntoApp();
  const std::string damaged = m.bundles.front().fileName;
  const fs::path file = dir_ / "app/BuildinFiles/Main" / damaged;
  std::string bytes = ReadBytes(file);
  bytes[0] = static_cast<char>(bytes[0] ^ 0xFF);
  testsupport::WriteFile(file, bytes);
  OpenCounter opens(file);
  engine::ConsoleCapture console;
  ASSERT_TRUE(Boot()) << "queries " << server_->Queries().size() << " " << Tips();
  EXPECT_EQ(Tips(), "资源加载失败");
  EXPECT_EQ(Phase(), BootPhase::Failed);
  EXPECT_EQ(Reason().rfind("解压文件错误 " + damaged, 0), 0u) << Reason();
  EXPECT_TRUE(console.Has(engine::LogLevel::Error,
                          std::string(GameLog::kErrorPrefix) + "解压文件错误 " + damaged));
  // One copy and two more tries, then the error; nothing is downloaded instead.
  ASSERT_TRUE(StepUntil([&] { return updater_->m_unpacker->IsDone(); }));
  EXPECT_EQ(opens.Count(), 3);
  EXPECT_EQ(BundleRequests(m), 0);
  EXPECT_EQ(UnpackFlag(), "");
  EXPECT_FALSE(HasStep(12));
  EXPECT_FALSE(LoginActive());
}

// One failing step of the chain: what to break, the last report before the failure, the error
// line each failed file gets, and how the failure is published.
struct FailingStep {
  const char* name;
  std::function<void(devserver::VersionServer&, const assets::Manifest&)> arrange;
  int lastStep;
  const char* logged = nullptr;
  int files = 0;
  const char* reason = "";  // the start of the published reason
};

class UpdaterFailingStepTest : public UpdaterTest,
                               public ::testing::WithParamInterface<FailingStep> {};

TEST_P(UpdaterFailingStepTest, ShowsTheFailureAndStopsTheChain) {
  const FailingStep& c = GetParam();
  assets::Manifest m = ServePackage();
  c.arrange(*server_, m);
  engine::ConsoleCapture console;
  ASSERT_TRUE(Boot());
  EXPECT_EQ(Tips(), "资源加载失败");
  EXPECT_EQ(Phase(), BootPhase::Failed);
  EXPECT_EQ(Reason().rfind(c.reason, 0), 0u) << Reason();
  EXPECT_EQ(StepIds().back(), c.lastStep);
  EXPECT_FALSE(HasStep(15));
  EXPECT_FALSE(LoginActive());
  if (c.logged) {
    // The other files go on after the first failure; the downloader ends once all are done.
    ASSERT_TRUE(StepUntil([&] { return updater_->m_downloader->IsDone(); }));
    EXPECT_EQ(Tips(), "资源加载失败");
    int lines = 0;
    for (const auto& line : console.Lines(engine::LogLevel::Error))
      lines += line.find(c.logged) != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, c.files) << ::testing::PrintToString(console.Lines(engine::LogLevel::Warning));
  } else {
    EXPECT_FALSE(console.Lines(engine::LogLevel::Warning).empty());
  }
  StepFrames(5);  // nothing further happens
  EXPECT_EQ(Tips(), "资源加载失败");
  EXPECT_FALSE(HasStep(15));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, UpdaterFailingStepTest,
    ::testing::Values(FailingStep{"Version",
                                  [](devserver::VersionServer& server, const assets::Manifest&) {
                                    server.SetFault("PackageManifest_Main.version",
                                                    devserver::Fault::Status(404));
                                  },
                                  11, nullptr, 0, "package version: "},
                      FailingStep{"Manifest",
                                  [](devserver::VersionServer& server, const assets::Manifest&) {
                                    server.SetFault("PackageManifest_Main_1.0.0.json",
                                                    devserver::Fault::Status(500));
                                  },
                                  11, nullptr, 0, "package manifest: "},
                      FailingStep{"OneFile",
                                  [](devserver::VersionServer& server, const assets::Manifest& m) {
                                    server.SetFault(m.bundles.back().fileName,
                                                    devserver::Fault::Status(404));
                                  },
                                  13, "下载文件错误 ", 1, "下载文件错误 "},
                      FailingStep{
                          "TwoFiles",
                          [](devserver::VersionServer& server, const assets::Manifest& m) {
                            server.SetFault(m.bundles[0].fileName, devserver::Fault::WrongBytes());
                            server.SetFault(m.bundles[1].fileName, devserver::Fault::Status(503));
                          },
                          13, "下载文件错误 ", 2, "下载文件错误 "}),
    [](const ::testing::TestParamInfo<FailingStep>& info) { return std::string(info.param.name); });

// A version or manifest request whose server never answers waits until the engine clock passes
// its time-out, whatever real time does, and then fails the boot.
struct StalledRequest {
  const char* name;
  const char* file;
  double timeoutSeconds;
  const char* reason;
};

class UpdaterStalledRequestTest : public UpdaterTest,
                                  public ::testing::WithParamInterface<StalledRequest> {
 protected:
  // The stall cut (which would try the fallback address) waits longer than the request's own
  // time-out here, so the time-out is what ends the request.
  void SetUp() override {
    UpdaterTest::SetUp();
    assets::TransferLoop::Settings().stallTimeout = std::chrono::seconds(1000);
  }
  void TearDown() override {
    assets::TransferLoop::Settings() = savedTransfers_;
    UpdaterTest::TearDown();
  }
  assets::TransferSettings savedTransfers_ = assets::TransferLoop::Settings();

  // Frames with the engine clock standing still, until `done` (bounded by wall-clock time).
  bool StepFrozenUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine::Engine::Step(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};

TEST_P(UpdaterStalledRequestTest, FailsOnceTheEngineClockPassesTheTimeOutAndNotBefore) {
  const StalledRequest& c = GetParam();
  ServePackage();
  server_->SetFault(c.file, devserver::Fault::Stall(10));  // far beyond the test's real time
  // The clock stands still from the start, so the request's deadline is start + time-out.
  const double start = clock_.now();
  LoadBootScene();
  ASSERT_TRUE(StepFrozenUntil([&] { return server_->CdnRequestCount(c.file) > 0; }));
  for (double before : {c.timeoutSeconds / 2, c.timeoutSeconds - 0.05}) {
    clock_.Set(start + before);
    int frames = 0;
    StepFrozenUntil([&] { return ++frames > 10 || Phase() != BootPhase::Running; });
    EXPECT_EQ(Phase(), BootPhase::Running) << before << " s: " << Reason();
    EXPECT_NE(Tips(), "资源加载失败") << before;
    EXPECT_EQ(server_->CdnRequestCount(c.file), 1) << before;  // still the first request
  }
  clock_.Set(start + c.timeoutSeconds + 0.05);
  ASSERT_TRUE(StepFrozenUntil([&] { return Phase() == BootPhase::Failed; }));
  EXPECT_EQ(Tips(), "资源加载失败");
  EXPECT_EQ(Reason().rfind(c.reason, 0), 0u) << Reason();
  EXPECT_NE(Reason().find("timed out : "), std::string::npos) << Reason();
  EXPECT_NE(Reason().find(c.file), std::string::npos) << Reason();
  EXPECT_EQ(server_->CdnRequestCount(c.file), 1);
  EXPECT_FALSE(HasStep(13));
  EXPECT_FALSE(LoginActive());
}

INSTANTIATE_TEST_SUITE_P(Requests, UpdaterStalledRequestTest,
                         ::testing::Values(StalledRequest{"Version", "PackageManifest_Main.version",
                                                          60, "package version: "},
                                           StalledRequest{"Manifest",
                                                          "PackageManifest_Main_1.0.0.json", 30,
                                                          "package manifest: "}),
                         [](const ::testing::TestParamInfo<StalledRequest>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(UpdaterTest, AFileThatFailsEveryTryIsAskedForFourTimes) {
  // The first try and three more (main and fallback URL in turn, both this CDN), then the error.
  assets::Manifest m = ServePackage();
  const std::string broken = m.bundles.back().fileName;
  server_->SetFault(broken, devserver::Fault::Status(404));
  ASSERT_TRUE(Boot());
  ASSERT_EQ(Phase(), BootPhase::Failed);
  ASSERT_TRUE(StepUntil([&] { return updater_->m_downloader->IsDone(); }));
  EXPECT_EQ(server_->CdnRequestCount(broken), 4);
  EXPECT_EQ(Reason().rfind("下载文件错误 " + broken + ": ", 0), 0u) << Reason();
}

TEST_F(UpdaterTest, ADownloadThatEndsFailedWithoutAFileErrorStillShowsTheFailure) {
  assets::Manifest m = ServePackage();
  server_->SetFault(m.bundles.front().fileName, devserver::Fault::Stall(5));
  LoadBootScene();
  ASSERT_TRUE(StepUntil([&] { return HasStep(13); }));
  updater_->m_downloader->CancelDownload();
  ASSERT_TRUE(StepUntil([&] { return Phase() == BootPhase::Failed; }));
  EXPECT_EQ(Tips(), "资源加载失败");
  EXPECT_EQ(Reason().rfind("download: ", 0), 0u) << Reason();
  EXPECT_FALSE(HasStep(15));
}

TEST_F(UpdaterTest, AFailedPackageInitialisationShowsTheFailure) {
  ServePackage();
  // The cache cannot be created where a plain file is in the way.
  fs::create_directories(dir_ / "data");
  testsupport::WriteFile(dir_ / "data/AssetCache", "not a folder");
  ASSERT_TRUE(Boot());
  EXPECT_EQ(Tips(), "资源加载失败");
  EXPECT_EQ(StepIds().back(), 10);
  EXPECT_EQ(Reason().rfind("package initialisation: ", 0), 0u) << Reason();
}

TEST_F(UpdaterTest, AMissingLogicModuleShowsTheFailureInsteadOfTheLastTip) {
  WriteContent(dir_ / "content");
  fs::remove(dir_ / "content" / (kDll + "HotUpdateScripts.dll.bytes"));
  Pack(dir_ / "content", dir_ / "cdn");
  StartServer(dir_ / "cdn", "1.2.3");
  LoadBootScene();
  ASSERT_TRUE(StepUntil([&] { return HasStep(17); }));
  ASSERT_TRUE(StepUntil([&] { return Phase() == BootPhase::Failed; }));
  EXPECT_EQ(Tips(), "资源加载失败");
  EXPECT_EQ(Reason(), "DLL not found in: " + kDll + "HotUpdateScripts.dll.bytes");
  StepFrames(5);
  EXPECT_FALSE(HasStep(19));
  EXPECT_FALSE(LoginActive());
  EXPECT_EQ(Phase(), BootPhase::Failed);
}

}  // namespace
}  // namespace korvo::test
