// The package updater in the authored boot scene: a real package built by the package builder,
// served by the local CDN (with per-file faults), updated into a cache on disk, the game logic
// loaded from it and the login scene entered.

#include "startup/Updater.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/BoxKorvoDll.h"
#include "core/GameLog.h"
#include "platform/assets/FileCache.h"
#include "platform/assets/Manifest.h"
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

class UpdaterTest : public BootSceneTest {
 protected:
  void SetUp() override {
    BootSceneTest::SetUp();
    engine::Application::SetSpawner([](const std::vector<std::string>&) { return true; });
  }

  // The sample package: the login scene, the logic modules (scrambled with the module table),
  // the metadata images, and a plain file of `paddingBytes` bytes.
  void WriteContent(size_t paddingBytes = 1000) {
    fs::path content = dir_ / "content";
    fs::remove_all(content);
    fs::copy(fs::path(KORVO_SOURCE_DIR) / "content/package", content, fs::copy_options::recursive);
    fs::create_directories(content / kDll);
    for (const char* name : {"mscorlib", "System", "System.Core"}) {
      fs::copy_file(fs::path(KORVO_SOURCE_DIR) / "content/logic/metadata" /
                        (std::string(name) + ".dll.bytes"),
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

  // Builds the package into `out` and returns its manifest.
  assets::Manifest Pack(const fs::path& out, const std::string& version = "1.0.0") {
    pack::PackResult r = pack::BuildPackage({dir_ / "content", out, "Main", version, std::nullopt});
    EXPECT_TRUE(r.ok) << r.error;
    return r.manifest;
  }
  static int64_t TotalBytes(const assets::Manifest& m) {
    int64_t total = 0;
    for (const auto& b : m.bundles) total += static_cast<int64_t>(b.fileSize);
    return total;
  }

  // The CDN serving a fresh build of the sample package.
  assets::Manifest ServePackage(size_t paddingBytes = 1000) {
    WriteContent(paddingBytes);
    assets::Manifest m = Pack(dir_ / "cdn");
    StartServer(dir_ / "cdn", "1.2.3");
    return m;
  }

  // One boot: the boot scene, frames until the login scene is active or the update failed.
  // Tips are sampled after each frame.
  bool Boot() {
    tips_.clear();
    LoadBootScene();
    return StepUntil([&] {
      if (view_) {
        std::string t = Tips();
        if (tips_.empty() || tips_.back() != t) tips_.push_back(t);
      }
      return LoginActive() || (updater_ && updater_->failedForTest() && Tips() == "资源加载失败");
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
};

TEST_F(UpdaterTest, FirstBootDownloadsThePackageLoadsTheLogicAndEntersTheLoginScene) {
  assets::Manifest m = ServePackage();
  ASSERT_TRUE(Boot());
  ASSERT_TRUE(LoginActive()) << Tips();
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
  EXPECT_EQ(StepIds(), (std::vector<int>{1, 2, 3, 6, 7, 10, 11, 15, 17, 19}));
  EXPECT_EQ(BundleRequests(m), 0);
}

TEST_F(UpdaterTest, OffTheLocalNetworkOnlyADownloadAboveThreeMegabytesAsks) {
  // Pack once to learn the other files' sizes, then size the padding file so the whole package
  // is exactly the threshold, or one byte more.
  WriteContent(1000);
  int64_t others = TotalBytes(Pack(dir_ / "probe")) - 1000;
  for (int64_t extra : {0, 1}) {
    SCOPED_TRACE(extra);
    TearDown();
    SetUp();
    engine::Application::SetInternetReachability(
        engine::NetworkReachability::ViaCarrierDataNetwork);
    assets::Manifest m =
        ServePackage(static_cast<size_t>(Updater::kAskDownloadBytes - others + extra));
    ASSERT_EQ(TotalBytes(m), Updater::kAskDownloadBytes + extra);
    LoadBootScene();
    ASSERT_TRUE(StepUntil([&] { return HasStep(12); }));
    auto box = Dialog("更新", "更新资源数：" + std::to_string(m.bundles.size()) + " 总大小：3.0MB",
                      "确定", "取消");
    if (extra == 0) {
      EXPECT_FALSE(box);
      EXPECT_TRUE(HasStep(13));
      continue;
    }
    ASSERT_TRUE(box);
    EXPECT_EQ(Tips(), "更新资源包：3.0MB");
    EXPECT_FALSE(HasStep(13));
    box->HandleEvent(EventId::Ok);
    EXPECT_EQ(Steps().back(), (ReportStep{14, "手动开始更新"}));
    ASSERT_TRUE(StepUntil([&] { return LoginActive(); }));
    EXPECT_FALSE(HasStep(13));
    EXPECT_TRUE(HasStep(15));
  }
}

TEST_F(UpdaterTest, DecliningALargeDownloadQuits) {
  WriteContent(1000);
  int64_t others = TotalBytes(Pack(dir_ / "probe")) - 1000;
  engine::Application::SetInternetReachability(engine::NetworkReachability::ViaCarrierDataNetwork);
  assets::Manifest m =
      ServePackage(static_cast<size_t>(Updater::kAskDownloadBytes - others + 4096));
  LoadBootScene();
  ASSERT_TRUE(StepUntil([&] { return HasStep(12); }));
  auto box = MessageBox::showed().empty() ? nullptr : MessageBox::showed().back();
  ASSERT_TRUE(box);
  box->HandleEvent(EventId::No);
  EXPECT_TRUE(engine::Application::IsQuitting());
  StepFrames(3);
  EXPECT_EQ(BundleRequests(m), 0);
}

class UpdaterAndroidTest : public UpdaterTest {
 protected:
  // The package built into the app, every file listed as built in.
  assets::Manifest BuildIntoApp() {
    assets::Manifest m = Pack(dir_ / "app/BuildinFiles/Main");
    nlohmann::json list = {{"BuildinFiles", nlohmann::json::array()}};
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

TEST_F(UpdaterAndroidTest, ADamagedBuiltInFileFailsTheUnpackAndLeavesTheFlagUnset) {
  engine::Application::SetPlatform(engine::Platform::Android);
  assets::Manifest m = ServePackage();
  BuildIntoApp();
  const std::string damaged = m.bundles.front().fileName;
  std::string bytes = ReadBytes(dir_ / "app/BuildinFiles/Main" / damaged);
  bytes[0] = static_cast<char>(bytes[0] ^ 0xFF);
  testsupport::WriteFile(dir_ / "app/BuildinFiles/Main" / damaged, bytes);
  engine::ConsoleCapture console;
  ASSERT_TRUE(Boot()) << "queries " << server_->Queries().size() << " " << Tips();
  EXPECT_EQ(Tips(), "资源加载失败");
  EXPECT_TRUE(console.Has(engine::LogLevel::Error,
                          std::string(GameLog::kErrorPrefix) + "解压文件错误 " + damaged));
  EXPECT_EQ(UnpackFlag(), "");
  EXPECT_FALSE(HasStep(12));
  EXPECT_FALSE(LoginActive());
}

TEST_F(UpdaterTest, EachFailingStepShowsTheFailureAndStopsTheChain) {
  struct Case {
    const char* name;
    std::function<void(const assets::Manifest&)> arrange;
    int lastStep;  // the last report before the failure
    const char* logged;
    int files = 0;
  } cases[] = {
      {"version",
       [&](const assets::Manifest&) {
         server_->SetFault("PackageManifest_Main.version", devserver::Fault::Status(404));
       },
       11, nullptr},
      {"manifest",
       [&](const assets::Manifest&) {
         server_->SetFault("PackageManifest_Main_1.0.0.json", devserver::Fault::Status(500));
       },
       11, nullptr},
      {"one file",
       [&](const assets::Manifest& m) {
         server_->SetFault(m.bundles.back().fileName, devserver::Fault::Status(404));
       },
       13, "下载文件错误 ", 1},
      {"two files",
       [&](const assets::Manifest& m) {
         server_->SetFault(m.bundles[0].fileName, devserver::Fault::WrongBytes());
         server_->SetFault(m.bundles[1].fileName, devserver::Fault::Status(503));
       },
       13, "下载文件错误 ", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    assets::Manifest m = ServePackage();
    c.arrange(m);
    engine::ConsoleCapture console;
    ASSERT_TRUE(Boot());
    EXPECT_EQ(Tips(), "资源加载失败");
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
      EXPECT_EQ(lines, c.files) << ::testing::PrintToString(
          console.Lines(engine::LogLevel::Warning));
    } else {
      EXPECT_FALSE(console.Lines(engine::LogLevel::Warning).empty());
    }
    StepFrames(5);  // nothing further happens
    EXPECT_EQ(Tips(), "资源加载失败");
    EXPECT_FALSE(HasStep(15));
  }
}

TEST_F(UpdaterTest, ADownloadThatEndsFailedWithoutAFileErrorStillShowsTheFailure) {
  assets::Manifest m = ServePackage();
  server_->SetFault(m.bundles.front().fileName, devserver::Fault::Stall(5));
  LoadBootScene();
  ASSERT_TRUE(StepUntil([&] { return HasStep(13); }));
  updater_->m_downloader->CancelDownload();
  ASSERT_TRUE(StepUntil([&] { return Tips() == "资源加载失败"; }));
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
}

TEST_F(UpdaterTest, AMissingLogicModuleShowsTheFailureInsteadOfTheLastTip) {
  WriteContent();
  fs::remove(dir_ / "content" / (kDll + "HotUpdateScripts.dll.bytes"));
  Pack(dir_ / "cdn");
  StartServer(dir_ / "cdn", "1.2.3");
  LoadBootScene();
  ASSERT_TRUE(StepUntil([&] { return HasStep(17); }));
  ASSERT_TRUE(StepUntil([&] { return Tips() == "资源加载失败"; }));
  StepFrames(5);
  EXPECT_FALSE(HasStep(19));
  EXPECT_FALSE(LoginActive());
}

}  // namespace
}  // namespace korvo::test
