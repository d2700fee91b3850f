#pragma once
// Texture fields of scene and template documents: a texture is named by its location in the
// default asset package (a PNG), or null for none; it gets the asset's name (file name without
// folder and extension). A location that does not load is reported, and the field keeps its
// value. Include this where such a field is registered.

#include <memory>

#include "platform/engine/FieldCodec.h"
#include "platform/render/Texture.h"

namespace engine::detail {

template <>
struct AssetReference<render::Texture> {
  static bool Read(const Json& v, std::shared_ptr<render::Texture>& out);
};

}  // namespace engine::detail
