/*
 * Builds a random table as brace-initialiser text and writes it to disk, replacing the file's
 * earlier content.
 */
#include "core/App.h"

#include <filesystem>
#include <fstream>

#include "core/RandomUtils.h"
#include "platform/engine/Console.h"

namespace korvo {

std::string App::BuildKeyText() {
  std::string text = "{";
  for (int row = 0; row < 10; ++row) {
    text += row == 0 ? "{" : "\n{";
    for (int column = 0; column < 10; ++column) {
      text += std::to_string(RandomUtils::Instance().limitInteger(1, 128));
      text += ',';
    }
    text += "},";
  }
  text += "}";
  return text;
}

bool App::buildKey() {
  const std::filesystem::path file = std::filesystem::path("Assets") / "keys.log";
  std::error_code ec;
  // A failure here is not checked through ec; it shows up below, when the stream cannot open the
  // file.
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  const std::string text = BuildKeyText();
  if (out) out << text;
  // Flushing before the result is returned brings out write errors that the stream would otherwise
  // hide until its destructor.
  if (!out || !out.flush()) {
    engine::Console::Error("buildKey: cannot write " + file.string());
    return false;
  }
  return true;
}

}  // namespace korvo
