// Broken modules for the loader's error paths; one variant per build (KORVO_TEST_MODULE_KIND).
#include <stdexcept>

#include "platform/modules/ModuleExport.h"

#if KORVO_TEST_MODULE_KIND == 1  // exports nothing the loader looks for
KORVO_MODULE_EXPORT int korvo_test_module_value() {
  return 7;
}
#elif KORVO_TEST_MODULE_KIND == 2  // built for another host interface
KORVO_MODULE_EXPORT const char* korvo_module_full_name() {
  return "Mismatch, Version=1.0.0";
}
KORVO_MODULE_EXPORT int korvo_module_abi_version() {
  return ::modules::kModuleAbiVersion + 1;
}
KORVO_MODULE_EXPORT void korvo_module_register() {}
#elif KORVO_TEST_MODULE_KIND == 3  // registration fails
KORVO_MODULE("Throwing, Version=1.0.0") {
  throw std::runtime_error("no table for this build");
}
#elif KORVO_TEST_MODULE_KIND == 4  // needs a host symbol no host has
extern "C" int korvo_symbol_missing_from_every_host();
KORVO_MODULE("Unresolved, Version=1.0.0") {
  korvo_symbol_missing_from_every_host();
}
#endif
