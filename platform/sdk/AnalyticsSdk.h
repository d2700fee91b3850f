#pragma once
// The analytics SDK stand-in: one default client per engine context, started with an app id and
// a receiver URL. Tracked events are stored at once in "analytics.db" in the persistent data
// folder (AnalyticsQueue) and posted from there in batches, as JSON over HttpClient, while a
// URL is set:
//
//   POST <url>   {"app_id":"...","events":[{"event_id":"<32 hex>","event":"<name>",
//                 "time":<unix ms>,"distinct_id":"...","account_id":"..." (when logged in),
//                 "properties":{<super properties, then the event's own>}}, ...]}
//
// A 2xx answer removes the batch from the store; anything else keeps it and the next try waits
// longer (doubling from Settings::firstRetry up to Settings::maxRetry). An event leaves the
// store only after its batch was accepted, so a crash loses nothing; the receiver may see a
// batch again after a crash between its answer and the removal, and tells it by the event ids.
// Without a URL events stay stored. Before Start every call is journaled and does nothing (the
// ids read as empty). Every call is journaled as service "AnalyticsSDK". Main thread.

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/Component.h"

namespace sdk {

// The client component; Start needs one on a scene object.
class AnalyticsClient : public engine::Component {};

class AnalyticsSdk {
 public:
  using Json = nlohmann::ordered_json;
  static constexpr const char* kName = "AnalyticsSDK";
  static constexpr const char* kDatabaseFileName = "analytics.db";

  struct Settings {
    double firstRetry = 1.0;  // seconds after the first failed post
    double maxRetry = 60.0;
    size_t batchSize = 50;
  };
  static Settings& settings();  // this context's

  // Starts (or re-targets) the client; an empty URL keeps events stored only.
  static void Start(const std::string& appId, const std::string& serverUrl);
  static bool IsStarted();

  // Kept (and stored) for every later event; an object, anything else is refused.
  static void SetSuperProperties(const Json& properties);
  static void Login(const std::string& accountId);
  static void Logout();
  static std::string GetDistinctId();
  static std::string GetDeviceId();
  // `properties`: an object, or null for none.
  static void Track(const std::string& eventName, const Json& properties);

  // Events stored and not yet accepted by the receiver; whether a post is in flight.
  static size_t Queued();
  static bool Posting();
};

}  // namespace sdk
