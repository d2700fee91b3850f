// The engine side of the context: which context is current, shutdown hooks, thread checks.
// Creating and destroying the services is in platform/context/ContextServices.cpp, which sees every
// layer.
#include "platform/engine/Context.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/engine/Console.h"

namespace engine {

Context* Context::current_ = nullptr;

Context& Context::Current() {
  if (!current_) {
    std::fprintf(stderr,
                 "engine: no engine::Context is alive; create one before using the engine\n");
    std::abort();
  }
  return *current_;
}

Context* Context::CurrentIfAny() {
  return current_;
}

Context::Activation::Activation(Context* self) : previous(current_) {
  current_ = self;
}

Context::Activation::~Activation() {
  current_ = previous;
}

void Context::AddShutdownHook(std::function<void()> hook) {
  if (hook) shutdownHooks_.push_back(std::move(hook));
}

namespace {

// Process-wide: the resets belong to statics of code, which lives as long as the process.
std::vector<void (*)()>& ProcessResets() {
  static std::vector<void (*)()> resets;
  return resets;
}

void RunGuarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Console::Exception(std::string(e.what()) + " (in a shutdown hook)");
  } catch (...) {
    Console::Exception("unknown exception (in a shutdown hook)");
  }
}

}  // namespace

bool ShutdownHooks::Register(void (*reset)()) {
  if (reset) ProcessResets().push_back(reset);
  return true;
}

void ShutdownHooks::RunAll() {
  auto& resets = ProcessResets();
  for (auto it = resets.rbegin(); it != resets.rend(); ++it) RunGuarded(*it);
}

void Context::DestroySlots() {
  // One at a time from the back: a destructor may look up another slot (still there) or create
  // one (destroyed next).
  while (!slots_.empty()) {
    SlotEntry e = slots_.back();
    slots_.pop_back();
    RunGuarded([&] { e.destroy(e.object); });
  }
}

void Context::RunShutdownHooks() {
  while (!shutdownHooks_.empty()) {
    auto hook = std::move(shutdownHooks_.back());
    shutdownHooks_.pop_back();
    RunGuarded(hook);
  }
  DestroySlots();
  ShutdownHooks::RunAll();
}

#ifndef NDEBUG
void AssertMainThread(const char* where) {
  Context* c = Context::CurrentIfAny();
  if (c && !c->OnMainThread()) {
    std::fprintf(stderr, "engine: %s used from a thread other than the main thread\n", where);
    std::abort();
  }
}
#endif

}  // namespace engine
