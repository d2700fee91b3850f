#pragma once
// One run of the boot flow: sets the application up (folders, platform, network, version),
// registers the component types, serves the sample package from a local server unless a
// version service is given, loads the boot scene from the built-in folder and drives frames at
// 60 per second until the boot state says how it ended (the login scene loaded, the boot failed,
// an app update is required), the app quits or time runs out. The boot screen is printed
// whenever its line changes, and dialogs are printed and answered.

#include <cstdio>
#include <optional>
#include <string>

#include "apps/korvo-boot/BootOptions.h"
#include "startup/BootState.h"

namespace korvo::bootapp {

enum ExitCode : int {
  kBooted = 0,
  kBootFailed = 1,
  kBadOptions = 2,
  kAppUpdateRequired = 3,
};

struct BootOutcome {
  int exitCode = kBootFailed;
  std::string text;
  std::optional<BootResult> boot;  // how the boot flow ended, once the boot scene had loaded
};

// "korvo-boot: boot state: failed: <reason>": the line the program ends its output with.
std::string BootStateLine(const BootResult& result);

// Runs the boot; `out` gets the boot screen and the dialogs. Answers come from `in` when it is
// a terminal and no fixed answer was given.
BootOutcome RunBoot(const BootOptions& options, std::FILE* out, std::FILE* in);

}  // namespace korvo::bootapp
