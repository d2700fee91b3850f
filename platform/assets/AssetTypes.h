#pragma once
// Small enumerations shared by every part of the asset system.

#include <cstdint>
#include <optional>
#include <string_view>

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
  Text = 0,      // any other extension: text and its bytes
  Bytes = 1,     // ".bytes": binary data (also readable as text)
  Template = 2,  // ".template": object tree JSON document
  Scene = 3,     // ".scene": scene JSON document
  Settings = 4,  // ".settings": settings JSON document
  Texture = 5,   // ".png"
  AudioClip = 6  // ".wav"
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
