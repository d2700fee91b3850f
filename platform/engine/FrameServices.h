#pragma once
// Per-frame updates of platform services (network clients, the asset system). The frame loop
// runs them all at its network/asset step; tests without an engine may call UpdateAll directly.

#include <functional>
#include <string>

#include "platform/engine/Event.h"

namespace engine {

class FrameServices {
 public:
  using Update = std::function<void()>;

  // Services run in registration order while their subscription lives.
  [[nodiscard]] static Subscription Add(std::string name, Update update);
  static void UpdateAll();
};

}  // namespace engine
