// The app-package branch end to end: a version record announcing a newer app stops the boot
// before the asset package is touched; an APK URL goes to the in-app installer, any other URL
// is handed to the system.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/E2eHarness.h"
#include "tests/support/TempDir.h"
#include "tools/korvo-server/VersionServer.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(E2eApkBootTest, ANewerAppStopsTheBootBeforeAnyPackageFileIsFetched) {
  testsupport::TempDir dir("korvo-e2e-apk");
  PrepareBuiltin(dir / "builtin");
  BuiltPackage p = PackWithCli(PackageSpec{}, dir / "work", dir / "cdn");
  ASSERT_TRUE(p.ok) << p.error;
  testsupport::WriteFile(dir / "game.apk", PseudoRandomBytes(50000, 21));

  struct Case {
    const char* name;
    bool servedApk;
    const char* expected;  // a line of the output
  } cases[] = {
      {"an APK URL goes to the installer", true,
       "| 更新版本后才能进入游戏 | App:1.0.0 Res:0 | installer"},
      {"a store page is opened by the system", false, "korvo-boot: open http://127.0.0.1:9/store"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvo::devserver::ServerOptions so;
    so.packageDir = dir / "cdn";
    so.version = "1.0.1";
    if (c.servedApk) {
      so.apkFile = dir / "game.apk";
    } else {
      so.apk = "http://127.0.0.1:9/store";
    }
    korvo::devserver::VersionServer server(so);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;

    BootArgs a;
    a.server = server.VersionUrl();
    a.data = dir / ("data" + std::to_string(n++));
    a.builtin = dir / "builtin";
    BootResult r = RunBoot(a, dir.Path());
    EXPECT_EQ(r.exitCode, 3) << r.Describe();
    EXPECT_EQ(r.BootPhase(), "app update required");
    EXPECT_THAT(r.out, HasSubstr(c.expected)) << r.Describe();
    EXPECT_THAT(r.err, HasSubstr("app 1.0.0, newest 1.0.1"));
    EXPECT_THAT(r.out, Not(HasSubstr("加载资源中")));
    EXPECT_EQ(server.TotalCdnRequests(), 0);
    EXPECT_FALSE(fs::exists(CacheFolder(a.data)));
  }
}

}  // namespace
}  // namespace e2e
