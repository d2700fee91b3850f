/*
 * Turns a texture field of a JSON document into an engine texture by loading the named asset
 * synchronously and copying its pixels.
 */
#include "platform/render/TextureReference.h"

#include <string>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/Handles.h"
#include "platform/assets/Texture2D.h"
#include "platform/engine/Console.h"

namespace engine::detail {

// `out` is written only on success: null clears it, while a value of another type or a failed load
// returns false and leaves it alone. Only the failed load logs a warning.
bool AssetReference<render::Texture>::Read(const Json& v, std::shared_ptr<render::Texture>& out) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  if (!v.is_string()) return false;
  const std::string location = v.get<std::string>();
  // The pixels are copied into the engine texture, so the load goes with this scope.
  const std::shared_ptr<assets::AssetHandle> handle =
      assets::AssetSystem::LoadAssetSync<assets::Texture2D>(location);
  // A missing handle and an unfinished or failed load all end up as null here.
  std::shared_ptr<assets::Texture2D> decoded =
      handle && handle->Status() == assets::OperationStatus::Succeed
          ? handle->GetAssetObject<assets::Texture2D>()
          : nullptr;
  if (!decoded) {
    Console::Warning("Texture \"" + location +
                     "\" does not load: " + (handle ? handle->LastError() : "no asset system"));
    return false;
  }
  std::shared_ptr<render::Texture2D> texture = render::Texture2D::FromAsset(*decoded);
  texture->SetName(decoded->Name());
  out = std::move(texture);
  return true;
}

}  // namespace engine::detail
