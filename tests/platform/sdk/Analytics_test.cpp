// The analytics client: events stored durably before any post, posted in batches to a receiver
// on loopback, kept and retried with back-off when a post fails, never posted twice once
// accepted.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/SystemInfo.h"
#include "platform/engine/Time.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/sdk/EventJournal.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/StepUntil.h"

namespace {

namespace fs = std::filesystem;
using sdk::AnalyticsSdk;
using Json = nlohmann::ordered_json;

// Records posted bodies; answers with `status`.
class Receiver {
 public:
  Receiver() {
    server_.Post("/sync", [this](const httplib::Request& req, httplib::Response& res) {
      // The handler runs on the server's thread while the test reads from its own, so the mutex
      // covers bodies_, contentTypes_ and status_.
      std::lock_guard lock(mutex_);
      bodies_.push_back(Json::parse(req.body));
      contentTypes_.push_back(req.get_header_value("Content-Type"));
      // The set status goes in first and a poison event then overrides it, so such a batch gets
      // 400 even while status_ is 200. Refused batches are recorded too, which lets the tests
      // count tries.
      res.status = status_;
      // A receiver that refuses for good every batch holding a "poison" event.
      for (const Json& e : bodies_.back()["events"])
        if (e["event"] == "poison") res.status = 400;
      res.set_content("{}", "application/json");
    });
    // Nothing is recorded here, so an event reaches bodies_ only if the client repeats the POST,
    // body included, at the new address.
    server_.Post("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/sync", 302);
    });
    // Each connection closes after one request, so no idle keep-alive connection holds a server
    // worker.
    server_.set_keep_alive_max_count(1);
    // Binding comes before the thread starts, so port_ is set and Url() is usable as soon as the
    // constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~Receiver() {
    // stop() ends listen_after_bind() and so lets join() return; a std::thread destroyed while
    // still joinable would terminate the program.
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path = "/sync") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The events of the batches answered with 2xx, by name.
  std::vector<std::string> Accepted() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const Json& b : bodies_) {
      // Judges every batch by the status set at the time of this call, not by the one it was
      // answered with. The result is meaningful only in tests that leave the status alone.
      bool poisoned = status_ >= 300;
      for (const Json& e : b["events"]) poisoned = poisoned || e["event"] == "poison";
      if (!poisoned)
        for (const Json& e : b["events"]) names.push_back(e["event"].get<std::string>());
    }
    return names;
  }
  void SetStatus(int s) {
    std::lock_guard lock(mutex_);
    status_ = s;
  }
  // Returns a copy, so the caller can keep reading it while the server adds further bodies.
  std::vector<Json> Bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
  }
  std::vector<std::string> ContentTypes() {
    std::lock_guard lock(mutex_);
    return contentTypes_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  int status_ = 200;
  std::vector<Json> bodies_;
  std::vector<std::string> contentTypes_;
};

// Gives each test its own data folder, a fixed device id and a hand-driven clock, and can restart
// the engine context over the same folder. Back-off is passed with clock_.Advance(), not by
// waiting.
class AnalyticsTest : public korvo::test::EngineTest {
 protected:
  // Runs before each test and again inside Restart(). The path depends only on process id and test
  // name, so the second run finds the same folder.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("korvo-analytics-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    if (!keepFolder_) fs::remove_all(dir_);
    engine::Application::SetPersistentDataPath(dir_);
    engine::SystemInfo::SetDeviceUniqueIdentifier("device-7");
    clock_.Install();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The client component on a scene object, then the start.
  void Start(const std::string& url) {
    // The component has to exist first: without one, Start() logs an error and the client stays
    // stopped.
    engine::SceneObject::Create(AnalyticsSdk::kName).AddComponent<sdk::AnalyticsClient>();
    AnalyticsSdk::Start("app-1", url);
    ASSERT_TRUE(AnalyticsSdk::IsStarted());
  }
  // A program restart over the same data folder.
  void Restart() {
    // The flag stops SetUp() from wiping the folder. SetUp() must run again because the data path,
    // device id and clock are set anew for the new context. The client is not started here; the
    // test does that itself, often after changing the store or the settings.
    keepFolder_ = true;
    RestartContext();
    SetUp();
    keepFolder_ = false;
  }
  bool StepUntil(const std::function<bool()>& done) {
    return korvo::test::StepUntil(done, std::chrono::seconds(10));
  }

