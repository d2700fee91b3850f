#pragma once
// The login scene's logic component: the first game code that runs once the modules are loaded.

#include <string>

#include "core/BaseBehaviour.h"

namespace hotupdate {

class LoginSceneLogic : public korvo::BaseBehaviour {
 public:
  std::string Greeting = "welcome";

  void Init() override;
  void Run() override;
};

}  // namespace hotupdate
