#pragma once
// A callable with an identity, so that it can be found again and removed from an event.
//
// Identity rules:
//  - Bind(obj, &Cls::Method): the object (its most-derived address when the class is polymorphic,
//    so a method of a second base names the same object as the object itself) and the member;
//    two such delegates compare equal.
//  - Bind(&function), or a plain function pointer: the function address.
//  - From any other callable (lambda, std::function): a fresh identity per construction; copies
//    keep it, so the same delegate value can be added and removed again.
//  - WithId(id, callable): an explicit id chosen by the caller; equal ids compare equal.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

namespace engine {

template <class Sig>
class Delegate;

template <class R, class... A>
class Delegate<R(A...)> {
 public:
  using Id = uint64_t;

  Delegate() = default;
  Delegate(std::nullptr_t) {}  // NOLINT: a null delegate, like a default one

  // Any callable without a target object; gets a fresh identity.
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, Delegate> &&
           !std::is_same_v<std::remove_cvref_t<F>, std::nullptr_t> &&
           std::is_invocable_r_v<R, F&, A...>)
      Delegate(F&& fn)  // NOLINT: implicit, so lambdas can be passed where a delegate is expected
      : fn_(std::forward<F>(fn)) {
    if (!fn_) return;
    if constexpr (std::is_pointer_v<std::decay_t<F>> &&
                  std::is_convertible_v<std::decay_t<F>, R (*)(A...)>) {
      key_.free = reinterpret_cast<void (*)()>(static_cast<R (*)(A...)>(fn));
    } else {
      key_.id = NextId();
    }
  }

  template <class F>
  static Delegate WithId(Id id, F&& fn) {
    Delegate d;
    d.fn_ = std::function<R(A...)>(std::forward<F>(fn));
    d.key_ = Key{};
    d.key_.id = id;
    d.key_.explicitId = true;
    return d;
  }

  // The object may be of a class derived from the method's, so a handler of a second base is
  // bound to the object itself.
  template <class T, class C>
  requires std::is_base_of_v<C, T>
  static Delegate Bind(T* obj, R (C::*method)(A...)) {
    return BindMember(obj, method, [obj, method](A... args) -> R {
      return (obj->*method)(std::forward<A>(args)...);
    });
  }

  template <class T, class C>
  requires std::is_base_of_v<C, T>
  static Delegate Bind(const T* obj, R (C::*method)(A...) const) {
    return BindMember(obj, method, [obj, method](A... args) -> R {
      return (obj->*method)(std::forward<A>(args)...);
    });
  }

  static Delegate Bind(R (*fn)(A...)) {
    Delegate d;
    if (fn == nullptr) return d;
    d.fn_ = fn;
    d.key_ = Key{};
    d.key_.free = reinterpret_cast<void (*)()>(fn);
    return d;
  }

  R operator()(A... args) const { return fn_(std::forward<A>(args)...); }

  explicit operator bool() const { return static_cast<bool>(fn_); }

  // The object the delegate was bound to (most-derived address), or null.
  const void* Target() const { return key_.target; }

  friend bool operator==(const Delegate& a, const Delegate& b) {
    if (!a.fn_ || !b.fn_) return !a.fn_ && !b.fn_;
    return a.key_.target == b.key_.target && a.key_.method == b.key_.method &&
           a.key_.free == b.key_.free && a.key_.id == b.key_.id &&
           a.key_.explicitId == b.key_.explicitId;
  }

 private:
  // Room for a member-function pointer (two words on the ABIs we build for).
  using MethodBytes = std::array<unsigned char, 2 * sizeof(void*)>;

  struct Key {
    const void* target = nullptr;
    MethodBytes method{};
    void (*free)() = nullptr;
    Id id = 0;
    bool explicitId = false;
  };

  template <class T, class M, class F>
  static Delegate BindMember(const T* obj, M method, F&& call) {
    static_assert(sizeof(M) <= sizeof(MethodBytes), "member pointer too large");
    Delegate d;
    if (obj == nullptr || method == nullptr) return d;
    d.fn_ = std::forward<F>(call);
    d.key_ = Key{};
    if constexpr (std::is_polymorphic_v<T>) {
      d.key_.target = dynamic_cast<const void*>(obj);
    } else {
      d.key_.target = obj;
    }
    std::memcpy(d.key_.method.data(), &method, sizeof(M));
    return d;
  }

  static Id NextId() {
    // Automatic ids count down from the top so they never meet small explicit ids.
    static std::atomic<Id> next{~Id{0}};
    return next.fetch_sub(1, std::memory_order_relaxed);
  }

  std::function<R(A...)> fn_;
  Key key_;
};

}  // namespace engine
