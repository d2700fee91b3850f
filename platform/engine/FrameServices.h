#pragma once
// Per-frame updates of platform services (network clients, the asset system). The frame loop
// runs them all at its network/asset step; tests without an engine may call UpdateAll directly.

#include <functional>
#include <string>

namespace engine {

class FrameServices {
 public:
  using Update = std::function<void()>;

  // Services run in registration order. Returns an id for Remove.
  static int Add(std::string name, Update update);
  static void Remove(int id);
  static void UpdateAll();
};

}  // namespace engine
