/*
 * Works out damage from the attack and defense figures, and logs those figures on creation.
 */
#include "content/logic/FightCore/FightStats.h"

#include <algorithm>
#include <string>

#include "platform/engine/Console.h"

namespace fightcore {

int32_t FightStats::DamageAgainst(int32_t targetDefense) const {
  // Widened to 64 bits because subtracting a negative defense could overflow; 10 against 25 gives
  // -15, clamped to 1.
  int64_t d = static_cast<int64_t>(Attack) - targetDefense;
  return static_cast<int32_t>(std::clamp<int64_t>(d, 1, INT32_MAX));
}

void FightStats::OnCreate() {
  engine::Console::Log("FightCore: " + name() + " attack " + std::to_string(Attack) + " defense " +
                       std::to_string(Defense));
}

}  // namespace fightcore
