// korvo-boot end to end against nginx: packages built by korvo-pack into a folder nginx serves,
// the version record from the development server pointing its "cdn" at nginx, a data folder
// and a built-in folder per test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "tests/e2e/E2eHarness.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TempDir.h"
#include "tools/korvo-server/VersionServer.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Tests start nginx themselves through StartServers, and all boots of a test share data_, so a
// later boot meets the cache left by an earlier one. logSeen_ marks how much of the access log has
// already been counted, which lets one nginx serve several boots while each is judged on its own
// requests.
class E2eNginxBootTest : public BootTest {
 protected:
  E2eNginxBootTest() : BootTest("korvo-e2e") {}

  void SetUp() override {
    // The need for nginx is checked before the base class prepares anything.
    TESTSUPPORT_REQUIRE_NGINX();
    BootTest::SetUp();
  }

  // nginx has to run first, because its URL becomes the "cdn" member of the version record. A
  // caller's options are copied, but root and urlPrefix are then overwritten, since Pack and the
  // URLs depend on them. If nginx does not start, the fatal assertion leaves this function before
  // the version server is started.
  void StartServers(const testsupport::NginxOptions* options = nullptr) {
    testsupport::NginxOptions o;
    if (options) o = *options;
    o.root = cdn_;
    o.urlPrefix = "/cdn";
    // Tests pack only after this call, so the folder nginx serves has to be created here.
    fs::create_directories(cdn_);
    nginx_ = std::make_unique<testsupport::NginxServer>(o);
    std::string error;
    ASSERT_TRUE(nginx_->Start(&error)) << error;
    korvo::devserver::ServerOptions so;
    so.cdn = nginx_->Url();
    StartVersionServer(so);
  }

  // Hides the base overload and fixes the data folder to data_. A test that needs another folder
  // sets the data member of the result, as the download-size test does.
  BootArgs Args(std::vector<std::string> extra = {}) const {
    return BootTest::Args(data_, std::move(extra));
  }

  // Requests nginx logged since the previous call, per file name.
  std::map<std::string, int> NewRequests() {
    // Each call uses up what it returns, so a result needed twice must be kept in a variable. With
    // 500 bytes seen and a log of 800, only the last 300 are parsed. The std::min keeps substr
    // from throwing if the log is shorter than before; the result is then empty.
    std::string log = nginx_->AccessLog();
    std::string fresh = log.substr(std::min(logSeen_, log.size()));
    logSeen_ = log.size();
    return RequestsByFile(fresh);
  }
  // Drops the manifest files, which a boot may request even when no bundle is needed. The set also
  // loses the counts, so a file fetched twice looks the same as one fetched once.
  static std::set<std::string> BundleNames(const std::map<std::string, int>& requests) {
    std::set<std::string> out;
    for (const auto& [file, n] : requests)
      if (file.find("PackageManifest_") != 0) out.insert(file);
    return out;
  }

  // The initializer may use dir_ because base class members are constructed before those of this
  // class.
  fs::path data_ = dir_ / "data";
  std::unique_ptr<testsupport::NginxServer> nginx_;
  size_t logSeen_ = 0;
};

std::set<std::string> FileNames(const assets::Manifest& m) {
  std::set<std::string> out;
  for (const auto& b : m.bundles) out.insert(b.fileName);
  return out;
}

// Returns the first bundle holding an asset at that location, or null. The pointer goes into
// m.bundles, so the manifest must outlive it and its bundle list must stay unmodified.
const assets::BundleInfo* Find(const assets::Manifest& m, const std::string& location) {
  for (const auto& b : m.bundles)
    for (const auto& a : b.assets)
      if (a.location == location) return &b;
  return nullptr;
}

