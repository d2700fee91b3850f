#pragma once
// Loads the game logic during boot: registers the supplementary metadata images, then unscrambles
// and loads the two logic modules, one step per frame. The login scene's components are types of
// these modules, so the login scene may be loaded only once the routine has finished.

#include <string>

#include "core/App.h"
#include "platform/engine/Routine.h"

namespace korvo {

class InitEngine {
 public:
  // Folder of every module file in the asset package (the facade's, so core need not know
  // the boot flow).
  static inline std::string& DLLBytesFolder = App::DLLBytesFolder;

  // Run it to completion (co_await). A missing or unloadable logic module ends the routine with
  // its error (korvo::FileNotFound or modules::ModuleLoadError), which reaches the awaiting
  // routine; no further module is loaded then. The boot screen that awaits it publishes either
  // end in the boot state.
  static engine::Routine LoadHotLogic();
};

}  // namespace korvo
