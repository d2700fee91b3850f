#pragma once
// Combat figures of a unit. Other modules reach this type only by its registered name.

#include <cstdint>

#include "platform/engine/Component.h"

namespace fightcore {

class FightStats : public engine::Component {
 public:
  int32_t Attack = 10;
  int32_t Defense = 5;
  float CritRate = 0.05f;

  // Damage dealt to a target with `targetDefense`, never below 1.
  int32_t DamageAgainst(int32_t targetDefense) const;

 protected:
  void OnCreate() override;
};

}  // namespace fightcore
