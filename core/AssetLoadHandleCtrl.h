#pragma once
// Owns one asset load handle on behalf of its scene object, with the location it was loaded
// from; the handle is released when the object (or this component) is destroyed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/assets/Handles.h"
#include "platform/engine/Component.h"

namespace korvo {

class AssetLoadHandleCtrl : public engine::Component {
 public:
  AssetLoadHandleCtrl() = default;
  // A copy of the object gets the location but no handle: only one owner releases it.
  AssetLoadHandleCtrl(const AssetLoadHandleCtrl& o) : Component(o), m_Path(o.m_Path) {}
  ~AssetLoadHandleCtrl() override;

  // Stores the location and the handle; a handle held before is not released here.
  void SetHanler(std::string_view location, std::shared_ptr<assets::AssetHandle> handle);
  // Drops the held handle, if any, and with it the reference it holds; the location stays.
  void ReleaseHandle();
  const std::shared_ptr<assets::AssetHandle>& GetHandle() const { return m_Handle; }
  const std::string& GetPath() const { return m_Path; }

  // Registers "AssetLoadHandleCtrl" (field m_Path); idempotent.
  static void RegisterType();

  std::string m_Path;
  std::shared_ptr<assets::AssetHandle> m_Handle;
  // The latest load requested onto (or completed on) this object by GameResource::LoadSpriteAsync;
  // completions of older requests are dropped.
  uint64_t m_LatestRequest = 0;

 protected:
  void OnDestroyed() override;
};

}  // namespace korvo
