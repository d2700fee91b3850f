#pragma once
// The services' log: four levels to the engine console with fixed prefixes. Print and Output
// write only while GlobalFunc::DEBUG is on.
//
// A message is any value written through its text form: strings as they are, a null C string or
// null optional as nothing (the bare prefix), bools as "True"/"False", numbers in their
// culture-invariant default text (engine::FormatDefault), and anything with an operator<<.

#include <concepts>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace korvo {

namespace gamelog_detail {

std::string Text(std::string_view s);
std::string Text(const char* s);
std::string Text(const std::string& s);
std::string Text(const std::optional<std::string>& s);
std::string Text(std::nullptr_t);
std::string Text(bool b);
std::string Text(char c);
std::string Number(long long v);
std::string Number(unsigned long long v);
std::string Number(double v, bool single);

template <class T>
concept Streamable = requires(std::ostream& os, const T& v) {
  os << v;
};

template <class T>
requires std::integral<T> &&(!std::same_as<T, bool>)&&(!std::same_as<T, char>)std::string
    Text(T v) {
  if constexpr (std::is_signed_v<T>) {
    return Number(static_cast<long long>(v));
  } else {
    return Number(static_cast<unsigned long long>(v));
  }
}

template <std::floating_point T>
std::string Text(T v) {
  return Number(static_cast<double>(v), std::is_same_v<T, float>);
}

template <class T>
requires(!std::is_arithmetic_v<T> && !std::is_convertible_v<const T&, std::string_view> &&
         Streamable<T>) std::string Text(const T& v) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << v;
  return os.str();
}

}  // namespace gamelog_detail

class GameLog {
 public:
  static constexpr std::string_view kLogPrefix = "[GameLog] ";
  static constexpr std::string_view kWarningPrefix = "<color=#ffa673>[Warnning]</color> ";
  static constexpr std::string_view kErrorPrefix = "<color=#db4259>[Error]</color> ";

  template <class T>
  static void Log(const T& message) {
    WriteLog(gamelog_detail::Text(message));
  }
  template <class T>
  static void Print(const T& message) {
    if (DebugOn()) WriteLog(gamelog_detail::Text(message));
  }
  template <class T>
  static void Warning(const T& message) {
    WriteWarning(gamelog_detail::Text(message));
  }
  template <class T>
  static void Error(const T& message) {
    WriteError(gamelog_detail::Text(message));
  }
  template <class T>
  static void Output(const T& message) {
    if (DebugOn()) WriteOutput(gamelog_detail::Text(message));
  }

  // Kept for the game logic; they write nothing.
  template <class T>
  static void SaveToFile(const T&, std::string_view) {}
  template <class T>
  static void SaveToPathFile(const T&, std::string_view) {}

  // "[yyyy-MM-dd HH:mm:ss]" for the current local time.
  static std::string TimeStamp();

 private:
  static bool DebugOn();
  static void WriteLog(const std::string& text);
  static void WriteWarning(const std::string& text);
  static void WriteError(const std::string& text);
  static void WriteOutput(const std::string& text);
};

}  // namespace korvo
