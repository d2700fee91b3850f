#pragma once
// A lazily created instance of a plain class, one per engine context: the context's slot for T
// (engine::Context::Slot), gone when the context ends. A class with a private constructor
// befriends engine::Context. Main thread: no lock is taken.

#include "platform/engine/Context.h"

namespace korvo {

template <class T>
class Singleton {
 public:
  static T& GetInstance() { return engine::Context::Current().Slot<T>(); }

 protected:
  Singleton() = default;
};

}  // namespace korvo
