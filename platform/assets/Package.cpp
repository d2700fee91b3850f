// Sections: scheduled operations (initialisation, entry loads); initialisation per play mode
// (editor simulation, offline, hosted; manifest reading and activation); catalog and location
// lookup; loading entries and reading bundles; unloading and tallies; hosted mode (the factories of
// the hosted operations, which work on HostedState).

#include "platform/assets/Package.h"

#include <algorithm>
#include <system_error>

#include "platform/assets/AssetDecoder.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/BundleFormat.h"
#include "platform/assets/DocumentAsset.h"
#include "platform/assets/FileCache.h"
#include "platform/assets/FileUtil.h"
#include "platform/assets/HostedState.h"
#include "platform/assets/PackRules.h"
#include "platform/engine/Console.h"

namespace assets {

// ---- scheduled operations -----------------------------------------------------------------------

// Runs a package initialisation at the scheduler's next update.
class InitializeOperation : public AsyncOperation {
 public:
  // The package is held weakly, so a queued initialisation does not keep it alive; if it is gone
  // by then, Run ends the operation as failed.
  InitializeOperation(std::weak_ptr<Package> package, InitializeParameters parameters)
      : package_(std::move(package)), parameters_(std::move(parameters)) {}

 protected:
  void OnUpdate() override { Run(); }
  // Both hooks do the whole job in one call, so a wait needs no scheduler update.
  void OnWaitForAsyncComplete() override { Run(); }

 private:
  // Initialize reports through the package's own status and error, which are copied here so that
  // the operation and the package agree.
  void Run() {
    auto package = package_.lock();
    if (!package) return Finish(OperationStatus::Failed, "The asset package was destroyed.");
    package->Initialize(parameters_);
    Finish(package->initStatus_, package->initError_);
  }
  std::weak_ptr<Package> package_;
  InitializeParameters parameters_;
};

// Loads one entry at the scheduler's next update.
class EntryLoadOperation : public AsyncOperation {
 public:
  // The entry is held strongly and the package weakly: whoever waits on the entry still gets a
  // result when the package has gone.
  EntryLoadOperation(std::weak_ptr<Package> package, std::shared_ptr<AssetEntry> entry)
      : package_(std::move(package)), entry_(std::move(entry)) {}

 protected:
  void OnUpdate() override { Run(); }
  void OnWaitForAsyncComplete() override { Run(); }
  // An operation stopped before it ran must still complete its entry, or the holders of that entry
  // would wait for a load that no longer comes.
  void OnAbort() override {
    if (!entry_->IsDone())
      entry_->Complete(OperationStatus::Failed, "The asset package was destroyed.");
  }

