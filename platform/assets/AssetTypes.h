#pragma once
// The asset system's small shared types: status and kind enumerations, completion
// subscribers, and the asset objects every kind derives from.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/Event.h"
#include "platform/engine/Result.h"

// ---- Enumerations -------------------------------------------------------------------------------
// Small enumerations shared by every part of the asset system.

namespace assets {

// Status of a package initialisation, a load handle or an asynchronous operation.
enum class OperationStatus : int32_t { None = 0, Processing = 1, Succeed = 2, Failed = 3 };

// How a package finds its files.
enum class PlayMode : int32_t {
  EditorSimulate = 0,  // reads the content folder directly
  Offline = 1,         // reads the package built into the app
  Hosted = 2,          // cache filled from the built-in files and the CDN
};

// How the bytes of a bundle file are read. Plain bundles are read as they are; Offset32 bundles
// start their real content 32 bytes into the file; Stream bundles are scrambled as a whole and are
// read through the stream that the decryption service provides.
enum class LoadMethod : int32_t { Plain = 0, Offset32 = 1, Stream = 2 };

// What an asset decodes to; chosen from the file extension at build time.
enum class AssetKind : int32_t {
  Text = 0,       // any other extension: text and its bytes
  Bytes = 1,      // ".bytes": binary data (also readable as text)
  Template = 2,   // ".template": object tree JSON document
  Scene = 3,      // ".scene": scene JSON document
  Settings = 4,   // ".settings": settings JSON document
  Texture = 5,    // ".png"
  AudioClip = 6,  // ".wav"
  Font = 7        // ".ttf", ".otf", ".ttc": font file bytes
};

enum class SceneLoadMode : int32_t { Single = 0, Additive = 1 };

std::string_view StatusName(OperationStatus status);
std::string_view LoadMethodName(LoadMethod method);
std::optional<LoadMethod> ParseLoadMethod(std::string_view text);
std::string_view AssetKindName(AssetKind kind);
std::optional<AssetKind> ParseAssetKind(std::string_view text);
// Kind of an asset file from its location's extension (case-insensitive).
AssetKind AssetKindFromLocation(std::string_view location);

}  // namespace assets

// ---- Completion subscribers ---------------------------------------------------------------------
// Completion subscribers of a handle or an operation: invoked in order, once. Add is the game
// code's fire-and-forget subscription (it stays until completion); Subscribe returns a token
// that unsubscribes when dropped.

namespace assets {

class CompletionList {
 public:
  void Add(std::function<void()> fn) {
    if (fn) event_ += engine::Delegate<void()>(std::move(fn));
  }
  [[nodiscard]] engine::Subscription Subscribe(std::function<void()> fn) {
    return event_.Subscribe(std::move(fn));
  }
  void Clear() { event_.Clear(); }
  bool Empty() const { return event_.Empty(); }
  // Runs and drops every subscriber: completion fires once.
  void InvokeOnce() { event_.InvokeOnce(); }

 private:
  engine::Event<> event_;
};

}  // namespace assets

// ---- Asset --------------------------------------------------------------------------------------
// Base of every loaded asset object. Assets are shared: a handle's Release only makes the entry
// unloadable, so callers that keep the shared pointer keep a valid object.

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

// ---- TextAsset ----------------------------------------------------------------------------------
// Text and binary data assets: the file's bytes, readable as UTF-8 text too.

namespace assets {

class TextAsset : public Asset {
 public:
  TextAsset(AssetKind kind, std::vector<uint8_t> bytes) : kind_(kind), bytes_(std::move(bytes)) {}

  static bool AcceptsKind(AssetKind k) { return k == AssetKind::Text || k == AssetKind::Bytes; }
  AssetKind Kind() const override { return kind_; }
  uint64_t ByteSize() const override { return bytes_.size(); }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

 private:
  AssetKind kind_;
  std::vector<uint8_t> bytes_;
};

}  // namespace assets

// ---- FontAsset ----------------------------------------------------------------------------------
// A font file (TrueType, OpenType or a collection), kept as its bytes; the text layer rasterises
// it. The font is known by its name (Asset::Name, the file name without extension).

namespace assets {

class FontAsset : public Asset {
 public:
  explicit FontAsset(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  static bool AcceptsKind(AssetKind k) { return k == AssetKind::Font; }
  AssetKind Kind() const override { return AssetKind::Font; }
  uint64_t ByteSize() const override { return bytes_.size(); }

  const std::vector<uint8_t>& bytes() const { return bytes_; }

  // A failure when the bytes do not start like a font file (sfnt version 0x00010000 or "true",
  // "OTTO", or a "ttcf" collection).
  static engine::Result<std::shared_ptr<FontAsset>> Decode(std::vector<uint8_t> bytes);

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace assets
