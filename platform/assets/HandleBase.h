#pragma once
// Common part of asset, raw-file and scene handles: a reference on one package entry. Release
// gives the reference back (once); the entry stays loaded until the package unloads unused assets.
// Dropping the last shared_ptr without Release keeps the reference: the asset stays loaded for the
// rest of the run, as callers that keep an asset forever expect.
//
// Handles are awaitable by routines (IsDone) and report completion to subscribers, at once when
// they are already done, else from the asset system's per-frame update.

#include <functional>
#include <memory>
#include <string>

#include "platform/assets/AssetEntry.h"
#include "platform/assets/Callbacks.h"

namespace assets {

class HandleBase : public std::enable_shared_from_this<HandleBase> {
 public:
  explicit HandleBase(std::shared_ptr<AssetEntry> entry);
  virtual ~HandleBase() = default;
  HandleBase(const HandleBase&) = delete;
  HandleBase& operator=(const HandleBase&) = delete;

  // False once released.
  bool IsValid() const { return entry_ != nullptr; }
  OperationStatus Status() const;
  std::string LastError() const;
  bool IsDone() const;
  float Progress() const { return IsDone() ? 1.0f : 0.0f; }
  std::string Location() const { return entry_ ? entry_->location : std::string(); }

  void Release();
  // Completes a pending load at once.
  void WaitForAsyncComplete();
  void ClearCompleted() { completed_.Clear(); }

 protected:
  void AddCompletedImpl(std::function<void()> fn);
  const std::shared_ptr<AssetEntry>& entry() const { return entry_; }

 private:
  friend struct AssetEntry;
  void NotifyCompleted() { completed_.InvokeOnce(); }

  std::shared_ptr<AssetEntry> entry_;
  CompletionList completed_;
};

// Registers `handle` on its entry so completion reaches it; used by the package.
void AttachHandle(const std::shared_ptr<AssetEntry>& entry,
                  const std::shared_ptr<HandleBase>& handle);

}  // namespace assets