 private:
  void Run() {
    // An entry that is already done is not loaded again; the operation just takes over its status
    // and error.
    if (!entry_->IsDone()) {
      if (auto package = package_.lock()) {
        package->LoadNow(*entry_);
      } else {
        entry_->Complete(OperationStatus::Failed, "The asset package was destroyed.");
      }
    }
    Finish(entry_->status, entry_->error);
  }
  std::weak_ptr<Package> package_;
  std::shared_ptr<AssetEntry> entry_;
};

namespace {

// The entry is never put in the package's maps, so a refusal is not remembered and the next
// request for the location is judged afresh. The caller gets an entry that is already done rather
// than a null pointer.
std::shared_ptr<AssetEntry> FailedEntry(std::string location, std::string error) {
  engine::Console::Warning(error);
  auto entry = std::make_shared<AssetEntry>();
  entry->location = std::move(location);
  entry->Complete(OperationStatus::Failed, std::move(error));
  return entry;
}

// Text of nothing but white space finds no first character and gives an empty string. Version and
// hash files go through here, so a final newline in them does no harm.
std::string Trim(std::string s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// "A/b.c.d" -> {"A/b.c", "A/b"}: the location without its last, then without every extension.
std::vector<std::string> Stems(const std::string& location) {
  std::vector<std::string> out;
  size_t slash = location.find_last_of('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t last = location.find_last_of('.');
  // A dot in a folder name or at the start of the file name does not begin an extension: "a.b/c"
  // and "A/.b" both have no stems.
  if (last == std::string::npos || last <= nameStart) return out;
  out.push_back(location.substr(0, last));
  // With a single extension the first and last dots are the same, so "A/b.c" gives just "A/b" and
  // no duplicate.
  size_t first = location.find_first_of('.', nameStart + 1);
  if (first != last) out.push_back(location.substr(0, first));
  return out;
}

}  // namespace

// ---- initialisation per play mode ---------------------------------------------------------------

Package::Package(std::string name) : name_(std::move(name)) {}

// The hosted state was built with a reference to this package, and operations may hold it longer
// than the package lives, so it is detached first.
Package::~Package() {
  if (hosted_) hosted_->Detach();
}

// Returns a reference, so the answer for a package without hosted state needs a string that
// outlives the call.
const std::string& Package::SavedPackageVersion() const {
  static const std::string kNone;
  return hosted_ ? hosted_->SavedVersion() : kNone;
}

// Gives an empty pointer unless a hosted initialisation has succeeded, so operations never get
// hold of a state that is only half set up.
std::weak_ptr<HostedState> Package::HostedForOperations() const {
  if (!IsHosted() || initStatus_ != OperationStatus::Succeed) return {};
  return hosted_;
}

std::shared_ptr<AsyncOperation> Package::InitializeAsync(InitializeParameters parameters) {
  // A failed package passes this test and may be initialised again; a running or finished one is
  // refused.
  if (initStatus_ == OperationStatus::Processing || initStatus_ == OperationStatus::Succeed) {
    return std::make_shared<CompletedOperation>(
        OperationStatus::Failed, "Asset package " + name_ + " is already initialized.");
  }
  // Set here and not in the operation, so a second call before the next scheduler update is
  // already refused.
  initStatus_ = OperationStatus::Processing;
  initError_.clear();
  // weak_from_this gives a usable pointer only if the package itself is owned by a shared_ptr;
  // otherwise the operation would find no package and fail.
  auto op = std::make_shared<InitializeOperation>(weak_from_this(), std::move(parameters));
  op->SetOwner(this);
  AssetSystem::StartOperation(op);
  return op;
}

// Clears what an earlier failed attempt left behind before choosing the play mode. Forgetting the
// verified files means that files repaired or replaced between attempts are hashed again.
void Package::Initialize(const InitializeParameters& parameters) {
  catalog_.clear();
  byLocation_.clear();
  byStem_.clear();
  manifest_.reset();
  verifiedFiles_.clear();
  openBundles_.clear();
  if (hosted_) hosted_->Detach();  // operations of an earlier initialisation end cleanly
  hosted_.reset();
  decodeLimits_ = std::visit([](const auto& p) { return p.limits; }, parameters);
  // Set before the mode's own initialisation, because ReadManifest consults the key. Editor
  // simulation reads no manifest and leaves it null.
  manifestKey_.reset();
  if (auto* offline = std::get_if<OfflineParameters>(&parameters))
    manifestKey_ = offline->manifestKey;
  if (auto* hosted = std::get_if<HostedParameters>(&parameters)) manifestKey_ = hosted->manifestKey;
  // The name becomes part of folder and file names.
  engine::Result<void> done = engine::Fail("Invalid package name : " + name_);
  // `done` starts out as the name failure, which stands unless a branch replaces it. Editor
  // simulation skips the name test, as it builds no path from the package name.
  if (auto* editor = std::get_if<EditorSimulateParameters>(&parameters)) {
    mode_ = PlayMode::EditorSimulate;
    done = InitEditor(*editor);
  } else if (auto* offline = std::get_if<OfflineParameters>(&parameters)) {
    mode_ = PlayMode::Offline;
    if (IsSafeNamePart(name_)) done = InitOffline(*offline);
  } else {
    mode_ = PlayMode::Hosted;
    if (IsSafeNamePart(name_)) done = InitHosted(std::get<HostedParameters>(parameters));
  }
  // Written last: until here the status is still Processing, so AcquireEntry and
  // HostedForOperations refuse their callers while the catalog is being built.
  initStatus_ = done ? OperationStatus::Succeed : OperationStatus::Failed;
  initError_ = done ? std::string() : done.error();
  if (!done)
    engine::Console::Warning("Asset package " + name_ + " initialize failed : " + done.error());
}

engine::Result<void> Package::InitEditor(const EditorSimulateParameters& p) {
  auto rules = PackRules::Load(p.contentRoot, p.rulesFile);
  if (!rules) return engine::Fail(rules.error());
  auto files = ScanContent(p.contentRoot, rules.value());
  if (!files) return engine::Fail(files.error());
  // Bundle index -1 and an empty manifest_ mark this mode: ReadEntryBytes then reads each asset
  // straight from its source file, with no bundle and no decryption.
  for (ContentFile& f : files.value())
    AddCatalog({std::move(f.location), f.kind, f.raw, -1, std::move(f.source)});
  version_ = p.packageVersion;
  decryption_.reset();
  locator_ = nullptr;
  return {};
}

// Changes nothing in the package: the caller activates the result, so a manifest that fails any
// test here leaves the current one in use. The tests run from the raw bytes inwards: hash,
// signature, parse, then the names inside.
engine::Result<Manifest> Package::ReadManifest(const std::filesystem::path& folder,
                                               const std::string& version,
                                               SignatureRule rule) const {
  // The version may come from a text file and becomes part of the file names below, so it is
  // tested before any path is built.
  if (!IsSafeNamePart(version)) return engine::Fail("Invalid package version : " + version);
  auto manifestRead = ReadFileText(folder / ManifestFileName(name_, version));
  if (!manifestRead) return engine::Fail(manifestRead.error());
  auto hashRead = ReadFileText(folder / ManifestHashFileName(name_, version));
  if (!hashRead) return engine::Fail(hashRead.error());
  const std::string& manifestText = manifestRead.value();
  const std::string& hashText = hashRead.value();
  std::string actual = Md5Hex(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(manifestText.data()), manifestText.size()));
  if (Trim(hashText) != actual)
    return engine::Fail("Manifest hash mismatch : " + ManifestFileName(name_, version));
  // On the bytes as read, before anything of them is parsed.
  if (manifestKey_) {
    const std::string sigName = ManifestSignatureFileName(name_, version);
    std::error_code ec;
    const bool present = std::filesystem::exists(folder / sigName, ec);
    // A signature file that is present is checked under either rule. If it is absent, IfPresent
    // goes on without it, while Required enters the block and fails on reading it.
    if (present || rule == SignatureRule::Required) {
      auto sigText = ReadFileText(folder / sigName);
      if (!sigText)
        return engine::Fail("Missing manifest signature " + sigName + " : " + sigText.error());
      auto verified = CheckManifestSignature(*manifestKey_, manifestText, sigText.value(), sigName);
      if (!verified) return engine::Fail(verified.error());
    }
  }
  auto manifest = Manifest::Parse(manifestText);
  if (!manifest) return manifest;
  const Manifest& m = manifest.value();
  // The hash covers the content and not the file name, so a manifest copied or renamed from
  // another package or version passes it and is caught here.
  if (m.packageName != name_ || m.packageVersion != version)
    return engine::Fail("Manifest of " + m.packageName + " " + m.packageVersion +
                        " does not match package " + name_ + " " + version);
  return manifest;
}

// Takes over a manifest that has already been checked and rebuilds the catalog from it. Pointers
// from Lookup and references to the old manifest's bundles are no longer valid afterwards.
void Package::ActivateManifest(Manifest manifest) {
  catalog_.clear();
  byLocation_.clear();
  byStem_.clear();
  // Open bundles are keyed by their index in the manifest, and the same index may mean another
  // bundle in the new one.
  openBundles_.clear();
  manifest_ = std::move(manifest);
  for (size_t i = 0; i < manifest_->bundles.size(); ++i) {
    const BundleInfo& b = manifest_->bundles[i];
    // The index `i` ties the asset to its bundle in manifest_. The source path stays empty, as the
    // file is found through locator_ when it is read.
    for (const AssetInfo& a : b.assets)
      AddCatalog({a.location, a.kind, b.isRawFile, static_cast<int>(i), {}});
  }
  version_ = manifest_->packageVersion;
  // Loads not done yet read from the new manifest; a location it no longer has fails cleanly.
  for (auto* map : {&assets_, &raws_}) {
    for (auto& [location, entry] : *map) {
      // Finished entries keep their data, so handles already given out go on showing the content
      // they were loaded with.
      if (entry->IsDone()) continue;
      auto it = byLocation_.find(location);
      // An index of -1 makes ReadEntryBytes answer "Not found asset".
      entry->bundleIndex = it == byLocation_.end() ? -1 : catalog_[it->second].bundleIndex;
    }
  }
}

// Reads the version file, then that version's manifest, and activates it only when both are good;
// a failure on the way leaves the catalog empty.
engine::Result<void> Package::InitOffline(const OfflineParameters& p) {
  std::filesystem::path root = p.buildinRoot / name_;
  auto versionRead = ReadFileText(root / VersionFileName(name_));
  if (!versionRead) return engine::Fail(versionRead.error());
  std::string version = Trim(versionRead.value());
  auto manifest = ReadManifest(root, version, SignatureRule::IfPresent);
  if (!manifest) return engine::Fail(manifest.error());
  ActivateManifest(std::move(manifest).value());
  decryption_ = p.decryptionServices;
  // Captures `root` by value because the locator outlives this call. It does not test whether the
  // file exists; OpenFileStream finds that out when it asks for the size.
  locator_ = [root](const BundleInfo& b) -> std::optional<std::filesystem::path> {
    return root / b.fileName;
  };
  return {};
}

engine::Result<void> Package::InitHosted(const HostedParameters& p) {
  if (p.cacheRoot.empty()) return engine::Fail("Hosted play mode needs a cache folder.");
  hosted_ = std::make_shared<HostedState>(*this, p);
  decryption_ = p.decryptionServices;
  const std::filesystem::path cacheFolder = hosted_->CacheFolder();
  const std::filesystem::path buildin = hosted_->BuildinFolder();
  std::error_code ec;
  std::filesystem::create_directories(cacheFolder, ec);
  if (ec) return engine::Fail("Cannot create the cache folder : " + cacheFolder.string());
  hosted_->Cache()->LoadRecord();

  // The version saved by the last complete update, else the package built into the app, else
  // nothing yet (first start without built-in files: the update brings the manifest).
  std::string version;
  // No version file is the normal state before the first update and gives no warning. A saved
  // version that cannot be used is reported, and the built-in one is tried instead.
  if (auto saved = ReadFileText(cacheFolder / VersionFileName(name_))) {
    version = Trim(saved.value());
    if (auto manifest = ReadManifest(cacheFolder, version, SignatureRule::Required)) {
      // Recorded only once its manifest has been read, so a cached version that was ignored is not
      // reported as the saved one.
      hosted_->SetSavedVersion(version);
      ActivateManifest(std::move(manifest).value());
    } else {
      engine::Console::Warning("Asset package " + name_ +
                               " ignores its cached version : " + manifest.error());
    }
  }
  // Initialize emptied manifest_, so a value here means that the cached version was activated and
  // the built-in one is not needed.
  if (!manifest_ && !buildin.empty()) {
    if (auto builtIn = ReadFileText(buildin / VersionFileName(name_))) {
      version = Trim(builtIn.value());
      if (auto manifest = ReadManifest(buildin, version, SignatureRule::IfPresent)) {
        ActivateManifest(std::move(manifest).value());
      } else {
        engine::Console::Warning("Asset package " + name_ +
                                 " ignores its built-in version : " + manifest.error());
      }
    }
  }

  std::shared_ptr<FileCache> cache = hosted_->Cache();
  std::shared_ptr<IBuildinQueryServices> query = p.buildinQueryServices;
  std::string name = name_;
  // Runs whenever a bundle file is to be opened, so a file that reaches the cache later is found
  // without a new initialisation. The captures are copies, shared pointers among them, and do not
  // depend on `p` staying alive.
  locator_ = [cache, buildin, query,
              name](const BundleInfo& b) -> std::optional<std::filesystem::path> {
    // The cached copy wins over the built-in one.
    if (auto cached = cache->PathOf(b)) return cached;
    // Without a query service no built-in file is offered, even if it is in the folder.
    if (!buildin.empty() && query && IsSafeFileName(b.fileName) &&
        query->QueryStreamingAssets(name, b.fileName)) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(buildin / b.fileName, ec)) return buildin / b.fileName;
    }
    return std::nullopt;
  };
  // Succeeds even if neither version was usable. The catalog is then empty, and each lookup
  // answers "Not found asset" until a manifest is activated.
  return {};
}

