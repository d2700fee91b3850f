// korvo-boot end to end: the program boots the package the build produced from its own local
// server into the login scene, with a data folder per test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "apps/korvo-boot/BootOptions.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/Texture2D.h"
#include "tests/platform/audio/AudioFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/Network.h"
#include "tests/support/TempDir.h"

namespace {

using korvo::test::Mix;
using ::testing::HasSubstr;
using ::testing::Not;

struct BootRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class KorvoBootTest : public korvo::test::EngineTest {
 protected:
  BootRun Boot(std::vector<std::string> args, std::vector<std::string> env = {}) {
    std::vector<std::string> argv = {KORVO_BOOT_EXE, "--data", (dir_ / "data").string(),
                                     "--timeout", "60"};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildOptions o;
    o.argv = argv;
    o.env = std::move(env);
    o.stdoutFile = dir_ / ("out" + std::to_string(runs_) + ".txt");
    o.stderrFile = dir_ / ("err" + std::to_string(runs_) + ".txt");
    ++runs_;
    testsupport::ChildProcess child;
    std::string error;
    EXPECT_TRUE(child.Spawn(o, &error)) << error;
    EXPECT_TRUE(child.Wait(std::chrono::seconds(90))) << "korvo-boot did not end";
    BootRun r;
    r.exitCode = child.ExitCode();
    r.out = child.Stdout();
    r.err = child.Stderr();
    return r;
  }

