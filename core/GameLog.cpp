/*
 * Turns a message into text and writes it to the engine console behind a level prefix. The
 * header's templates pick a Text overload, which for numbers ends in a Number call, and pass the
 * string to one of the Write functions. The debug check comes before the conversion, so a
 * suppressed message is never formatted.
 */
#include "core/GameLog.h"

#include <charconv>
#include <ctime>

#include "core/GlobalFunc.h"
#include "platform/engine/Console.h"
#include "platform/engine/Format.h"

namespace korvo {

namespace gamelog_detail {

std::string Text(std::string_view s) {
  return std::string(s);
}
std::string Text(const char* s) {
  return s != nullptr ? std::string(s) : std::string();
}
std::string Text(const std::string& s) {
  return s;
}
std::string Text(const std::optional<std::string>& s) {
  return s.value_or(std::string());
}
std::string Text(std::nullptr_t) {
  return {};
}
std::string Text(bool b) {
  return b ? "True" : "False";
}
std::string Text(char c) {
  return std::string(1, c);
}

std::string Number(long long v) {
  char buf[32];
  // to_chars ignores the locale and writes no terminator, so the string is cut at end; the longest
  // 64-bit value takes 20 of the 32 bytes.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

std::string Number(unsigned long long v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

std::string Number(double v, bool single) {
  // A float was widened to double exactly, so the cast back restores the original value.
  return single ? engine::FormatDefault(static_cast<float>(v)) : engine::FormatDefault(v);
}

}  // namespace gamelog_detail

std::string GameLog::TimeStamp() {
  std::time_t now = std::time(nullptr);
  // localtime_r fills this struct instead of the static buffer that localtime shares between
  // callers.
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::size_t n = std::strftime(buf, sizeof buf, "[%Y-%m-%d %H:%M:%S]", &local);
  return std::string(buf, n);
}

bool GameLog::DebugOn() {
  return GlobalFunc::DEBUG;
}

void GameLog::WriteLog(const std::string& text) {
  engine::Console::Log(std::string(kLogPrefix) + text);
}

void GameLog::WriteWarning(const std::string& text) {
  engine::Console::Warning(std::string(kWarningPrefix) + text);
}

void GameLog::WriteError(const std::string& text) {
  engine::Console::Error(std::string(kErrorPrefix) + text);
}

void GameLog::WriteOutput(const std::string& text) {
  engine::Console::Log(std::string(kLogPrefix) + TimeStamp() + text);
}

}  // namespace korvo
