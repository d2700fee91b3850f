/*
 * Runs coroutines as chains, one chain for each started routine together with the routines it
 * awaits. An awaiter records in the chain what it waits for and which frame to resume; the
 * scheduler's passes check that record and resume the innermost frame. When a nested routine ends,
 * control passes straight to its parent. The chains live in the current Context. Stopped chains
 * stay in the list while a pass or a resume is under way, and Compact removes them once that count
 * is back to zero.
 */
#include "platform/engine/Routine.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/Time.h"

namespace engine {
namespace detail {

enum class WaitKind { None, NextFrame, ScaledTime, RealTime, EndOfFrame, Predicate };

// One started routine. The chain owns the root frame; nested frames belong to the awaiters or
// variables that hold them, and `current` merely points at the innermost suspended one.
struct RoutineChain {
  uint64_t id = 0;
  // Used for its address only. It stays set after the owner dies, which lets ResumeDue tell "owner
  // gone" from "never had an owner", where `owner` is empty in both cases.
  const Component* ownerPtr = nullptr;
  Ref<Component> owner;
  Routine::Handle root;
  std::coroutine_handle<> current;
  WaitKind wait = WaitKind::None;
  int64_t waitFrame = 0;
  double until = 0;
  std::function<bool()> predicate;
  bool stopped = false;
  bool running = false;

  ~RoutineChain() { DestroyFrames(); }
  // The predicate goes first because it may point at an operand inside a frame. `root` is emptied
  // before destroy(), so a destructor that reaches this chain again finds nothing left to destroy.
  void DestroyFrames() {
    predicate = nullptr;
    if (root) std::exchange(root, {}).destroy();
    current = {};
  }
  bool active() const { return !stopped && root && !root.done(); }
};

struct SchedulerState {
  std::vector<std::unique_ptr<RoutineChain>> chains;
  int iterating = 0;
  uint64_t nextId = 1;
  ~SchedulerState() {
    // Frames may hold objects whose destructors reach back here; drop them one by one.
    while (!chains.empty()) {
      auto last = std::move(chains.back());
      chains.pop_back();
    }
  }
};

Owned<SchedulerState> NewSchedulerState() {
  return MakeOwned(new SchedulerState);
}

}  // namespace detail

namespace {

using detail::RoutineChain;
using detail::WaitKind;

detail::SchedulerState& S() {
  KORVO_ASSERT_MAIN_THREAD("routines");
  return Context::Current().routines();
}

// Time waits become absolute deadlines here: WaitSeconds{0.5} at game time 2.0 sets `until` to
// 2.5. The current frame number is stored for every kind of wait, and IsDue relies on it.
void Suspend(Routine::Handle h, WaitKind kind, double value) {
  RoutineChain* c = h.promise().chain;
  if (!c) return;
  c->current = h;
  c->wait = kind;
  c->waitFrame = Time::frameCount();
  if (kind == WaitKind::ScaledTime) c->until = Time::timeAsDouble() + value;
  if (kind == WaitKind::RealTime) c->until = Time::RealtimeAsDouble() + value;
}

void LogFailure(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    Console::Exception(std::string(ex.what()) + " (in a routine)");
  } catch (...) {
    Console::Exception("unknown exception (in a routine)");
  }
}

void Compact() {
  auto& s = S();
  if (s.iterating > 0) return;
  // Destroying a frame can run destructors that start or stop routines and so change the list. The
  // dead chains are therefore moved out first and freed on return.
  std::vector<std::unique_ptr<RoutineChain>> dead;
  for (auto& c : s.chains)
    if (!c->active() && !c->running) dead.push_back(std::move(c));
  std::erase_if(s.chains, [](const std::unique_ptr<RoutineChain>& c) { return !c; });
  // `dead` goes here, after the list is consistent again.
}

// Resumes the innermost suspended routine of the chain.
void RunChain(RoutineChain& c) {
  // While this is set, StopChain only marks the chain. Destroying a coroutine that is still
  // executing is undefined, so its frames are dropped below, after resume() has returned.
  c.running = true;
  c.wait = WaitKind::None;
  c.predicate = nullptr;
  ++S().iterating;  // no compaction while a frame is on the stack
  c.current.resume();
  --S().iterating;
  c.running = false;
  if (c.root && c.root.done()) {
    // Only the outermost routine's exception is logged here; a nested one is rethrown into its
    // parent by await_resume. It must be read before DestroyFrames frees the promise.
    if (auto e = c.root.promise().exception) LogFailure(e);
    c.DestroyFrames();
  } else if (c.stopped) {
    c.DestroyFrames();
  }
}

RoutineChain* FindChain(RoutineHandle h) {
  for (auto& c : S().chains)
    if (c && c->id == h.id) return c.get();
  return nullptr;
}

void StopChain(RoutineChain& c) {
  c.stopped = true;
  if (!c.running) c.DestroyFrames();
}

bool IsDue(RoutineChain& c, int64_t frame) {
  // A wait begun in frame 10 is not due before frame 11, even WaitSeconds{0} or a predicate that
  // is already true.
  if (frame <= c.waitFrame) return false;
  switch (c.wait) {
    case WaitKind::NextFrame:
      return true;
    case WaitKind::ScaledTime:
      return Time::timeAsDouble() >= c.until;
    case WaitKind::RealTime:
      return Time::RealtimeAsDouble() >= c.until;
    case WaitKind::Predicate:
      return !c.predicate || c.predicate();
    case WaitKind::None:
    // These waits belong to ResumeEndOfFrame, not to this pass.
    case WaitKind::EndOfFrame:
      return false;
  }
  return false;
}

}  // namespace

