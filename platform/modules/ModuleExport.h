#pragma once
// The entry points a game-logic module exports, and the macro that defines them.
//
// A module is a shared library compiled against the host's headers only. It links no engine or
// core library: the host executable exports its own symbols (see ModuleBuild.cmake), so what a
// module registers lands in the host's one TypeRegistry and its log lines in the host's Console.
//
//   KORVO_MODULE("FightCore, Version=1.0.0") {
//     engine::TypeRegistry::Register<FightStats>("FightStats")
//         .Field("Attack", &FightStats::Attack);
//   }
//
// Exactly one source file of a module uses the macro.

namespace modules {

// Raised when the layout of what host and module share changes incompatibly; a module built for
// another value is refused before its registration runs.
inline constexpr int kModuleAbiVersion = 1;

inline constexpr const char* kFullNameExport = "korvo_module_full_name";
inline constexpr const char* kAbiVersionExport = "korvo_module_abi_version";
inline constexpr const char* kRegisterExport = "korvo_module_register";

using FullNameFn = const char* (*)();
using AbiVersionFn = int (*)();
using RegisterFn = void (*)();

}  // namespace modules

#define KORVO_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

#define KORVO_MODULE(fullName)                               \
  static void korvo_module_register_types();                 \
  KORVO_MODULE_EXPORT const char* korvo_module_full_name() { \
    return fullName;                                         \
  }                                                          \
  KORVO_MODULE_EXPORT int korvo_module_abi_version() {       \
    return ::modules::kModuleAbiVersion;                     \
  }                                                          \
  KORVO_MODULE_EXPORT void korvo_module_register() {         \
    korvo_module_register_types();                           \
  }                                                          \
  static void korvo_module_register_types()
