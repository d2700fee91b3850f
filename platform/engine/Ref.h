#pragma once
// Weak handles to engine objects. Every scene object and component carries a shared liveness
// token; a Ref keeps the token, so it can tell "destroyed" without touching freed memory.

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace engine {

struct LifeToken {
  bool alive = true;
};

// Thrown when a dead or empty Ref is dereferenced.
class DeadReference : public std::logic_error {
 public:
  DeadReference() : std::logic_error("access to a destroyed or missing engine object") {}
};

// Base of everything a Ref can point at. Copies get an identity of their own.
class Trackable {
 public:
  Trackable() : token_(std::make_shared<LifeToken>()) {}
  Trackable(const Trackable&) : token_(std::make_shared<LifeToken>()) {}
  Trackable& operator=(const Trackable&) { return *this; }
  virtual ~Trackable() { token_->alive = false; }

  const std::shared_ptr<LifeToken>& lifeToken() const { return token_; }
  bool alive() const { return token_->alive; }

 protected:
  void MarkDead() { token_->alive = false; }

 private:
  std::shared_ptr<LifeToken> token_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT
  Ref(T* p) : ptr_(p) {   // NOLINT
    if (p) token_ = p->lifeToken();
  }
  Ref(T& p) : token_(p.lifeToken()), ptr_(&p) {}  // NOLINT
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& o)
      : token_(o.token_), ptr_(o.ptr_) {}  // NOLINT

  explicit operator bool() const { return token_ && token_->alive; }
  T* Get() const { return *this ? ptr_ : nullptr; }
  // Where the liveness flag lives (null for an empty Ref): for loops that fetch it ahead of Get.
  const LifeToken* token() const { return token_.get(); }
  T* operator->() const { return &Checked(); }
  T& operator*() const { return Checked(); }

  // Downcast (dynamic); empty when the target is of another type or dead.
  template <class U>
  Ref<U> As() const {
    if (U* u = dynamic_cast<U*>(Get())) return Ref<U>(u);
    return {};
  }

  // Same target, even when both are dead (ordinary == treats every dead Ref as null).
  template <class U>
  bool SameTarget(const Ref<U>& o) const {
    return token_ == o.token_;
  }
  void Reset() {
    token_.reset();
    ptr_ = nullptr;
  }

  template <class U>
  bool operator==(const Ref<U>& o) const {
    return Get() == o.Get();
  }
  bool operator==(std::nullptr_t) const { return !*this; }
  bool operator==(const T* p) const { return Get() == p; }

 private:
  template <class U>
  friend class Ref;

  T& Checked() const {
    if (!*this) throw DeadReference();
    return *ptr_;
  }

  std::shared_ptr<LifeToken> token_;
  T* ptr_ = nullptr;
};

}  // namespace engine
