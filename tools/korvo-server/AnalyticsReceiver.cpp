/*
 * Checks a posted batch, sorts its events into new and repeated ones, records them and builds the
 * JSON answer. Handle does the parsing and checking without the lock, then updates the shared
 * records, the log file and the planned answer under one mutex, which the other public methods
 * take too.
 */
#include "tools/korvo-server/AnalyticsReceiver.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <utility>

#include "platform/json/Parse.h"

namespace korvo::devserver {

using Json = nlohmann::ordered_json;

namespace {

AnalyticsReceiver::Answer Refuse(int status, const std::string& why) {
  return {status, Json{{"error", why}}.dump()};
}

int64_t NowUnixMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

void AnalyticsReceiver::SetLogFile(std::filesystem::path file) {
  std::lock_guard lock(mutex_);
  logFile_ = std::move(file);
}

AnalyticsReceiver::Answer AnalyticsReceiver::Handle(const std::string& body) {
  if (body.size() > kMaxBatchBytes) return Refuse(413, "batch too large");
  engine::Result<Json> parsed = json::ParseValue(body);
  if (!parsed) return Refuse(400, "not JSON: " + parsed.error());
  Json& batch = parsed.value();
  if (!batch.is_object()) return Refuse(400, "not a JSON object");
  auto events = batch.find("events");
  if (events == batch.end() || !events->is_array()) return Refuse(400, "no \"events\" list");
  // All events are checked before any is stored, so one bad event refuses the batch without
  // leaving part of it recorded.
  for (const Json& e : *events)
    if (!e.is_object() || !e.contains("event_id") || !e["event_id"].is_string())
      return Refuse(400, "an event without a text \"event_id\"");

  std::lock_guard lock(mutex_);
  size_t fresh = 0;
  size_t again = 0;
  for (const Json& e : *events) {
    // The insert both tests and marks the id, so a repeat within the same batch counts as a
    // duplicate too.
    if (seen_.insert(e["event_id"].get<std::string>()).second) {
      events_.push_back(e);
      ++fresh;
    } else {
      ++again;
    }
  }
  duplicates_ += again;
  batches_.push_back(batch);
  if (!logFile_.empty()) {
    // Opened for each batch and written under the lock, so lines from different threads cannot
    // mix. Invalid UTF-8 is replaced, since dump would otherwise throw.
    std::ofstream out(logFile_, std::ios::app | std::ios::binary);
    out << Json{{"received", NowUnixMs()},
                {"app_id", batch.value("app_id", Json())},
                {"new", fresh},
                {"duplicates", again},
                {"batch", batch}}
               .dump(-1, ' ', false, Json::error_handler_t::replace)
        << "\n";
  }
  int status = 200;
  // Only batches that were recorded use up the plan; refused ones return earlier.
  if (plannedCount_ > 0) {
    --plannedCount_;
    status = plannedStatus_;
  }
  return {status, Json{{"new", fresh}, {"duplicates", again}}.dump()};
}

void AnalyticsReceiver::AnswerNext(int count, int status) {
  std::lock_guard lock(mutex_);
  // Replaces what is left of an earlier plan; the counts do not add up.
  plannedCount_ = count;
  plannedStatus_ = status;
}

std::vector<Json> AnalyticsReceiver::Batches() const {
  std::lock_guard lock(mutex_);
  return batches_;
}

std::vector<Json> AnalyticsReceiver::Events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

size_t AnalyticsReceiver::Duplicates() const {
  std::lock_guard lock(mutex_);
  return duplicates_;
}

// Forgets the seen ids and any planned answers, but keeps the log file setting and what was
// already written there.
void AnalyticsReceiver::Clear() {
  std::lock_guard lock(mutex_);
  batches_.clear();
  events_.clear();
  seen_.clear();
  duplicates_ = 0;
  plannedCount_ = 0;
}

}  // namespace korvo::devserver