// ---- catalog and location lookup ----------------------------------------------------------------

void Package::AddCatalog(CatalogEntry entry) {
  // Both maps hold indexes and not pointers, since catalog_ may move its elements as it grows. The
  // maps are filled before `entry` is moved away. If a location is added twice, the exact lookup
  // gives the later one.
  size_t index = catalog_.size();
  for (std::string& stem : Stems(entry.location)) byStem_[stem].push_back(index);
  byLocation_[entry.location] = index;
  catalog_.push_back(std::move(entry));
}

// An exact location beats a stem, and one of the wrong kind fails without trying stems. Among
// files with the same stem the first accepted one in catalog order wins: "A/b" may mean "A/b.x" or
// "A/b.y", and the filter tells them apart. The pointer is valid until the catalog next changes.
engine::Result<const Package::CatalogEntry*> Package::Lookup(std::string_view location,
                                                             KindFilter filter) const {
  std::string key(location);
  auto exact = byLocation_.find(key);
  if (exact != byLocation_.end()) {
    const CatalogEntry& e = catalog_[exact->second];
    if (!filter || filter(e.kind)) return &e;
    return engine::Fail("Asset " + key + " is a " + std::string(AssetKindName(e.kind)) +
                        ", not of the requested type.");
  }
  auto stem = byStem_.find(key);
  if (stem != byStem_.end()) {
    for (size_t i : stem->second)
      if (!filter || filter(catalog_[i].kind)) return &catalog_[i];
    return engine::Fail("Asset " + key + " is not of the requested type.");
  }
  return engine::Fail("Not found asset : " + key);
}

