// The development server's analytics receiver, on its own and against the analytics client: a
// batch whose answer was lost is sent again, and the receiver counts its events once.

#include "tools/korvo-server/AnalyticsReceiver.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"
#include "tools/korvo-server/VersionServer.h"

namespace {

using korvo::devserver::AnalyticsReceiver;
using korvo::devserver::VersionServer;
using Json = nlohmann::ordered_json;

TEST(AnalyticsReceiverTest, RecordsBatchesTellsEventsSeenBeforeAndRefusesWhatIsNotABatch) {
  testsupport::TempDir dir{"korvo-receiver"};
  AnalyticsReceiver r;
  r.SetLogFile(dir / "batches.jsonl");
  // Builds a request body with one event per id; all events share the same name, so only event_id
  // tells them apart.
  auto batch = [](std::initializer_list<const char*> ids) {
    Json events = Json::array();
    for (const char* id : ids) events.push_back(Json{{"event_id", id}, {"event", "e"}});
    return Json{{"app_id", "app"}, {"events", events}}.dump();
  };
  // Both ids are new. The next batch repeats b and adds c, hence one new and one duplicate.
  EXPECT_EQ(r.Handle(batch({"a", "b"})).body, R"({"new":2,"duplicates":0})");
  EXPECT_EQ(r.Handle(batch({"b", "c"})).body, R"({"new":1,"duplicates":1})");
  // An empty body, an array at the top, events that is no array, an event without an id, and an id
  // that is no string.
  for (const char* bad : {"", "[]", R"({"events":{}})", R"({"events":[{"event":"x"}]})",
                          R"({"events":[{"event_id":7}]})"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(r.Handle(bad).status, 400);
  }
  // One byte over the limit is refused for its size, with 413, before the question of whether it
  // parses matters.
  EXPECT_EQ(r.Handle(std::string(AnalyticsReceiver::kMaxBatchBytes + 1, ' ')).status, 413);
  r.AnswerNext(1, 503);
  EXPECT_EQ(r.Handle(batch({"d"})).status, 503);  // recorded, answer lost
  EXPECT_EQ(r.Handle(batch({"d"})).status, 200);

  // The accepted batches are a+b, b+c, d and d again; the refused bodies above are not among them.
  // That leaves four distinct events, and two duplicates: b and the second d.
  EXPECT_EQ(r.Batches().size(), 4u);
  ASSERT_EQ(r.Events().size(), 4u);
  // Events are kept in the order they were first seen, so c comes third, after a and b.
  EXPECT_EQ(r.Events()[2]["event_id"], "c");
  EXPECT_EQ(r.Duplicates(), 2u);
  std::ifstream in(dir / "batches.jsonl");
  int lines = 0;
  // One JSON object per line, with the batch as received under "batch". The batch answered with
  // 503 is logged too, which makes four lines.
  for (std::string line; std::getline(in, line); ++lines) {
    Json j = Json::parse(line);
    EXPECT_EQ(j["app_id"], "app");
    EXPECT_TRUE(j["batch"]["events"].is_array());
  }
  EXPECT_EQ(lines, 4);
}

class ReceiverClientTest : public korvo::test::EngineTest {};

TEST_F(ReceiverClientTest, ABatchWhoseAnswerWasLostIsSentAgainAndCountedOnce) {
  testsupport::TempDir dir{"korvo-receiver-client"};
  engine::Application::SetPersistentDataPath(dir.Path());
  engine::ManualClock clock;
  clock.Install();
  VersionServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  // The first post is recorded but answered with 500, so the client must take it as failed and
  // send it again.
  server.Receiver().AnswerNext(1, 500);

  engine::SceneObject::Create(sdk::AnalyticsSdk::kName).AddComponent<sdk::AnalyticsClient>();
  sdk::AnalyticsSdk::Start("app-1", server.ReceiverUrl());
  for (const char* name : {"one", "two", "three"}) sdk::AnalyticsSdk::Track(name, nullptr);
  // The limit uses real time, since the engine's clock only moves when the loop advances it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Both must be clear: a batch may still be under way when the queue is looked at. The short
  // sleep gives the server, which runs in real time, a chance to answer.
  while ((sdk::AnalyticsSdk::Queued() > 0 || sdk::AnalyticsSdk::Posting()) &&
         std::chrono::steady_clock::now() < deadline) {
    engine::Engine::Step(1.0f / 60);
    clock.Advance(0.05);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(sdk::AnalyticsSdk::Queued(), 0u);
  // The same three events arrive twice: the first batch makes them new, the second makes three
  // duplicates.
  EXPECT_EQ(server.Receiver().Batches().size(), 2u);
  ASSERT_EQ(server.Receiver().Events().size(), 3u);
  EXPECT_EQ(server.Receiver().Duplicates(), 3u);
  EXPECT_EQ(server.Receiver().Events()[0]["event"], "one");
  EXPECT_EQ(server.RequestCount("/receiver"), 2);
}

}  // namespace
