#pragma once
// Built-in file query of the package "Main": a file is built in when the app's built-in list
// names it. Created on the main thread, which reads the list then, so that a query from
// another thread never reads resources of the engine context.

#include <string>

#include "platform/assets/Parameters.h"

namespace korvo {

class GameQueryServices : public assets::IBuildinQueryServices {
 public:
  GameQueryServices();
  bool QueryStreamingAssets(const std::string& packageName, const std::string& fileName) override;
};

}  // namespace korvo
