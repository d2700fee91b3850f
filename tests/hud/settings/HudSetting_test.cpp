/*
 * Checks how the HUD settings are read from a package's template, turned into sprite ids, styles
 * and curves, and replaced later by an authored component. The settings are built on the first
 * Instance() call, so each test opens its package before that and then compares fields with the
 * atlas or with the defaults. Errors and warnings logged on the way are collected by a console
 * sink, because a bad template is reported there while the settings stay usable.
 */
#include "hud/settings/HudSetting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hud/atlas/CAtlasMng.h"
#include "hud/settings/HudAniSetting.h"
#include "platform/engine/Console.h"
#include "tests/hud/SamplePackage.h"
#include "tests/support/TempDir.h"

namespace korvo {
namespace {

namespace fs = std::filesystem;

// The folder; OpenWithTemplate adds the file name.
const fs::path kAtlasFile = test::kSamplePackage / "Assets/HotUpdateResources/Other/HUD/Atlas";

// Records console messages by level and can assemble a package in a temporary directory, so a test
// can state just the template fields it is about.
class HudSettingTest : public test::EngineTest {
 protected:
  void SetUp() override {
    // The subscription is kept in a member so that the sink listens for the whole test.
    sink_ = engine::Console::AddSink([this](engine::LogLevel level, const std::string& text) {
      if (level == engine::LogLevel::Error) errors_.push_back(text);
      if (level == engine::LogLevel::Warning) warnings_.push_back(text);
    });
  }
  // A package with the sample atlas file and the given settings template (none for "").
  void OpenWithTemplate(const std::string& templateText) {
    fs::path root = dir_.Path();
    fs::path other = root / "Assets/HotUpdateResources/Other";
    fs::create_directories(other / "HUD/Atlas");
    // The real atlas is copied so that sprite names in the template resolve to ids.
    fs::copy_file(kAtlasFile / "assets_all.bytes", other / "HUD/Atlas/assets_all.bytes");
    if (!templateText.empty())
      testsupport::WriteFile(other / "HUD/HudConfig/HUDSetting.template", templateText);
    // Opened last, when its files are in place.
    test::OpenPackage(root);
  }
  // Takes the inside of the "fields" object without its braces, for example "m_nTalkWidth": 250,
  // and wraps it in the object and component that the loader looks for.
  static std::string WithFields(const std::string& fields) {
    return R"({"name": "HUDSetting", "components": [{"type": "HudAniSetting", "fields": {)" +
           fields + "}}]}";
  }
  // Gives 0 for a name the atlas lacks.
  static int32_t Sprite(const char* name) { return CAtlasMng::instance().SpriteNameToID(name); }