// A null filter accepts every kind, so this asks only whether the location is known.
bool Package::CheckLocationValid(std::string_view location) const {
  return Lookup(location, nullptr).ok();
}

std::optional<std::string> Package::ResolveLocation(std::string_view location,
                                                    KindFilter filter) const {
  auto e = Lookup(location, filter);
  return e ? std::optional<std::string>(e.value()->location) : std::nullopt;
}

// ---- loading entries and reading bundles --------------------------------------------------------

std::shared_ptr<AssetEntry> Package::AcquireEntry(std::string_view location, KindFilter filter,
                                                  bool raw, bool async, int32_t priority) {
  // Refusals come back as failed entries and not as null, so the load methods can wrap whatever
  // they get in a handle.
  if (initStatus_ != OperationStatus::Succeed)
    return FailedEntry(std::string(location), "Asset package " + name_ + " is not initialized.");
  auto found = Lookup(location, filter);
  if (!found) return FailedEntry(std::string(location), found.error());
  const CatalogEntry* cat = found.value();
  if (cat->raw != raw) {
    return FailedEntry(cat->location,
                       raw ? "Asset " + cat->location + " is not a raw file."
                           : "Asset " + cat->location + " is a raw file; load it as a raw file.");
  }
  auto& map = raw ? raws_ : assets_;
  // Keyed by the catalog's full location, so a request by stem and one by full name share the same
  // entry.
  std::shared_ptr<AssetEntry>& entry = map[cat->location];
  if (!entry || entry->status == OperationStatus::Failed) {
    // A failed entry is tried again (its file may have been repaired or downloaded since).
    entry = std::make_shared<AssetEntry>();
    entry->location = cat->location;
    entry->kind = cat->kind;
    entry->raw = cat->raw;
    entry->bundleIndex = cat->bundleIndex;
  }
  std::shared_ptr<AssetEntry> result = entry;  // `entry` may move when the map rehashes
  if (!async) {
    if (result->loadOperation) {
      // An asynchronous load is already queued, so it is made to finish now and its operation ends
      // too, instead of the entry being loaded behind its back. The local copy keeps the operation
      // alive during the wait.
      auto op = result->loadOperation;
      op->WaitForAsyncComplete();
    } else if (!result->IsDone()) {
      LoadNow(*result);
    }
  } else if (result->status == OperationStatus::None) {
    // Only an entry nobody has started is queued. The new status makes later asynchronous requests
    // join this load, which keeps the priority of the first one.
    result->status = OperationStatus::Processing;
    auto op = std::make_shared<EntryLoadOperation>(weak_from_this(), result);
    op->SetPriority(priority);
    op->SetOwner(this);
    result->loadOperation = op;
    AssetSystem::StartOperation(op);
  }
  return result;
}

