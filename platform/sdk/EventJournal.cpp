/*
 * Turns each reported call into a numbered JSON line in a file, a console line and a notification
 * to observers. Record and Fired both go through Append, which differs between them just in the
 * fired mark. The sequence number, path override and observers live in one JournalState per engine
 * context. A failed file write is reported on the console and does not stop the other two outputs.
 */
#include "platform/sdk/EventJournal.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/sdk/SdkState.h"

namespace sdk {
namespace detail {

struct JournalState {
  std::optional<std::filesystem::path> path;
  uint64_t seq = 0;
  engine::Event<const JournalRecord&> observers;
};

engine::Owned<JournalState> NewJournalState() {
  return engine::MakeOwned(new JournalState);
}

}  // namespace detail

namespace {

using detail::JournalState;

JournalState& State() {
  return *detail::Sdk().journal;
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
  // The result in ec is not examined: if the folder could not be made, fopen fails next and
  // supplies the error text.
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  // Append mode keeps earlier lines, and binary mode keeps the line feed as a single byte.
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  std::string text = line + "\n";
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The call stands before "&& ok" so that it runs even after a failed write; the same order below
  // makes sure the file is closed.
  ok = std::fflush(f) == 0 && ok;
  // Read before fclose, which may change errno.
  if (!ok) error = std::strerror(errno);
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

// The override wins; otherwise the folder is asked for anew at each call. It takes no lock itself.
std::filesystem::path PathLocked(const JournalState& s) {
  if (s.path) return *s.path;
  return engine::Application::persistentDataPath() / EventJournal::kDefaultFileName;
}

}  // namespace

// Keys appear in the order they are set here, because ordered_json keeps insertion order. "fired"
// is left out when false, so an ordinary call's line ends with "args".
std::string EventJournal::LineOf(const JournalRecord& record, int64_t unixMs) {
  Json line = Json::object();
  line["seq"] = record.seq;
  line["ts"] = unixMs;
  line["service"] = record.service;
  line["call"] = record.call;
  line["args"] = record.args;
  if (record.fired) line["fired"] = true;
  return Dump(line);
}

namespace {

void Append(std::string_view service, std::string_view call, Json args, bool fired) {
  JournalState& s = State();
  JournalRecord record;
  record.fired = fired;
  record.service = std::string(service);
  record.call = std::string(call);
  // Gives observers and the file an object in every case: 5 becomes {"value":5} and null becomes
  // {"value":null}.
  record.args = args.is_object() ? std::move(args) : Json{{"value", std::move(args)}};

  std::string error;
  // Counted before the write, so a failed write leaves a gap: if record 4 cannot be written, the
  // file goes from 3 to 5.
  record.seq = ++s.seq;
  const std::filesystem::path path = PathLocked(s);
  const bool written = AppendLine(path, EventJournal::LineOf(record, NowUnixMs()), error);
  engine::Console::Log(std::string(fired ? "[sdk] fired " : "[sdk] ") + record.service + "." +
                       record.call + " " + Dump(record.args));
  if (!written) {
    engine::Console::Error("[sdk] cannot append to " + path.string() + ": " + error);
  }
  // Comes last, so when an observer records something itself, that line gets the next number and
  // follows this one in the file.
  s.observers.Invoke(record);
}

}  // namespace

void EventJournal::Record(std::string_view service, std::string_view call, Json args) {
  Append(service, call, std::move(args), false);
}

void EventJournal::Fired(std::string_view service, std::string_view handler, Json args) {
  Append(service, handler, std::move(args), true);
}

std::filesystem::path EventJournal::Path() {
  return PathLocked(State());
}

// An empty optional returns to the default file. Numbering carries on across a change of path.
void EventJournal::SetPath(std::optional<std::filesystem::path> path) {
  State().path = std::move(path);
}

engine::Subscription EventJournal::AddObserver(Observer observer) {
  return State().observers.Subscribe(std::move(observer));
}

}  // namespace sdk
