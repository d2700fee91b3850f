#pragma once
// Memory for the one read (or write) a WebSocket connection has under way: its operations reuse
// it instead of allocating each time (Asio's per-thread cache keeps one block, which a read and a
// write of different sizes take in turns). Used through a handler's associated allocator.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace net::detail {

class OpMemory {
 public:
  void* Allocate(size_t size) {
    if (!used_ && size <= sizeof(storage_)) {
      used_ = true;
      return storage_;
    }
    return ::operator new(size);
  }
  void Deallocate(void* p) {
    if (p == storage_)
      used_ = false;
    else
      ::operator delete(p);
  }

 private:
  alignas(std::max_align_t) unsigned char storage_[512];
  bool used_ = false;
};

template <class T>
struct OpAllocator {
  using value_type = T;
  explicit OpAllocator(OpMemory& m) noexcept : memory(&m) {}
  template <class U>
  OpAllocator(const OpAllocator<U>& other) noexcept : memory(other.memory) {}
  T* allocate(size_t n) { return static_cast<T*>(memory->Allocate(sizeof(T) * n)); }
  void deallocate(T* p, size_t) noexcept { memory->Deallocate(p); }
  template <class U>
  bool operator==(const OpAllocator<U>& other) const noexcept {
    return memory == other.memory;
  }
  OpMemory* memory;
};

// A completion handler whose operation lives in `memory`. The handler keeps its connection,
// and so the memory, until the operation's storage has been given back.
template <class Handler>
struct InMemory {
  using allocator_type = OpAllocator<Handler>;
  allocator_type get_allocator() const noexcept { return allocator_type(*memory); }
  template <class... Args>
  void operator()(Args&&... args) {
    handler(std::forward<Args>(args)...);
  }
  OpMemory* memory;
  Handler handler;
};

template <class Handler>
InMemory<std::decay_t<Handler>> WithMemory(OpMemory& memory, Handler&& handler) {
  return {&memory, std::forward<Handler>(handler)};
}

}  // namespace net::detail
