#pragma once
// A lazily created process-wide instance of a plain class. Main thread: no lock is taken.

namespace korvo {

template <class T>
class Singleton {
 public:
  static T& GetInstance() {
    static T instance;
    return instance;
  }

 protected:
  Singleton() = default;
};

}  // namespace korvo
