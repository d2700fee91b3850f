/*
 * Tests a store of typed values under string keys in one file, from plain access and reopening to
 * unusable files and sudden process death. The store is static, so the fixture gives each test a
 * file in its own temporary folder and closes the store before removing that folder. The crash
 * test starts this same test program again as a writer process and kills it. It then checks the
 * file against the acknowledgements the writer sent through a pipe.
 */
#include "platform/engine/Prefs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "tests/support/EngineFixture.h"

// POSIX leaves it to the program to declare this; the crash test copies it to build the child's
// environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using engine::PrefKind;
using engine::Prefs;

class PrefsTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs apart, and the removal below clears what
    // an earlier run with the same id may have left.
    dir_ = fs::path(::testing::TempDir()) /
           ("korvo_prefs_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    path_ = dir_ / "prefs.db";
    ASSERT_TRUE(Prefs::Open(path_));
  }
  void TearDown() override {
    Prefs::Close();
    fs::remove_all(dir_);
  }
  // Closes and opens the same file, so that the reads that follow depend on what was stored there.
  void Reopen() {
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(path_));
  }
  fs::path dir_;
  fs::path path_;
};

// A read of the wrong kind does not convert: the int 5 read as a float gives the default 1.5.
// Setting a key again with another kind replaces both value and kind.
TEST_F(PrefsTest, EachKeyHoldsOneKind) {
  Prefs::SetInt("k", 5);
  EXPECT_EQ(Prefs::GetInt("k", -1), 5);
  EXPECT_EQ(Prefs::GetFloat("k", 1.5f), 1.5f);
  EXPECT_EQ(Prefs::GetString("k", "def"), "def");
  EXPECT_EQ(Prefs::KindOf("k"), PrefKind::Int);

  Prefs::SetString("k", "text");  // replaces the int
  EXPECT_EQ(Prefs::GetInt("k", -1), -1);
  EXPECT_EQ(Prefs::GetString("k"), "text");
  EXPECT_EQ(Prefs::KindOf("k"), PrefKind::String);

  Prefs::SetFloat("k", 0.25f);
  EXPECT_EQ(Prefs::GetFloat("k"), 0.25f);
  EXPECT_EQ(Prefs::GetString("k", "def"), "def");

  EXPECT_FALSE(Prefs::HasKey("absent"));
  EXPECT_EQ(Prefs::GetInt("absent"), 0);
  EXPECT_EQ(Prefs::GetString("absent"), "");
  EXPECT_EQ(Prefs::KindOf("absent"), std::nullopt);
}

