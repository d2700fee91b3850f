#pragma once
// End-to-end harness: builds packages with the korvo-pack program, lays out an app's built-in
// folder, runs korvo-boot as a child process against a version service and a CDN, and audits the
// package cache the run left behind.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Manifest.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"
#include "tools/korvo-server/VersionServer.h"

namespace e2e {

namespace fs = std::filesystem;

// The sample key pair the build made, which korvo-boot configures unless --no-signature.
fs::path SampleSigningKey();
fs::path SamplePublicKey();

// The content of one package version: the sample package, the logic modules and metadata
// images, plus extra raw files (name -> bytes) under the module folder, which the rules file
// packs one file each.
struct PackageSpec {
  std::string version = "1.0.0";
  bool withLogicModules = true;  // false: the package lacks HotUpdateScripts
  std::map<std::string, std::string> extraFiles;
  std::vector<std::string> buildinMatch;                 // built-in patterns, with `buildinOut`
  std::optional<fs::path> buildinOut;                    // the app's "BuildinFiles" folder
  std::optional<fs::path> signKey = SampleSigningKey();  // none: an unsigned package
};

struct BuiltPackage {
  bool ok = false;
  std::string error;  // korvo-pack's output when it failed
  assets::Manifest manifest;
  uint64_t totalBytes = 0;  // sum of the manifest's file sizes
};

// Stages `spec` into `work` and runs korvo-pack into `out` (which may already hold other
// versions: file names carry their MD5, so versions sit side by side).
BuiltPackage PackWithCli(const PackageSpec& spec, const fs::path& work, const fs::path& out);

// The manifest of `version` in a package folder or a cache folder.
std::optional<assets::Manifest> ReadManifest(const fs::path& folder, const std::string& version);
// The manifest's file in `folder` rewritten with `manifest` (its hash file updated to match),
// and, with `signKey`, its signature file too (else the old one stays, as on a CDN whose
// attacker has no key).
void RewriteManifest(const fs::path& folder, const assets::Manifest& manifest,
                     const std::optional<fs::path>& signKey = SampleSigningKey());
// The manifest of `version` in `folder` signed anew with `signKey`.
void ResignManifest(const fs::path& folder, const std::string& version, const fs::path& signKey);

// An app built-in folder: the boot scene and dialog template the build produced, and a built-in
// file list (empty unless a package was built into "<root>/BuildinFiles").
void PrepareBuiltin(const fs::path& root);
void WriteEmptyBuildinList(const fs::path& root);

struct BootResult {
  bool ended = false;
  int exitCode = -1;
  int signal = 0;
  std::string out;
  std::string err;
  std::string Describe() const;  // for failure messages
  // How the boot flow ended, from korvo-boot's last line ("korvo-boot: boot state: <phase>[:
  // <reason>]"): "login scene loaded", "failed", "app update required", ...; empty without it.
  std::string BootPhase() const;
  std::string BootReason() const;
};

struct BootArgs {
  std::string server;  // version-service URL
  fs::path data;
  fs::path builtin;
  std::string answer = "ok";
  int timeoutSeconds = 60;
  std::vector<std::string> extra;  // further korvo-boot options
};

std::vector<std::string> BootArgv(const BootArgs& args);
// Runs korvo-boot to its end (bounded); output files go to `logDir`.
BootResult RunBoot(const BootArgs& args, const fs::path& logDir);
// Starts korvo-boot without waiting.
bool SpawnBoot(const BootArgs& args, const fs::path& logDir, testsupport::ChildProcess& child,
               std::string* error);

constexpr const char* kFailedTips = "资源加载失败";
constexpr const char* kLoginRunning = "korvo-boot: login scene running";

// The cache folder of package "Main" under a data folder.
fs::path CacheFolder(const fs::path& data);

// What the cache holds against what may be in it: every file is a manifest/hash/signature/version
// file, the verification record, or a file some cached manifest lists with exactly its size and
// MD5; a cached signature verifies with the sample key; no temporary files. Empty when the cache is
// sound, else one line per problem.
std::string AuditCache(const fs::path& data);
// The files (plain names) in the cache that a manifest lists.
std::vector<std::string> CachedBundleFiles(const fs::path& data);
// True when the cache holds every file of `manifest`, verified by size and MD5.
bool CacheHoldsAll(const fs::path& data, const assets::Manifest& manifest, std::string* missing);

// Lower-case hex MD5 of a file's bytes.
std::string FileMd5(const fs::path& file);

// Deterministic bytes (xorshift), different per seed.
std::string PseudoRandomBytes(size_t size, uint64_t seed);

// Counts of GET requests per file name (last path segment, query dropped) in nginx's access log.
std::map<std::string, int> RequestsByFile(const std::string& accessLog);

// What the boot fixtures share: a temporary folder holding the CDN folder and the app's built-in
// folder (laid out at SetUp), packing into the CDN folder, a version service, and boots of
// korvo-boot whose output files go to the temporary folder.
class BootTest : public korvo::test::EngineTest {
 protected:
  explicit BootTest(std::string_view tempPrefix) : dir_(tempPrefix) {}

  void SetUp() override { PrepareBuiltin(builtin_); }

  // Starts the version service with `options` (the CDN folder served by it unless they say
  // otherwise); fails the case when it does not start.
  void StartVersionServer(korvo::devserver::ServerOptions options) {
    if (!options.cdn && options.packageDir.empty()) options.packageDir = cdn_;
    fs::create_directories(cdn_);
    server_ = std::make_unique<korvo::devserver::VersionServer>(options);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
  }

  BuiltPackage Pack(const PackageSpec& spec) {
    BuiltPackage p = PackWithCli(spec, dir_ / "work", cdn_);
    EXPECT_TRUE(p.ok) << p.error;
    return p;
  }

  // Arguments of a boot against the version service over the built-in folder.
  BootArgs Args(const fs::path& data, std::vector<std::string> extra = {}) const {
    BootArgs a;
    a.server = server_->VersionUrl();
    a.data = data;
    a.builtin = builtin_;
    a.extra = std::move(extra);
    return a;
  }
  BootResult Boot(const BootArgs& args) { return RunBoot(args, dir_.Path()); }

  testsupport::TempDir dir_;
  fs::path cdn_ = dir_ / "cdn";
  fs::path builtin_ = dir_ / "builtin";
  std::unique_ptr<korvo::devserver::VersionServer> server_;
};

}  // namespace e2e
