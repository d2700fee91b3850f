// The analytics client: events stored durably before any post, posted in batches to a receiver
// on loopback, kept and retried with back-off when a post fails, never posted twice once
// accepted.

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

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

namespace {

namespace fs = std::filesystem;
using sdk::AnalyticsSdk;
using Json = nlohmann::ordered_json;

// Records posted bodies; answers with `status`.
class Receiver {
 public:
  // The port is bound on the calling thread before the listening thread starts, so Url has the
  // real port as soon as the constructor returns.
  Receiver() {
    server_.Post("/sync", [this](const httplib::Request& req, httplib::Response& res) {
      // The handler runs on a server thread while the test reads from its own, so bodies, content
      // types and status share this lock. The body is stored whatever the status, so refused posts
      // count too.
      std::lock_guard lock(mutex_);
      bodies_.push_back(Json::parse(req.body));
      contentTypes_.push_back(req.get_header_value("Content-Type"));
      res.status = status_;
      res.set_content("{}", "application/json");
    });
    // One request per connection, so no server thread sits waiting on an idle connection when the
    // server stops.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // Stopping makes the listen call return so the join can finish. Destroying a thread that is
  // still joinable would terminate the program.
  ~Receiver() {
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/sync"; }
  void SetStatus(int s) {
    std::lock_guard lock(mutex_);
    status_ = s;
  }
  // Returns a copy made under the lock, so a test can walk it while more posts arrive.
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

class AnalyticsTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() /
           ("korvo-analytics-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    if (!keepFolder_) fs::remove_all(dir_);
    engine::Application::SetPersistentDataPath(dir_);
    engine::SystemInfo::SetDeviceUniqueIdentifier("device-7");
    // Back-off is measured against this clock, so a test can pass a wait with Advance and need not
    // sleep.
    clock_.Install();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The client component on a scene object, then the start.
  void Start(const std::string& url) {
    engine::SceneObject::Create(AnalyticsSdk::kName).AddComponent<sdk::AnalyticsClient>();
    AnalyticsSdk::Start("app-1", url);
    // A fatal failure leaves only this helper; the calling test carries on.
    ASSERT_TRUE(AnalyticsSdk::IsStarted());
  }
  // A program restart over the same data folder.
  void Restart() {
    // SetUp would otherwise delete the very store the restarted program is meant to find. The flag
    // drops back afterwards so that it covers this one call.
    keepFolder_ = true;
    RestartContext();
    SetUp();
    keepFolder_ = false;
  }
  // Checks the condition before each step, so one that already holds runs no frame. The limit is
  // 10 s of real time, not of the manual clock, and the short sleep lets the receiver's thread
  // run.
  bool StepUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine::Engine::Step(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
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
  // Three calls and the two id getters make five lines; Queued adds none.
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
  Start("");
  const std::string distinct = AnalyticsSdk::GetDistinctId();
  EXPECT_EQ(distinct.size(), 32u);
  EXPECT_EQ(AnalyticsSdk::GetDeviceId(), "device-7");
  AnalyticsSdk::SetSuperProperties(Json{{"channel", "vesk"}, {"level", 1}});
  AnalyticsSdk::Login("open-9");
  AnalyticsSdk::Track("start", Json{{"level", 3}, {"名字", "玩家"}});
  // Logging out between the two events shows that the account is fixed when an event is tracked:
  // the first keeps open-9 although it is posted much later.
  AnalyticsSdk::Logout();
  AnalyticsSdk::Track("quit", nullptr);
  for (int i = 0; i < 10; ++i) engine::Engine::Step(1.0f / 60);
  EXPECT_EQ(AnalyticsSdk::Queued(), 2u);  // no URL: nothing leaves

  Restart();
  Receiver receiver;
  Start(receiver.Url());
  EXPECT_EQ(AnalyticsSdk::GetDistinctId(), distinct);  // the same install
  ASSERT_TRUE(StepUntil([] { return AnalyticsSdk::Queued() == 0 && !AnalyticsSdk::Posting(); }));
  // Extra frames give a wrongly repeated post the chance to arrive before the bodies are counted.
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
  // Level 3 from the event replaces the shared level 1 but keeps its place. Order matters here,
  // because ordered_json compares object keys in sequence.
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
  // With batches of two, three events need two accepted posts: e0 with e1, then e2.
  AnalyticsSdk::settings().batchSize = 2;
  Start(receiver.Url());
  for (int i = 0; i < 3; ++i) AnalyticsSdk::Track("e" + std::to_string(i), Json::object());

  // The receiver stores a body before it answers, so the count can reach 1 while the post is still
  // open. Waiting for Posting to end as well makes the queue count below reliable.
  ASSERT_TRUE(StepUntil([&] { return receiver.Bodies().size() == 1 && !AnalyticsSdk::Posting(); }));
  EXPECT_EQ(AnalyticsSdk::Queued(), 3u);
  // The next try waits for the first back-off (1 s), the one after for twice that.
  for (int i = 0; i < 20; ++i) engine::Engine::Step(1.0f / 60);
  EXPECT_EQ(receiver.Bodies().size(), 1u);
  clock_.Advance(1.0);
  ASSERT_TRUE(StepUntil([&] { return receiver.Bodies().size() == 2 && !AnalyticsSdk::Posting(); }));
  // The second wait is 2 s. Nothing may be sent at 1.5 s, and the 0.5 s added further down
  // completes it.
  clock_.Advance(1.5);
  for (int i = 0; i < 20; ++i) engine::Engine::Step(1.0f / 60);
  EXPECT_EQ(receiver.Bodies().size(), 2u);

  receiver.SetStatus(200);
  clock_.Advance(0.5);
  ASSERT_TRUE(StepUntil([] { return AnalyticsSdk::Queued() == 0 && !AnalyticsSdk::Posting(); }));
  for (int i = 0; i < 10; ++i) engine::Engine::Step(1.0f / 60);
  auto bodies = receiver.Bodies();
  ASSERT_EQ(bodies.size(), 4u);  // two refused, then two accepted batches of at most two
  std::set<std::string> accepted;
  // Bodies 0 and 1 are the refused tries, so counting starts at 2. The set holds distinct ids, so
  // three means that no event was lost.
  for (size_t b = 2; b < bodies.size(); ++b)
    for (const auto& e : bodies[b]["events"]) accepted.insert(e["event_id"].get<std::string>());
  EXPECT_EQ(accepted.size(), 3u);
  EXPECT_EQ(bodies[2]["events"][0]["event"], "e0");  // oldest first
}

// Plants 4096 bytes of x where the store should be. The start must still succeed, keep the bad
// file under a new name and queue events in a fresh store.
TEST_F(AnalyticsTest, ADamagedStoreIsMovedAsideAndANewOneStarted) {
  // SetUp removed the folder, and an ofstream does not create missing folders.
  fs::create_directories(dir_);
  { std::ofstream(dir_ / "analytics.db") << std::string(4096, 'x'); }
  engine::ConsoleCapture console;
  Start("");
  AnalyticsSdk::Track("after", Json::object());
  EXPECT_EQ(AnalyticsSdk::Queued(), 1u);
  EXPECT_TRUE(fs::exists(dir_ / "analytics.db.damaged"));
  EXPECT_TRUE(console.Contains("moved aside"));
}

}  // namespace