// Attaching needs the shared_ptr that owns the handle, so it cannot be done in the handle's
// constructor.
template <class H>
static std::shared_ptr<H> MakeHandle(const std::shared_ptr<AssetEntry>& entry) {
  auto handle = std::make_shared<H>(entry);
  AttachHandle(entry, handle);
  return handle;
}

std::shared_ptr<AssetHandle> Package::LoadAssetSync(std::string_view location, KindFilter filter) {
  return MakeHandle<AssetHandle>(AcquireEntry(location, filter, false, false, 0));
}

std::shared_ptr<AssetHandle> Package::LoadAssetAsync(std::string_view location, KindFilter filter,
                                                     int32_t priority) {
  return MakeHandle<AssetHandle>(AcquireEntry(location, filter, false, true, priority));
}

std::shared_ptr<RawFileHandle> Package::LoadRawFileSync(std::string_view location) {
  return MakeHandle<RawFileHandle>(AcquireEntry(location, nullptr, true, false, 0));
}

std::shared_ptr<RawFileHandle> Package::LoadRawFileAsync(std::string_view location,
                                                         int32_t priority) {
  return MakeHandle<RawFileHandle>(AcquireEntry(location, nullptr, true, true, priority));
}

std::shared_ptr<SceneHandle> Package::LoadSceneAsync(std::string_view location, SceneLoadMode mode,
                                                     bool suspendLoad, int32_t priority) {
  // The scene's document is loaded like any other asset, and the scene handle is itself an
  // operation that takes over from there. A bad location still gives a scene handle, built on a
  // document handle that has failed.
  auto document = LoadAssetAsync(location, &SceneAsset::AcceptsKind, priority);
  auto handle = std::make_shared<SceneHandle>(document, mode, suspendLoad);
  handle->SetOwner(this);
  handle->SetPriority(priority);
  AssetSystem::StartOperation(handle);
  return handle;
}