// Three boots run on one data folder, and NewRequests is read after each of them, so the requests
// of one boot never count towards the next.
TEST_F(E2eNginxBootTest, FirstBootDownloadsAllSecondNothingAndANewVersionOnlyWhatChanged) {
  StartServers();
  const std::string dll = "Assets/HotUpdateResources/Dll/";
  PackageSpec v1;
  v1.version = "1.0.0";
  v1.extraFiles = {{"Keep.dll.bytes", PseudoRandomBytes(40000, 1)},
                   {"Change.dll.bytes", PseudoRandomBytes(30000, 2)},
                   {"Drop.dll.bytes", PseudoRandomBytes(20000, 3)}};
  BuiltPackage p1 = Pack(v1);
  ASSERT_TRUE(p1.ok);

  // First boot: every file of the manifest exactly once, the cache holds them all, verified.
  BootResult first = Boot(Args({"--verbose"}));
  ASSERT_EQ(first.exitCode, 0) << first.Describe();
  EXPECT_THAT(first.out, HasSubstr(kLoginRunning));
  EXPECT_EQ(first.BootPhase(), "login scene loaded");
  EXPECT_THAT(first.out, HasSubstr("| 更新中："));
  EXPECT_THAT(first.out, HasSubstr("App:1.0.0 Res:1.0.0 |"));
  std::map<std::string, int> requests = NewRequests();
  EXPECT_EQ(BundleNames(requests), FileNames(p1.manifest));
  // The set comparison shows which files were fetched, and this loop that each was fetched once. A
  // file never requested reads as 0 here, because operator[] inserts it.
  for (const auto& b : p1.manifest.bundles) EXPECT_EQ(requests[b.fileName], 1) << b.fileName;
  std::string missing;
  EXPECT_TRUE(CacheHoldsAll(data_, p1.manifest, &missing)) << missing;
  EXPECT_EQ(AuditCache(data_), "");

  // The whole start-up ran in order in the one process: report steps, then the logic loader's
  // images and modules, then the login scene's logic.
  const std::vector<std::string> order = {
      "GameInitReport:start - 1 - 启动游戏",
      "GameInitReport:load_server - 2 - 开始加载服务器信息",
      "GameInitReport:load_server_end - 3 - 加载服务器信息结束",
      "GameInitReport:sdk_init_end - 6 - sdk初始化结束",
      "check apk version:1.0.0 == 1.0.0",
      "GameInitReport:check_apk - 7 - 检测apk版本",
      "GameInitReport:dlc_start - 10 - 初始化资源包",
      "GameInitReport:check_dlc - 11 - 检测资源包",
      "- 12 - 需要更新资源",
      "- 13 - 开始自动更新",
      "- 15 - 资源下载结束",
      "- 17 - 资源加载结束",
      "LoadMetadataForAOTAssembly:" + dll + "mscorlib.dll.bytes. mode:SuperSet ret:OK",
      "LoadMetadataForAOTAssembly:" + dll + "System.dll.bytes. mode:SuperSet ret:OK",
      "LoadMetadataForAOTAssembly:" + dll + "System.Core.dll.bytes. mode:SuperSet ret:OK",
      "Load HotUpdate Assembly:FightCore FightCore, Version=1.0.0",
      "Load HotUpdate Assembly:HotUpdateScripts HotUpdateScripts, Version=1.0.0",
      "- 19 - 逻辑模块初始化结束",
      "HotUpdateScripts: tables loaded, 欢迎来到游戏 (health shown 3 s)",
      "HotUpdateScripts: game logic running",
  };
  // Each search starts behind the previous match, so the lines must appear in this order, though
  // other output may stand between them. A line found only before its predecessor counts as
  // missing.
  size_t at = 0;
  for (const std::string& line : order) {
    size_t found = first.err.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" not found in order\n" << first.err;
    at = found + line.size();
  }

  // Second boot: the version and nothing else; no download reports.
  BootResult second = Boot(Args({"--verbose"}));
  ASSERT_EQ(second.exitCode, 0) << second.Describe();
  EXPECT_THAT(second.out, HasSubstr(kLoginRunning));
  EXPECT_THAT(second.out, Not(HasSubstr("| 更新中：")));
  EXPECT_THAT(second.err, Not(HasSubstr("- 12 - 需要更新资源")));
  // Step 15 is expected even with nothing to download, whereas step 12 must appear only when there
  // is an update.
  EXPECT_THAT(second.err, HasSubstr("- 15 - 资源下载结束"));
  EXPECT_EQ(BundleNames(NewRequests()), std::set<std::string>{});
  EXPECT_EQ(AuditCache(data_), "");

  // A new version: one file changed, one gone, one added, the rest unchanged.
  PackageSpec v2 = v1;
  // Copying v1 keeps "Keep.dll.bytes" identical, with the same size and seed. "Change.dll.bytes"
  // keeps its 30000 bytes and differs only by its seed, 4 instead of 2, so its size alone cannot
  // reveal the change.
  v2.version = "1.0.1";
  v2.extraFiles.erase("Drop.dll.bytes");
  v2.extraFiles["Change.dll.bytes"] = PseudoRandomBytes(30000, 4);
  v2.extraFiles["Add.dll.bytes"] = PseudoRandomBytes(10000, 5);
  BuiltPackage p2 = Pack(v2);
  ASSERT_TRUE(p2.ok);
  const assets::BundleInfo* changed = Find(p2.manifest, dll + "Change.dll.bytes");
  const assets::BundleInfo* added = Find(p2.manifest, dll + "Add.dll.bytes");
  // Looked up in the first manifest because the changed file is expected under a new name, and the
  // file under the old name must be gone after the update.
  const assets::BundleInfo* oldChanged = Find(p1.manifest, dll + "Change.dll.bytes");
  const assets::BundleInfo* dropped = Find(p1.manifest, dll + "Drop.dll.bytes");
  ASSERT_TRUE(changed && added && oldChanged && dropped);

  BootResult third = Boot(Args());
  ASSERT_EQ(third.exitCode, 0) << third.Describe();
  EXPECT_THAT(third.out, HasSubstr("App:1.0.0 Res:1.0.1 |"));
  EXPECT_THAT(third.out, HasSubstr(kLoginRunning));
  EXPECT_EQ(BundleNames(NewRequests()),
            (std::set<std::string>{changed->fileName, added->fileName}));
  missing.clear();
  EXPECT_TRUE(CacheHoldsAll(data_, p2.manifest, &missing)) << missing;
  std::vector<std::string> cached = CachedBundleFiles(data_);
  // CacheHoldsAll finds missing or damaged files but not surplus ones; comparing the whole set
  // also catches leftovers of version 1.0.0.
  EXPECT_EQ(std::set<std::string>(cached.begin(), cached.end()), FileNames(p2.manifest));
  EXPECT_FALSE(fs::exists(CacheFolder(data_) / dropped->fileName));
  EXPECT_FALSE(fs::exists(CacheFolder(data_) / oldChanged->fileName));
  EXPECT_EQ(testsupport::ReadFile(CacheFolder(data_) / assets::VersionFileName("Main")), "1.0.1");
  EXPECT_EQ(AuditCache(data_), "");
}

