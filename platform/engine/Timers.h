#pragma once
// Main-thread continuations. Delay runs a function once real time has advanced by `ms`
// milliseconds; Post runs it at the next timer step. Both run at frame step 6 in due-time order
// (first come, first served for equal times); anything queued while the step runs waits for the
// next frame. Callbacks that touch components hold Refs and check them first. Main thread only.

#include <cstdint>
#include <functional>

namespace engine {

using TimerId = uint64_t;

TimerId Delay(int ms, std::function<void()> fn);
TimerId Post(std::function<void()> fn);
bool CancelTimer(TimerId id);  // false if it already ran or was unknown

class Timers {
 public:
  static void RunDue();  // frame step 6
  static int PendingCount();
  static void DropAll();  // drops every pending timer (the context, when it ends)
};

}  // namespace engine
