// korvo-boot: boots the app on the sample package (see BootSession.h); --help for the options.

#include <cstdio>
#include <string>
#include <vector>

#include "apps/korvo-boot/BootOptions.h"
#include "apps/korvo-boot/BootSession.h"

// Exit codes: 0 after a completed boot or --help, 2 for bad options, otherwise what RunBoot
// reports. The boot state line is missing when the boot scene never loaded.
int main(int argc, char** argv) {
  using namespace korvo::bootapp;
  ParseResult parsed = ParseBootOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "korvo-boot: %s\n%s", parsed.error.c_str(), UsageText().c_str());
    return kBadOptions;
  }
  if (parsed.options.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  BootOutcome outcome = RunBoot(parsed.options, stdout, stdin);
  if (outcome.boot) std::printf("%s\n", BootStateLine(*outcome.boot).c_str());
  // Flushed before anything goes to stderr, so the reason follows the boot output when both
  // streams share a terminal.
  std::fflush(stdout);
  if (outcome.exitCode == kAppUpdateRequired)
    std::fprintf(stderr, "korvo-boot: stopped: %s\n", outcome.text.c_str());
  else if (outcome.exitCode != kBooted)
    std::fprintf(stderr, "korvo-boot: failed: %s\n", outcome.text.c_str());
  return outcome.exitCode;
}
