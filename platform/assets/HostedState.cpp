/*
 * Holds what the hosted operations share about one package and moves a version from pending to
 * saved. It derives the cache and built-in folders, and turns standard exceptions thrown by the
 * app's query and remote services into ordinary results. A pending version is saved only after
 * each bundle of the active manifest is verified and the cache record is written. Detach can null
 * the package pointer, so methods that reach the package test it first, while folders, cache and
 * services work from members kept here.
 */
#include "platform/assets/HostedState.h"

#include <exception>

#include "platform/assets/AsyncOperation.h"
#include "platform/assets/FileCache.h"
#include "platform/assets/FileUtil.h"
#include "platform/assets/Package.h"
#include "platform/engine/Console.h"

namespace assets {

HostedState::HostedState(Package& package, HostedParameters parameters)
    : package_(&package), name_(package.PackageName()), parameters_(std::move(parameters)) {
  // CacheFolder reads name_ and parameters_, so the cache is made in the body, once both are set.
  cache_ = std::make_shared<FileCache>(CacheFolder());
}

std::filesystem::path HostedState::CacheFolder() const {
  return parameters_.cacheRoot / name_;
}

std::filesystem::path HostedState::BuildinFolder() const {
  // An empty root must stay empty: joined with "Main" it would become the relative path "Main",
  // and the empty() test in IsBuildinFile would no longer stop the query.
  return parameters_.buildinRoot.empty() ? std::filesystem::path()
                                         : parameters_.buildinRoot / name_;
}

bool HostedState::IsBuildinFile(const BundleInfo& bundle) const {
  if (!parameters_.buildinQueryServices || BuildinFolder().empty()) return false;
  try {
    return parameters_.buildinQueryServices->QueryStreamingAssets(name_, bundle.fileName);
  } catch (const std::exception& e) {
    engine::Console::Warning("Built-in query failed for " + bundle.fileName + " : " + e.what());
    return false;
  }
}

engine::Result<std::string> HostedState::RemoteUrl(const std::string& fileName,
                                                   bool fallback) const {
  IRemoteServices* remote = parameters_.remoteServices.get();
  if (!remote) return engine::Fail("No remote services are set.");
  try {
    std::string url =
        fallback ? remote->GetRemoteFallbackURL(fileName) : remote->GetRemoteMainURL(fileName);
    if (url.empty()) return engine::Fail("No URL for " + fileName);
    return url;
  } catch (const std::exception& e) {
    return engine::Fail(std::string("Remote services failed : ") + e.what());
  }
}

const Manifest* HostedState::ActiveManifest() const {
  return package_ ? package_->ActiveManifest() : nullptr;
}

void HostedState::Activate(Manifest manifest) {
  if (package_) package_->ActivateManifest(std::move(manifest));
}

engine::Result<Manifest> HostedState::ReadManifest(const std::filesystem::path& folder,
                                                   const std::string& version) const {
  if (!package_) return engine::Fail("The asset package was destroyed.");
  return package_->ReadManifest(folder, version, Package::SignatureRule::Required);
}

engine::Result<void> HostedState::SaveVersion(const std::string& version) {
  const std::filesystem::path file = CacheFolder() / VersionFileName(name_);
  // The same version saved again (every start on an up-to-date cache) is left in place.
  auto saved = ReadFileText(file);
  // A failed read, such as a missing file on a first start, counts as a different version and
  // leads to a write.
  if (!(saved && saved.value() == version))
    if (auto written = WriteFileAtomic(file, version); !written) return written;
  // Both fields change only once the file holds the version; a failed write has already returned.
  savedVersion_ = version;
  // `version` can refer to pendingVersion_ itself, as in the call below, so clearing comes after
  // its last use. A different version still waiting is kept.
  if (pendingVersion_ == version) pendingVersion_.clear();
  return {};
}

void HostedState::SavePendingVersionIfComplete() {
  const Manifest* manifest = ActiveManifest();
  if (pendingVersion_.empty() || !manifest || manifest->packageVersion != pendingVersion_) return;
  // One unverified bundle leaves the version pending, so a later call can try again.
  for (const BundleInfo& b : manifest->bundles)
    if (!cache_->IsVerified(b)) return;
  // Only files that are durable and recorded make the version current.
  if (engine::Result<void> recorded = cache_->SaveRecord(); !recorded) {
    engine::Console::Warning("Asset package " + name_ +
                             " cannot save its version : " + recorded.error());
  } else if (engine::Result<void> saved = SaveVersion(pendingVersion_); !saved) {
    engine::Console::Warning("Asset package " + name_ +
                             " cannot save its version : " + saved.error());
  }
}

std::shared_ptr<AsyncOperation> HostedState::RunningCommit() const {
  // Locking keeps the operation alive through the test and the return. A finished commit may still
  // be owned elsewhere, hence the IsDone check.
  auto commit = commit_.lock();
  return commit && !commit->IsDone() ? commit : nullptr;
}

}  // namespace assets
