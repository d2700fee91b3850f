#include "platform/sdk/AnalyticsSdk.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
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
#include "platform/json/Parse.h"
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

  // Events not yet written: the store could not be opened or written (oldest first).
  std::vector<std::pair<std::string, std::string>> unstored;
  double nextOpen = 0;  // realtime seconds of the next try to open the store
  double openDelay = 0;
  // Named values changed while the store was closed: written when it opens.
  bool accountChanged = false;
  bool superChanged = false;

  bool inFlight = false;
  double nextAttempt = 0;  // realtime seconds
  double retryDelay = 0;   // 0: no failure since the last accepted post
  size_t narrow = 0;       // batch size while a refused event is searched for; 0: the setting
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

double NextDelay(const AnalyticsState& s, double delay) {
  return delay <= 0 ? s.settings.firstRetry : std::min(delay * 2, s.settings.maxRetry);
}

std::string Dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Writes what waits in memory, oldest first, up to the first write that fails.
void FlushUnstored(AnalyticsState& s) {
  size_t written = 0;
  while (written < s.unstored.size() && s.queue.IsOpen() &&
         s.queue.Push(s.unstored[written].first, s.unstored[written].second))
    ++written;
  s.unstored.erase(s.unstored.begin(), s.unstored.begin() + static_cast<std::ptrdiff_t>(written));
}

// The stored super properties; a value that does not read back is kept as a dead letter.
void LoadSuperProperties(AnalyticsState& s) {
  s.superProperties = Json::object();
  const std::optional<std::string> text = s.queue.Meta(kSuperKey);
  if (!text) return;
  engine::Result<Json> stored = json::ParseValue(*text);
  std::string why = stored ? "" : stored.error();
  if (stored && !stored.value().is_object()) why = "not an object";
  if (stored && why.empty() &&
      !json::WithinDepth(stored.value(), AnalyticsSdk::kMaxPropertiesDepth))
    why = "nested too deep";
  if (why.empty()) {
    s.superProperties = std::move(stored).value();
    return;
  }
  s.queue.BuryText(kSuperKey, *text, "unreadable: " + why);
  s.queue.DeleteMeta(kSuperKey);
  engine::Console::Error("[sdk] analytics super properties unreadable (" + why +
                         "); moved to the dead letters");
}

// Opens the store and settles the named values with what was set while it was closed.
bool OpenStore(AnalyticsState& s) {
  const auto path = engine::Application::persistentDataPath() / AnalyticsSdk::kDatabaseFileName;
  if (engine::Result<void> opened = s.queue.Open(path, s.settings.busyTimeoutMs); !opened) {
    s.openDelay = NextDelay(s, s.openDelay);
    s.nextOpen = engine::Time::RealtimeAsDouble() + s.openDelay;
    engine::Console::Warning("[sdk] analytics store unavailable (" + opened.error() +
                             "); events wait in memory, next try in " +
                             engine::FormatDefault(s.openDelay) + " s");
    return false;
  }
  s.openDelay = 0;
  const std::string distinct = s.queue.Meta(kDistinctKey).value_or("");
  if (!distinct.empty()) {
    s.distinctId = distinct;
  } else {
    if (s.distinctId.empty()) s.distinctId = Hex(s.random);
    s.queue.SetMeta(kDistinctKey, s.distinctId);
  }
  if (!s.accountChanged) {
    s.accountId = s.queue.Meta(kAccountKey).value_or("");
  } else if (s.accountId.empty()) {
    s.queue.DeleteMeta(kAccountKey);
  } else {
    s.queue.SetMeta(kAccountKey, s.accountId);
  }
  if (!s.superChanged) {
    LoadSuperProperties(s);
  } else {
    s.queue.SetMeta(kSuperKey, Dump(s.superProperties));
  }
  s.accountChanged = s.superChanged = false;
  FlushUnstored(s);
  return true;
}

void PostNext();

void OnPosted(std::vector<int64_t> rows, const net::HttpResponse& r) {
  AnalyticsState& s = State();
  s.inFlight = false;
  const bool accepted = r.hasResponse && r.status >= 200 && r.status < 300;
  const bool refusedForGood =
      r.hasResponse && r.status >= 400 && r.status < 500 && r.status != 408 && r.status != 429;
  if (accepted) {
    s.queue.Remove(rows);
    s.retryDelay = 0;
    s.nextAttempt = 0;
    s.narrow = s.narrow * 2 >= s.settings.batchSize ? 0 : s.narrow * 2;
    EventJournal::Record(AnalyticsSdk::kName, "Posted",
                         Json{{"events", rows.size()}, {"status", r.status}});
    return;
  }
  if (refusedForGood) {
    s.retryDelay = 0;
    s.nextAttempt = 0;
    if (rows.size() > 1) {
      // Oldest first: the refused event is in the first half, or the first half goes through.
      s.narrow = rows.size() / 2;
      EventJournal::Record(AnalyticsSdk::kName, "PostRefused",
                           Json{{"events", rows.size()}, {"status", r.status}, {"next", s.narrow}});
      return;
    }
    const std::string why = "refused with status " + std::to_string(r.status);
    s.queue.Bury(rows, why);
    engine::Console::Error("[sdk] analytics event (row " + std::to_string(rows.front()) + ") " +
                           why + "; moved to the dead letters");
    EventJournal::Record(AnalyticsSdk::kName, "DeadLettered",
                         Json{{"events", rows.size()}, {"reason", why}});
    return;
  }
  s.retryDelay = NextDelay(s, s.retryDelay);
  s.nextAttempt = engine::Time::RealtimeAsDouble() + s.retryDelay;
  const std::string why = r.hasResponse ? "status " + std::to_string(r.status) : r.error;
  engine::Console::Warning("[sdk] analytics post failed (" + why + "); next try in " +
                           engine::FormatDefault(s.retryDelay) + " s");
  EventJournal::Record(AnalyticsSdk::kName, "PostFailed",
                       Json{{"events", rows.size()}, {"reason", why}, {"retryIn", s.retryDelay}});
}