TEST_F(E2eNginxBootTest, FirstAndroidRunUnpacksTheBuiltInFilesInsteadOfDownloadingThem) {
  StartServers();
  PackageSpec layout;
  // The packer writes its built-in copies below the same built-in folder that the boot is given.
  // Only files under TextAsset match, so the others still have to come from nginx.
  layout.buildinOut = builtin_ / "BuildinFiles";
  layout.buildinMatch = {"Assets/HotUpdateResources/TextAsset/**"};
  BuiltPackage p = Pack(layout);
  ASSERT_TRUE(p.ok);
  std::set<std::string> buildin;
  for (const auto& e : fs::directory_iterator(builtin_ / "BuildinFiles/Main")) {
    std::string name = e.path().filename().string();
    if (name.find("PackageManifest_") != 0) buildin.insert(name);
  }
  // With an empty set the loops below would check nothing and the test would pass without any
  // built-in file.
  ASSERT_FALSE(buildin.empty());

  BootResult first = Boot(Args({"--platform", "android"}));
  ASSERT_EQ(first.exitCode, 0) << first.Describe();
  EXPECT_THAT(first.out, HasSubstr("| 首次进入游戏解压文件（不占流量） |"));
  EXPECT_THAT(first.out, HasSubstr(kLoginRunning));
  std::set<std::string> fetched = BundleNames(NewRequests());
  for (const std::string& name : buildin) EXPECT_EQ(fetched.count(name), 0u) << name;
  std::set<std::string> expected = FileNames(p.manifest);
  for (const std::string& name : buildin) expected.erase(name);
  // The files fetched must be the manifest minus the built-in ones: no built-in file downloaded,
  // and no other file left out.
  EXPECT_EQ(fetched, expected);
  std::string missing;
  EXPECT_TRUE(CacheHoldsAll(data_, p.manifest, &missing)) << missing;
  EXPECT_EQ(AuditCache(data_), "");

  // The flag is stored: the second run neither unpacks nor downloads.
  BootResult second = Boot(Args({"--platform", "android"}));
  ASSERT_EQ(second.exitCode, 0) << second.Describe();
  EXPECT_THAT(second.out, Not(HasSubstr("首次进入游戏解压文件")));
  EXPECT_THAT(second.out, Not(HasSubstr("| 更新中：")));
  EXPECT_EQ(BundleNames(NewRequests()), std::set<std::string>{});
}

