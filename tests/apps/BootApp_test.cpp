// The pieces of korvo-boot that need no boot: options and the terminal render.

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "apps/korvo-boot/BootOptions.h"
#include "apps/korvo-boot/BootScreen.h"
#include "apps/korvo-boot/Dialogs.h"

namespace {

using korvo::bootapp::Answer;
using korvo::bootapp::ParseBootOptions;

// An empty error stands for a successful parse, so the option values are looked at only after that
// check passes. Values such as android and --no-signature differ from the defaults checked in
// DefaultsNeedNoArguments, so an ignored option can't pass by luck.
TEST(BootOptions, ReadsEveryOption) {
  auto r = ParseBootOptions({"--server", "http://10.0.0.1/dld.php", "--data", "/tmp/d", "--answer",
                             "no", "--timeout", "2.5", "--stall-timeout", "0.25", "--platform",
                             "android", "--network", "carrier", "--app-version", "0.9", "--verbose",
                             "--no-signature"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.server, "http://10.0.0.1/dld.php");
  EXPECT_EQ(r.options.data, "/tmp/d");
  EXPECT_EQ(r.options.answer, Answer::No);
  EXPECT_DOUBLE_EQ(r.options.timeoutSeconds, 2.5);
  EXPECT_DOUBLE_EQ(r.options.stallTimeoutSeconds, 0.25);
  EXPECT_EQ(r.options.platform, engine::Platform::Android);
  EXPECT_EQ(r.options.network, engine::NetworkReachability::ViaCarrierDataNetwork);
  EXPECT_EQ(r.options.appVersion, "0.9");
  EXPECT_TRUE(r.options.verbose);
  EXPECT_TRUE(r.options.noSignature);
}

// Suffixes count in binary units: "4M" is 4 * 1024 * 1024 = 4194304 and "512k" is 512 * 1024 =
// 524288, while a bare number is bytes. The upper limit is inclusive: 1024M is taken and 1025M is
// refused.
TEST(BootOptions, SampleExtraTakesASizeForTheLocalSampleOnly) {
  struct Case {
    const char* text;
    uint64_t bytes;  // 0: refused
  } cases[] = {
      {"4M", 4194304}, {"512k", 524288}, {"1000", 1000}, {"1024M", 1073741824},
      {"1025M", 0},    {"4G", 0},        {"-1", 0},      {"M", 0},
      {"", 0},         {"1.5M", 0},      {"0x10", 0},
  };
  for (const Case& c : cases) {
    auto r = ParseBootOptions({"--sample-extra", c.text});
    if (c.bytes == 0) {
      EXPECT_NE(r.error, "") << c.text;
    } else {
      EXPECT_EQ(r.error, "") << c.text;
      EXPECT_EQ(r.options.sampleExtraBytes, c.bytes) << c.text;
    }
  }
  // The table accepts "4M" on its own, so these errors come from the combination: padding can't be
  // joined with a given server or package folder.
  EXPECT_NE(ParseBootOptions({"--sample-extra", "4M", "--server", "http://x/v"}).error, "");
  EXPECT_NE(ParseBootOptions({"--sample-extra", "4M", "--package", "/p"}).error, "");
}

TEST(BootOptions, FramesSizeTakesWidthByHeight) {
  auto r = ParseBootOptions({});
  EXPECT_EQ(r.options.framesWidth, 1080);
  EXPECT_EQ(r.options.framesHeight, 1920);
  r = ParseBootOptions({"--frames-size", "540x960"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.framesWidth, 540);
  EXPECT_EQ(r.options.framesHeight, 960);
  // Covers a missing side, sides too small (15) or too large (5000, 99999), a sign, an inner space
  // and trailing text. The parser therefore has to match the whole text, not just the numbers it
  // starts with.
  for (const char* v : {"540", "540x", "x960", "15x960", "540x5000", "-540x960", "54 0x960",
                        "540x960x2", "99999x960"})
    EXPECT_NE(ParseBootOptions({"--frames-size", v}).error, "") << v;
  EXPECT_NE(ParseBootOptions({"--frames-size"}).error, "");
}

TEST(BootOptions, DefaultsNeedNoArguments) {
  auto r = ParseBootOptions({});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.server, "");
  // The answer is optional, so "not given" stays distinct from both Ok and No.
  EXPECT_FALSE(r.options.answer.has_value());
  EXPECT_EQ(r.options.platform, engine::Platform::LinuxPlayer);
  EXPECT_EQ(r.options.appVersion, KORVO_BOOT_APP_VERSION);
  EXPECT_FALSE(r.options.noSignature);  // the sample key signs by default
}

// Each inner list is one whole command line. "nan" matters because every ordered comparison with
// it is false, so a plain "value <= 0" check would let it through. The last case joins two package
// sources that exclude each other.
TEST(BootOptions, RefusesBadArguments) {
  const std::vector<std::vector<std::string>> bad = {
      {"--answer", "maybe"}, {"--answer"},          {"--timeout", "0"},
      {"--timeout", "-3"},   {"--timeout", "5s"},   {"--timeout", "nan"},
      {"--platform", "ios"}, {"--network", "wifi"}, {"--server", "ftp://x"},
      {"--data", ""},        {"--bogus"},           {"--server", "http://x/v", "--package", "/p"},
  };
  for (const auto& args : bad) {
    auto r = ParseBootOptions(args);
    // A case may hold the option alone, so the message reads a second argument only if there is
    // one.
    EXPECT_NE(r.error, "") << args.front() << " " << (args.size() > 1 ? args[1] : "");
  }
  for (const char* v : {"0", "-1", "x", "inf"})
    EXPECT_NE(ParseBootOptions({"--stall-timeout", v}).error, "") << v;
  EXPECT_NE(ParseBootOptions({"--stall-timeout"}).error, "");
}

TEST(BootOptions, SdkOptionsChooseTheFacadeItsScriptAndTheAnalyticsReceiver) {
  auto r = ParseBootOptions({"--sdk", "publisher", "--sdk-script", "/tmp/s.json", "--analytics-url",
                             "http://127.0.0.1:9/receiver"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.sdk, korvo::bootapp::SdkVariant::Publisher);
  EXPECT_EQ(r.options.sdkScript, "/tmp/s.json");
  EXPECT_EQ(r.options.analyticsUrl, "http://127.0.0.1:9/receiver");
  // Leaving --sdk out and passing "debug" both select the facade as authored.
  EXPECT_EQ(ParseBootOptions({}).options.sdk, korvo::bootapp::SdkVariant::AsAuthored);
  EXPECT_EQ(ParseBootOptions({"--sdk", "debug"}).options.sdk,
            korvo::bootapp::SdkVariant::AsAuthored);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--sdk", "vendor"}, {"--sdk"}, {"--sdk-script", ""}, {"--analytics-url", "x.test"}})
    EXPECT_NE(ParseBootOptions(args).error, "") << args.front();
}

TEST(BootScreenRender, ProgressBarFillsByValue) {
  EXPECT_EQ(korvo::bootapp::ProgressBar(0, 10), "[----------]");
  EXPECT_EQ(korvo::bootapp::ProgressBar(0.5f, 10), "[#####-----]");
  EXPECT_EQ(korvo::bootapp::ProgressBar(1, 10), "[##########]");
  EXPECT_EQ(korvo::bootapp::ProgressBar(1.7f, 10), "[##########]");
  EXPECT_EQ(korvo::bootapp::ProgressBar(-0.5f, 10), "[----------]");
  // NaN needs its own case: std::clamp hands it back unchanged, and converting it to an integer is
  // undefined. It draws an empty bar.
  EXPECT_EQ(korvo::bootapp::ProgressBar(std::numeric_limits<float>::quiet_NaN(), 4), "[----]");
}

TEST(BootScreenRender, ShowsTheBarOnlyWhileVisible) {
  korvo::bootapp::BootScreenState s;
  s.tips = "获取版本号";
  s.version = "App:1.0.0 Res:0";
  // A hidden bar takes its cell and separator with it. Once visible it is 20 characters wide, so
  // 0.5 fills 10.
  EXPECT_EQ(korvo::bootapp::RenderBootScreen(s), "| 获取版本号 | App:1.0.0 Res:0 |");
  s.barVisible = true;
  s.bar = 0.5f;
  s.percent = "50%";
  EXPECT_EQ(korvo::bootapp::RenderBootScreen(s),
            "| 获取版本号 | [##########----------] 50% | App:1.0.0 Res:0 |");
  s.tips.clear();  // nothing said yet: no empty cell
  EXPECT_EQ(korvo::bootapp::RenderBootScreen(s),
            "| [##########----------] 50% | App:1.0.0 Res:0 |");
}

// Each newline in the content starts a new "| " row. The numbers follow the captions' position in
// DialogView, not their meaning.
TEST(DialogRender, PrintsTitleContentLinesAndBothCaptions) {
  korvo::bootapp::DialogView d{"提示", "第一行\n第二行", "确定", "取消"};
  EXPECT_EQ(korvo::bootapp::RenderDialog(d),
            "+-- 提示 --\n| 第一行\n| 第二行\n+-- [1] 确定  [2] 取消\n");
}

TEST(DialogAnswers, TerminalAnswerAsksAgainUntilItUnderstands) {
  char input[] = "maybe\n2\n";
  // The length leaves out the array's terminating NUL, which would otherwise be read as input
  // after the last line.
  std::FILE* in = fmemopen(input, sizeof input - 1, "r");
  std::FILE* out = std::tmpfile();
  ASSERT_TRUE(in && out);
  auto ask = korvo::bootapp::TerminalAnswer(in, out, Answer::Ok);
  korvo::bootapp::DialogView d{"t", "c", "更新", "退出"};
  // This one call reads two lines: "maybe" is not understood and is asked again, then "2" picks
  // the second button, which is No.
  EXPECT_EQ(ask(d), Answer::No);
  EXPECT_EQ(ask(d), Answer::Ok);  // end of input: the given default
  std::fclose(in);
  std::fclose(out);
}

}  // namespace
