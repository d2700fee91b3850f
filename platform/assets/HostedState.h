#pragma once
// What the hosted mode keeps for one initialised package: its parameters and cache folder, the
// version saved for the next start and the one waiting to be saved once its files are complete,
// the latest cache commit, and the link to the package's active manifest.
//
// The package owns it (one per initialisation) and detaches it when it is destroyed or initialised
// again; the hosted operations hold it weakly and fail with "The asset package was destroyed."
// once it is gone or detached, so an operation that outlives its package never touches the
// package's freed state. Main thread only.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/assets/Manifest.h"
#include "platform/assets/Parameters.h"

namespace assets {

class AsyncOperation;
class FileCache;
class Package;

class HostedState {
 public:
  HostedState(Package& package, HostedParameters parameters);
  HostedState(const HostedState&) = delete;
  HostedState& operator=(const HostedState&) = delete;

  // False once the package let go of it; every other call then has nothing to act on.
  bool Attached() const { return package_ != nullptr; }
  void Detach() { package_ = nullptr; }

  const std::string& PackageName() const { return name_; }
  std::filesystem::path CacheFolder() const;
  std::filesystem::path BuildinFolder() const;  // empty when the app has none
  const std::shared_ptr<FileCache>& Cache() const { return cache_; }
  // Whether the built-in query names the file (a query that throws counts as no).
  bool IsBuildinFile(const BundleInfo& bundle) const;
  // The URL of a package file from the remote services; a failure when they give none.
  engine::Result<std::string> RemoteUrl(const std::string& fileName, bool fallback) const;

  // The package's active manifest (null when it has none, or once detached), and making one
  // active: loads still pending follow their locations into it.
  const Manifest* ActiveManifest() const;
  void Activate(Manifest manifest);
  // The publisher key of the package's parameters (null: manifests are not authenticated).
  const std::shared_ptr<const ManifestKey>& PublisherKey() const { return parameters_.manifestKey; }
  // The version's manifest in `folder` (the cache), checked against its hash file, its signature
  // (with a publisher key), package and version.
  engine::Result<Manifest> ReadManifest(const std::filesystem::path& folder,
                                        const std::string& version) const;

  // The version the next start loads ("" when none), and the one saved once all its files are
  // verified in the cache ("" when none).
  const std::string& SavedVersion() const { return savedVersion_; }
  const std::string& PendingVersion() const { return pendingVersion_; }
  void SetSavedVersion(std::string version) { savedVersion_ = std::move(version); }
  void SetPendingVersion(std::string version) { pendingVersion_ = std::move(version); }
  // Saves the pending version when it is the active manifest's and every file it lists is
  // verified and recorded in the cache.
  void SavePendingVersionIfComplete();

  // The latest cache commit while it runs (null otherwise).
  void NoteCommit(const std::shared_ptr<AsyncOperation>& commit) { commit_ = commit; }
  std::shared_ptr<AsyncOperation> RunningCommit() const;

 private:
  // Writes the current-version file of the cache (durably) for the next start.
  engine::Result<void> SaveVersion(const std::string& version);

  Package* package_;
  std::string name_;
  HostedParameters parameters_;
  std::shared_ptr<FileCache> cache_;
  std::string savedVersion_;
  std::string pendingVersion_;
  std::weak_ptr<AsyncOperation> commit_;
};

}  // namespace assets
