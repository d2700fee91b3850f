/*
 * Queues callbacks by due time and runs those that are due when RunDue is called. `queue` holds
 * them in running order, while `dueOf` maps an id back to its due time so that CancelTimer can
 * rebuild the queue key. Both maps must gain and lose entries together.
 */
#include "platform/engine/Timers.h"

#include <exception>
#include <map>
#include <string>
#include <utility>

#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/Time.h"

namespace engine {
namespace detail {

struct TimerState {
  // Keyed by (due time, id): ids grow, so equal due times run first come, first served.
  std::map<std::pair<double, TimerId>, std::function<void()>> queue;
  std::map<TimerId, double> dueOf;
  TimerId nextId = 1;
};

Owned<TimerState> NewTimerState() {
  return MakeOwned(new TimerState);
}

}  // namespace detail

namespace {

detail::TimerState& State() {
  KORVO_ASSERT_MAIN_THREAD("timers");
  return Context::Current().timers();
}

TimerId Enqueue(double due, std::function<void()> fn) {
  auto& s = State();
  TimerId id = s.nextId++;
  s.queue.emplace(std::make_pair(due, id), std::move(fn));
  s.dueOf.emplace(id, due);
  return id;
}

}  // namespace

TimerId Delay(int ms, std::function<void()> fn) {
  // At real time 10.0, a delay of 250 ms is due at 10.25; zero or negative delays are due at once,
  // like Post.
  double due = Time::RealtimeAsDouble() + (ms > 0 ? ms / 1000.0 : 0.0);
  return Enqueue(due, std::move(fn));
}

TimerId Post(std::function<void()> fn) {
  return Enqueue(Time::RealtimeAsDouble(), std::move(fn));
}

bool CancelTimer(TimerId id) {
  auto& s = State();
  auto it = s.dueOf.find(id);
  if (it == s.dueOf.end()) return false;
  s.queue.erase(std::make_pair(it->second, id));
  s.dueOf.erase(it);
  return true;
}

// The time is read once, so slow callbacks do not make further timers due in this step. Ids from
// `boundary` up were handed out during the step: if nextId is 7 at the start, a timer posted by a
// callback gets 7 or more and is passed over.
void Timers::RunDue() {
  auto& s = State();
  double now = Time::RealtimeAsDouble();
  const TimerId boundary = s.nextId;
  while (true) {
    std::function<void()> fn;
    {
      // The search restarts from the front each time, because a callback may have added or
      // cancelled timers.
      auto it = s.queue.begin();
      while (it != s.queue.end() && it->first.first <= now && it->first.second >= boundary) ++it;
      if (it == s.queue.end() || it->first.first > now) break;
      // Both entries are removed before the call, so a callback that cancels its own id gets
      // false.
      fn = std::move(it->second);
      s.dueOf.erase(it->first.second);
      s.queue.erase(it);
    }
    // An exception is logged here so that the remaining due timers still run.
    try {
      if (fn) fn();
    } catch (const std::exception& e) {
      Console::Exception(std::string(e.what()) + " (in a timer callback)");
    } catch (...) {
      Console::Exception("unknown exception (in a timer callback)");
    }
  }
}

int Timers::PendingCount() {
  return static_cast<int>(State().queue.size());
}

void Timers::DropAll() {
  auto& s = State();
  decltype(s.queue) dropped;
  dropped.swap(s.queue);
  // Cleared while the old callbacks are still alive, so entries made by their destructors are not
  // wiped from this map alone.
  s.dueOf.clear();
  // `dropped` dies after the swap: captured state may post again from destructors.
}

}  // namespace engine
