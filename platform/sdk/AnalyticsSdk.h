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
// A 2xx answer removes the batch from the store. A refusal for good (a 4xx other than 408 and
// 429) narrows the next batches by halves until the one refused event is alone; that event is
// moved to the dead letters of the store (kept, counted, logged once) and the rest goes on. A
// stored event that cannot be read back (not JSON, nested too deep) goes there too. Anything
// else (no answer, 3xx, 408, 429, 5xx) keeps the batch and the next try waits longer (doubling
// from Settings::firstRetry up to Settings::maxRetry). An event leaves the events table only
// after its batch was accepted or it became a dead letter, so a crash loses nothing; the
// receiver may see a batch again after a crash between its answer and the removal, and tells
// it by the event ids. A store that cannot be opened (busy, locked by another program, not
// writable) is left as it is and opened again with the same back-off; meanwhile events wait in
// memory (and the distinct id is a new one until the store's own is read). Only a damaged store
// is moved aside. Properties (an event's, the super properties) nested deeper than
// kMaxPropertiesDepth are refused where they enter, so a stored event always reads back.
// Without a URL events stay stored. Before Start every call is journaled and does nothing (the
// ids read as empty). Every call is journaled as service "AnalyticsSDK". Main thread.

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/Component.h"
#include "platform/json/Parse.h"

namespace sdk {

// The client component; Start needs one on a scene object.
class AnalyticsClient : public engine::Component {};

class AnalyticsSdk {
 public:
  using Json = nlohmann::ordered_json;
  static constexpr const char* kName = "AnalyticsSDK";
  static constexpr const char* kDatabaseFileName = "analytics.db";

  // The batch object, its events list and the event object sit above the properties: a batch
  // stays within the JSON readers' depth limit.
  static constexpr int kMaxPropertiesDepth = json::kMaxParseDepth - 3;

  struct Settings {
    double firstRetry = 1.0;  // seconds after the first failed post (or store open)
    double maxRetry = 60.0;
    size_t batchSize = 50;
    int busyTimeoutMs = 1000;  // how long the store waits for another program's lock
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

  // Events not yet accepted by the receiver (stored, or waiting in memory for the store);
  // whether a post is in flight; the store's dead letters.
  static size_t Queued();
  static bool Posting();
  static size_t DeadLetters();
};

}  // namespace sdk
