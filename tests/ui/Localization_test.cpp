#include "ui/Localization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/GameLog.h"
#include "platform/engine/Console.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/text/FontLibrary.h"
#include "platform/text/TextGenerator.h"
#include "platform/ui/Text.h"
#include "tests/core/ResourceFixture.h"
#include "ui/LocalizedText.h"

namespace korvo {
namespace {

using engine::Prefs;

constexpr const char* kMainTable = R"({
  "Key":  {"ID": "LangCode", "lag1": "zh-cn", "lag2": "en", "lag3": "ja", "lag4": "zh-TW"},
  "font": {"ID": "_Font", "lag1": "cn.ttf", "lag2": "en.ttf", "lag3": "", "lag4": "tw.ttf"},
  "r1":   {"ID": "hello", "lag1": "你好", "lag2": "\"Hello\"", "lag3": "//", "lag4": "妳好"},
  "r2":   {"ID": "hello", "lag1": "dup", "lag2": "dup", "lag3": "dup", "lag4": "dup"},
  "r3":   {"ID": "fmt", "lag1": "{0}得分{1,4}", "lag2": "{0} scored {1,-4}|", "lag3": "{0"},
  "r4":   {"ID": 1001, "lag1": "数字", "lag2": "number"},
  "r5":   {"ID": "a\"b", "lag1": "q", "lag2": "a\"\"b\\nc"},
  "r6":   {"lag1": "no id"},
  "r7":   {"ID": "huge", "lag1": "{0,999999}{0,999999}"}
})";
constexpr const char* kTips = R"({
  "Key": {"ID": "TipsKey", "lag1": "not a language"},
  "t1":  {"ID": "tip", "lag1": "提示", "lag2": "Tip", "lag3": "チップ", "lag4": "提示"},
  "t2":  {"ID": "hello", "lag1": "again", "lag2": "again"}
})";

// A font file's first bytes are all the asset layer looks at.
std::string FontBytes() {
  return std::string("\x00\x01\x00\x00", 4) + "glyph data";
}

struct Host : engine::Component {};

class LocalizationTest : public test::ResourceFixture {
 protected:
  void SetUp() override {
    // The package indexes its content when it starts: the tables go in first.
    content_ = dir_.path() / "content";
    Write("TextAsset/Localization/Localization.json", MainTable());
    Write("TextAsset/Json/SystemTips.json", kTips);
    Write("TextAsset/Json/Broken.json", R"({"a": {"ID": "x", "lag1": "kept"}, "b": 3})");
    Write("TextAsset/Json/Garbage.json", "{ not json");
    // A cell nested far deeper than any stack would take a recursive read of it.
    Write("TextAsset/Json/Deep.json", R"({"r": {"ID": "deep", "lag1": )" +
                                          std::string(100000, '[') + std::string(100000, ']') +
                                          "}}");
    for (const char* font : {"cn", "tw", "en"})
      Write(std::string("Other/Font/") + font + ".ttf", FontBytes());
    ResourceFixture::SetUp();
    if (const char* v = std::getenv("LC_ALL")) savedLcAll_ = v;
    setenv("LC_ALL", "C", 1);
    ASSERT_TRUE(Prefs::Open(dir_.path() / "prefs.db"));
  }
  // The main table of the case (parameterised fixtures override it).
  virtual std::string MainTable() const { return kMainTable; }
  void TearDown() override {
    Prefs::Close();
    if (savedLcAll_)
      setenv("LC_ALL", savedLcAll_->c_str(), 1);
    else
      unsetenv("LC_ALL");
  }

  // Starts Init on a fresh host object and runs frames until it has finished.
  void RunInit() {
    auto& host = engine::SceneObject::Create("LocalizationHost").AddComponent<Host>();
    host.StartRoutine(Localization::Init());
    Frames(5);
  }
  // Frames of 20 ms real and game time each: every pending 1 ms and 10 ms wait ends.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      clock_.Advance(0.02);
      Step();
    }
  }
  size_t Count(engine::LogLevel level, const std::string& line) const {
    auto lines = log_.Lines(level);
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
  }
  static std::string GameError(const std::string& text) {
    return std::string(GameLog::kErrorPrefix) + text;
  }

  // A scene object with a text and a LocalizedText showing `key`.
  LocalizedText& MakeText(const std::string& key, const std::string& name = "Label") {
    auto& obj = engine::SceneObject::Create(name);
    obj.AddComponent<ui::Text>();
    auto& lt = obj.AddComponent<LocalizedText>();
    lt.key = key;  // before its first refresh wait ends
    return lt;
  }

  engine::ConsoleCapture log_;
  std::optional<std::string> savedLcAll_;
};