// Loads in one go on the calling thread; the entry is done on every way out, whether it succeeded
// or failed. Both the synchronous path and EntryLoadOperation end up here.
void Package::LoadNow(AssetEntry& entry) {
  if (entry.IsDone()) return;
  entry.status = OperationStatus::Processing;
  std::vector<uint8_t> bytes;
  if (engine::Result<void> read = ReadEntryBytes(entry, bytes); !read) {
    engine::Console::Warning("Failed to load " + entry.location + " : " + read.error());
    entry.Complete(OperationStatus::Failed, read.error());
    return;
  }
  if (entry.raw) {
    // The size is taken before the bytes are moved away.
    entry.byteSize = bytes.size();
    entry.rawData = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    entry.Complete(OperationStatus::Succeed, {});
    return;
  }
  auto decoded = DecodeAsset(entry.kind, entry.location, std::move(bytes), decodeLimits_);
  if (!decoded) {
    engine::Console::Warning("Failed to load " + entry.location + " : " + decoded.error());
    entry.Complete(OperationStatus::Failed, decoded.error());
    return;
  }
  // The asset and its size are stored before Complete marks the entry done, so anyone who sees it
  // done finds the data in place.
  entry.asset = std::move(decoded).value();
  entry.byteSize = entry.asset->ByteSize();
  entry.Complete(OperationStatus::Succeed, {});
}

engine::Result<void> Package::ReadEntryBytes(AssetEntry& entry, std::vector<uint8_t>& out) {
  // Without a manifest the asset is read from the source path in the catalog. In a hosted package
  // that has no manifest yet, the catalog is empty and this fails as not found.
  if (!manifest_) {
    auto it = byLocation_.find(entry.location);
    if (it == byLocation_.end()) return engine::Fail("Not found asset : " + entry.location);
    entry.rawFilePath = catalog_[it->second].source.string();
    auto bytes = ReadFileBytes(catalog_[it->second].source);
    if (!bytes) return engine::Fail(bytes.error());
    out = std::move(bytes).value();
    return {};
  }
  // Covers the -1 that ActivateManifest gives to assets missing from the new manifest.
  if (entry.bundleIndex < 0 || static_cast<size_t>(entry.bundleIndex) >= manifest_->bundles.size())
    return engine::Fail("Not found asset : " + entry.location);
  const BundleInfo& bundle = manifest_->bundles[static_cast<size_t>(entry.bundleIndex)];
  // A raw asset is the whole content of its bundle file, so there is no entry to look up inside
  // it.
  if (entry.raw) {
    auto stream = OpenFileStream(bundle);
    if (!stream) return engine::Fail(stream.error());
    if (auto path = locator_ ? locator_(bundle) : std::nullopt) entry.rawFilePath = path->string();
    // Sized by the stream and not by the manifest's fileSize: with an offset in front, the stream
    // is shorter than the file on disk.
    out.resize(static_cast<size_t>(stream.value()->Length()));
    return stream.value()->ReadExact(out.data(), out.size());
  }
  auto reader = OpenBundle(entry.bundleIndex);
  if (!reader) return engine::Fail(reader.error());
  const BundleEntry* be = reader.value()->Find(entry.location);
  if (!be) return engine::Fail("Bundle " + bundle.bundleName + " does not hold " + entry.location);
  return reader.value()->ReadEntry(*be, out);
}

