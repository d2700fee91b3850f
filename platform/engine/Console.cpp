#include "platform/engine/Console.h"

#include <algorithm>
#include <cstdio>

namespace engine {
namespace {

struct SinkSlot {
  int id;
  Console::Sink sink;
};

struct ConsoleState {
  std::mutex mutex;
  std::vector<SinkSlot> sinks;
  int nextId = 1;
  bool toStderr = true;
};

ConsoleState& State() {
  static ConsoleState state;
  return state;
}

}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
    case LogLevel::Exception:
      return "exception";
  }
  return "?";
}

void Console::Write(LogLevel level, std::string_view text) {
  auto& s = State();
  std::vector<SinkSlot> sinks;
  bool toStderr;
  {
    std::lock_guard lock(s.mutex);
    sinks = s.sinks;
    toStderr = s.toStderr;
  }
  std::string line(text);
  if (toStderr) {
    std::fprintf(stderr, "[%s] %s\n", LogLevelName(level), line.c_str());
  }
  for (auto& slot : sinks) slot.sink(level, line);
}

int Console::AddSink(Sink sink) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  int id = s.nextId++;
  s.sinks.push_back({id, std::move(sink)});
  return id;
}

void Console::RemoveSink(int id) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.sinks, [id](const SinkSlot& slot) { return slot.id == id; });
}

void Console::SetStderrEnabled(bool enabled) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.toStderr = enabled;
}

ConsoleCapture::ConsoleCapture() {
  sinkId_ = Console::AddSink([this](LogLevel level, const std::string& text) {
    std::lock_guard lock(mutex_);
    entries_.push_back({level, text});
  });
}

ConsoleCapture::~ConsoleCapture() {
  Console::RemoveSink(sinkId_);
}

std::vector<LogEntry> ConsoleCapture::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<std::string> ConsoleCapture::Lines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& e : entries_) out.push_back(e.text);
  return out;
}

std::vector<std::string> ConsoleCapture::Lines(LogLevel level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& e : entries_)
    if (e.level == level) out.push_back(e.text);
  return out;
}

bool ConsoleCapture::Contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const LogEntry& e) { return e.text.find(text) != std::string::npos; });
}

bool ConsoleCapture::Has(LogLevel level, std::string_view exactLine) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const LogEntry& e) { return e.level == level && e.text == exactLine; });
}

void ConsoleCapture::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace engine
