#pragma once
// Game-logic modules loaded from bytes.
//
// LoadModule checks the ELF header, copies the bytes into an anonymous memory file, opens it
// with the dynamic loader and runs the module's registration (its component types go into
// engine::TypeRegistry, so documents loaded afterwards can create them). A loaded module stays
// loaded for the rest of the process: components of its types may be alive anywhere, so it is
// never closed. A module whose registration throws stays loaded too (it is listed, but the
// error reaches the caller), since part of its registration may have taken effect. Loading the same
// image again loads a second copy whose registration replaces the first one's.
//
// Main thread, like the type registry it feeds.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace modules {

// Bytes that are not a loadable module: a bad header (our text), a loader failure (the loader's
// own text), missing entry points or a module built for another host.
class ModuleLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Module {
 public:
  // As the module names itself, e.g. "FightCore, Version=1.0.0".
  const std::string& FullName() const { return fullName_; }
  // The full name up to its first comma: "FightCore".
  std::string Name() const;
  // An exported symbol of the module, or nullptr.
  void* FindSymbol(const char* symbol) const;

  Module(void* handle, int fd, std::string fullName)
      : handle_(handle), fd_(fd), fullName_(std::move(fullName)) {}

 private:
  void* handle_;
  [[maybe_unused]] int fd_;  // the anonymous memory file holding the image, open for good
  std::string fullName_;
};

// Throws ModuleLoadError. The reference stays valid for the life of the process.
const Module& LoadModule(std::span<const uint8_t> bytes);

// Every module loaded so far, in load order.
std::vector<const Module*> LoadedModules();
// The latest loaded module whose Name() or FullName() is `name`; nullptr if none.
const Module* FindModule(std::string_view name);

}  // namespace modules