  fs::path dir_;
  bool keepFolder_ = false;
  engine::ManualClock clock_;
};

TEST_F(AnalyticsTest, BeforeTheStartCallsAreJournaledAndDoNothing) {
  AnalyticsSdk::Track("early", Json{{"a", 1}});
  AnalyticsSdk::Login("o-1");
  AnalyticsSdk::SetSuperProperties(Json{{"b", 2}});
  EXPECT_EQ(AnalyticsSdk::GetDistinctId(), "");
  EXPECT_EQ(AnalyticsSdk::GetDeviceId(), "");
  EXPECT_EQ(AnalyticsSdk::Queued(), 0u);
  EXPECT_FALSE(fs::exists(dir_ / "analytics.db"));

  std::ifstream in(dir_ / "sdk-events.jsonl");
  std::vector<Json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  // Six client calls come before this read and five records are expected, so one of the calls
  // leaves no record.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0]["service"], "AnalyticsSDK");
  EXPECT_EQ(lines[0]["call"], "Track");
  EXPECT_EQ(lines[0]["args"]["started"], false);

  // And a start needs the client component on a scene object.
  engine::ConsoleCapture console;
  AnalyticsSdk::Start("app-1", "");
  EXPECT_FALSE(AnalyticsSdk::IsStarted());
  EXPECT_TRUE(console.Contains("no client component"));
}

TEST_F(AnalyticsTest, EventsWithoutAReceiverStayStoredAcrossARestartAndThenPostOnce) {
  // An empty URL starts the client without a receiver: events are stored but never posted.
  Start("");
  const std::string distinct = AnalyticsSdk::GetDistinctId();
  EXPECT_EQ(distinct.size(), 32u);
  EXPECT_EQ(AnalyticsSdk::GetDeviceId(), "device-7");
  AnalyticsSdk::SetSuperProperties(Json{{"channel", "vesk"}, {"level", 1}});
  AnalyticsSdk::Login("open-9");
  AnalyticsSdk::Track("start", Json{{"level", 3}, {"名字", "玩家"}});
  // Logging out between the two events is what leaves "quit" without an account_id while "start"
  // keeps "open-9".
  AnalyticsSdk::Logout();
  AnalyticsSdk::Track("quit", nullptr);
  for (int i = 0; i < 10; ++i) engine::Engine::Step(1.0f / 60);
  EXPECT_EQ(AnalyticsSdk::Queued(), 2u);  // no URL: nothing leaves

  Restart();
  Receiver receiver;
  Start(receiver.Url());
  EXPECT_EQ(AnalyticsSdk::GetDistinctId(), distinct);  // the same install
  // Both conditions are needed: an empty queue says the events are gone, and Posting() being false
  // says no request is still under way.
  ASSERT_TRUE(StepUntil([] { return AnalyticsSdk::Queued() == 0 && !AnalyticsSdk::Posting(); }));
  // Extra steps give a wrongly repeated post the chance to show up before the bodies are counted.
  for (int i = 0; i < 10; ++i) engine::Engine::Step(1.0f / 60);

  auto bodies = receiver.Bodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(receiver.ContentTypes()[0], "application/json");
  EXPECT_EQ(bodies[0]["app_id"], "app-1");
  const Json& events = bodies[0]["events"];
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["event"], "start");
  EXPECT_EQ(events[0]["distinct_id"], distinct);
  EXPECT_EQ(events[0]["account_id"], "open-9");
  // The super properties give level 1 and the event gives 3, so 3 is sent. Json is an ordered
  // type, so the comparison covers key order too: "level" stays in the place the super properties
  // gave it.
  EXPECT_EQ(events[0]["properties"],
            (Json{{"channel", "vesk"}, {"level", 3}, {"名字", "玩家"}}));  // the event's own wins
  EXPECT_EQ(events[1]["event"], "quit");
  EXPECT_FALSE(events[1].contains("account_id"));
  EXPECT_EQ(events[1]["properties"], (Json{{"channel", "vesk"}, {"level", 1}}));
  EXPECT_NE(events[0]["event_id"], events[1]["event_id"]);
}

