/*
 * Keeps the packages and the queue of running operations, and moves that queue on once per frame.
 * Loads go to the default package, or return an already failed handle when there is none.
 * StartOperation queues what does not finish at once; Update pumps the transfers, updates the
 * queue by priority and sweeps out finished entries. Teardown aborts operations first, while the
 * packages they refer to still exist.
 */
#include "platform/assets/AssetSystem.h"

#include <algorithm>

#include "platform/assets/Handles.h"
#include "platform/assets/TransferLoop.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/FrameServices.h"
#include "platform/net/CurlMulti.h"

namespace assets {
namespace detail {

struct AssetSystemState {
  engine::Subscription frameService;
  bool initialized = false;
  // Declared first so it is destroyed last: operations cancel their transfers when destroyed.
  std::unique_ptr<TransferLoop> transfers;
  std::vector<std::shared_ptr<Package>> packages;
  // Does not own the package, so it must be cleared whenever that package is dropped.
  Package* defaultPackage = nullptr;
  std::vector<std::shared_ptr<AsyncOperation>> operations;
};

engine::Owned<AssetSystemState> NewAssetSystemState() {
  return engine::MakeOwned(new AssetSystemState);
}

}  // namespace detail

namespace {

using State = detail::AssetSystemState;

// The state belongs to the current engine context, so each call acts on whichever context is
// current.
State& S() {
  return engine::Context::Current().assets();
}

// A null owner matches every operation; otherwise only those whose Owner is that pointer are
// aborted.
void AbortOperations(const void* owner, const std::string& error) {
  // Snapshot: aborting runs completion subscribers, which may start or drop operations.
  auto ops = S().operations;
  for (auto& op : ops)
    if (!owner || op->Owner() == owner) op->Abort(error);
  // Sweeps by IsDone rather than clearing, so other owners' operations and unfinished ones started
  // by a subscriber stay queued.
  std::erase_if(S().operations, [](const auto& op) { return op->IsDone(); });
}

template <class H>
std::shared_ptr<H> NoDefaultPackage() {
  auto entry = std::make_shared<AssetEntry>();
  // Completing the entry before the handle exists gives callers a non-null handle that has already
  // failed, so they need no separate null check.
  entry->Complete(OperationStatus::Failed, "No default asset package is set.");
  return std::make_shared<H>(entry);
}

}  // namespace

void AssetSystem::Initialize() {
  State& s = S();
  // Without this guard a second call would register the update again.
  if (s.initialized) return;
  s.initialized = true;
  s.frameService = engine::FrameServices::Add("assets", [] { AssetSystem::Update(); });
}

bool AssetSystem::IsInitialized() {
  return S().initialized;
}

void AssetSystem::Destroy() {
  State& s = S();
  // Runs before anything is dropped, because completion subscribers run here and may call back
  // into the system.
  AbortOperations(nullptr, "The asset system was destroyed.");
  s.frameService.Unsubscribe();
  s.initialized = false;
  // Operations go before the transfer loop, since their destructors cancel transfers on it.
  s.operations.clear();
  s.transfers.reset();
  s.defaultPackage = nullptr;
  s.packages.clear();
}

Package* AssetSystem::CreatePackage(std::string_view name) {
  if (name.empty()) {
    engine::Console::Error("Asset package name is empty.");
    return nullptr;
  }
  if (TryGetPackage(name)) {
    engine::Console::Error("Asset package " + std::string(name) + " already exists.");
    return nullptr;
  }
  // Each package is allocated on its own, so the raw pointers handed out stay valid when the
  // vector grows.
  S().packages.push_back(std::make_shared<Package>(std::string(name)));
  return S().packages.back().get();
}

Package* AssetSystem::TryGetPackage(std::string_view name) {
  for (auto& p : S().packages)
    if (p->PackageName() == name) return p.get();
  return nullptr;
}

Package* AssetSystem::GetPackage(std::string_view name) {
  Package* p = TryGetPackage(name);
  if (!p) engine::Console::Error("Not found asset package : " + std::string(name));
  return p;
}

void AssetSystem::DestroyPackage(std::string_view name) {
  State& s = S();
  Package* p = TryGetPackage(name);
  if (!p) return;
  // Must precede the erase: the package has to be alive while its operations end and their
  // subscribers run.
  AbortOperations(p, "The asset package was destroyed.");
  if (s.defaultPackage == p) s.defaultPackage = nullptr;
  std::erase_if(s.packages, [p](const auto& q) { return q.get() == p; });
}

void AssetSystem::SetDefaultPackage(Package* package) {
  S().defaultPackage = package;
}
Package* AssetSystem::DefaultPackage() {
  return S().defaultPackage;
}

std::shared_ptr<AssetHandle> AssetSystem::LoadAssetSync(std::string_view location,
                                                        Package::KindFilter filter) {
  Package* p = DefaultPackage();
  return p ? p->LoadAssetSync(location, filter) : NoDefaultPackage<AssetHandle>();
}

std::shared_ptr<AssetHandle> AssetSystem::LoadAssetAsync(std::string_view location,
                                                         Package::KindFilter filter,
                                                         int32_t priority) {
  Package* p = DefaultPackage();
  return p ? p->LoadAssetAsync(location, filter, priority) : NoDefaultPackage<AssetHandle>();
}

std::shared_ptr<RawFileHandle> AssetSystem::LoadRawFileSync(std::string_view location) {
  Package* p = DefaultPackage();
  return p ? p->LoadRawFileSync(location) : NoDefaultPackage<RawFileHandle>();
}

std::shared_ptr<RawFileHandle> AssetSystem::LoadRawFileAsync(std::string_view location) {
  Package* p = DefaultPackage();
  return p ? p->LoadRawFileAsync(location) : NoDefaultPackage<RawFileHandle>();
}

std::shared_ptr<SceneHandle> AssetSystem::LoadSceneAsync(std::string_view location,
                                                         SceneLoadMode mode, bool suspendLoad,
                                                         int32_t priority) {
  Package* p = DefaultPackage();
  return p ? p->LoadSceneAsync(location, mode, suspendLoad, priority)
           : SceneHandle::Failed("No default asset package is set.");
}

void AssetSystem::StartOperation(const std::shared_ptr<AsyncOperation>& operation) {
  // Only an operation that has not started is accepted, so starting the same one twice cannot
  // queue it twice.
  if (!operation || operation->Status() != OperationStatus::None) return;
  operation->StartByScheduler();
  // One that finishes inside its start never enters the queue.
  if (!operation->IsDone()) S().operations.push_back(operation);
}

TransferLoop& AssetSystem::Transfers() {
  State& s = S();
  if (!s.transfers) s.transfers = std::make_unique<TransferLoop>(net::CurlMulti::Instance());
  return *s.transfers;
}

TransferLoop* AssetSystem::TransfersIfAny() {
  return S().transfers.get();
}

void AssetSystem::Update() {
  State& s = S();
  // Pumped first, so operations see this frame's transfer progress in the same Update.
  if (s.transfers) s.transfers->Pump();
  // Snapshot: operations started by a callback begin updating next frame.
  auto ops = s.operations;
  // Only the snapshot is sorted, leaving the queue in start order. Stability keeps that order
  // among equals: priorities 0, 100, 0 update as 100, then the first 0, then the second.
  std::stable_sort(ops.begin(), ops.end(),
                   [](const auto& a, const auto& b) { return a->Priority() > b->Priority(); });
  // IsDone is tested again for each one because an earlier operation's callback may have ended it
  // during this pass.
  for (auto& op : ops)
    if (!op->IsDone()) op->UpdateByScheduler();
  std::erase_if(s.operations, [](const auto& op) { return op->IsDone(); });
}

size_t AssetSystem::PendingOperationCount() {
  // An operation that ended outside Update is still counted until the next sweep.
  return S().operations.size();
}

uint64_t AssetSystem::TotalLoadedBytes() {
  uint64_t total = 0;
  for (auto& p : S().packages) total += p->LoadedBytes();
  return total;
}

}  // namespace assets
