#pragma once
// The template pools' per-frame driver, on the "[UniPooling]" object; also the component on
// which GameResource's asynchronous loads wait.

#include "platform/engine/Component.h"

namespace korvo {

class UniPoolingDriver : public engine::Component {
 public:
  // Registers "UniPoolingDriver"; idempotent.
  static void RegisterType();

 protected:
  void OnFrame() override;
};

}  // namespace korvo
