#pragma once
// How the boot ended, as the boot flow decided it: the app and the tests read this instead of
// the texts the boot screen shows (those are for people). The package updater owns it and hands
// itself to the boot scene's screen and SDK facade at its first enable; readers that must see
// the end after the boot scene is unloaded (the login scene replaces it) keep the shared
// pointer. It stays with the updater rather than on the engine context: every boot scene
// loaded in a context (the tests load several) starts with a state of its own. Main thread only.

#include <memory>
#include <string>
#include <utility>

namespace korvo {

enum class BootPhase {
  Running,            // nothing decided yet
  Failed,             // the boot goes no further in this run (see the reason)
  AppUpdateRequired,  // a newer app must be installed first; the package is not touched
  LogicLoaded,        // the package is up to date and the game logic is loaded
  GameSceneLoaded,    // the login scene replaced the boot scene: the boot is over
};

const char* BootPhaseName(BootPhase phase);

struct BootResult {
  BootPhase phase = BootPhase::Running;
  std::string reason;  // why it failed or which update is required; empty otherwise
};

// Moves only forward: Running -> LogicLoaded -> GameSceneLoaded, or to one of the two ends
// (Failed, AppUpdateRequired), which are final: the first decision is the one kept, since a
// second failure (another file of the same download, say) explains nothing new.
class BootState {
 public:
  const BootResult& Result() const { return result_; }
  BootPhase Phase() const { return result_.phase; }
  // Failed, AppUpdateRequired or GameSceneLoaded: nothing more happens to the boot.
  bool Ended() const {
    return result_.phase == BootPhase::Failed || result_.phase == BootPhase::AppUpdateRequired ||
           result_.phase == BootPhase::GameSceneLoaded;
  }

  void Fail(std::string reason) { End(BootPhase::Failed, std::move(reason)); }
  void RequireAppUpdate(std::string reason) {
    if (result_.phase == BootPhase::Running) End(BootPhase::AppUpdateRequired, std::move(reason));
  }
  void SetLogicLoaded() {
    if (result_.phase == BootPhase::Running) result_.phase = BootPhase::LogicLoaded;
  }
  void SetGameSceneLoaded() {
    if (result_.phase == BootPhase::LogicLoaded) result_.phase = BootPhase::GameSceneLoaded;
  }

 private:
  void End(BootPhase phase, std::string reason) {
    if (Ended()) return;
    result_ = {phase, std::move(reason)};
  }

  BootResult result_;
};

// A component's own boot state: a copy of the component (a document instantiating it) starts
// with a fresh state instead of sharing its original's.
class OwnedBootState {
 public:
  OwnedBootState() = default;
  OwnedBootState(const OwnedBootState&) : state_(std::make_shared<BootState>()) {}
  OwnedBootState& operator=(const OwnedBootState&) = delete;

  BootState& operator*() const { return *state_; }
  BootState* operator->() const { return state_.get(); }
  const std::shared_ptr<BootState>& shared() const { return state_; }

 private:
  std::shared_ptr<BootState> state_ = std::make_shared<BootState>();
};

inline const char* BootPhaseName(BootPhase phase) {
  switch (phase) {
    case BootPhase::Running:
      return "running";
    case BootPhase::Failed:
      return "failed";
    case BootPhase::AppUpdateRequired:
      return "app update required";
    case BootPhase::LogicLoaded:
      return "logic loaded";
    case BootPhase::GameSceneLoaded:
      return "login scene loaded";
  }
  return "unknown";
}

}  // namespace korvo
