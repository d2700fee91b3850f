#pragma once
// Built-in file query of the package "Main": a file is built in when the app's built-in list
// names it.

#include <string>

#include "platform/assets/Parameters.h"

namespace korvo {

class GameQueryServices : public assets::IBuildinQueryServices {
 public:
  bool QueryStreamingAssets(const std::string& packageName, const std::string& fileName) override;
};

}  // namespace korvo
