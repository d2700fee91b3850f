#include "platform/modules/Module.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <utility>

#include "platform/engine/TypeRegistry.h"
#include "platform/modules/ElfImage.h"
#include "platform/modules/ModuleExport.h"

namespace modules {

namespace {

// Process-wide: a module image is mapped once and stays (its code may be registered in any
// context). Stable addresses: callers keep references to their modules.
std::deque<Module>& Loaded() {
  static std::deque<Module> modules;
  return modules;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::string Errno(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

void WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ModuleLoadError(Errno("cannot write the module image to memory"));
    }
    done += static_cast<size_t>(n);
  }
}

struct OpenedImage {
  void* handle;
  int fd;
};

// The memory file stays open while its module is loaded: the loader recognises loaded objects by
// path, and a closed descriptor's number (and so its "/proc/self/fd/N" path) would be reused by the
// next image, which the loader would then take for the earlier module.
OpenedImage OpenImage(std::span<const uint8_t> bytes) {
  FileDescriptor fd(::memfd_create("korvo-module", MFD_CLOEXEC));
  if (fd.get() < 0) throw ModuleLoadError(Errno("cannot create a memory file for the module"));
  WriteAll(fd.get(), bytes);
  std::string path = "/proc/self/fd/" + std::to_string(fd.get());
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = ::dlerror();
    throw ModuleLoadError(error ? error : "the dynamic loader refused the module image");
  }
  return {handle, fd.release()};
}

// Unloads an image refused after opening; nothing of it ran beyond its static initialisers.
void Discard(const OpenedImage& image) {
  ::dlclose(image.handle);
  ::close(image.fd);
}

template <class Fn>
Fn Entry(const OpenedImage& image, const char* symbol) {
  ::dlerror();
  void* p = ::dlsym(image.handle, symbol);
  if (!p) {
    Discard(image);
    throw ModuleLoadError(std::string("module image does not export ") + symbol);
  }
  return reinterpret_cast<Fn>(p);
}

}  // namespace

std::string Module::Name() const {
  size_t comma = fullName_.find(',');
  return comma == std::string::npos ? fullName_ : fullName_.substr(0, comma);
}

void* Module::FindSymbol(const char* symbol) const {
  return ::dlsym(handle_, symbol);
}

const Module& LoadModule(std::span<const uint8_t> bytes) {
  if (auto reason = CheckElfImage(bytes)) throw ModuleLoadError("Bad module image: " + *reason);

  OpenedImage image = OpenImage(bytes);
  auto fullName = Entry<FullNameFn>(image, kFullNameExport);
  auto abiVersion = Entry<AbiVersionFn>(image, kAbiVersionExport);
  auto registerTypes = Entry<RegisterFn>(image, kRegisterExport);

  if (int v = abiVersion(); v != kModuleAbiVersion) {
    Discard(image);
    throw ModuleLoadError("module built for host interface " + std::to_string(v) +
                          ", this host has " + std::to_string(kModuleAbiVersion));
  }
  const char* name = fullName();
  std::string fullNameText = name ? name : "";
  if (fullNameText.empty()) {
    Discard(image);
    throw ModuleLoadError("module image has an empty full name");
  }

  // From here the module stays loaded: its registration may have handed out its code already.
  Module* module = &Loaded().emplace_back(image.handle, image.fd, std::move(fullNameText));
  try {
    engine::TypeRegistry::RegisterInEveryContext(registerTypes);
  } catch (const std::exception& e) {
    throw ModuleLoadError("registration of " + module->FullName() + " failed: " + e.what());
  }
  return *module;
}

std::vector<const Module*> LoadedModules() {
  std::vector<const Module*> out;
  for (const Module& m : Loaded()) out.push_back(&m);
  return out;
}

const Module* FindModule(std::string_view name) {
  for (auto it = Loaded().rbegin(); it != Loaded().rend(); ++it)
    if (it->FullName() == name || it->Name() == name) return &*it;
  return nullptr;
}

}  // namespace modules
