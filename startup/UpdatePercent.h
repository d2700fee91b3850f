#pragma once
// A progress value offered to the game logic, one per engine context (the boot flow does not
// touch it).
// Reads are capped at 1; there is no lower bound.

#include <algorithm>

#include "core/Singleton.h"

namespace korvo {

class UpdatePercent : public Singleton<UpdatePercent> {
 public:
  float Percent() const { return std::min(percent, 1.0f); }
  void SetPercent(float value) { percent = value; }

 private:
  friend class engine::Context;
  UpdatePercent() = default;
  float percent = 0;
};

}  // namespace korvo
