#pragma once
// The template pools' log: texts go to the engine console unchanged.

#include <string_view>

namespace korvo {

class UniLogger {
 public:
  static void Log(std::string_view text);
  static void Warning(std::string_view text);
  static void Error(std::string_view text);
};

}  // namespace korvo
