/*
 * Keeps one spawner per asset package in a slot of the current engine context, so every function
 * here works on whichever context is current. Initalize builds the driver object, CreateSpawner
 * parents new spawners to its transform, and Update ticks them. Destroy empties the slot again,
 * after which Initalize can run once more.
 */
#include "core/UniPooling.h"

#include <string>

#include "core/Exceptions.h"
#include "core/UniLogger.h"
#include "platform/assets/AssetSystem.h"

namespace korvo {

namespace {

// Goes with the context, after its objects: the spawners' pools are gone by then.
struct UniPoolingSlot {
  bool isInitialize = false;
  engine::Ref<engine::SceneObject> driver;
  std::vector<std::shared_ptr<Spawner>> spawners;
};

UniPoolingSlot& Slot() {
  return engine::Context::Current().Slot<UniPoolingSlot>();
}

}  // namespace

// Returns a reference into the slot, so assigning to the call's result changes the stored flag.
bool& UniPooling::_isInitialize() {
  return Slot().isInitialize;
}

engine::Ref<engine::SceneObject>& UniPooling::_driver() {
  return Slot().driver;
}

std::vector<std::shared_ptr<Spawner>>& UniPooling::_spawners() {
  return Slot().spawners;
}

engine::Ref<UniPoolingDriver> UniPooling::Initalize() {
  if (_isInitialize()) throw InvalidOperation("UniPooling is initialized !");
  UniPoolingDriver::RegisterType();
  _isInitialize() = true;
  engine::SceneObject& object = engine::SceneObject::Create("[UniPooling]");
  auto& driver = object.AddComponent<UniPoolingDriver>();
  engine::DontDestroyOnLoad(object);
  _driver() = engine::Ref<engine::SceneObject>(object);
  return engine::Ref<UniPoolingDriver>(driver);
}

std::shared_ptr<Spawner> UniPooling::CreateSpawner(std::string_view packageName) {
  const std::string name(packageName);
  assets::Package* package = assets::AssetSystem::TryGetPackage(name);
  if (!package) throw InvalidOperation("Not found asset package : " + name);
  // Only None and Failed are refused, so a package still initialising gets its spawner too.
  switch (package->InitializeStatus()) {
    case assets::OperationStatus::None:
      throw InvalidOperation("Asset package " + name + " not initialize !");
    case assets::OperationStatus::Failed:
      throw InvalidOperation("Asset package " + name + " initialize failed !");
    default:
      break;
  }
  // The lookup comes after the package checks, so even an existing spawner is withheld if its
  // package is missing or failed.
  for (const auto& spawner : _spawners())
    if (spawner->PackageName() == name) return spawner;
  // The flag alone is not enough, because the next line dereferences the driver for its transform.
  if (!_isInitialize() || !_driver()) throw InvalidOperation("UniPooling is not initialized !");
  auto spawner = std::make_shared<Spawner>(_driver()->GetTransform(), *package);
  _spawners().push_back(spawner);
  return spawner;
}

// Compares names only and leaves the asset system alone, so the package's status plays no part.
std::shared_ptr<Spawner> UniPooling::GetSpawner(std::string_view packageName) {
  for (const auto& spawner : _spawners())
    if (spawner->PackageName() == packageName) return spawner;
  UniLogger::Warning("Not found spawner : " + std::string(packageName));
  return nullptr;
}

bool UniPooling::HasSpawner(std::string_view packageName) {
  for (const auto& spawner : _spawners())
    if (spawner->PackageName() == packageName) return true;
  return false;
}

void UniPooling::Update() {
  if (!_isInitialize()) return;
  // A copy: a sweep may run code that creates spawners.
  auto spawners = _spawners();
  // The copied pointers also keep each spawner alive if the list is cleared mid-loop; a spawner
  // added meanwhile is first ticked by the next Update.
  for (const auto& spawner : spawners) spawner->Update();
}

void UniPooling::Destroy() {
  if (!_isInitialize()) return;
  for (const auto& spawner : _spawners()) spawner->DestroyAll(true);
  // Drops only the list's share: a spawner that a caller still holds outlives this.
  _spawners().clear();
  _isInitialize() = false;
  if (_driver()) engine::Destroy(*_driver());
  _driver().Reset();
}

}  // namespace korvo
