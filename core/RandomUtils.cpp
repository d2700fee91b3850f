/*
 * Passes random draws on to the engine's generator and seeds it from the local clock.
 */
#include "core/RandomUtils.h"

#include "platform/engine/Context.h"

#include <chrono>
#include <ctime>

#include "platform/engine/Random.h"

namespace korvo {

namespace {

// 100 ns ticks from 0001-01-01 to 1970-01-01.
constexpr int64_t kTicksToUnixEpoch = 621355968000000000LL;

// Adds the zone offset, given in seconds, to the UTC ticks: at one hour ahead, 3600 * 10,000,000 =
// 36,000,000,000 ticks.
int64_t LocalTicksNow() {
  const auto now = std::chrono::system_clock::now();
  const int64_t unix100ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() / 100;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  return kTicksToUnixEpoch + unix100ns + static_cast<int64_t>(local.tm_gmtoff) * 10'000'000LL;
}

}  // namespace

RandomUtils& RandomUtils::Instance() {
  // Holds no state (the generator is the context's), but is one per context like the others.
  return engine::Context::Current().Slot<RandomUtils>();
}

void RandomUtils::initRandomSeed() {
  // The low 32 bits repeat after 2^32 ticks of 100 ns, about 429 seconds. Masking happens in
  // unsigned arithmetic, and only the result is turned into the signed seed.
  const auto ticks = static_cast<uint64_t>(LocalTicksNow());
  engine::Random::InitState(static_cast<int32_t>(static_cast<uint32_t>(ticks & 0xffffffffu)));
}

float RandomUtils::limit(float min, float max) {
  return engine::Random::Range(min, max);
}

int32_t RandomUtils::limitInteger(int32_t from, int32_t end) {
  return engine::Random::Range(from, end);
}

}  // namespace korvo