// --- coroutine plumbing ---

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  // Returning the parent's handle resumes it directly, without growing the stack. At the root
  // there is no parent, and the no-op handle lets resume() in RunChain return.
  auto& p = h.promise();
  if (p.parent) {
    if (p.chain) p.chain->current = p.parent;
    return p.parent;
  }
  return std::noop_coroutine();
}

Routine::Awaiter::~Awaiter() {
  // An awaited temporary lives in its parent's frame through this awaiter, so destroying the root
  // frame also destroys the nested frames awaited this way.
  if (owns && child) child.destroy();
}

// The child has not run yet, since routines start suspended. It joins the parent's chain and runs
// at once; if it suspends, later passes resume the child directly and leave the parent waiting.
std::coroutine_handle<> Routine::Awaiter::await_suspend(Handle parent) noexcept {
  auto& cp = child.promise();
  cp.chain = parent.promise().chain;
  cp.parent = parent;
  if (cp.chain) cp.chain->current = child;
  return child;
}

void Routine::Awaiter::await_resume() const {
  // Rethrown inside the parent's body, which may catch it. If it doesn't, the exception climbs one
  // routine further.
  if (child && child.promise().exception) std::rethrow_exception(child.promise().exception);
}

void Routine::SimpleAwaiter::await_suspend(Handle h) noexcept {
  Suspend(h, static_cast<WaitKind>(kind), value);
}

void Routine::PredicateAwaiter::await_suspend(Handle h) {
  Suspend(h, WaitKind::Predicate, 0);
  if (RoutineChain* c = h.promise().chain) c->predicate = std::move(predicate);
}

Routine::SimpleAwaiter Routine::promise_type::await_transform(NextFrame) const noexcept {
  return {static_cast<int>(WaitKind::NextFrame), 0};
}
Routine::SimpleAwaiter Routine::promise_type::await_transform(EndOfFrame) const noexcept {
  return {static_cast<int>(WaitKind::EndOfFrame), 0};
}
Routine::SimpleAwaiter Routine::promise_type::await_transform(WaitSeconds w) const noexcept {
  return {static_cast<int>(WaitKind::ScaledTime), static_cast<double>(w.seconds)};
}
Routine::SimpleAwaiter Routine::promise_type::await_transform(WaitRealtime w) const noexcept {
  return {static_cast<int>(WaitKind::RealTime), static_cast<double>(w.seconds)};
}

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (handle_) handle_.destroy();
    handle_ = std::exchange(o.handle_, {});
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