// Finds the file, verifies it against the manifest if that has not been done yet, then wraps it
// according to the load method: a plain file as it is, an Offset32 file behind its offset, and
// otherwise the decryption service's stream with a read buffer around it.
engine::Result<std::unique_ptr<ReadStream>> Package::OpenFileStream(const BundleInfo& bundle) {
  std::optional<std::filesystem::path> path = locator_ ? locator_(bundle) : std::nullopt;
  if (!path) return engine::Fail("Bundle file is not available : " + bundle.fileName);
  if (!verifiedFiles_.count(bundle.fileName)) {
    // Checked once per file and run: a damaged or replaced file fails its loads cleanly.
    std::error_code ec;
    // The size is compared first because it is cheap: a cut-off file is found without reading it
    // through for the hash.
    uint64_t size = std::filesystem::file_size(*path, ec);
    if (ec) return engine::Fail("Cannot open file : " + path->string());
    if (size != bundle.fileSize)
      return engine::Fail("Bundle file " + bundle.fileName + " is corrupt : size " +
                          std::to_string(size) + ", expected " + std::to_string(bundle.fileSize));
    auto digest = Md5OfFile(*path);
    if (!digest) return engine::Fail(digest.error());
    const std::string& md5 = digest.value();
    if (md5 != bundle.fileHash)
      return engine::Fail("Bundle file " + bundle.fileName + " is corrupt : hash " + md5 +
                          ", expected " + bundle.fileHash);
    // Recorded only after both tests pass, so a bad file is tested again at the next load and can
    // succeed once it has been replaced.
    verifiedFiles_.insert(bundle.fileName);
  }
  DecryptFileInfo info{bundle.bundleName, path->string()};
  // The decryption service is supplied through the parameters and may throw; a standard exception
  // becomes a failed load instead of leaving through the scheduler.
  try {
    if (bundle.loadMethod == LoadMethod::Plain) {
      auto file = FileReadStream::Open(*path);
      if (!file) return engine::Fail(file.error());
      return std::unique_ptr<ReadStream>(std::move(file).value());
    }
    if (!decryption_)
      return engine::Fail("Bundle " + bundle.bundleName +
                          " is encrypted and no decryption service is set.");
    if (bundle.loadMethod == LoadMethod::Offset32) {
      uint64_t offset = decryption_->LoadFromFileOffset(info);
      auto file = FileReadStream::Open(*path);
      if (!file) return engine::Fail(file.error());
      // An offset equal to the length is accepted and leaves an empty stream; a larger one would
      // start past the end of the file.
      if (offset > file.value()->Length())
        return engine::Fail("Bundle " + bundle.bundleName + " is shorter than its offset.");
      return std::unique_ptr<ReadStream>(
          std::make_unique<OffsetReadStream>(std::move(file).value(), offset));
    }
    std::unique_ptr<ReadStream> stream = decryption_->LoadFromStream(info);
    if (!stream)
      return engine::Fail("The decryption service gave no stream for " + bundle.bundleName);
    return std::unique_ptr<ReadStream>(std::make_unique<BufferedReadStream>(
        std::move(stream), decryption_->GetManagedReadBufferSize()));
  } catch (const std::exception& e) {
    return engine::Fail("Cannot decrypt bundle " + bundle.bundleName + " : " + e.what());
  }
}

// Keeps recently used bundles open, the least recently used at the front. With indexes 3, 7, 9
// open, asking for 3 reorders them to 7, 9, 3. The reader stays owned by openBundles_, so the
// pointer is good only until that bundle is evicted or the list is cleared; ReadEntryBytes uses it
// at once.
engine::Result<BundleReader*> Package::OpenBundle(int bundleIndex) {
  for (size_t i = 0; i < openBundles_.size(); ++i) {
    if (openBundles_[i].first != bundleIndex) continue;
    // Most recently used last.
    std::rotate(openBundles_.begin() + static_cast<std::ptrdiff_t>(i),
                openBundles_.begin() + static_cast<std::ptrdiff_t>(i) + 1, openBundles_.end());
    return openBundles_.back().second.get();
  }
  const BundleInfo& bundle = manifest_->bundles[static_cast<size_t>(bundleIndex)];
  auto stream = OpenFileStream(bundle);
  if (!stream) return engine::Fail(stream.error());
  auto opened = BundleReader::Open(std::move(stream).value());
  if (!opened) return engine::Fail(bundle.bundleName + " : " + opened.error());
  // The oldest bundle is dropped only after the new one has opened, so a failed open costs no
  // bundle that is in use.
  std::unique_ptr<BundleReader> reader = std::move(opened).value();
  // Each open bundle holds a file; keep only a few, so thousands of bundles never exhaust
  // the process's file descriptors.
  if (openBundles_.size() >= kMaxOpenBundles) openBundles_.erase(openBundles_.begin());
  openBundles_.emplace_back(bundleIndex, std::move(reader));
  return openBundles_.back().second.get();
}

// ---- unloading and tallies ----------------------------------------------------------------------

UnloadResult Package::UnloadUnusedAssets() {
  UnloadResult result;
  for (auto* map : {&assets_, &raws_}) {
    std::erase_if(*map, [&](const auto& kv) {
      const AssetEntry& e = *kv.second;
      // An entry goes only when no handle counts on it and its load has ended; dropping a running
      // one would let a second request start the same load again.
      if (e.refCount > 0 || !e.IsDone()) return false;
      ++result.assetCount;
      result.bytes += e.byteSize;
      return true;
    });
  }
  // Closes the files but keeps verifiedFiles_, so a bundle opened again later is not hashed again.
  openBundles_.clear();
  return result;
}

