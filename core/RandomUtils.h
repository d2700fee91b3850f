#pragma once
// Random numbers for the services and the game logic, drawn from the engine's global generator.

#include <cstdint>

namespace korvo {

class RandomUtils {
 public:
  static RandomUtils& Instance();

  // Seeds the engine's generator with the low 32 bits of the local time in 100 ns ticks.
  void initRandomSeed();
  // A float in [min, max], both ends included.
  float limit(float min, float max);
  // An int in [from, end): `end` is never returned.
  int32_t limitInteger(int32_t from, int32_t end);
};

}  // namespace korvo
