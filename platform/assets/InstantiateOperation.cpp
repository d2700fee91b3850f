/*
 * Turns a loaded template asset into one scene object, as a scheduled operation. The asset
 * handle's calls create the operation and start it; each update, or a blocking wait, then runs the
 * same creation step. That step returns without effect while the entry is still loading and
 * finishes the operation as soon as the outcome is known.
 */
#include "platform/assets/InstantiateOperation.h"

#include "platform/assets/AssetSystem.h"
#include "platform/assets/DocumentAsset.h"
#include "platform/assets/Handles.h"
#include "platform/engine/Document.h"

namespace assets {

// hasParent_ records that a parent was asked for, since parent_ alone reads null both for no
// parent and for one destroyed meanwhile.
InstantiateOperation::InstantiateOperation(std::shared_ptr<AssetEntry> entry,
                                           engine::Transform* parent)
    : entry_(std::move(entry)), parent_(parent), hasParent_(parent != nullptr) {}

void InstantiateOperation::Cancel() {
  if (!IsDone()) Finish(OperationStatus::Failed, "User cancelled !");
}

void InstantiateOperation::OnUpdate() {
  TryCreate(false);
}
void InstantiateOperation::OnWaitForAsyncComplete() {
  TryCreate(true);
}

void InstantiateOperation::TryCreate(bool waitForLoad) {
  if (IsDone()) return;
  if (!entry_) return Finish(OperationStatus::Failed, "The asset handle is invalid.");
  // Only a blocking wait drives the load itself; op holds a reference of its own so the load
  // operation stays alive while it runs.
  if (!entry_->IsDone() && waitForLoad && entry_->loadOperation) {
    auto op = entry_->loadOperation;
    op->WaitForAsyncComplete();
  }
  if (!entry_->IsDone()) return;
  if (entry_->status != OperationStatus::Succeed)
    return Finish(OperationStatus::Failed, entry_->error);
  auto tmpl = std::dynamic_pointer_cast<TemplateAsset>(entry_->asset);
  if (!tmpl) {
    return Finish(OperationStatus::Failed,
                  "Asset " + entry_->location + " is not a template and cannot be instantiated.");
  }
  engine::Transform* parent = nullptr;
  if (hasParent_) {
    parent = parent_.Get();
    if (!parent) return Finish(OperationStatus::Failed, "The parent was destroyed.");
  }
  engine::SceneObject* instance =
      engine::Instantiate(engine::Template(tmpl->Document(), tmpl->Name()), parent);
  if (!instance) {
    return Finish(OperationStatus::Failed, "Failed to instantiate " + entry_->location);
  }
  result_ = engine::Ref<engine::SceneObject>(instance);
  Finish(OperationStatus::Succeed);
}

std::shared_ptr<InstantiateOperation> AssetHandle::InstantiateAsync(engine::Transform* parent) {
  auto op = std::make_shared<InstantiateOperation>(entry(), parent);
  AssetSystem::StartOperation(op);
  return op;
}

std::shared_ptr<InstantiateOperation> AssetHandle::InstantiateSync(engine::Transform* parent) {
  auto op = InstantiateAsync(parent);
  op->WaitForAsyncComplete();
  return op;
}

}  // namespace assets
