/*
 * Finds a named resource on disk and reads it whole, as text or as bytes. Both readers go through
 * Resolve, which rejects a bad name by its text, then tries the name as given and with each
 * extension, and accepts a regular file only if its link-free path still lies in the folder.
 * Nothing is cached, so each call looks at the disk again. Failures come back as an empty
 * optional.
 */
#include "platform/engine/Resources.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/engine/Application.h"
#include "platform/engine/Console.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Compares whole path components, so /app/Resources2/a.txt is not inside /app/Resources, although
// the strings share a prefix. Both paths must already be canonical, as links and ".." are not
// resolved here.
bool IsInside(const fs::path& file, const fs::path& folder) {
  auto [f, e] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  return f == folder.end();
}

// A relative name that stays inside the folder by its text alone.
bool IsSafeName(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  fs::path p{std::string(name)};
  // Joining a rooted path with "/" would replace the folder instead of extending it.
  if (p.has_root_path()) return false;
  for (const auto& part : p) {
    if (part == "..") return false;
  }
  return true;
}

std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

}  // namespace

const std::vector<std::string>& Resources::Extensions() {
  static const std::vector<std::string> extensions{".json", ".txt", ".bytes", ".png", ".jpg",
                                                   ".ttf",  ".otf", ".xml",   ".csv"};
  return extensions;
}

fs::path Resources::Folder() {
  return Application::streamingAssetsPath() / "Resources";
}

std::optional<fs::path> Resources::Resolve(std::string_view name) {
  if (!IsSafeName(name)) {
    Console::Warning("Resources: refused the name \"" + std::string(name) + "\"");
    return std::nullopt;
  }
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(Folder(), ec);
  if (ec) return std::nullopt;
  const fs::path base = folder / fs::path(std::string(name));
  auto accept = [&](const fs::path& candidate) -> std::optional<fs::path> {
    std::error_code e;
    if (!fs::is_regular_file(candidate, e)) return std::nullopt;
    // A link inside the folder must not lead out of it.
    fs::path real = fs::canonical(candidate, e);
    if (e || !IsInside(real, folder)) return std::nullopt;
    return real;
  };
  if (auto found = accept(base)) return found;
  for (const auto& ext : Extensions()) {
    // The extension is appended, not swapped: "map.v2" is tried as "map.v2.json", then
    // "map.v2.txt" and so on.
    if (auto found = accept(fs::path(base.string() + ext))) return found;
  }
  return std::nullopt;
}

std::optional<std::string> Resources::ReadText(std::string_view name) {
  auto path = Resolve(name);
  if (!path) return std::nullopt;
  auto data = ReadFile(*path);
  // Text files saved with a byte-order mark read without it.
  if (data && data->starts_with("\xEF\xBB\xBF")) data->erase(0, 3);
  return data;
}

std::optional<std::vector<uint8_t>> Resources::ReadBytes(std::string_view name) {
  auto path = Resolve(name);
  if (!path) return std::nullopt;
  auto data = ReadFile(*path);
  if (!data) return std::nullopt;
  return std::vector<uint8_t>(data->begin(), data->end());
}

}  // namespace engine