// Includes finished entries without handles, which still hold their memory until
// UnloadUnusedAssets removes them.
uint64_t Package::LoadedBytes() const {
  uint64_t total = 0;
  for (auto& kv : assets_) total += kv.second->byteSize;
  for (auto& kv : raws_) total += kv.second->byteSize;
  return total;
}

// Resolves first, because the maps are keyed by full location. The result is -1 for an unknown
// location or one with no entry, and 0 for an entry that is kept but has no users.
int32_t Package::RefCount(std::string_view location) const {
  auto resolved = ResolveLocation(location);
  if (!resolved) return -1;
  for (auto* map : {&assets_, &raws_}) {
    auto it = map->find(*resolved);
    if (it != map->end()) return it->second->refCount;
  }
  return -1;
}

// ---- hosted mode --------------------------------------------------------------------------------

std::shared_ptr<RequestPackageVersionOperation> Package::RequestPackageVersionAsync(
    bool appendTimeTicks, int timeoutSeconds) {
  // For a package that is not hosted or not ready the operation gets an empty state and is started
  // all the same, so the caller always has an operation to look at.
  auto op = std::make_shared<RequestPackageVersionOperation>(HostedForOperations(), name_,
                                                             appendTimeTicks, timeoutSeconds);
  op->SetOwner(this);
  AssetSystem::StartOperation(op);
  return op;
}

std::shared_ptr<UpdatePackageManifestOperation> Package::UpdatePackageManifestAsync(
    std::string version, bool autoSaveVersion, int timeoutSeconds) {
  // Takes the same route as the version request: an empty state if the package is not ready, and
  // started at once.
  auto op = std::make_shared<UpdatePackageManifestOperation>(
      HostedForOperations(), name_, std::move(version), autoSaveVersion, timeoutSeconds);
  op->SetOwner(this);
  AssetSystem::StartOperation(op);
  return op;
}

std::shared_ptr<ResourceDownloaderOperation> Package::CreateResourceDownloader(
    int downloadingMaxNumber, int failedTryAgain) {
  std::vector<ResourceDownloaderOperation::Item> items;
  auto hosted = HostedForOperations().lock();
  if (hosted && manifest_) {
    std::set<std::string> seen;
    for (const BundleInfo& b : manifest_->bundles) {
      // Bundles may name the same file; the set lets each file in once. Files already verified in
      // the cache are left out.
      if (!seen.insert(b.fileName).second || hosted->Cache()->IsVerified(b)) continue;
      items.push_back({b, hosted->IsBuildinFile(b)});
    }
    // An empty list here means that every file of the manifest is in the cache. No download will
    // run to its end and save the pending version, so that is done now.
    if (items.empty()) hosted->SavePendingVersionIfComplete();
  }
  // Not handed to AssetSystem here, unlike the version and manifest operations. A package that is
  // not ready gives a downloader with an empty list.
  auto op = std::make_shared<ResourceDownloaderOperation>(
      hosted, std::move(items), downloadingMaxNumber, failedTryAgain, false);
  op->SetOwner(this);
  return op;
}

std::shared_ptr<ResourceUnpackerOperation> Package::CreateResourceUnpacker(int unpackingMaxNumber,
                                                                           int failedTryAgain) {
  std::vector<ResourceDownloaderOperation::Item> items;
  auto hosted = HostedForOperations().lock();
  if (hosted) {
    // A hosted package without a manifest is refused outright, whereas CreateResourceDownloader
    // answers the same case with an empty list.
    if (!manifest_)
      return ResourceUnpackerOperation::Refused("Asset package " + name_ +
                                                " has no manifest to unpack files from.");
    std::set<std::string> seen;
    for (const BundleInfo& b : manifest_->bundles) {
      // Picks the files that the app carries and the cache does not yet hold, each once, however
      // many bundles name it. The `true` in the item below follows from the first test.
      if (!hosted->IsBuildinFile(b) || !seen.insert(b.fileName).second ||
          hosted->Cache()->IsVerified(b))
        continue;
      items.push_back({b, true});
    }
  }
  // Like the downloader, this is returned without being started here.
  auto op = std::make_shared<ResourceUnpackerOperation>(hosted, std::move(items),
                                                        unpackingMaxNumber, failedTryAgain, true);
  op->SetOwner(this);
  return op;
}

std::shared_ptr<AsyncOperation> Package::ClearUnusedCacheFilesAsync() {
  // Gets only the hosted state, which is empty unless a hosted package is ready.
  auto op = std::make_shared<ClearUnusedCacheFilesOperation>(HostedForOperations());
  op->SetOwner(this);
  AssetSystem::StartOperation(op);
  return op;
}

}  // namespace assets