TEST_F(AnalyticsTest, AFailedPostKeepsTheBatchAndRetriesWithGrowingBackOff) {
  Receiver receiver;
  receiver.SetStatus(500);
  // With two events per batch, the three below need two posts: e0 and e1, then e2.
  AnalyticsSdk::settings().batchSize = 2;
  Start(receiver.Url());
  for (int i = 0; i < 3; ++i) AnalyticsSdk::Track("e" + std::to_string(i), Json::object());

  ASSERT_TRUE(StepUntil([&] { return receiver.Bodies().size() == 1 && !AnalyticsSdk::Posting(); }));
  // The refused batch still counts as queued; nothing leaves the store before a 2xx answer.
  EXPECT_EQ(AnalyticsSdk::Queued(), 3u);
  // The next try waits for the first back-off (1 s), the one after for twice that.
  for (int i = 0; i < 20; ++i) engine::Engine::Step(1.0f / 60);
  EXPECT_EQ(receiver.Bodies().size(), 1u);
  clock_.Advance(1.0);
  ASSERT_TRUE(StepUntil([&] { return receiver.Bodies().size() == 2 && !AnalyticsSdk::Posting(); }));
  // The second failure sets a wait of 2 s. After 1.5 s no third post may come; the 0.5 s added
  // further down completes the wait.
  clock_.Advance(1.5);
  for (int i = 0; i < 20; ++i) engine::Engine::Step(1.0f / 60);
  EXPECT_EQ(receiver.Bodies().size(), 2u);

  receiver.SetStatus(200);
  clock_.Advance(0.5);
  ASSERT_TRUE(StepUntil([] { return AnalyticsSdk::Queued() == 0 && !AnalyticsSdk::Posting(); }));
  for (int i = 0; i < 10; ++i) engine::Engine::Step(1.0f / 60);
  auto bodies = receiver.Bodies();
  ASSERT_EQ(bodies.size(), 4u);  // two refused, then two accepted batches of at most two
  // Event ids, not names, are collected from the two accepted batches. Three distinct ids mean
  // that none of the three events was lost to the refusals.
  std::set<std::string> accepted;
  for (size_t b = 2; b < bodies.size(); ++b)
    for (const auto& e : bodies[b]["events"]) accepted.insert(e["event_id"].get<std::string>());
  EXPECT_EQ(accepted.size(), 3u);
  EXPECT_EQ(bodies[2]["events"][0]["event"], "e0");  // oldest first
}

TEST_F(AnalyticsTest, ADamagedStoreIsMovedAsideWithItsJournalFilesAndANewOneStarted) {
  // SetUp() removed the folder, so it has to be made before files can be planted in it.
  fs::create_directories(dir_);
  { std::ofstream(dir_ / "analytics.db") << std::string(4096, 'x'); }
  { std::ofstream(dir_ / "analytics.db-wal") << "wal"; }
  { std::ofstream(dir_ / "analytics.db-shm") << "shm"; }
  engine::ConsoleCapture console;
  Start("");
  AnalyticsSdk::Track("after", Json::object());
  EXPECT_EQ(AnalyticsSdk::Queued(), 1u);
  EXPECT_TRUE(fs::exists(dir_ / "analytics.db.damaged"));
  // The side files must move along with the database, because SQLite would otherwise take a
  // leftover -wal as belonging to the new one. The names follow SQLite's pattern of database name
  // plus suffix, so the damaged set still fits together.
  EXPECT_TRUE(fs::exists(dir_ / "analytics.db.damaged-wal"));
  EXPECT_TRUE(fs::exists(dir_ / "analytics.db.damaged-shm"));
  EXPECT_TRUE(console.Contains("moved aside"));
}

