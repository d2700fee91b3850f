#include "platform/sdk/EventJournal.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Console.h"

namespace sdk {
namespace {

struct JournalState {
  std::mutex mutex;
  std::optional<std::filesystem::path> path;
  uint64_t seq = 0;
  int nextObserverId = 1;
  std::vector<std::pair<int, EventJournal::Observer>> observers;
};

JournalState& State() {
  static JournalState state;
  return state;
}

std::string Dump(const Json& value) {
  // Replacement keeps a line even for bytes that are not UTF-8 (the default handler throws).
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

int64_t NowUnixMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// One write of the whole line, flushed before returning; false with errno-based text on failure.
bool AppendLine(const std::filesystem::path& path, const std::string& line, std::string& error) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  std::string text = line + "\n";
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fflush(f) == 0 && ok;
  if (!ok) error = std::strerror(errno);
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

std::filesystem::path PathLocked(const JournalState& s) {
  if (s.path) return *s.path;
  return engine::Application::persistentDataPath() / EventJournal::kDefaultFileName;
}

}  // namespace

std::string EventJournal::LineOf(const JournalRecord& record, int64_t unixMs) {
  Json line = Json::object();
  line["seq"] = record.seq;
  line["ts"] = unixMs;
  line["service"] = record.service;
  line["call"] = record.call;
  line["args"] = record.args;
  return Dump(line);
}

void EventJournal::Record(std::string_view service, std::string_view call, Json args) {
  JournalState& s = State();
  JournalRecord record;
  record.service = std::string(service);
  record.call = std::string(call);
  record.args = args.is_object() ? std::move(args) : Json{{"value", std::move(args)}};

  std::vector<Observer> observers;
  std::string error;
  std::filesystem::path path;
  bool written = false;
  {
    std::lock_guard lock(s.mutex);
    record.seq = ++s.seq;
    path = PathLocked(s);
    written = AppendLine(path, LineOf(record, NowUnixMs()), error);
    for (auto& [id, observer] : s.observers) observers.push_back(observer);
  }
  engine::Console::Log("[sdk] " + record.service + "." + record.call + " " + Dump(record.args));
  if (!written) {
    engine::Console::Error("[sdk] cannot append to " + path.string() + ": " + error);
  }
  for (auto& observer : observers) observer(record);
}

std::filesystem::path EventJournal::Path() {
  JournalState& s = State();
  std::lock_guard lock(s.mutex);
  return PathLocked(s);
}

void EventJournal::SetPath(std::optional<std::filesystem::path> path) {
  JournalState& s = State();
  std::lock_guard lock(s.mutex);
  s.path = std::move(path);
}

int EventJournal::AddObserver(Observer observer) {
  JournalState& s = State();
  std::lock_guard lock(s.mutex);
  int id = s.nextObserverId++;
  s.observers.emplace_back(id, std::move(observer));
  return id;
}

void EventJournal::RemoveObserver(int id) {
  JournalState& s = State();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.observers, [id](const auto& entry) { return entry.first == id; });
}

void EventJournal::Reset() {
  JournalState& s = State();
  std::lock_guard lock(s.mutex);
  s.path.reset();
  s.observers.clear();
  s.seq = 0;
}

}  // namespace sdk
