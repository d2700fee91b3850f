/*
 * Checks application-wide values and their effects on the host: data folders on disk and the
 * launching of a URL opener. Environment variables belong to the whole process, so the tests
 * change them only around the call under test. URL opening goes through a replaceable spawner,
 * which lets a test record the arguments or fake a failure without starting a program.
 */
#include "platform/engine/Application.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/engine/Console.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::Application;

using ApplicationTest = korvo::test::EngineTest;

TEST_F(ApplicationTest, StartUpValues) {
  EXPECT_EQ(Application::version(), "1.0.0");
  EXPECT_EQ(Application::platform(), engine::Platform::LinuxPlayer);
  EXPECT_EQ(Application::internetReachability(), engine::NetworkReachability::ViaLocalAreaNetwork);
  EXPECT_EQ(Application::targetFrameRate(), 60);
  EXPECT_EQ(Application::GetQualityLevel(), 2);
  EXPECT_EQ(Application::sleepTimeout(), engine::SleepTimeout::SystemSetting);
  EXPECT_FALSE(Application::IsQuitting());
  Application::Quit();
  EXPECT_TRUE(Application::IsQuitting());
}

TEST_F(ApplicationTest, PersistentFolderFollowsXdgAndIsCreated) {
  // The process id keeps runs going on at the same time out of each other's folder.
  std::string root = ::testing::TempDir() + "korvo_app_" + std::to_string(getpid());
  std::filesystem::remove_all(root);
  const char* old = std::getenv("XDG_DATA_HOME");
  // The value is copied because setenv may invalidate the pointer from getenv; afterwards the
  // pointer only tells whether the variable was set.
  std::string saved = old != nullptr ? old : "";
  setenv("XDG_DATA_HOME", root.c_str(), 1);
  auto path = Application::persistentDataPath();
  if (old != nullptr) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  EXPECT_EQ(path, std::filesystem::path(root) / "korvo");
  EXPECT_TRUE(std::filesystem::is_directory(path));

  // Neither level below the root exists yet, so the folder must be created together with its
  // parent.
  Application::SetPersistentDataPath(std::filesystem::path(root) / "other" / "deep");
  EXPECT_TRUE(std::filesystem::is_directory(Application::persistentDataPath()));
  std::filesystem::remove_all(root);
}

TEST_F(ApplicationTest, OpenUrlPassesTheUrlAsOneArgumentWithoutAShell) {
  std::vector<std::vector<std::string>> spawned;
  Application::SetSpawner([&](const std::vector<std::string>& argv) {
    spawned.push_back(argv);
    return true;
  });
  Application::OpenURL("https://example.invalid/a b;$(rm -rf x)");
  ASSERT_EQ(spawned.size(), 1u);
  // The space, the semicolon and the $(...) arrive unchanged in one argument, neither split nor
  // expanded.
  EXPECT_EQ(spawned[0],
            (std::vector<std::string>{"xdg-open", "https://example.invalid/a b;$(rm -rf x)"}));

  engine::ConsoleCapture capture;
  Application::OpenURL("");
  Application::OpenURL("http://a\nb");
  // The empty URL and the one with a line break are both turned away with a warning before the
  // spawner is called, so the count stays at 1.
  EXPECT_EQ(spawned.size(), 1u);
  EXPECT_EQ(capture.Lines(engine::LogLevel::Warning).size(), 2u);

  Application::SetSpawner([](const std::vector<std::string>&) { return false; });
  Application::OpenURL("http://x");
  EXPECT_TRUE(capture.Contains("no URL opener"));
}

TEST_F(ApplicationTest, DefaultSpawnerReportsAMissingOpener) {
  // With an empty PATH the opener cannot be found: a log line, no crash, no child left behind.
  const char* old = std::getenv("PATH");
  std::string saved = old != nullptr ? old : "";
  setenv("PATH", "/nonexistent-korvo", 1);
  engine::ConsoleCapture capture;
  Application::OpenURL("http://x");
  setenv("PATH", saved.c_str(), 1);
  EXPECT_TRUE(capture.Contains("no URL opener"));
}

}  // namespace
