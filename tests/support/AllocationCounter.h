#pragma once
// Counts calls of the global operator new, for tests and benchmarks that show a steady frame
// allocates nothing. Including this header replaces the global allocation operators, so include
// it in exactly one source file of an executable.
//
// Under AddressSanitizer nothing is replaced and nothing counted (the sanitizer's allocator, and
// the GL driver's aligned allocations, would meet these operators): kActive says so, and a test
// that asserts on counts skips there.
//
//   long n = korvo::test::allocations::During([&] { engine::Engine::Step(dt); });

#include <atomic>
#include <cstdlib>
#include <new>

namespace korvo::test::allocations {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kActive = false;
#else
inline constexpr bool kActive = true;
#endif

inline std::atomic<bool> counting{false};
inline std::atomic<long> count{0};

// Allocations made while `fn` runs (on any thread).
template <class F>
long During(F&& fn) {
  const long before = count.load();
  counting = true;
  fn();
  counting = false;
  return count.load() - before;
}

}  // namespace korvo::test::allocations

#if !defined(__SANITIZE_ADDRESS__)
// malloc and free pair up by design here; GCC, seeing new and free inlined together, reports a
// mismatch that is not one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  if (korvo::test::allocations::counting.load(std::memory_order_relaxed))
    korvo::test::allocations::count.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