TEST_F(AnalyticsTest, ARedirectedReceiverGetsTheEventsBeforeTheyLeaveTheStore) {
  Receiver receiver;
  Start(receiver.Url("/moved"));
  for (int i = 0; i < 3; ++i) AnalyticsSdk::Track("e" + std::to_string(i), Json::object());
  ASSERT_TRUE(StepUntil([] { return AnalyticsSdk::Queued() == 0 && !AnalyticsSdk::Posting(); }));
  // The exact list rules out both a lost and a doubled event. Had the redirect been taken as
  // success, the queue would be empty and this list too.
  EXPECT_EQ(receiver.Accepted(), (std::vector<std::string>{"e0", "e1", "e2"}));
}

TEST_F(AnalyticsTest, ALockedStoreIsLeftAloneAndOpenedLaterWithNothingLost) {
  Start("");
  AnalyticsSdk::Track("before", Json::object());
  Restart();

  // Another program holds the store's lock while the client starts.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "analytics.db").c_str(), &other), SQLITE_OK);
  // In exclusive locking mode the connection keeps its file lock even after COMMIT; only closing
  // it below lets the client in.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  Receiver receiver;
  // Set after Restart() and before Start(), so the attempt to open the locked store gives up after
  // 10 ms.
  AnalyticsSdk::settings().busyTimeoutMs = 10;
  engine::ConsoleCapture console;
  Start(receiver.Url());
  AnalyticsSdk::Track("while-locked", Json::object());
  EXPECT_TRUE(console.Contains("analytics store unavailable"));
  // Only "while-locked" is counted; "before" sits in the store, which cannot be read yet.
  EXPECT_EQ(AnalyticsSdk::Queued(), 1u);  // in memory
  for (int i = 0; i < 5; ++i) engine::Engine::Step(1.0f / 60);
  // The event in memory is held back as well, since it has not been stored durably.
  EXPECT_TRUE(receiver.Bodies().empty());

  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  clock_.Advance(1.0);  // the next try to open it
  ASSERT_TRUE(StepUntil([] { return AnalyticsSdk::Queued() == 0 && !AnalyticsSdk::Posting(); }));
  // The stored event goes out ahead of the one that waited in memory, so the order of tracking
  // survives the lock.
  EXPECT_EQ(receiver.Accepted(), (std::vector<std::string>{"before", "while-locked"}));
  // A lock is not damage: moving the file aside here would have cut off "before".
  EXPECT_FALSE(fs::exists(dir_ / "analytics.db.damaged"));
  EXPECT_FALSE(console.Contains("moved aside"));
}

TEST_F(AnalyticsTest, AnEventRefusedForGoodBecomesADeadLetterAndTheRestGoesOn) {
  Receiver receiver;
  // The first batch is e0, e1, poison, e3, which the receiver answers with 400. The three good
  // events in it must still arrive, and ahead of e4 and e5.
  AnalyticsSdk::settings().batchSize = 4;
  engine::ConsoleCapture console;
  Start(receiver.Url());
  for (const char* name : {"e0", "e1", "poison", "e3", "e4", "e5"})
    AnalyticsSdk::Track(name, Json::object());
  ASSERT_TRUE(StepUntil([] { return AnalyticsSdk::Queued() == 0 && !AnalyticsSdk::Posting(); }));
  EXPECT_EQ(receiver.Accepted(), (std::vector<std::string>{"e0", "e1", "e3", "e4", "e5"}));
  EXPECT_EQ(AnalyticsSdk::DeadLetters(), 1u);
  auto errors = console.Lines(engine::LogLevel::Error);
  // Exactly one error line may mention the dead letter, however many posts it took to single the
  // event out.
  EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                          [](const std::string& l) { return l.find("dead letters") != l.npos; }),
            1);

  // Kept across a restart, and never sent again.
  const size_t posts = receiver.Bodies().size();
  Restart();
  Start(receiver.Url());
  for (int i = 0; i < 10; ++i) engine::Engine::Step(1.0f / 60);
  EXPECT_EQ(AnalyticsSdk::DeadLetters(), 1u);
  EXPECT_EQ(receiver.Bodies().size(), posts);
}

