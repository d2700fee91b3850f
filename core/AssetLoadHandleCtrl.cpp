#include "core/AssetLoadHandleCtrl.h"

#include "platform/engine/TypeRegistry.h"

namespace korvo {

AssetLoadHandleCtrl::~AssetLoadHandleCtrl() {
  // Also covers objects destroyed before they were ever active (no OnDestroyed then).
  ReleaseHandle();
}

void AssetLoadHandleCtrl::SetHanler(std::string_view location,
                                    std::shared_ptr<assets::AssetHandle> handle) {
  m_Path = std::string(location);
  m_Handle = std::move(handle);
}

void AssetLoadHandleCtrl::ReleaseHandle() {
  m_Handle.reset();  // the reference goes with the last holder of the handle
}

void AssetLoadHandleCtrl::OnDestroyed() {
  ReleaseHandle();
}

void AssetLoadHandleCtrl::RegisterType() {
  if (engine::TypeRegistry::Find<AssetLoadHandleCtrl>()) return;
  engine::TypeRegistry::Register<AssetLoadHandleCtrl>("AssetLoadHandleCtrl")
      .Field("m_Path", &AssetLoadHandleCtrl::m_Path);
}

}  // namespace korvo
