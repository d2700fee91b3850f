/*
 * Stores tracked events in a local queue and posts them to a server in batches. Start opens the
 * queue, restores the saved ids and super properties, and registers PostNext as a frame service.
 * Track builds a complete event and pushes it to the queue; PostNext later reads the oldest rows
 * and posts them, and OnPosted either removes those rows or sets a longer wait. They all share one
 * AnalyticsState per engine context, whose inFlight and nextAttempt decide when the next post may
 * go. Calls are also written to EventJournal, including those made before Start.
 */
#include "platform/sdk/AnalyticsSdk.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/Format.h"
#include "platform/engine/FrameServices.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/SystemInfo.h"
#include "platform/engine/Time.h"
#include "platform/net/HttpClient.h"
#include "platform/sdk/AnalyticsQueue.h"
#include "platform/sdk/EventJournal.h"
#include "platform/sdk/SdkState.h"

namespace sdk {
namespace detail {

struct AnalyticsState {
  AnalyticsSdk::Settings settings;
  bool started = false;
  std::string appId;
  std::string url;
  AnalyticsQueue queue;
  std::string distinctId;
  std::string accountId;
  Json superProperties = Json::object();
  std::mt19937_64 random{std::random_device{}()};

  // True from just before a post until its answer. The rows stay in the queue meanwhile, so a
  // second post in that time would carry the same events again.
  bool inFlight = false;
  double nextAttempt = 0;  // realtime seconds
  double retryDelay = 0;   // 0: no failure since the last accepted post
  // Completions check it: a post may answer after the context ends.
  std::shared_ptr<int> alive = std::make_shared<int>(0);
  // Declared last, so it is destroyed first, while the queue and the other members still exist.
  engine::Subscription tick;
};

engine::Owned<AnalyticsState> NewAnalyticsState() {
  return engine::MakeOwned(new AnalyticsState);
}

}  // namespace detail

namespace {

using detail::AnalyticsState;
// Names under which the values are saved in the queue's store. With a changed name the next Start
// would find nothing saved; for the distinct id it would then generate a new one.
constexpr const char* kDistinctKey = "distinct_id";
constexpr const char* kAccountKey = "account_id";
constexpr const char* kSuperKey = "super_properties";

AnalyticsState& State() {
  return *detail::Sdk().analytics;
}

constexpr char kDigits[] = "0123456789abcdef";

// Makes a 32-character id from two 64-bit random numbers, 16 digits each. Digits come out lowest
// first, so a half of 0x1a gives "a1" followed by fourteen zeros; that is harmless for an id but
// is not the usual way to print the number.
std::string Hex(std::mt19937_64& random) {
  std::string out;
  for (int half = 0; half < 2; ++half) {
    uint64_t v = random();
    for (int i = 0; i < 16; ++i, v >>= 4) out.push_back(kDigits[v & 0xf]);
  }
  return out;
}

int64_t NowUnixMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Adds "started": false to calls made too early, so that the journal tells them from calls that
// took effect. args must be an object or null for that insertion to work.
void Journal(const char* call, Json args) {
  if (!State().started) args["started"] = false;
  EventJournal::Record(AnalyticsSdk::kName, call, std::move(args));
}

void PostNext();

// Handles the answer to one batch; rows are exactly the events that were posted, so events tracked
// while the post was under way stay queued. Clearing inFlight comes first because both outcomes
// must allow another post.
void OnPosted(std::vector<int64_t> rows, const net::HttpResponse& r) {
  AnalyticsState& s = State();
  s.inFlight = false;
  const bool accepted = r.hasResponse && r.status >= 200 && r.status < 300;
  if (accepted) {
    s.queue.Remove(rows);
    s.retryDelay = 0;
    // Zero lets the next batch go at the next tick, so a long backlog drains without waiting.
    s.nextAttempt = 0;
    EventJournal::Record(AnalyticsSdk::kName, "Posted",
                         Json{{"events", rows.size()}, {"status", r.status}});
    return;
  }
  // The first failure waits firstRetry, and each further one doubles the wait up to maxRetry. With
  // the defaults the waits are 1, 2, 4, 8, 16, 32 and then 60 seconds, since 64 is over the limit.
  s.retryDelay =
      s.retryDelay <= 0 ? s.settings.firstRetry : std::min(s.retryDelay * 2, s.settings.maxRetry);
  s.nextAttempt = engine::Time::RealtimeAsDouble() + s.retryDelay;
  const std::string why = r.hasResponse ? "status " + std::to_string(r.status) : r.error;
  engine::Console::Warning("[sdk] analytics post failed (" + why + "); next try in " +
                           engine::FormatDefault(s.retryDelay) + " s");
  EventJournal::Record(AnalyticsSdk::kName, "PostFailed",
                       Json{{"events", rows.size()}, {"reason", why}, {"retryIn", s.retryDelay}});
}

// Frame service: one batch in flight at a time, once the back-off allows.
void PostNext() {
  AnalyticsState& s = State();
  if (!s.started || s.url.empty() || s.inFlight || !s.queue.IsOpen()) return;
  if (engine::Time::RealtimeAsDouble() < s.nextAttempt) return;
  // A batchSize of 0 still asks for one event, so posting cannot stall on that setting.
  std::vector<AnalyticsQueue::Entry> batch =
      s.queue.Oldest(std::max<size_t>(1, s.settings.batchSize));
  if (batch.empty()) return;
  Json events = Json::array();
  std::vector<int64_t> rows;
  for (const auto& e : batch) {
    // Parsing with exceptions off yields a discarded value for bad text, which is tested below.
    // The row is listed either way, so an unparsable event is also removed once its batch is
    // accepted.
    Json event = Json::parse(e.body, nullptr, false);
    rows.push_back(e.row);
    // A stored body that no longer parses is sent as text rather than dropped silently.
    events.push_back(event.is_discarded() ? Json{{"event_id", e.eventId}, {"raw", e.body}} : event);
  }
  // The app id is added here and not stored with the event, so events queued before a second Start
  // go out under the new app id.
  Json body{{"app_id", s.appId}, {"events", std::move(events)}};
  // Set before Post, so that even a completion run inside that call would leave the flag cleared.
  s.inFlight = true;
  std::weak_ptr<int> alive = s.alive;
  net::HttpClient::Post(s.url, {{"Content-Type", "application/json"}},
                        body.dump(-1, ' ', false, Json::error_handler_t::replace),
                        [alive, rows = std::move(rows)](const net::HttpResponse& r) {
                          // The state holds the shared pointer, so an expired one means the state
                          // is gone and OnPosted must not touch it.
                          if (alive.expired()) return;
                          OnPosted(rows, r);
                        });
}

}  // namespace

AnalyticsSdk::Settings& AnalyticsSdk::settings() {
  return State().settings;
}

// The first successful call opens the store and loads the saved values; later calls change just
// the app id and URL and keep the ids, the queue and any wait in progress. Without an
// AnalyticsClient in the scene it changes nothing.
void AnalyticsSdk::Start(const std::string& appId, const std::string& serverUrl) {
  AnalyticsState& s = State();
  EventJournal::Record(kName, "Start", Json{{"appId", appId}, {"serverUrl", serverUrl}});
  if (!engine::FindObjectOfType<AnalyticsClient>(true)) {
    engine::Console::Error("[sdk] analytics start refused: no client component on a scene object");
    return;
  }
  s.appId = appId;
  s.url = serverUrl;
  if (!s.started) {
    std::string error;
    const auto path = engine::Application::persistentDataPath() / kDatabaseFileName;
    if (!s.queue.Open(path, &error)) {
      engine::Console::Error("[sdk] analytics store unavailable, events kept in memory: " + error);
      // SQLite's in-memory database lets the session go on, but its events and ids are lost when
      // it closes.
      s.queue.Open(":memory:", nullptr);
    }
    s.distinctId = s.queue.Meta(kDistinctKey).value_or("");
    // An id is made once and saved, so later runs with the same store report the same distinct id.
    if (s.distinctId.empty()) {
      s.distinctId = Hex(s.random);
      s.queue.SetMeta(kDistinctKey, s.distinctId);
    }
    s.accountId = s.queue.Meta(kAccountKey).value_or("");
    // Missing, unparsable or non-object text ends up as an empty object, which Track needs for
    // merging.
    Json stored = Json::parse(s.queue.Meta(kSuperKey).value_or("{}"), nullptr, false);
    s.superProperties = stored.is_object() ? stored : Json::object();
    // Set after the loads above, so the calls that test it find the saved values in place.
    s.started = true;
    s.tick = engine::FrameServices::Add("analytics", &PostNext);
  }
}

bool AnalyticsSdk::IsStarted() {
  return State().started;
}

void AnalyticsSdk::SetSuperProperties(const Json& properties) {
  Journal("SetSuperProperties", Json{{"properties", properties}});
  AnalyticsState& s = State();
  if (!s.started) return;
  if (!properties.is_object()) {
    engine::Console::Error("[sdk] analytics super properties must be an object");
    return;
  }
  // Merges by key: keys not mentioned keep their old values, and the whole merged object is saved.
  for (const auto& [key, value] : properties.items()) s.superProperties[key] = value;
  s.queue.SetMeta(kSuperKey,
                  s.superProperties.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void AnalyticsSdk::Login(const std::string& accountId) {
  Journal("Login", Json{{"accountId", accountId}});
  AnalyticsState& s = State();
  if (!s.started) return;
  // Affects events tracked from now on; those already queued keep the account they were built
  // with. An empty id leaves account_id out of events, as after Logout.
  s.accountId = accountId;
  s.queue.SetMeta(kAccountKey, accountId);
}

void AnalyticsSdk::Logout() {
  Journal("Logout", Json::object());
  AnalyticsState& s = State();
  if (!s.started) return;
  s.accountId.clear();
  s.queue.DeleteMeta(kAccountKey);
}

std::string AnalyticsSdk::GetDistinctId() {
  AnalyticsState& s = State();
  Journal("GetDistinctId", Json{{"result", s.distinctId}});
  return s.distinctId;
}

std::string AnalyticsSdk::GetDeviceId() {
  AnalyticsState& s = State();
  const std::string id = s.started ? engine::SystemInfo::deviceUniqueIdentifier() : "";
  Journal("GetDeviceId", Json{{"result", id}});
  return id;
}

// Copies ids and properties into the event at once, so later changes to them do not alter it. Null
// properties mean none; another non-object is journaled as refused and not stored.
void AnalyticsSdk::Track(const std::string& eventName, const Json& properties) {
  AnalyticsState& s = State();
  if (!s.started) {
    Journal("Track", Json{{"event", eventName}, {"properties", properties}});
    return;
  }
  if (!properties.is_null() && !properties.is_object()) {
    Journal("Track", Json{{"event", eventName}, {"refused", "properties are not an object"}});
    return;
  }
  Json merged = s.superProperties;
  if (properties.is_object())
    for (const auto& [key, value] : properties.items()) merged[key] = value;
  const std::string id = Hex(s.random);
  Json event{
      {"event_id", id}, {"event", eventName}, {"time", NowUnixMs()}, {"distinct_id", s.distinctId}};
  if (!s.accountId.empty()) event["account_id"] = s.accountId;
  event["properties"] = std::move(merged);
  // The replace handler keeps text that is not valid UTF-8 from making dump throw, which would
  // lose the event.
  const bool stored = s.queue.Push(id, event.dump(-1, ' ', false, Json::error_handler_t::replace));
  if (!stored) engine::Console::Error("[sdk] analytics event not stored: " + eventName);
  Journal("Track", Json{{"event", eventName},
                        {"event_id", id},
                        {"properties", event["properties"]},
                        {"stored", stored}});
}

// Includes a batch in flight, since its rows leave the queue on acceptance; 0 while the store is
// not open.
size_t AnalyticsSdk::Queued() {
  AnalyticsState& s = State();
  return s.queue.IsOpen() ? s.queue.Count() : 0;
}

bool AnalyticsSdk::Posting() {
  return State().inFlight;
}

}  // namespace sdk