// Frame service: the store opened once it can be, what waits in memory written, then one batch
// in flight at a time, once the back-off allows.
void PostNext() {
  AnalyticsState& s = State();
  if (!s.started) return;
  const double now = engine::Time::RealtimeAsDouble();
  if (!s.queue.IsOpen() && (now < s.nextOpen || !OpenStore(s))) return;
  if (!s.unstored.empty()) FlushUnstored(s);
  if (s.url.empty() || s.inFlight || now < s.nextAttempt) return;
  const size_t limit = s.narrow ? s.narrow : std::max<size_t>(1, s.settings.batchSize);
  std::vector<AnalyticsQueue::Entry> batch = s.queue.Oldest(limit);
  if (batch.empty()) return;
  Json events = Json::array();
  std::vector<int64_t> rows;
  for (const auto& e : batch) {
    engine::Result<Json> event = json::ParseValue(e.body);
    std::string why = event ? "" : event.error();
    if (event && !event.value().is_object()) why = "not an object";
    // The batch adds two levels.
    if (event && why.empty() && !json::WithinDepth(event.value(), json::kMaxParseDepth - 2))
      why = "nested too deep";
    if (why.empty()) {
      rows.push_back(e.row);
      events.push_back(std::move(event).value());
      continue;
    }
    s.queue.Bury({e.row}, "unreadable: " + why);
    engine::Console::Error("[sdk] analytics event " + e.eventId + " unreadable (" + why +
                           "); moved to the dead letters");
  }
  if (rows.empty()) return;
  Json body{{"app_id", s.appId}, {"events", std::move(events)}};
  s.inFlight = true;
  std::weak_ptr<int> alive = s.alive;
  net::HttpClient::Post(s.url, {{"Content-Type", "application/json"}}, Dump(body),
                        [alive, rows = std::move(rows)](const net::HttpResponse& r) {
                          if (alive.expired()) return;
                          OnPosted(rows, r);
                        });
}

// The depth bound where properties enter: nothing after it copies or prints a deeper value.
bool RefusedAsTooDeep(const char* call, const std::string& eventName, const Json& properties) {
  if (json::WithinDepth(properties, AnalyticsSdk::kMaxPropertiesDepth)) return false;
  const std::string why = "properties nest more than " +
                          std::to_string(AnalyticsSdk::kMaxPropertiesDepth) + " levels deep";
  engine::Console::Error(std::string("[sdk] analytics ") + call + " refused: " + why);
  Json args{{"refused", why}};
  if (!eventName.empty()) args["event"] = eventName;
  Journal(call, std::move(args));
  return true;
}

}  // namespace

AnalyticsSdk::Settings& AnalyticsSdk::settings() {
  return State().settings;
}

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
    // Until the store opens the distinct id is a new one; its own replaces it then.
    if (!OpenStore(s)) s.distinctId = Hex(s.random);
    s.started = true;
    s.tick = engine::FrameServices::Add("analytics", &PostNext);
  }
}

bool AnalyticsSdk::IsStarted() {
  return State().started;
}

void AnalyticsSdk::SetSuperProperties(const Json& properties) {
  if (RefusedAsTooDeep("SetSuperProperties", "", properties)) return;
  Journal("SetSuperProperties", Json{{"properties", properties}});
  AnalyticsState& s = State();
  if (!s.started) return;
  if (!properties.is_object()) {
    engine::Console::Error("[sdk] analytics super properties must be an object");
    return;
  }
  for (const auto& [key, value] : properties.items()) s.superProperties[key] = value;
  if (!s.queue.IsOpen() || !s.queue.SetMeta(kSuperKey, Dump(s.superProperties)))
    s.superChanged = true;
}

void AnalyticsSdk::Login(const std::string& accountId) {
  Journal("Login", Json{{"accountId", accountId}});
  AnalyticsState& s = State();
  if (!s.started) return;
  s.accountId = accountId;
  if (!s.queue.IsOpen() || !s.queue.SetMeta(kAccountKey, accountId)) s.accountChanged = true;
}

void AnalyticsSdk::Logout() {
  Journal("Logout", Json::object());
  AnalyticsState& s = State();
  if (!s.started) return;
  s.accountId.clear();
  if (!s.queue.IsOpen() || !s.queue.DeleteMeta(kAccountKey)) s.accountChanged = true;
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

void AnalyticsSdk::Track(const std::string& eventName, const Json& properties) {
  AnalyticsState& s = State();
  if (RefusedAsTooDeep("Track", eventName, properties)) return;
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
  // Behind anything still waiting in memory, so the order holds.
  s.unstored.emplace_back(id, Dump(event));
  FlushUnstored(s);
  const bool stored = s.unstored.empty();
  if (!stored)
    engine::Console::Warning("[sdk] analytics event waits in memory for the store: " + eventName);
  Journal("Track", Json{{"event", eventName},
                        {"event_id", id},
                        {"properties", event["properties"]},
                        {"stored", stored}});
}

size_t AnalyticsSdk::Queued() {
  AnalyticsState& s = State();
  return (s.queue.IsOpen() ? s.queue.Count() : 0) + s.unstored.size();
}

size_t AnalyticsSdk::DeadLetters() {
  AnalyticsState& s = State();
  return s.queue.IsOpen() ? s.queue.DeadCount() : 0;
}

bool AnalyticsSdk::Posting() {
  return State().inFlight;
}

}  // namespace sdk
