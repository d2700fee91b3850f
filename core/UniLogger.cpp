/*
 * Hands the three log levels one-to-one to the matching engine console calls, adding no filter,
 * prefix or buffer.
 */
#include "core/UniLogger.h"

#include "platform/engine/Console.h"

namespace korvo {

void UniLogger::Log(std::string_view text) {
  engine::Console::Log(text);
}
void UniLogger::Warning(std::string_view text) {
  engine::Console::Warning(text);
}
void UniLogger::Error(std::string_view text) {
  engine::Console::Error(text);
}

}  // namespace korvo
