/*
 * Formats each log line once and hands it to stderr and to the sinks of the current context. The
 * stderr switch and the sinks live in the context's ConsoleState, so both start afresh with each
 * context. Write also works with no context alive, but AddSink and SetStderrEnabled go through
 * Context::Current, which aborts then. ConsoleCapture is itself a sink: it stores each line it is
 * handed, and its queries search that store.
 */
#include "platform/engine/Console.h"

#include <algorithm>
#include <cstdio>

#include "platform/engine/Context.h"

namespace engine {
namespace detail {

// Only the main thread logs (the transfer writers report through their queues), so no lock.
struct ConsoleState {
  Event<LogLevel, const std::string&> sinks;
  bool toStderr = true;
};

Owned<ConsoleState> NewConsoleState() {
  return MakeOwned(new ConsoleState);
}

}  // namespace detail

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
  // An owned copy, because a string_view need not end in a null byte as %s requires, and the sinks
  // take a std::string.
  std::string line(text);
  Context* c = Context::CurrentIfAny();
  // Without a context there is no switch to consult, so the line is printed.
  if (!c || c->console().toStderr) {
    std::fprintf(stderr, "[%s] %s\n", LogLevelName(level), line.c_str());
  }
  if (c) c->console().sinks.Invoke(level, line);
}

Subscription Console::AddSink(Sink sink) {
  return Context::Current().console().sinks.Subscribe(std::move(sink));
}

void Console::SetStderrEnabled(bool enabled) {
  Context::Current().console().toStderr = enabled;
}

// The sink captures this, so a capture must stay at one address. entries_ is declared before
// sink_, so it exists before the first line can arrive and outlives the subscription.
ConsoleCapture::ConsoleCapture()
    : sink_(Console::AddSink([this](LogLevel level, const std::string& text) {
        entries_.push_back({level, text});
      })) {}

ConsoleCapture::~ConsoleCapture() = default;

std::vector<LogEntry> ConsoleCapture::Entries() const {
  return entries_;
}

std::vector<std::string> ConsoleCapture::Lines() const {
  std::vector<std::string> out;
  for (auto& e : entries_) out.push_back(e.text);
  return out;
}

std::vector<std::string> ConsoleCapture::Lines(LogLevel level) const {
  std::vector<std::string> out;
  for (auto& e : entries_)
    if (e.level == level) out.push_back(e.text);
  return out;
}

// An empty text matches as soon as one line has been captured.
bool ConsoleCapture::Contains(std::string_view text) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const LogEntry& e) { return e.text.find(text) != std::string::npos; });
}

bool ConsoleCapture::Has(LogLevel level, std::string_view exactLine) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const LogEntry& e) { return e.level == level && e.text == exactLine; });
}

void ConsoleCapture::Clear() {
  entries_.clear();
}

}  // namespace engine
