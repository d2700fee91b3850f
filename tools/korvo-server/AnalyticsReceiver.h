#pragma once
// The analytics receiver of the development server: records every batch of events POSTed to it
// (JSON: {"app_id":"...","events":[{"event_id":"...",...},...]}) and tells new events from ones
// it has seen before by their "event_id". Batches can also be appended to a file, one JSON line
// each, for a person to read. Thread-safe: the server's threads call Handle.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvo::devserver {

class AnalyticsReceiver {
 public:
  struct Answer {
    int status = 200;
    std::string body;  // JSON
  };

  // A batch larger than this is refused (413) unread.
  static constexpr size_t kMaxBatchBytes = 8u << 20;

  void SetLogFile(std::filesystem::path file);

  // One POST body. 200 with {"new":N,"duplicates":D}; 400 for a body that is not a batch
  // (nothing recorded). A planned answer (AnswerNext) replaces the status after recording, as a
  // receiver that stored the batch but whose answer was lost.
  Answer Handle(const std::string& body);

  // The next `count` batches are recorded and then answered with `status`.
  void AnswerNext(int count, int status);

  std::vector<nlohmann::ordered_json> Batches() const;  // as received, valid ones only
  std::vector<nlohmann::ordered_json> Events() const;   // each event id once, first arrival
  size_t Duplicates() const;                            // events seen again
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::filesystem::path logFile_;
  std::vector<nlohmann::ordered_json> batches_;
  std::vector<nlohmann::ordered_json> events_;
  std::set<std::string> seen_;
  size_t duplicates_ = 0;
  int plannedCount_ = 0;
  int plannedStatus_ = 200;
};

}  // namespace korvo::devserver