// Packs a version whose files add up to exactly `total` bytes (a padding file takes up the rest).
BuiltPackage PackWithTotal(const fs::path& work, const fs::path& out, uint64_t total) {
  // Packs twice: a probe with 1000 bytes of padding measures the rest, then the padding grows by
  // the difference. If the probe totals 2,000,000 and 3,145,728 are wanted, the padding becomes
  // 1000 + 1,145,728 = 1,146,728 bytes.
  PackageSpec layout;
  layout.extraFiles["Padding.dll.bytes"] = std::string(1000, 'p');
  BuiltPackage probe = PackWithCli(layout, work / "probe", work / "probe-out");
  // A probe already above the total is returned as it is, because the unsigned subtraction below
  // would wrap. The caller notices by comparing totalBytes.
  if (!probe.ok || probe.totalBytes > total) return probe;
  layout.extraFiles["Padding.dll.bytes"] = PseudoRandomBytes(1000 + total - probe.totalBytes, 9);
  return PackWithCli(layout, work, out);
}

TEST_F(E2eNginxBootTest, OffTheLocalNetworkOnlyADownloadAboveThreeMegabytesAsks) {
  StartServers();
  // 3,145,728 is 3 * 1024 * 1024, so the first two cases sit on either side of the limit: exactly
  // three megabytes does not ask, one byte more does. The third repeats the larger size on the
  // local network, where no question is expected.
  struct Case {
    uint64_t total;
    const char* network;
    bool asks;
  } cases[] = {
      {3'145'728, "carrier", false},
      {3'145'729, "carrier", true},
      {3'145'729, "lan", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " on " + c.network);
    // Every case has its own package, work and data folders. A shared data folder would leave
    // later cases with cached files and a smaller download than the one under test.
    fs::path cdn = cdn_ / std::to_string(n);
    BuiltPackage p = PackWithTotal(dir_ / ("work" + std::to_string(n)), cdn, c.total);
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.totalBytes, c.total);
    // Redirects the running version server to this case's subfolder; nginx serves it without a
    // restart because it lies below its root.
    server_->SetRecordMember("cdn", nginx_->Url() + "/" + std::to_string(n));
    BootArgs a = Args({"--network", c.network});
    a.data = dir_ / ("data" + std::to_string(n));
    a.answer = "no";  // a dialog, if shown, is declined
    ++n;

    BootResult r = Boot(a);
    // The data folder is new, so the dialog counts every bundle of the manifest. Both sizes that
    // could ask round to 3.0MB, and the last line echoes the declined choice.
    const std::string dialog = "+-- 更新 --\n| 更新资源数：" +
                               std::to_string(p.manifest.bundles.size()) +
                               " 总大小：3.0MB\n+-- [1] 确定  [2] 取消\n> 取消\n";
    if (c.asks) {
      EXPECT_EQ(r.exitCode, 1) << r.Describe();
      EXPECT_THAT(r.out, HasSubstr(dialog));
      EXPECT_THAT(r.err, HasSubstr("the app quit after \"取消\""));
      EXPECT_EQ(CachedBundleFiles(a.data), std::vector<std::string>{});
    } else {
      EXPECT_EQ(r.exitCode, 0) << r.Describe();
      EXPECT_THAT(r.out, Not(HasSubstr("+-- 更新 --")));
      EXPECT_THAT(r.out, HasSubstr(kLoginRunning));
    }
    EXPECT_EQ(AuditCache(a.data), "");
  }
}

TEST_F(E2eNginxBootTest, APackageWithoutTheGameLogicModuleFailsTheBoot) {
  StartServers();
  PackageSpec layout;
  // This leaves out HotUpdateScripts only; FightCore is still packed. The boot therefore gets
  // through the download and the first module before it fails, which the log checks below rely on.
  layout.withLogicModules = false;
  ASSERT_TRUE(Pack(layout).ok);

  BootResult r = Boot(Args({"--verbose"}));
  EXPECT_EQ(r.exitCode, 1) << r.Describe();
  EXPECT_EQ(r.BootPhase(), "failed");
  EXPECT_EQ(r.BootReason(),
            "DLL not found in: Assets/HotUpdateResources/Dll/HotUpdateScripts.dll.bytes");
  EXPECT_THAT(r.out, HasSubstr("| 资源加载失败 |"));
  EXPECT_THAT(r.out, Not(HasSubstr(kLoginRunning)));
  EXPECT_THAT(r.err, HasSubstr("Load HotUpdate Assembly:FightCore"));
  EXPECT_THAT(r.err, Not(HasSubstr("Load HotUpdate Assembly:HotUpdateScripts")));
  EXPECT_THAT(r.err, HasSubstr("HotUpdateScripts.dll.bytes"));
  EXPECT_EQ(AuditCache(data_), "");
}

}  // namespace
}  // namespace e2e
