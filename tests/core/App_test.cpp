/*
 * Runs App::buildKey in a temporary folder and checks the text it leaves in Assets/keys.log. The
 * path is relative, so the fixture changes the working directory of the whole process and must put
 * it back. The tests cover the exact layout, the replacement of an older file and the result when
 * the file cannot be written.
 */
#include "core/App.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine/Console.h"
#include "platform/engine/Random.h"
#include "tests/support/EngineFixture.h"

namespace korvo {

struct AppTestAccess {
  static bool buildKey() { return App::buildKey(); }
};

namespace {

// Runs in a fresh temp folder as working directory.
class AppBuildKey : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    // The process id keeps test runs at the same time out of each other's folder.
    dir_ =
        std::filesystem::temp_directory_path() / ("korvo-buildkey-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the folder before deleting it, so that later tests do not start in a directory that
    // is gone.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  static std::string Read(const std::filesystem::path& file) {
    // Binary mode stops line ends from being translated, which the check for '\r' relies on.
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path previous_, dir_;
};

TEST_F(AppBuildKey, WritesABraceInitialiserOfTenRowsOfTenNumbers) {
  engine::Random::InitState(7);
  ASSERT_TRUE(AppTestAccess::buildKey());
  const std::string text = Read(dir_ / "Assets" / "keys.log");

  // "{" + rows "{n,...,n}," separated by line feeds + "}", trailing commas included.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.front(), '{');
  EXPECT_EQ(text.back(), '}');
  // Drops the outer braces, so that each line has the form "{n,...,n},".
  std::istringstream lines(text.substr(1, text.size() - 2));
  std::string line;
  int rows = 0;
  while (std::getline(lines, line)) {
    ASSERT_GE(line.size(), 3u);
    ASSERT_EQ(line.substr(0, 1), "{") << line;
    ASSERT_EQ(line.substr(line.size() - 3), ",},") << line;
    // The numbers between the braces, each followed by a comma.
    std::istringstream numbers(line.substr(1, line.size() - 3));
    std::string number;
    int count = 0;
    // For the row "{5,9,}," the stream holds "5,9,". Reading up to each comma gives 5 and 9 and
    // then ends, so the trailing comma adds no empty number.
    while (std::getline(numbers, number, ',')) {
      ASSERT_FALSE(number.empty()) << line;
      ASSERT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << line;
      const int v = std::stoi(number);
      EXPECT_GE(v, 1);
      EXPECT_LE(v, 127);
      ++count;
    }
    EXPECT_EQ(count, 10) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 10);
  // Ten rows have nine line feeds between them; none follows the last row.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(AppBuildKey, ReplacesAnEarlierFile) {
  std::filesystem::create_directories("Assets");
  { std::ofstream("Assets/keys.log") << std::string(5000, 'x'); }
  // Ten rows of numbers up to 127 take at most 441 characters, so writing over the 5000 without
  // truncating would leave some x behind.
  ASSERT_TRUE(AppTestAccess::buildKey());
  const std::string text = Read("Assets/keys.log");
  EXPECT_EQ(text.find('x'), std::string::npos);
  EXPECT_LT(text.size(), 5000u);
}

TEST_F(AppBuildKey, ReportsAFileThatCannotBeWritten) {
  // "Assets" is a plain file, so nothing can go below it.
  { std::ofstream("Assets") << "not a folder"; }
  engine::ConsoleCapture console;
  EXPECT_FALSE(AppTestAccess::buildKey());
  EXPECT_TRUE(console.Contains("Assets/keys.log"));
}

}  // namespace
}  // namespace korvo
