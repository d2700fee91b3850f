#pragma once
// The SDK stand-in's record of everything the game hands to the publisher SDK. Each call becomes
// one JSON line appended to a file in the persistent data folder ("sdk-events.jsonl" unless
// SetPath names another file) and one console line, so a run can be inspected afterwards.
//
// Line format: {"seq":N,"ts":<unix ms>,"service":"<class>","call":"<method>","args":{...}}
// A handler the SDK fires into the game is a line of the same shape with "fired":true after
// "args" ("call" names the handler). `seq` counts the records of the engine context from 1. Every
// line is written and flushed before Record returns, and is always one complete line: texts that
// are not valid UTF-8 are written with replacement characters instead of failing.
//
// Observers see each record in-process (SDK stand-ins that react to calls, tests). Main thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/engine/Event.h"

namespace sdk {

using Json = nlohmann::ordered_json;

struct JournalRecord {
  uint64_t seq = 0;
  std::string service;
  std::string call;
  Json args;
  bool fired = false;  // a handler the SDK called, not a call the game made
};

class EventJournal {
 public:
  using Observer = std::function<void(const JournalRecord&)>;

  static constexpr const char* kDefaultFileName = "sdk-events.jsonl";

  // Appends and logs one call. `args` should be an object (anything else is wrapped as
  // {"value": args}).
  static void Record(std::string_view service, std::string_view call, Json args);
  // Appends and logs one handler the SDK fires into the game.
  static void Fired(std::string_view service, std::string_view handler, Json args);

  // The file in use: the override, else the persistent data folder + kDefaultFileName
  // (re-evaluated on every record, so it follows a changed persistent data folder).
  static std::filesystem::path Path();
  static void SetPath(std::optional<std::filesystem::path> path);

  // Observers see records while their subscription lives.
  [[nodiscard]] static engine::Subscription AddObserver(Observer observer);

  // The text of one record as written to the file, without the line feed.
  static std::string LineOf(const JournalRecord& record, int64_t unixMs);
};

}  // namespace sdk