// A value nested far deeper than any stack would take a recursive walk over it.
Json Deep(int levels) {
  // Built with a loop, not by recursion. Deep(2) gives {"k":{"k":{}}}, so the result has levels +
  // 1 nested objects. Each object gets just one key, so the pointer to the inner one stays valid.
  Json root = Json::object();
  Json* inner = &root;
  for (int i = 0; i < levels; ++i) inner = &((*inner)["k"] = Json::object());
  return root;
}

TEST_F(AnalyticsTest, PropertiesNestedTooDeepAreRefusedWhereTheyEnter) {
  const Json deep = Deep(100000);
  AnalyticsSdk::Track("early", deep);  // before the start: journaled without them
  Start("");
  engine::ConsoleCapture console;
  AnalyticsSdk::Track("deep", deep);
  AnalyticsSdk::SetSuperProperties(deep);
  EXPECT_EQ(AnalyticsSdk::Queued(), 0u);
  // One error each for Track and SetSuperProperties; the early call came before the capture began.
  EXPECT_EQ(console.Lines(engine::LogLevel::Error).size(), 2u);
  // The deepest accepted properties still make a batch every reader takes.
  AnalyticsSdk::Track("deepest", Deep(AnalyticsSdk::kMaxPropertiesDepth - 1));
  // Deep(n) nests n + 1 objects, so the argument kMaxPropertiesDepth - 1 lands exactly on the
  // limit, which is still accepted.
  EXPECT_EQ(AnalyticsSdk::Queued(), 1u);
}

TEST_F(AnalyticsTest, StoredRowsThatDoNotReadBackBecomeDeadLetters) {
  Start("");
  AnalyticsSdk::Track("good", Json::object());
  Restart();
  // Written into the store by an older build or by hand.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "analytics.db").c_str(), &db), SQLITE_OK);
    // The brackets balance, so this is well-formed JSON that fails for its depth alone, unlike row
    // 'd2', which is no JSON at all.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string sql =
        "INSERT INTO events (event_id, body) VALUES ('d1', '{\"event\":\"deep\",\"p\":" + deep +
        "}'), ('d2', 'not json');"
        "INSERT OR REPLACE INTO meta (key, value) VALUES ('super_properties', '{\"a\":" +
        deep + "}');";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the client opens the same file, so no second connection is in its way.
    sqlite3_close(db);
  }
  Receiver receiver;
  engine::ConsoleCapture console;
  Start(receiver.Url());
  AnalyticsSdk::Track("after", Json::object());
  ASSERT_TRUE(StepUntil([] { return AnalyticsSdk::Queued() == 0 && !AnalyticsSdk::Posting(); }));
  EXPECT_EQ(receiver.Accepted(), (std::vector<std::string>{"good", "after"}));
  // The two bad event rows and the unreadable super properties make three.
  EXPECT_EQ(AnalyticsSdk::DeadLetters(), 3u);
  EXPECT_TRUE(console.Contains("super properties unreadable"));
  // With the stored super properties set aside, the new event goes out with an empty object
  // instead of failing.
  EXPECT_EQ(receiver.Bodies().back()["events"].back()["properties"], Json::object());
}

}  // namespace