// --- scheduler ---

RoutineHandle RoutineScheduler::Start(Routine routine, Component* owner) {
  // Takes the frame away from `routine`, whose destructor would otherwise destroy it when Start
  // returns.
  Routine::Handle h = routine.Release();
  if (!h || h.done()) {
    if (h) h.destroy();
    return {};
  }
  auto& s = S();
  auto chain = std::make_unique<RoutineChain>();
  chain->id = s.nextId++;
  chain->ownerPtr = owner;
  if (owner) chain->owner = Ref<Component>(owner);
  chain->root = h;
  chain->current = h;
  h.promise().chain = chain.get();
  RoutineChain& c = *chain;
  s.chains.push_back(std::move(chain));
  RoutineHandle handle{c.id};
  // The routine runs up to its first suspension before Start returns. It may even finish, and
  // Compact then frees the chain, which is why the handle was copied out beforehand.
  RunChain(c);
  Compact();
  return handle;
}

void RoutineScheduler::Stop(RoutineHandle handle) {
  if (RoutineChain* c = FindChain(handle)) StopChain(*c);
  Compact();
}

void RoutineScheduler::StopAllOf(const Component* owner) {
  if (!owner) return;
  auto& s = S();
  for (size_t i = 0; i < s.chains.size(); ++i) {
    RoutineChain* c = s.chains[i].get();
    if (c && c->ownerPtr == owner && !c->stopped) StopChain(*c);
  }
  Compact();
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) {
  RoutineChain* c = FindChain(handle);
  // A suspended routine counts as running; a finished, stopped or unknown one does not.
  return c && c->active();
}

int RoutineScheduler::RunningCount() {
  int n = 0;
  for (auto& c : S().chains)
    if (c && c->active()) ++n;
  return n;
}

void RoutineScheduler::ResumeDue() {
  auto& s = S();
  int64_t frame = Time::frameCount();
  ++s.iterating;
  // Indexed because a resumed routine may start others and grow the vector. The loop reaches those
  // too, but their wait began in this frame, so IsDue holds them back.
  for (size_t i = 0; i < s.chains.size(); ++i) {
    RoutineChain* c = s.chains[i].get();
    if (!c || !c->active() || c->running) continue;
    if (c->ownerPtr && !c->owner) {  // owner gone without telling us
      StopChain(*c);
      continue;
    }
    bool due = false;
    // Evaluating a predicate can throw; that ends the routine just as an exception from its body
    // would.
    try {
      due = IsDue(*c, frame);
    } catch (...) {
      LogFailure(std::current_exception());
      StopChain(*c);
      continue;
    }
    if (due) RunChain(*c);
  }
  --s.iterating;
  Compact();
}

void RoutineScheduler::ResumeEndOfFrame() {
  auto& s = S();
  // Collected before anything is resumed, so a routine that awaits EndOfFrame again during its
  // turn waits for the next pass instead of looping in this one. Each is checked again below, as
  // an earlier one may have stopped it.
  std::vector<uint64_t> waiting;
  for (auto& c : s.chains)
    if (c && c->active() && !c->running && c->wait == WaitKind::EndOfFrame)
      waiting.push_back(c->id);
  ++s.iterating;
  for (uint64_t id : waiting) {
    RoutineChain* c = FindChain(RoutineHandle{id});
    if (c && c->active() && !c->running && c->wait == WaitKind::EndOfFrame) RunChain(*c);
  }
  --s.iterating;
  Compact();
}

void RoutineScheduler::StopAll() {
  auto& s = S();
  for (auto& c : s.chains)
    if (c) c->stopped = true;
  std::vector<std::unique_ptr<RoutineChain>> all;
  // The shared list is already empty while the frames are destroyed, so destructors that call the
  // scheduler don't touch the vector being cleared.
  all.swap(s.chains);
  all.clear();
}

}  // namespace engine
