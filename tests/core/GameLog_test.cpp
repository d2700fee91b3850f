/*
 * Checks the exact text and level of the lines GameLog writes to the engine console, the debug
 * switch in front of Print and Output, and the way values are turned into text. The fixture holds
 * a ConsoleCapture, so a test calls the logger and then compares what was captured. The value
 * cases call the text conversion directly and use the logger once at the end to tie the two
 * together. A separate test covers the shared instance handed out by Singleton.
 */
#include "core/GameLog.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>

#include "core/GlobalFunc.h"
#include "core/Singleton.h"
#include "platform/engine/Console.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::LogLevel;
using korvo::GameLog;
using korvo::GlobalFunc;

// Has no text form except its stream operator, so it shows that a type the logger knows nothing
// about is written through operator<<.
struct Point {
  int x, y;
};
std::ostream& operator<<(std::ostream& os, const Point& p) {
  return os << "(" << p.x << ", " << p.y << ")";
}

// `pattern` with 'd' standing for any decimal digit. (std::regex trips a GCC 12 warning under
// the sanitizers.)
bool MatchesPattern(const std::string& text, std::string_view pattern) {
  // Must come first: the loop uses one index for both strings, so equal lengths keep it inside the
  // pattern.
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // The cast matters because isdigit is undefined for a negative char.
    bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (pattern[i] == 'd' ? !digit : text[i] != pattern[i]) return false;
  }
  return true;
}

class GameLogTest : public korvo::test::EngineTest {
 protected:
  engine::ConsoleCapture capture;
};

TEST_F(GameLogTest, LevelsAndExactPrefixes) {
  GameLog::Log("hello");
  GameLog::Warning(std::string("careful"));
  GameLog::Error(std::string_view("broken"));
  // Has would still pass if a call wrote extra lines; the count rules that out.
  EXPECT_EQ(capture.Entries().size(), 3u);
  EXPECT_TRUE(capture.Has(LogLevel::Info, "[GameLog] hello"));
  EXPECT_TRUE(capture.Has(LogLevel::Warning, "<color=#ffa673>[Warnning]</color> careful"));
  EXPECT_TRUE(capture.Has(LogLevel::Error, "<color=#db4259>[Error]</color> broken"));
}

TEST_F(GameLogTest, NullMessageGivesTheBarePrefix) {
  const char* none = nullptr;
  GameLog::Error(none);
  GameLog::Warning(nullptr);
  GameLog::Log(std::optional<std::string>());
  EXPECT_EQ(capture.Lines(),
            (std::vector<std::string>{"<color=#db4259>[Error]</color> ",
                                      "<color=#ffa673>[Warnning]</color> ", "[GameLog] "}));
}

TEST_F(GameLogTest, PrintAndOutputOnlyWhileDebugIsOn) {
  GameLog::Print("p");
  GameLog::Output("o");
  EXPECT_TRUE(capture.Lines().empty());

  GlobalFunc::DEBUG = true;
  GameLog::Print("p");
  GameLog::Output("o");
  auto lines = capture.Lines(LogLevel::Info);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[GameLog] p");
  // The time stamp changes from run to run, so only its shape is compared.
  EXPECT_TRUE(MatchesPattern(lines[1], "[GameLog] [dddd-dd-dd dd:dd:dd]o")) << lines[1];
}

TEST_F(GameLogTest, MessagesAreWrittenThroughTheirTextForm) {
  struct Case {
    std::string text;
    std::string expected;
  };
  using korvo::gamelog_detail::Text;
  // Floating-point values use the shortest digits that read back as the same value, so 0.1f gives
  // 0.1 while 0.1 + 0.2 as a double needs 17 digits. The switch to exponent form depends on the
  // type: a float changes at 1e7, a double at 1e15. Small values change between 0.0001 and
  // 0.00001.
  const Case cases[] = {
      {Text(true), "True"},
      {Text(false), "False"},
      {Text(42), "42"},
      {Text(-7LL), "-7"},
      {Text(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {Text('x'), "x"},
      {Text(0.1f), "0.1"},
      {Text(1.0f / 3.0f), "0.3333333"},
      {Text(2.5), "2.5"},
      {Text(0.1 + 0.2), "0.30000000000000004"},
      {Text(100000.0), "100000"},
      {Text(1e14), "100000000000000"},
      {Text(1e15), "1E+15"},
      {Text(1234567.0f), "1234567"},
      {Text(1e7f), "1E+07"},
      {Text(0.0001), "0.0001"},
      {Text(0.00001), "1E-05"},
      {Text(-1.5e-7), "-1.5E-07"},
      {Text(0.0), "0"},
      {Text(std::nan("")), "NaN"},
      {Text(-std::numeric_limits<double>::infinity()), "-Infinity"},
      {Text(Point{1, -2}), "(1, -2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
  GameLog::Log(3.5f);
  EXPECT_TRUE(capture.Has(LogLevel::Info, "[GameLog] 3.5"));
}

TEST_F(GameLogTest, SaveOperationsDoNothing) {
  GameLog::SaveToFile("text", "file.txt");
  GameLog::SaveToPathFile(Point{1, 2}, "/tmp/x");
  EXPECT_TRUE(capture.Lines().empty());
}

struct Tally {
  int hits = 0;
};

TEST(Singleton, OneLazyInstance) {
  korvo::test::ScopedContext context;
  auto& a = korvo::Singleton<Tally>::GetInstance();
  a.hits++;
  EXPECT_EQ(&a, &korvo::Singleton<Tally>::GetInstance());
  EXPECT_EQ(korvo::Singleton<Tally>::GetInstance().hits, 1);
}

}  // namespace
