#pragma once
// Counts calls of the global operator new, for tests and benchmarks that show a steady frame
// allocates nothing. Including this header replaces the global allocation operators, so include
// it in exactly one source file of an executable.
//
// Every plain form of new and delete (with and without nothrow, sized and array forms) goes to
// malloc and free, so memory a library takes with one form and gives back with another still
// meets one allocator, and the sanitizers see consistent pairs.
//
//   long n = korvo::test::allocations::During([&] { engine::Engine::Step(dt); });

#include <atomic>
#include <cstdlib>
#include <new>

namespace korvo::test::allocations {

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

inline void* Allocate(std::size_t n) noexcept {
  if (counting.load(std::memory_order_relaxed)) count.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}

}  // namespace korvo::test::allocations

// malloc and free pair up by design here; GCC, seeing new and free inlined together, reports a
// mismatch that is not one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) {
  if (void* p = korvo::test::allocations::Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = korvo::test::allocations::Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return korvo::test::allocations::Allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return korvo::test::allocations::Allocate(n);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