TEST_F(PrefsTest, ValuesSurviveReopenExactly) {
  // The explicit length keeps the null in the middle; built from the pointer alone, the string
  // would end after "a".
  const std::string withNul("a\0b", 3);
  // Quotes and SQL inside a key must come back as plain data and leave the table as it is.
  const std::string hostileKey = "x'); DROP TABLE prefs; --";
  Prefs::SetInt("min", std::numeric_limits<int32_t>::min());
  Prefs::SetInt("max", std::numeric_limits<int32_t>::max());
  Prefs::SetFloat("tenth", 0.1f);
  Prefs::SetFloat("inf", -std::numeric_limits<float>::infinity());
  Prefs::SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
  Prefs::SetString("empty", "");
  Prefs::SetString("utf8", "语言 ✓");
  Prefs::SetString(withNul, withNul);
  Prefs::SetString(hostileKey, "'\"");
  Reopen();
  EXPECT_EQ(Prefs::GetInt("min"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(Prefs::GetInt("max"), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(Prefs::GetFloat("tenth"), 0.1f);
  EXPECT_EQ(Prefs::GetFloat("inf"), -std::numeric_limits<float>::infinity());
  // NaN does not equal itself, so it needs isnan, and the default of zero makes a lost value fail.
  EXPECT_TRUE(std::isnan(Prefs::GetFloat("nan", 0.0f)));
  EXPECT_TRUE(Prefs::HasKey("empty"));
  // The default is not empty, which tells a stored empty string from a missing key.
  EXPECT_EQ(Prefs::GetString("empty", "def"), "");
  EXPECT_EQ(Prefs::GetString("utf8"), "语言 ✓");
  EXPECT_EQ(Prefs::GetString(withNul), withNul);
  EXPECT_EQ(Prefs::GetString(hostileKey), "'\"");
  EXPECT_EQ(Prefs::Keys().size(), 9u);
}

TEST_F(PrefsTest, DeleteKeyAndDeleteAll) {
  Prefs::SetInt("a", 1);
  Prefs::SetString("b", "2");
  Prefs::SetFloat("c", 3);
  Prefs::DeleteKey("a");
  // Deleting an absent key does nothing and leaves the others alone.
  Prefs::DeleteKey("never there");
  EXPECT_EQ(Prefs::Keys(), (std::vector<std::string>{"b", "c"}));
  Prefs::DeleteAll();
  EXPECT_TRUE(Prefs::Keys().empty());
  Reopen();
  EXPECT_TRUE(Prefs::Keys().empty());
  Prefs::SetInt("after", 1);
  EXPECT_EQ(Prefs::GetInt("after"), 1);
}

TEST_F(PrefsTest, DefaultFileLivesInThePersistentFolder) {
  Prefs::Close();
  engine::Application::SetPersistentDataPath(dir_ / "data");
  EXPECT_EQ(Prefs::Path(), dir_ / "data" / "prefs.db");
  // No Open call came after Close, so using the store has to open the default file and create its
  // folder by itself.
  Prefs::SetInt("x", 3);
  Prefs::Close();
  ASSERT_TRUE(Prefs::Open(dir_ / "data" / "prefs.db"));
  EXPECT_EQ(Prefs::GetInt("x"), 3);
}

TEST_F(PrefsTest, AFileThatIsNotAStoreIsKeptAsideAndAFreshOneStarts) {
  Prefs::Close();
  // Compared in full with the file set aside, which must hold the same 4096 bytes.
  const std::string junk(4096, 'J');
  std::ofstream(path_, std::ios::binary) << junk;
  engine::ConsoleCapture capture;
  ASSERT_TRUE(Prefs::Open(path_));
  EXPECT_FALSE(capture.Lines(engine::LogLevel::Error).empty());
  std::ifstream kept(path_.string() + ".damaged", std::ios::binary);
  std::stringstream keptData;
  keptData << kept.rdbuf();
  EXPECT_EQ(keptData.str(), junk);
  EXPECT_TRUE(Prefs::Keys().empty());
  Prefs::SetInt("fresh", 1);
  Reopen();
  EXPECT_EQ(Prefs::GetInt("fresh"), 1);
}

// Open reports failure, but the store stays usable for this process, with its values held in
// memory.
TEST_F(PrefsTest, AnUnopenableLocationFallsBackToMemory) {
  Prefs::Close();
  std::ofstream(dir_ / "file") << "x";
  engine::ConsoleCapture capture;
  EXPECT_FALSE(Prefs::Open(dir_ / "file" / "prefs.db"));  // parent is a file
  Prefs::SetInt("k", 4);
  EXPECT_EQ(Prefs::GetInt("k"), 4);
  EXPECT_TRUE(capture.Contains("in memory"));
}

// The writer side of the kill test: runs only when started by it, in a child process.
TEST(PrefsCrashChild, WriteLoop) {
  korvo::test::ScopedContext context;
  const char* db = std::getenv("KORVO_PREFS_CHILD_DB");
  const char* fd = std::getenv("KORVO_PREFS_CHILD_FD");
  const char* start = std::getenv("KORVO_PREFS_CHILD_START");
  // In a normal run these variables are not set, and without the skip the endless loop below would
  // hang the suite.
  if (db == nullptr || fd == nullptr || start == nullptr) GTEST_SKIP() << "helper of KillTest";
  engine::Console::SetStderrEnabled(false);
  ASSERT_TRUE(Prefs::Open(db));
  int ackFd = std::atoi(fd);
  // Ends only by the kill or by a failed acknowledgement. The 37 keys of each kind are reused in
  // turn, so value 40 goes to k3 and s3.
  for (long i = std::atol(start);; ++i) {
    Prefs::SetInt("k" + std::to_string(i % 37), static_cast<int32_t>(i));
    Prefs::SetString("s" + std::to_string(i % 37), std::to_string(i));
    std::string ack = std::to_string(i) + "\n";
    // Sent only after both values are set, so whatever the parent reads here must be found in the
    // file. Exit code 3 makes the parent fail its check for death by signal.
    if (write(ackFd, ack.data(), ack.size()) != static_cast<ssize_t>(ack.size())) _exit(3);
  }
}

TEST_F(PrefsTest, KilledWriterLosesNoAcknowledgedValue) {
  Prefs::Close();
  std::map<long, long> lastAcked;  // key index -> last acknowledged value
  // One entry per round; the varied counts make the kill land at different points of the write
  // sequence.
  const int killAfter[] = {1, 7, 40, 3, 90, 15};
  for (int round = 0; round < 6; ++round) {
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    std::string env1 = "KORVO_PREFS_CHILD_DB=" + path_.string();
    std::string env2 = "KORVO_PREFS_CHILD_FD=" + std::to_string(pipeFd[1]);
    // Each round starts 100000 higher, so values keep rising across rounds as long as a round
    // writes fewer than that, and older acknowledgements stay valid lower bounds.
    std::string env3 = "KORVO_PREFS_CHILD_START=" + std::to_string(round * 100000L);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    envp.push_back(env1.data());
    envp.push_back(env2.data());
    envp.push_back(env3.data());
    envp.push_back(nullptr);
    // On Linux this link names the running program; the filter then limits the child to the writer
    // test.
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=PrefsCrashChild.WriteLoop";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write end, or read would not report end of file after the
    // child dies.
    close(pipeFd[1]);

    std::string pending;
    int acks = 0;
    bool killed = false;
    char buf[512];
    for (;;) {
      ssize_t n = read(pipeFd[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending.append(buf, static_cast<size_t>(n));
      size_t nl;
      // One read may hold several lines or stop inside one, so only complete lines are taken and
      // the rest waits for more data.
      while ((nl = pending.find('\n')) != std::string::npos) {
        long value = std::stol(pending.substr(0, nl));
        pending.erase(0, nl + 1);
        lastAcked[value % 37] = value;
        ++acks;
      }
      // Reading goes on after the kill until end of file, because acknowledgements already in the
      // pipe count as well.
      if (!killed && acks >= killAfter[round]) {
        kill(child, SIGKILL);
        killed = true;
      }
    }
    close(pipeFd[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "writer ended by itself, status " << status;

    ASSERT_TRUE(Prefs::Open(path_)) << "round " << round;
    EXPECT_FALSE(fs::exists(path_.string() + ".damaged"));
    for (const auto& [index, value] : lastAcked) {
      long stored = Prefs::GetInt("k" + std::to_string(index), -1);
      // At least, not equal: the writer may have stored a newer value and died before
      // acknowledging it. With 50 acknowledged for key 13, a stored 87 is fine, and as 87 % 37 is
      // 13 it also belongs to that key.
      EXPECT_GE(stored, value) << "round " << round << " key " << index;
      EXPECT_EQ(stored % 37, index);
      long storedText = std::stol(Prefs::GetString("s" + std::to_string(index), "-1"));
      EXPECT_GE(storedText, value) << "round " << round << " key " << index;
    }
    Prefs::Close();
  }
}

}  // namespace
