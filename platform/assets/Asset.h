#pragma once
// Base of every loaded asset object. Assets are shared: a handle's Release only makes the entry
// unloadable, so callers that keep the shared pointer keep a valid object.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/assets/AssetTypes.h"

namespace assets {

class Asset {
 public:
  virtual ~Asset() = default;
  virtual AssetKind Kind() const = 0;
  // Bytes of memory the decoded asset holds; summed for the unload tally.
  virtual uint64_t ByteSize() const = 0;

  const std::string& Location() const { return location_; }
  // File name without folder and extension (the engine's object name).
  std::string Name() const;
  void SetLocation(std::string location) { location_ = std::move(location); }

 private:
  std::string location_;
};

inline std::string Asset::Name() const {
  std::string_view s = location_;
  size_t slash = s.find_last_of('/');
  if (slash != std::string_view::npos) s = s.substr(slash + 1);
  size_t dot = s.find_first_of('.');
  if (dot != std::string_view::npos && dot > 0) s = s.substr(0, dot);
  return std::string(s);
}

}  // namespace assets
