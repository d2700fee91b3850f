#pragma once
// The engine's one global pseudo-random generator (main thread). Seedable, so runs repeat.

#include <cstdint>

namespace engine {

class Random {
 public:
  static void InitState(int32_t seed);

  // A float between min and max, both ends included, in either order (max below min gives
  // [max, min]); min when they are equal.
  static float Range(float min, float max);
  // An int in [from, end), end excluded; `from` when the range is empty.
  static int32_t Range(int32_t from, int32_t end);
  // A float in [0, 1], both ends included.
  static float value();
};

}  // namespace engine
