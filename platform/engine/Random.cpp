#include "platform/engine/Random.h"

#include <random>

#include "platform/engine/Context.h"

namespace engine {
namespace detail {

struct RandomState {
  std::mt19937 generator{5489u};
};

Owned<RandomState> NewRandomState() {
  return MakeOwned(new RandomState);
}

}  // namespace detail

namespace {

std::mt19937& Generator() {
  return Context::Current().random().generator;
}

}  // namespace

void Random::InitState(int32_t seed) {
  Generator().seed(static_cast<uint32_t>(seed));
}

float Random::value() {
  // 2^32 - 1 as the divisor makes both 0 and 1 reachable.
  return static_cast<float>(static_cast<double>(Generator()()) / 4294967295.0);
}

float Random::Range(float min, float max) {
  if (!(max > min) && !(max < min)) return min;  // equal, or a NaN bound
  const double t = static_cast<double>(Generator()()) / 4294967295.0;
  // From min towards max, whichever is larger: a reversed range is just as uniform.
  const float r = static_cast<float>(min + (static_cast<double>(max) - min) * t);
  const float lo = min < max ? min : max;
  const float hi = min < max ? max : min;
  return r > hi ? hi : (r < lo ? lo : r);
}

int32_t Random::Range(int32_t from, int32_t end) {
  if (end <= from) return from;
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(end) - from);
  // Rejection keeps every value equally likely.
  const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
  uint64_t r;
  do {
    r = Generator()();
  } while (r >= limit);
  return static_cast<int32_t>(static_cast<int64_t>(from) + static_cast<int64_t>(r % span));
}

}  // namespace engine
