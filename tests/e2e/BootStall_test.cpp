// A CDN file that stalls past the stall time-out. The boot runs in this process (the whole boot
// session of korvo-boot) with the time-out shortened from 20 s to 0.3 s; the healthy boot
// afterwards is the korvo-boot program itself.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "apps/korvo-boot/BootSession.h"
#include "tests/e2e/E2eHarness.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"
#include "tools/korvo-server/VersionServer.h"

namespace e2e {
namespace {

using korvo::devserver::Fault;
using ::testing::HasSubstr;

class E2eStallBootTest : public BootTest {
 protected:
  E2eStallBootTest() : BootTest("korvo-e2e-stall") {}

  void SetUp() override {
    BootTest::SetUp();
    PackageSpec spec;
    spec.extraFiles["Big.dll.bytes"] = PseudoRandomBytes(300000, 11);
    package_ = PackWithCli(spec, dir_ / "work", cdn_);
    ASSERT_TRUE(package_.ok) << package_.error;
    for (const auto& b : package_.manifest.bundles)
      if (b.fileName.find("_big.dll.bytes_") != std::string::npos) big_ = b.fileName;
    ASSERT_FALSE(big_.empty());
    StartVersionServer({});
  }

  // One boot in this process; the boot screen goes to a file.
  korvo::bootapp::BootOutcome BootHere(const fs::path& data, std::string* screen) {
    korvo::bootapp::BootOptions o;
    o.server = server_->VersionUrl();
    o.data = data;
    o.builtin = builtin_;
    o.answer = korvo::bootapp::Answer::Ok;
    o.timeoutSeconds = 60;
    o.stallTimeoutSeconds = 0.2;
    const fs::path log = dir_ / "screen.txt";
    std::FILE* out = std::fopen(log.c_str(), "w");
    korvo::bootapp::BootOutcome r = korvo::bootapp::RunBoot(o, out, nullptr);
    std::fclose(out);
    *screen = testsupport::ReadFile(log);
    return r;
  }

  BuiltPackage package_;
  std::string big_;
};

TEST_F(E2eStallBootTest, AFileThatNeverAnswersFailsTheBootAndAHealthyBootCompletesIt) {
  const fs::path data = dir_ / "data";
  server_->SetFault(big_, Fault::Stall(30));

  std::string screen;
  const auto started = std::chrono::steady_clock::now();
  korvo::bootapp::BootOutcome failed = BootHere(data, &screen);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(failed.exitCode, korvo::bootapp::kBootFailed) << failed.text << screen;
  ASSERT_TRUE(failed.boot.has_value());
  EXPECT_EQ(failed.boot->phase, korvo::BootPhase::Failed);
  EXPECT_THAT(failed.boot->reason, HasSubstr(big_));
  EXPECT_THAT(screen, HasSubstr("| 资源加载失败 |"));
  EXPECT_THAT(failed.text, HasSubstr("下载文件错误 " + big_));
  // Four tries, each ended by the time-out, not by the server giving up after 30 s.
  EXPECT_EQ(server_->CdnRequestCount(big_), 4);
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(AuditCache(data), "");
  EXPECT_FALSE(fs::exists(CacheFolder(data) / big_));

  server_->ClearFaults();
  BootResult healthy = Boot(Args(data));
  EXPECT_EQ(healthy.exitCode, 0) << healthy.Describe();
  std::string missing;
  EXPECT_TRUE(CacheHoldsAll(data, package_.manifest, &missing)) << missing;
  EXPECT_EQ(AuditCache(data), "");
}

TEST_F(E2eStallBootTest, AFileStalledMidBodyIsCutByTheTimeOutAndTriedAgain) {
  const fs::path data = dir_ / "data";
  server_->SetFault(big_, Fault::StallMidBody(30).Times(1));

  std::string screen;
  const auto started = std::chrono::steady_clock::now();
  korvo::bootapp::BootOutcome r = BootHere(data, &screen);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(r.exitCode, korvo::bootapp::kBooted) << r.text << screen;
  ASSERT_TRUE(r.boot.has_value());
  EXPECT_EQ(r.boot->phase, korvo::BootPhase::GameSceneLoaded);
  EXPECT_EQ(server_->CdnRequestCount(big_), 2);
  // Cut soon after the last byte, well before the server's own 30 s.
  EXPECT_LT(took, std::chrono::seconds(5));
  std::string missing;
  EXPECT_TRUE(CacheHoldsAll(data, package_.manifest, &missing)) << missing;
  EXPECT_EQ(AuditCache(data), "");
}

}  // namespace
}  // namespace e2e
