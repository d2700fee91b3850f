/*
 * Passes the frame callback on to UniPooling::Update; the type is looked up before registering, so
 * repeated calls add nothing.
 */
#include "core/UniPoolingDriver.h"

#include "core/UniPooling.h"
#include "platform/engine/TypeRegistry.h"

namespace korvo {

void UniPoolingDriver::OnFrame() {
  UniPooling::Update();
}

void UniPoolingDriver::RegisterType() {
  if (engine::TypeRegistry::Find<UniPoolingDriver>()) return;
  engine::TypeRegistry::Register<UniPoolingDriver>("UniPoolingDriver");
}

}  // namespace korvo
