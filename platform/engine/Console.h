#pragma once
// The engine's log console: levelled lines to stderr, plus sinks that tests attach to capture them.
// Without a live context lines still reach stderr (tools and start-up code log before one exists).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Event.h"

namespace engine {

enum class LogLevel { Info, Warning, Error, Exception };

const char* LogLevelName(LogLevel level);

struct LogEntry {
  LogLevel level;
  std::string text;
};

class Console {
 public:
  using Sink = std::function<void(LogLevel, const std::string&)>;

  static void Log(std::string_view text) { Write(LogLevel::Info, text); }
  static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  static void Error(std::string_view text) { Write(LogLevel::Error, text); }
  static void Exception(std::string_view text) { Write(LogLevel::Exception, text); }
  static void Write(LogLevel level, std::string_view text);

  // Sinks run in the order they were added, until their subscription is dropped.
  [[nodiscard]] static Subscription AddSink(Sink sink);

  // Whether lines also go to stderr (on by default).
  static void SetStderrEnabled(bool enabled);
};

// Collects every console line while it lives; for tests.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::vector<LogEntry> Entries() const;
  std::vector<std::string> Lines() const;  // texts only, in order
  std::vector<std::string> Lines(LogLevel level) const;
  bool Contains(std::string_view text) const;  // some line contains `text`
  bool Has(LogLevel level, std::string_view exactLine) const;
  void Clear();

 private:
  std::vector<LogEntry> entries_;
  Subscription sink_;
};

}  // namespace engine