  testsupport::TempDir dir_;
  engine::Subscription sink_;
  std::vector<std::string> errors_, warnings_;
};

// The state left when no settings could be read: one style in each set, no digit sprites, and
// curves that show a number at full alpha and size without moving it. The ASSERT lines leave only
// this function, not the calling test.
void ExpectFallback(const HudSetting& s) {
  for (const HudTitleLabelSet& set : s.TitleSets) {
    ASSERT_TRUE(set.m_pData);
    EXPECT_EQ(set.m_pData->size(), 1u);
  }
  ASSERT_TRUE(s.TalkTitle);
  EXPECT_EQ(s.TalkTitle->size(), 1u);
  ASSERT_TRUE(s.MeridianPic);
  for (int32_t id : *s.MeridianPic) EXPECT_EQ(id, 0);
  for (const HudAnimAttibute& a : s.NumberAttibute) {
    ASSERT_TRUE(a.AlphaCurve && a.ScaleCurve && a.MoveCurve);
    // Three times far apart must give the same value, which shows that the curves are flat.
    for (float t : {0.0f, 1.0f, 5.0f}) {
      EXPECT_EQ(a.AlphaCurve->Evaluate(t), 1.0f);
      EXPECT_EQ(a.ScaleCurve->Evaluate(t), 1.0f);
      EXPECT_EQ(a.MoveCurve->Evaluate(t), 0.0f);
    }
  }
}

TEST_F(HudSettingTest, SampleTemplateIsReadWithSpriteIds) {
  test::OpenPackage(test::kSamplePackage);
  HudSetting& s = HudSetting::Instance();
  EXPECT_EQ(&HudSetting::Instance(), &s);
  // The message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_TRUE(warnings_.empty()) << warnings_.front();
  // Needed besides the comparison below: if the sprite were missing, both sides would be 0 and
  // still equal.
  EXPECT_NE(s.m_nBloodBk, 0);
  EXPECT_EQ(s.m_nBloodBk, Sprite("blood_bk"));
  EXPECT_EQ(s.m_nBloodBlue, Sprite("blood_blue"));
  EXPECT_EQ(s.m_nPKFlagPic, Sprite("icon_pk"));
  EXPECT_EQ(s.m_nTalkBk, Sprite("talk_bk"));
  EXPECT_EQ(s.m_nBloodBkWidth, 100);
  ASSERT_TRUE(s.MeridianPic);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ((*s.MeridianPic)[size_t(i)], Sprite(("yellow" + std::to_string(i)).c_str()));
    EXPECT_NE((*s.MeridianPic)[size_t(i)], 0);
  }
  // Kinds 2 and 12 both take the money animation, sharing its curves.
  EXPECT_EQ(s.NumberAttibute[2].AlphaCurve, s.NumberAttibute[12].AlphaCurve);
  EXPECT_NE(s.NumberAttibute[2].AlphaCurve, s.NumberAttibute[4].AlphaCurve);
  // Kind 4 is the hurt animation: after 2 seconds it has risen by 60 and faded out.
  EXPECT_FLOAT_EQ(s.NumberAttibute[4].MoveCurve->Evaluate(2), 60);
  EXPECT_FLOAT_EQ(s.NumberAttibute[4].AlphaCurve->Evaluate(2), 0);