  testsupport::TempDir dir_{"korvo-boot-e2e"};
  int runs_ = 0;
};

// The login scene's logic starts the services: the tables load, the login music (392 Hz) and
// the start click (1320 Hz) reach the sound output (OpenAL's wave-file driver here), and game
// time pauses and resumes.
TEST_F(KorvoBootTest, TheLoginSceneStartsTheServicesPlaysItsMusicAndClicks) {
  const std::filesystem::path wav = dir_ / "login.wav";
  {
    std::ofstream conf(dir_ / "alsoft.conf");
    conf << "[general]\ndrivers = wave\nfrequency = 48000\nchannels = mono\n"
            "sample-type = int16\n[wave]\nfile = "
         << wav.string() << "\n";
  }
  BootRun r = Boot({"--verbose", "--login-seconds", "1.5"},
                   {"ALSOFT_CONF=" + (dir_ / "alsoft.conf").string(), "ALSOFT_LOGLEVEL=0",
                    "KORVO_AUDIO_DEVICE="});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const size_t tables = r.err.find("HotUpdateScripts: tables loaded, 欢迎来到游戏");
  const size_t music = r.err.find("HotUpdateScripts: login music 101");
  const size_t pause = r.err.find("PauseGame:True");
  const size_t resume = r.err.find("PauseGame:False");
  ASSERT_NE(tables, std::string::npos) << r.err;
  EXPECT_LT(tables, music);
  EXPECT_LT(pause, resume);
  EXPECT_NE(resume, std::string::npos);
  EXPECT_THAT(r.err, Not(HasSubstr("音乐文件不存在")));

  std::ifstream in(wav, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  auto clipResult = assets::AudioClip::DecodeWav(
      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(clipResult) << clipResult.error();
  auto clip = std::move(clipResult).value();
  const std::vector<float>& s = clip->data();
  ASSERT_GT(s.size(), 24000u);  // at least half a second was mixed
  const double noise = Mix::PowerAt(s, 1000);
  EXPECT_GT(Mix::PowerAt(s, 392), 100 * noise);
  EXPECT_GT(Mix::PowerAt(s, 1320), 100 * noise);
}

TEST_F(KorvoBootTest, BootsIntoTheLoginSceneAndAgainFromTheCache) {
  BootRun first = Boot({"--answer", "ok"});
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  // Before the first step says anything the line has no empty tips cell; the bar shows its
  // percentage from its first line.
  EXPECT_THAT(first.out, HasSubstr("\n| App:1.0.0 Res:0 |\n"));
  EXPECT_THAT(first.out, Not(HasSubstr("|  |")));
  EXPECT_THAT(first.out,
              HasSubstr("| 加载资源中…… | [--------------------] 0% | App:1.0.0 Res:0 |"));
  EXPECT_THAT(first.out, HasSubstr("| 更新中："));
  EXPECT_THAT(first.out,
              HasSubstr("| 资源检测完成 | [####################] 100% | App:1.0.0 Res:1.0.0-"));
  EXPECT_THAT(first.out, HasSubstr("korvo-boot: login scene running"));
  // The login music and click were still loading when the run ended: no missing files.
  EXPECT_THAT(first.err, Not(HasSubstr("音乐文件不存在")));

  // Everything is cached now: the second boot downloads nothing.
  BootRun second = Boot({"--answer", "ok"});
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  EXPECT_THAT(second.out, Not(HasSubstr("| 更新中：")));
  EXPECT_THAT(second.out, HasSubstr("korvo-boot: login scene running"));
}

TEST_F(KorvoBootTest, FirstAndroidRunUnpacksTheBuiltinFiles) {
  BootRun r = Boot({"--platform", "android", "--answer", "ok"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_THAT(r.out,
              HasSubstr("| 首次进入游戏解压文件（不占流量） | [####################] 100% |"));
  // The list is a step of its own: the unpack's full bar does not stay beside it.
  EXPECT_THAT(r.out, HasSubstr("| 获取资源列表 | [--------------------] 0% |"));
  EXPECT_THAT(r.out, Not(HasSubstr("| 获取资源列表 | [####################] 100%")));
  // The whole package is built in: nothing is downloaded.
  EXPECT_THAT(r.out, Not(HasSubstr("更新资源包")));
  EXPECT_THAT(r.out, Not(HasSubstr("| 更新中：")));
  EXPECT_THAT(r.out, HasSubstr("korvo-boot: login scene running"));
}

TEST_F(KorvoBootTest, UnreachableVersionServiceFailsWithTheDialogText) {
  int port = testsupport::FreePort();
  ASSERT_NE(port, 0);
  BootRun r = Boot({"--server", "http://127.0.0.1:" + std::to_string(port) + "/tolvane/dld.php",
                    "--answer", "ok"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("+-- 错误 --\n| 版本初始化检测错误！\n+-- [1] 取消  [2] 确认\n"));
  EXPECT_THAT(r.err, HasSubstr("korvo-boot: failed: 错误: 版本初始化检测错误！"));
  EXPECT_THAT(r.out, Not(HasSubstr("login scene running")));
  // The last line carries the boot's own end and its reason.
  EXPECT_THAT(r.out, ::testing::EndsWith("korvo-boot: boot state: failed: load version info "
                                         "error:http://127.0.0.1:" +
                                         std::to_string(port) + "/tolvane/dld.php\n"));
}

TEST_F(KorvoBootTest, FileMissingOnTheCdnFailsTheUpdate) {
  namespace fs = std::filesystem;
  const fs::path cdn = dir_ / "cdn";
  fs::copy(KORVO_BOOT_PACKAGE_DIR, cdn, fs::copy_options::recursive);
  std::string removed;
  for (const auto& e : fs::directory_iterator(cdn)) {
    std::string name = e.path().filename().string();
    if (name.find("hotupdatescripts") != std::string::npos) removed = name;
  }
  ASSERT_NE(removed, "");
  fs::remove(cdn / removed);
  // An app with no built-in files, so that every file must come from the CDN.
  const fs::path builtin = dir_ / "builtin";
  fs::copy(KORVO_BOOT_BUILTIN_DIR, builtin, fs::copy_options::recursive);
  testsupport::WriteFile(builtin / "Resources/BuildinFileManifest.json", R"({"BuildinFiles": []})");

  BootRun r = Boot({"--package", cdn.string(), "--builtin", builtin.string(), "--answer", "ok"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_THAT(r.err, HasSubstr("korvo-boot: failed: 资源加载失败"));
  EXPECT_THAT(r.err, HasSubstr("下载文件错误 " + removed));
  EXPECT_THAT(r.out, Not(HasSubstr("login scene running")));
}

TEST_F(KorvoBootTest, LargeDownloadOffTheLocalNetworkAsksFirst) {
  // The sample package plus 4 MB: above the size that asks on mobile data.
  namespace fs = std::filesystem;
  const std::string content = (dir_ / "content").string();
  fs::copy(std::string(KORVO_SOURCE_DIR) + "/content/package", content,
           fs::copy_options::recursive);
  testsupport::WriteFile(dir_ / "content/Assets/HotUpdateResources/Other/big.bytes",
                         std::string(4 * 1024 * 1024, 'x'));
  const std::string metadata = std::string(KORVO_SOURCE_DIR) + "/content/logic/metadata/";
  testsupport::ChildOptions stage;
  stage.argv = {KORVO_PACK_EXE,
                "--content",
                content,
                "--out",
                (dir_ / "cdn").string(),
                "--version-from-content",
                "1.0.0",
                "--module",
                std::string("FightCore=") + KORVO_FIGHTCORE_MODULE,
                "--module",
                std::string("HotUpdateScripts=") + KORVO_HOTUPDATE_MODULE,
                "--metadata",
                metadata + "mscorlib.dll.bytes",
                "--metadata",
                metadata + "System.dll.bytes",
                "--metadata",
                metadata + "System.Core.dll.bytes",
                "--sign-key",
                korvo::bootapp::DefaultSigningKey().string()};
  stage.stdoutFile = dir_ / "stage.txt";
  stage.stderrFile = dir_ / "stage.txt";
  testsupport::ChildProcess staging;
  ASSERT_TRUE(staging.Spawn(stage));
  ASSERT_TRUE(staging.Wait(std::chrono::seconds(60)));
  ASSERT_EQ(staging.ExitCode(), 0) << staging.Stdout();

  const std::string cdn = (dir_ / "cdn").string();
  BootRun declined = Boot({"--package", cdn, "--network", "carrier", "--answer", "no"});
  EXPECT_EQ(declined.exitCode, 1) << declined.out << declined.err;
  // The file count follows the sample content.
  EXPECT_THAT(declined.out, HasSubstr("+-- 更新 --\n| 更新资源数："));
  EXPECT_THAT(declined.out, HasSubstr("MB\n+-- [1] 确定  [2] 取消\n> 取消\n"));
  EXPECT_THAT(declined.err, HasSubstr("the app quit after \"取消\""));

  BootRun accepted = Boot({"--package", cdn, "--network", "carrier", "--answer", "ok"});
  ASSERT_EQ(accepted.exitCode, 0) << accepted.out << accepted.err;
  EXPECT_THAT(accepted.out, HasSubstr("> 确定\n"));
  EXPECT_THAT(accepted.out, HasSubstr("korvo-boot: login scene running"));
}

TEST_F(KorvoBootTest, PaddedSamplePackageAsksBeforeItsDownloadOffTheLocalNetwork) {
  BootRun r = Boot({"--sample-extra", "4M", "--network", "carrier", "--answer", "no"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  // The sample's own size (the modules') depends on the build; 4 MiB more is above 3 MiB anyway.
  EXPECT_THAT(r.out, HasSubstr("+-- 更新 --\n| 更新资源数："));
  EXPECT_THAT(r.out, HasSubstr("MB\n+-- [1] 确定  [2] 取消\n> 取消\n"));
  EXPECT_THAT(r.out, HasSubstr("korvo-boot: boot state: running\n"));  // quit, not failed
  EXPECT_THAT(r.err, HasSubstr("the app quit after \"取消\""));
}

TEST_F(KorvoBootTest, AnOlderAppFetchesTheNewAppPackageInTheInstaller) {
  BootRun r = Boot({"--app-version", "0.9", "--answer", "ok"});
  EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("| 更新版本后才能进入游戏 | App:0.9 Res:0 | installer 0% |"));
  // The sample server paces the package, so the progress between shows too.
  EXPECT_THAT(r.out, ::testing::ContainsRegex(R"(\| installer [1-9][0-9]?(\.[0-9])?% \|)"));
  EXPECT_THAT(r.out, HasSubstr("| 更新版本后才能进入游戏 | App:0.9 Res:0 | installer 下载完成 |"));
  EXPECT_THAT(r.out, Not(HasSubstr("加载资源中")));
  EXPECT_THAT(r.err, HasSubstr("korvo-boot: stopped: app update required: app 0.9, newest 1.0.0, "
                               "package http://127.0.0.1:"));
  EXPECT_THAT(r.err, HasSubstr("/apk/korvo-sample.apk"));
  const std::string apk = testsupport::ReadFile(dir_ / "data/ApkFile/korvo-sample.apk");
  EXPECT_EQ(apk.size(), 256u * 1024);
  EXPECT_EQ(apk.substr(0, 4), std::string("PK\x03\x04"));
}

TEST_F(KorvoBootTest, NewerAppVersionStopsTheBoot) {
  // On the local network the update starts at once; the boot goes no further.
  BootRun lan = Boot({"--server-version", "1.0.1", "--answer", "ok"});
  EXPECT_EQ(lan.exitCode, 3) << lan.out << lan.err;
  EXPECT_THAT(lan.out, HasSubstr("| 更新版本后才能进入游戏 |"));
  EXPECT_THAT(lan.err, HasSubstr("app 1.0.0, newest 1.0.1"));

  // On mobile data the user is asked first; "退出" quits.
  BootRun carrier = Boot({"--server-version", "1.0.1", "--network", "carrier", "--answer", "no"});
  EXPECT_EQ(carrier.exitCode, 1) << carrier.out << carrier.err;
  EXPECT_THAT(
      carrier.out,
      HasSubstr("+-- 版本更新 --\n| 发现新版本，是否更新？\n+-- [1] 更新  [2] 退出\n> 退出\n"));
  EXPECT_THAT(carrier.err, HasSubstr("the app quit after \"退出\""));
}

TEST_F(KorvoBootTest, AgreementPanelIsAnsweredLikeADialog) {
  BootRun accepted = Boot({"--agreement", "--answer", "ok"});
  ASSERT_EQ(accepted.exitCode, 0) << accepted.out << accepted.err;
  EXPECT_THAT(accepted.out, HasSubstr("+-- 用户协议与隐私政策 --\n"));
  EXPECT_THAT(accepted.out, HasSubstr("+-- [1] 同意  [2] 拒绝\n> 同意\n"));
  EXPECT_THAT(accepted.out, HasSubstr("korvo-boot: login scene running"));

  // Declining asks again; "取消" quits.
  BootRun declined = Boot({"--agreement", "--answer", "no"});
  EXPECT_EQ(declined.exitCode, 1) << declined.out << declined.err;
  EXPECT_THAT(declined.out, HasSubstr("+-- 提示 --\n| 您必须同意用户协议才能继续游戏\n"
                                      "+-- [1] 确定  [2] 取消\n> 取消\n"));
  EXPECT_THAT(declined.err, HasSubstr("the app quit after \"取消\""));
}

TEST_F(KorvoBootTest, BadOptionsExitWithUsage) {
  BootRun r = Boot({"--answer", "perhaps"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err, HasSubstr("--answer takes ok or no"));
  EXPECT_THAT(r.err, HasSubstr("usage: korvo-boot"));
}

}  // namespace

namespace {

// --frames writes the drawn boot screen once per change of its line: the frames decode as
// PNGs of the screen at --frames-size, the bar's fill grows from none to the bar's width, and
// text ink shows, the percentage to the right of the bar included.
TEST_F(KorvoBootTest, FramesFolderGetsThePngOfEveryBootScreenChange) {
  const std::filesystem::path frames = dir_ / "frames";
  BootRun run = Boot({"--answer", "ok", "--frames", frames.string(), "--frames-size", "540x960"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  size_t lines = 0;
  for (size_t at = 0; (at = run.out.find("\n|", at)) != std::string::npos; ++at) ++lines;
  if (run.out.rfind("|", 0) == 0) ++lines;

  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(frames)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), lines) << run.out;
  ASSERT_GE(files.size(), 3u);

  auto load = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto image = assets::Texture2D::DecodePng(bytes);
    if (!image) {
      ADD_FAILURE() << p << ": " << image.error();
      return std::shared_ptr<assets::Texture2D>();
    }
    return image.value();
  };
  // Columns of the row with the most green (the bar's fill) and pixels of light ink.
  // Light ink right of the bar's end (the bar spans the middle 3/4 of the width), within
  // the bar's rows.
  struct Seen {
    int greenColumns = 0;
    int lightPixels = 0;
    int lightRightOfBar = 0;
  };
  auto look = [](const assets::Texture2D& img) {
    Seen s;
    const int w = img.width(), h = img.height();
    const uint8_t* px = img.pixels().data();
    int barRow = -1;
    for (int y = 0; y < h; ++y) {
      int green = 0;
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = px + (static_cast<size_t>(y) * w + x) * 4;
        if (p[1] > 140 && p[0] < 120 && p[2] < 140) ++green;
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++s.lightPixels;
      }
      if (green > s.greenColumns) barRow = y;
      s.greenColumns = std::max(s.greenColumns, green);
    }
    for (int y = std::max(0, barRow - 12); barRow >= 0 && y < std::min(h, barRow + 12); ++y)
      for (int x = w * 7 / 8 + 10; x < w; ++x) {  // past the handle
        const uint8_t* p = px + (static_cast<size_t>(y) * w + x) * 4;
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++s.lightRightOfBar;
      }
    return s;
  };
  auto first = load(files.front());
  auto last = load(files.back());
  ASSERT_TRUE(first && last);
  EXPECT_EQ(first->width(), 540);
  EXPECT_EQ(first->height(), 960);
  const Seen begin = look(*first), end = look(*last);
  EXPECT_EQ(begin.greenColumns, 0);
  EXPECT_GT(end.greenColumns, 540 * 7 / 10);  // the full bar: 800 of 1080 units, inset
  EXPECT_GT(end.lightPixels, 200);            // the tips line's glyphs
  EXPECT_GT(end.lightRightOfBar, 20) << "the percentage beside the bar";
}

TEST_F(KorvoBootTest, FramesIntoAFileFailsClearly) {
  const std::filesystem::path file = dir_ / "not-a-folder";
  std::ofstream(file) << "x";
  BootRun run = Boot({"--answer", "ok", "--frames", file.string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.out + run.err, HasSubstr("--frames: cannot make the frames folder"));
}

}  // namespace