TEST(LocalizationValues, CleanUp) {
  const struct {
    std::optional<std::string> in;
    const char* out;
  } cases[] = {
      {std::nullopt, ""}, {"", ""},           {"//", ""},         {"/", "/"},
      {"///", "///"},     {"\"x\"", "x"},     {"a\"\"b", "a\"b"}, {"line\\nnext", "line\nnext"},
      {"\"\"", ""},       {"\"", "\""},       {"\"\"\"\"", "\""}, {"\"a\\n\"\"b\"\"\"", "a\n\"b\""},
      {"\\\\n", "\\\n"},  {"plain", "plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Localization::_getExactValue(c.in ? &*c.in : nullptr), c.out)
        << (c.in ? *c.in : "<absent>");
  }
}

TEST(LocalizationValues, CompositeFormat) {
  const std::vector<std::string> args = {"Ann", "7", "小明"};
  const struct {
    const char* format;
    const char* out;  // nullptr: malformed
  } cases[] = {
      {"{0} has {1}", "Ann has 7"},
      {"{2}{0}{2}", "小明Ann小明"},
      {"[{1,3}][{1,-3}]", "[  7][7  ]"},
      {"[{2,4}]", "[  小明]"},
      {"{0:D2}|{1, 2 :x}", "Ann| 7"},
      {"{{0}} }}{{", "{0} }{"},
      {"", ""},
      {"{3}", nullptr},
      {"{0", nullptr},
      {"0}", nullptr},
      {"{a}", nullptr},
      {"{}", nullptr},
      {"{0,}", nullptr},
      {"{0,99999999999}", nullptr},
      {"{0:{x}}", nullptr},
  };
  for (const auto& c : cases) {
    std::string out = "untouched";
    const bool ok = Localization::FormatComposite(c.format, args, out);
    EXPECT_EQ(ok, c.out != nullptr) << c.format;
    EXPECT_EQ(out, c.out ? c.out : "untouched") << c.format;
  }
}

// The output is capped at kMaxFormatOutput bytes, whatever makes it: widths, repeated
// arguments or literal text; a refusal leaves `out` untouched and says why.
TEST(LocalizationValues, CompositeFormatOutputIsCapped) {
  constexpr size_t kCap = Localization::kMaxFormatOutput;
  const std::string big(kCap / 4, 'x');
  const struct {
    std::string format;
    std::vector<std::string> args;
    bool ok;
  } cases[] = {
      {"{0,1000000}{0,48576}", {""}, true},  // exactly the cap
      {"{0,1000000}{0,48577}", {""}, false},
      {"{0,1000000}{0,48576}.", {""}, false},  // literal text past it
      {"{0}{0}{0}{0}", {big}, true},
      {"{0}{0}{0}{0}{{", {big}, false},
      {"{0}{0}{0}{0}{0}", {big}, false},
      {std::string(kCap + 1, 'a'), {}, false},
  };
  for (const auto& c : cases) {
    std::string out = "untouched";
    bool tooLong = true;
    EXPECT_EQ(Localization::FormatComposite(c.format, c.args, out, &tooLong), c.ok)
        << c.format.substr(0, 40);
    EXPECT_EQ(tooLong, !c.ok);
    EXPECT_EQ(out.size(), c.ok ? kCap : std::string("untouched").size());
  }
  std::string out;
  bool tooLong = true;
  EXPECT_FALSE(Localization::FormatComposite("{7}", {}, out, &tooLong));
  EXPECT_FALSE(tooLong);  // malformed, not too long
}

TEST(LocalizationValues, DeviceCultureFromTheLocale) {
  std::optional<std::string> saved;
  if (const char* v = std::getenv("LC_ALL")) saved = v;
  const struct {
    const char* lcAll;
    const char* culture;
  } cases[] = {{"zh_CN.UTF-8", "zh-CN"},
               {"en_US", "en-US"},
               {"de_DE@euro", "de-DE"},
               {"C", ""},
               {"POSIX", ""},
               {"C.UTF-8", ""}};
  for (const auto& c : cases) {
    setenv("LC_ALL", c.lcAll, 1);
    EXPECT_EQ(Localization::DeviceCulture(), c.culture) << c.lcAll;
  }
  if (saved)
    setenv("LC_ALL", saved->c_str(), 1);
  else
    unsetenv("LC_ALL");
}

TEST_F(LocalizationTest, InitReadsBothTablesInOrder) {
  EXPECT_EQ(Localization::CurrentLanguage(), "zh-cn");
  EXPECT_EQ(Localization::GetString("hello"), "");
  EXPECT_TRUE(Localization::_fonts().empty());
  RunInit();

  ASSERT_TRUE(Localization::TablesLoaded());
  // Codes are lower-cased as they are read; the second file's "Key" row is an ordinary row.
  EXPECT_EQ(Localization::_languageKeys(),
            (std::vector<std::string>{"zh-cn", "en", "ja", "zh-tw"}));
  EXPECT_EQ(Localization::GetString("TipsKey"), "not a language");
  EXPECT_EQ(Localization::GetLagString("zh-TW", "LangCode"), "zh-TW");  // the code as written
  EXPECT_EQ(Localization::GetString("_Font"), "cn.ttf");
  EXPECT_EQ(Localization::GetLagString("en", "hello"), "Hello");
  EXPECT_EQ(Localization::GetLagString("ja", "hello"), "");
  EXPECT_EQ(Localization::GetLagString("fr", "hello"), "");
  EXPECT_EQ(Localization::GetLagString("en", "a\\\"b"), "a\"b\nc");  // id printed as JSON
  EXPECT_EQ(Localization::GetLagString("zh-cn", "1001"), "数字");
  EXPECT_EQ(Localization::GetLagString("zh-cn", ""), "no id");
  EXPECT_EQ(Localization::GetLagString("en", "tip"), "Tip");
  EXPECT_EQ(Localization::GetString("nothing", "fallback"), "fallback");
  EXPECT_EQ(Localization::GetString("hello", "fallback"), "你好");

  // A repeated id is warned once per language, and the first text stays.
  const std::string dup = std::string(GameLog::kWarningPrefix) + "翻译表字段重复：hello";
  EXPECT_EQ(Count(engine::LogLevel::Warning, dup), 8u);  // r2 and t2, four languages each
  EXPECT_EQ(Localization::GetString("hello"), "你好");

  // The chosen language's font is loaded once and cached.
  EXPECT_EQ(Localization::_fonts().size(), 1u);
  EXPECT_TRUE(log_.Has(engine::LogLevel::Info, "Localization load font zh-cn : cn"));
  EXPECT_EQ(Prefs::GetString(Localization::kLanguagePref), "zh-cn");

  // A second start changes nothing.
  log_.Clear();
  RunInit();
  EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(LocalizationTest, InitWhoseHostGoesBetweenStepsIsFinishedByTheNextStart) {
  auto& host = engine::SceneObject::Create("Host1").AddComponent<Host>();
  host.StartRoutine(Localization::Init());
  EXPECT_TRUE(Localization::TablesLoaded());
  EXPECT_EQ(Localization::GetLagString("en", "hello"), "Hello");
  engine::DestroyImmediate(host.Object());
  Frames(3);
  EXPECT_EQ(Localization::GetString("tip"), "");  // the second file never came
  log_.Clear();

  RunInit();
  EXPECT_EQ(Localization::GetString("tip"), "提示");
  // Only the second file was read this time: its one repeated row warns per language.
  const std::string dup = std::string(GameLog::kWarningPrefix) + "翻译表字段重复：hello";
  EXPECT_EQ(Count(engine::LogLevel::Warning, dup), 4u);
  EXPECT_TRUE(log_.Has(engine::LogLevel::Info, "Localization load font zh-cn : cn"));
}

TEST_F(LocalizationTest, TableFileFaults) {
  // Missing first file: the second file's language row sets up the languages.
  std::filesystem::remove(content_ / test::Loc("TextAsset/Localization/Localization.json"));
  RunInit();
  EXPECT_TRUE(log_.Has(engine::LogLevel::Error,
                       GameError("Localization模块无效，因为没有获取到表格文件json")));
  EXPECT_EQ(Localization::_languageKeys(), std::vector<std::string>{"not a language"});

  // Later files cannot add languages; a file that does not parse keeps what came before.
  EXPECT_FALSE(Localization::LoadJson("Json/Broken.json"));
  EXPECT_TRUE(
      log_.Has(engine::LogLevel::Error,
               GameError("Localization模块无效，解析json失败：the row b is not an object")));
  EXPECT_EQ(Localization::GetLagString("not a language", "x"), "kept");
  log_.Clear();
  EXPECT_FALSE(Localization::LoadJson("Json/Garbage.json"));
  ASSERT_EQ(log_.Lines(engine::LogLevel::Error).size(), 1u);
  EXPECT_EQ(log_.Lines(engine::LogLevel::Error)[0].rfind(
                GameError("Localization模块无效，解析json失败：[json.exception.parse_error"), 0),
            0u);
  EXPECT_FALSE(Localization::LoadJson("Json/Missing.json"));
  log_.Clear();
  EXPECT_FALSE(Localization::LoadJson("Json/Deep.json"));
  EXPECT_TRUE(log_.Has(engine::LogLevel::Error,
                       GameError("Localization模块无效，解析json失败：the text nests objects or "
                                 "arrays more than 512 levels deep")));
}

struct LanguageRowCase {
  const char* table;
  std::vector<std::string> languages;
  bool parses;
};

void PrintTo(const LanguageRowCase& c, std::ostream* os) {
  *os << c.table;
}

class LanguageRowTest : public LocalizationTest,
                        public ::testing::WithParamInterface<LanguageRowCase> {
  std::string MainTable() const override { return GetParam().table; }
};

// The first file that parses far enough fixes the languages for good, even when its language
// row then fails.
TEST_P(LanguageRowTest, FirstFileFixesTheLanguages) {
  const LanguageRowCase& c = GetParam();
  RunInit();
  EXPECT_EQ(Localization::_languageKeys(), c.languages);
  EXPECT_EQ(log_.Contains("解析json失败"), !c.parses);
  // SystemTips' language row is an ordinary row then: no language of its own.
  EXPECT_EQ(Localization::GetLagString("not a language", "tip"), "");
  EXPECT_EQ(Localization::CurrentLanguage(), "zh-cn");
}

INSTANTIATE_TEST_SUITE_P(
    Localization, LanguageRowTest,
    ::testing::Values(
        LanguageRowCase{R"({"r": {"ID": "hello", "lag1": "x"}})", {}, true},
        LanguageRowCase{
            R"({"Key": {"ID": "k", "lag1": "zh-CN", "lag2": "zh-cn"}})", {"zh-cn"}, false},
        LanguageRowCase{
            R"({"Key": {"ID": "k", "lag1": "en", "other": 1, "more": 2}})", {"en"}, false}));

struct ChoiceCase {
  const char* stored;  // nullptr: nothing stored
  const char* lcAll;
  const char* chosen;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << "stored " << (c.stored ? c.stored : "<none>") << ", LC_ALL " << c.lcAll;
}

class LanguageChoiceTest : public LocalizationTest,
                           public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(LanguageChoiceTest, StoredThenDeviceThenDefault) {
  const ChoiceCase& c = GetParam();
  if (c.stored) Prefs::SetString(Localization::kLanguagePref, c.stored);
  setenv("LC_ALL", c.lcAll, 1);
  RunInit();
  EXPECT_EQ(Localization::CurrentLanguage(), c.chosen);
  EXPECT_EQ(Prefs::GetString(Localization::kLanguagePref), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Localization, LanguageChoiceTest,
    ::testing::Values(ChoiceCase{nullptr, "C", "zh-cn"},            // no culture
                      ChoiceCase{nullptr, "zh_TW.UTF-8", "zh-tw"},  // device culture
                      ChoiceCase{nullptr, "en_US.UTF-8", "zh-cn"},  // no table for en-us
                      ChoiceCase{"en", "zh_TW.UTF-8", "en"},        // stored wins
                      ChoiceCase{"EN", "C", "en"},                  // stored in upper case
                      ChoiceCase{"ja", "C", "zh-cn"},               // no "_Font" text
                      ChoiceCase{"fr", "zh_TW.UTF-8", "zh-cn"},     // stored, no table
                      ChoiceCase{"", "zh_TW.UTF-8", "zh-cn"}));     // stored empty

TEST_F(LocalizationTest, UpperCaseTableCodeIsOneLanguage) {
  RunInit();
  Localization::ChangeLanguage("zh-TW");
  EXPECT_EQ(Localization::CurrentLanguage(), "zh-tw");
  EXPECT_EQ(Localization::GetString("hello"), "妳好");
  ASSERT_EQ(Localization::_fonts().count("zh-tw"), 1u);
  auto font = Localization::CheckChangeFont("Font/huakang");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->Name(), "tw");
  EXPECT_EQ(Localization::CheckChangeFont("tw"), nullptr);
  EXPECT_EQ(Localization::_fonts().size(), 2u);
}

TEST_F(LocalizationTest, FormatStrings) {
  const std::vector<std::string> args = {"Ann", "7"};
  EXPECT_EQ(Localization::GetFormatString("fmt", args), "");  // before the tables
  RunInit();
  EXPECT_EQ(Localization::GetFormatString("fmt", args), "Ann得分   7");
  Localization::ChangeLanguage("en");
  EXPECT_EQ(Localization::GetFormatString("fmt", args), "Ann scored 7   |");
  Localization::ChangeLanguage("ja");
  log_.Clear();
  EXPECT_EQ(Localization::GetFormatString("fmt", args), "{0");
  EXPECT_EQ(log_.Lines(engine::LogLevel::Error),
            std::vector<std::string>{"Localization: malformed format in fmt: {0"});

  Localization::ChangeLanguage("zh-cn");
  log_.Clear();
  EXPECT_EQ(Localization::GetFormatString("huge", args), "{0,999999}{0,999999}");
  EXPECT_EQ(log_.Lines(engine::LogLevel::Error),
            std::vector<std::string>{"Localization: format of huge makes more than 1048576 bytes"});
}

TEST_F(LocalizationTest, MissingFontIsLoggedAndTriedAgain) {
  std::filesystem::remove(content_ / test::Loc("Other/Font/en.ttf"));
  RunInit();
  log_.Clear();
  Localization::ChangeLanguage("en");
  EXPECT_EQ(log_.Lines(engine::LogLevel::Error),
            std::vector<std::string>{"load font error:en.ttf"});
  EXPECT_EQ(Localization::_fonts().count("en"), 0u);
  EXPECT_EQ(Localization::CheckChangeFont(""), nullptr);
  EXPECT_EQ(log_.Lines(engine::LogLevel::Error).size(), 2u);  // not cached: asked again

  // Bytes that are not a font are refused the same way.
  Write("Other/Font/en.ttf", "not a font");
  EXPECT_EQ(Localization::CheckChangeFont(""), nullptr);
  EXPECT_EQ(log_.Lines(engine::LogLevel::Error).back(), "load font error:en.ttf");

  Write("Other/Font/en.ttf", FontBytes());
  auto font = Localization::CheckChangeFont("");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->Name(), "en");
  EXPECT_TRUE(log_.Has(engine::LogLevel::Info, "Localization load font en : en"));
}

TEST_F(LocalizationTest, LanguageAndFontsBeforeInit) {
  Localization::ChangeLanguage("EN");
  EXPECT_EQ(Localization::CurrentLanguage(), "en");
  EXPECT_EQ(Prefs::GetString(Localization::kLanguagePref), "en");
  EXPECT_EQ(Localization::CheckChangeFont("x"), nullptr);
  EXPECT_EQ(Localization::GetString("hello"), "");
  EXPECT_EQ(Localization::GetLagString("en", "hello"), "");
}

// ---- LocalizedText ------------------------------------------------------------------------------

TEST_F(LocalizationTest, TextBeforeInitShowsTheKeyInBrackets) {
  auto& lt = MakeText("hello");
  ASSERT_TRUE(lt.text);
  EXPECT_EQ(Localization::TextCount(), 1u);
  Frames(1);
  EXPECT_EQ(lt.text->text(), "[hello]");
  EXPECT_EQ(lt.text->font(), "Font/huakang");
  ASSERT_TRUE(lt._defFont);

  RunInit();  // the language choice refreshes every registered text
  EXPECT_EQ(lt.text->text(), "你好");
}

TEST_F(LocalizationTest, TextFollowsLanguageAndFont) {
  RunInit();
  auto& lt = MakeText("tip");
  auto& fixed = MakeText("tip", "Fixed");
  fixed.autoFont = false;
  Frames(1);
  EXPECT_EQ(lt.text->text(), "提示");

  Localization::ChangeLanguage("zh-TW");
  Frames(1);
  EXPECT_EQ(lt.text->font(), "tw");
  EXPECT_EQ(fixed.text->font(), "Font/huakang");
  Localization::ChangeLanguage("ja");  // no font for ja: the font stays
  Frames(1);
  EXPECT_EQ(lt.text->text(), "チップ");
  EXPECT_EQ(lt.text->font(), "tw");
  Localization::ChangeLanguage("zh-cn");  // the design font comes back
  Frames(1);
  EXPECT_EQ(lt.text->font(), "Font/huakang");

  auto& missing = MakeText("no such id", "Missing");
  Frames(1);
  EXPECT_EQ(missing.text->text(), "[no such id]");
}

// A language's font file becomes a font of the font library under the name the text is given,
// so the text draws with it.
TEST_F(LocalizationTest, TheLanguageFontDrawsUnderItsName) {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(bytes.empty());
  Write("Other/Font/en.ttf", bytes);
  RunInit();
  auto& lt = MakeText("hello");
  Localization::ChangeLanguage("en");
  Frames(1);
  ASSERT_EQ(lt.text->font(), "en");
  text::Font* font = text::FontLibrary::Current().Find("en");
  ASSERT_NE(font, nullptr);
  ASSERT_TRUE(font->valid());
  EXPECT_NE(font->familyName().find("DejaVu"), std::string::npos);
  text::GenerationSettings s;
  s.font = font;
  s.generationExtents = {400, 100};
  text::TextGenerator gen;
  ASSERT_TRUE(gen.Populate(lt.text->text(), s));
  EXPECT_EQ(gen.vertexCount(), 4 * 5) << lt.text->text();
}

TEST_F(LocalizationTest, ValueWaitEndsAfterTheRefresh) {
  RunInit();
  auto& lt = MakeText("hello");
  Frames(1);
  // Both waits end within one frame: they run in due-time order, so the value shows last.
  lt.SetText("value");
  Localization::ChangeLanguage("en");
  Frames(1);
  EXPECT_EQ(lt.text->text(), "value");
  EXPECT_EQ(lt.GetKey(), "hello");

  // A refresh after the value shows the key's text again.
  Localization::ChangeLanguage("zh-cn");
  Frames(1);
  EXPECT_EQ(lt.text->text(), "你好");

  // The value's wait is longer: after 5 ms only the refresh has run.
  lt.SetText("later");
  lt.SetText();
  clock_.Advance(0.005);
  Step();
  EXPECT_EQ(lt.text->text(), "你好");
  Frames(1);
  EXPECT_EQ(lt.text->text(), "later");
}

TEST_F(LocalizationTest, SetDataSetsTheKey) {
  RunInit();
  Localization::ChangeLanguage("en");
  auto& lt = MakeText("");
  Frames(1);
  EXPECT_EQ(lt.text->text(), "");
  const struct {
    const char* id;
    const char* value;
    const char* shown;
  } cases[] = {
      {"tip", "fallback", "Tip"}, {"nothing", "fallback", "fallback"}, {"", "x", "fallback"}};
  for (const auto& c : cases) {
    lt.SetData(c.id, c.value);
    Frames(1);
    EXPECT_EQ(lt.GetKey(), c.id);
    EXPECT_EQ(lt.text->text(), c.shown) << c.id;
  }
}

TEST_F(LocalizationTest, TextDestroyedDuringItsWaitIsLeftAlone) {
  RunInit();
  auto& gone = MakeText("hello", "Gone");
  auto& textless = MakeText("hello", "Textless");
  auto& staying = MakeText("tip", "Staying");
  EXPECT_EQ(Localization::TextCount(), 3u);
  textless.SetData("tip", "v");
  textless.SetText("v");
  gone.SetData("tip", "v");
  gone.SetText("v");
  engine::DestroyImmediate(gone.Object());
  engine::DestroyImmediate(*textless.text);
  Frames(2);
  EXPECT_EQ(Localization::TextCount(), 2u);
  EXPECT_EQ(staying.text->text(), "提示");
  EXPECT_EQ(textless.GetKey(), "tip");  // the key still changes; nothing is shown

  // A refresh walks only the living registrations.
  engine::DestroyImmediate(staying.Object());
  Localization::ChangeLanguage("en");
  Frames(1);
  EXPECT_EQ(Localization::TextCount(), 1u);
}

TEST_F(LocalizationTest, AuthoredFieldsAreRegistered) {
  const auto* type = engine::TypeRegistry::Find("LocalizedText");
  ASSERT_NE(type, nullptr);
  ASSERT_NE(engine::TypeRegistry::FindField(*type, "key"), nullptr);
  ASSERT_NE(engine::TypeRegistry::FindField(*type, "autoFont"), nullptr);
}

}  // namespace
}  // namespace korvo