  const HudTitleLabelSet& names = s.TitleSet(HUDTilteType::PlayerName);
  ASSERT_EQ(names.m_pData->size(), 3u);
  // Indexes outside the three styles are clamped: -3 gives the first and 7 the last.
  EXPECT_EQ(names.GetTitle(-3).clrLeftUp.g, (*names.m_pData)[0].clrLeftUp.g);
  EXPECT_EQ(names.GetTitle(7).clrLeftUp.r, (*names.m_pData)[2].clrLeftUp.r);
  EXPECT_EQ(names.GetTitle(1).Style, HudTitleAttribute::Effect::Outline);
  EXPECT_EQ(s.TitleSet(HUDTilteType::Blood).GetTitle(0).Height, 12);
  EXPECT_EQ(s.TitleSet(HUDTilteType::PlayerPrestige).GetTitle(0).AlignType,
            HUDAlignType::align_left);
  EXPECT_EQ(s.TalkTitle->size(), 2u);
  EXPECT_EQ(&s.TitleSet(HUDTilteType::Tilte_Number), &s.TitleSets[9]);
  // A type below the range falls back to the first set.
  EXPECT_EQ(&s.TitleSet(static_cast<HUDTilteType>(-4)), &s.TitleSets[0]);
}

TEST_F(HudSettingTest, MissingTemplateOrComponentFallsBackWithAnError) {
  // The first case has no template file, the second a readable one without the component.
  const std::string cases[] = {"", R"({"name": "HUDSetting", "components": []})"};
  for (const std::string& text : cases) {
    // The settings are created once per context, so the second case needs a new one to load again.
    RestartContext();
    testsupport::TempDir dir;
    fs::path other = dir.Path() / "Assets/HotUpdateResources/Other";
    fs::create_directories(other / "HUD/HudConfig");
    if (!text.empty()) testsupport::WriteFile(other / "HUD/HudConfig/HUDSetting.template", text);
    test::OpenPackage(dir.Path());
    // Only messages from creating the settings should count, not those from opening the package.
    errors_.clear();
    // Assigning replaces the sink from SetUp or from the previous pass, so an error is recorded
    // once and the exact count below holds.
    sink_ = engine::Console::AddSink([this](engine::LogLevel level, const std::string& t) {
      if (level == engine::LogLevel::Error) errors_.push_back(t);
    });
    const HudSetting& s = HudSetting::Instance();
    ASSERT_EQ(errors_.size(), 1u) << text;
    EXPECT_NE(errors_[0].find("HUD/HudConfig/HUDSetting"), std::string::npos);
    ExpectFallback(s);
    EXPECT_EQ(s.m_nTalkWidth, 300);  // the other defaults stay
    EXPECT_EQ(s.CameraFarDist, 40);
  }
}

TEST_F(HudSettingTest, OmittedAndBadValuesKeepUsableDefaults) {
  // Each field tests one rule. "near" is not a number, so CameraNearDist keeps its default, while
  // the valid width beside it is taken. One bad Height refuses the whole MonsterTitle array, and a
  // key with a time but no value refuses its curve.
  OpenWithTemplate(WithFields(R"(
    "m_fCalbackTime": 9, "CameraNearDist": "near", "m_nTalkWidth": 280,
    "PlayerTitle": [], "MonsterTitle": [{"Height": 30}, {"Height": "tall"}],
    "MeridianNumbHeader": "", "m_szBloodBk": "no-such-sprite",
    "HurtAnimAttibute": {"AlphaCurve": [[0, 0.5], [1, 0]]},
    "CommonAnimAttibute": {"AlphaCurve": [[0]]})"));
  const HudSetting& s = HudSetting::Instance();
  EXPECT_EQ(s.m_fCalbackTime, 1);  // never copied
  EXPECT_EQ(s.CameraNearDist, 6.5f);
  EXPECT_EQ(s.m_nTalkWidth, 280);
  // An unknown sprite name becomes id 0.
  EXPECT_EQ(s.m_nBloodBk, 0);
  // An empty array and a refused one both leave a set with one usable style.
  EXPECT_EQ(s.TitleSet(HUDTilteType::PlayerName).m_pData->size(), 1u);
  EXPECT_EQ(s.TitleSet(HUDTilteType::MonsterName).m_pData->size(), 1u);
  EXPECT_EQ(s.TalkTitle->size(), 1u);
  // An empty digit prefix looks up the bare digits, which the atlas lacks.
  for (int32_t id : *s.MeridianPic) EXPECT_EQ(id, 0);
  // An authored curve is used; the curves left out are flat.
  EXPECT_FLOAT_EQ(s.NumberAttibute[4].AlphaCurve->Evaluate(0.5f), 0.25f);
  // Halfway between 0.5 and 0 the authored alpha above is 0.25; scale was not given and stays at
  // 1.
  EXPECT_EQ(s.NumberAttibute[4].ScaleCurve->Evaluate(0.5f), 1.0f);
  // The refused curve of the common kind is replaced by a flat one.
  EXPECT_EQ(s.NumberAttibute[5].AlphaCurve->Evaluate(0.5f), 1.0f);
  EXPECT_GE(warnings_.size(), 3u);
  EXPECT_GE(errors_.size(), 3u);  // PlayerTitle, MonsterTitle, TalkTitle hold no style
}

TEST_F(HudSettingTest, ApplySettingReplacesValuesOnlyOnceCreated) {
  OpenWithTemplate(WithFields(R"("MeridianNumbHeader": "white", "m_nTalkWidth": 250)"));
  HudAniSetting::RegisterType();
  HudAniSetting other;
  other.MeridianNumbHeader = "red";
  other.m_nTalkWidth = 123;
  other.PlayerTitle = std::make_shared<std::vector<HudTitleAttribute>>(2);
  // Nothing has asked for the settings yet, so this call must neither create them nor be
  // remembered: the first Instance() below still shows the template's 250.
  HudSetting::ApplySetting(other);
  EXPECT_EQ(engine::Context::Current().SlotIfCreated<HudSetting>(), nullptr);

  HudSetting& s = HudSetting::Instance();
  EXPECT_EQ(s.m_nTalkWidth, 250);
  EXPECT_EQ((*s.MeridianPic)[3], Sprite("white3"));
  // Held for comparison: applying settings puts a new digit array in place instead of writing into
  // this one.
  auto before = s.MeridianPic;
  HudSetting::ApplySetting(other);
  EXPECT_EQ(s.m_nTalkWidth, 123);
  EXPECT_NE(s.MeridianPic, before);
  EXPECT_EQ((*s.MeridianPic)[3], Sprite("red3"));
  // The style list is not copied, so a later change to the vector in other would show here too.
  EXPECT_EQ(s.TitleSet(HUDTilteType::PlayerName).m_pData, other.PlayerTitle);  // shared
}

}  // namespace
}  // namespace korvo
