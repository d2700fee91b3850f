#pragma once
// A lazily created instance of a plain class, one per engine context: it goes when the context
// ends, and the next context creates a fresh one. Main thread: no lock is taken.

#include <memory>

#include "platform/engine/Context.h"

namespace korvo {

template <class T>
class Singleton {
 public:
  static T& GetInstance() {
    std::unique_ptr<T>& slot = Slot();
    if (!slot) {
      slot.reset(new T());
      engine::Context::Current().AddShutdownHook([] { Slot().reset(); });
    }
    return *slot;
  }

 protected:
  Singleton() = default;

 private:
  static std::unique_ptr<T>& Slot() {
    static std::unique_ptr<T> instance;
    return instance;
  }
};

}  // namespace korvo
