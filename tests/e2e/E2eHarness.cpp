/*
 * Builds packages with the real packer, runs the boot program as a child process, and inspects
 * what it printed, cached and requested. PackWithCli assembles a content folder, runs korvo-pack
 * and reads the manifest back, and that manifest is what the cache checks later compare files
 * with. RunBoot turns BootArgs into a command line, waits for the process and collects its exit
 * state and output in a BootResult. AuditCache judges the cache by its own manifests, while
 * CacheHoldsAll judges it by a manifest the test supplies. Most failures come back as text or a
 * flag for the test to assert on; signing and key errors throw.
 */
#include "tests/e2e/E2eHarness.h"

#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/assets/FileCache.h"
#include "platform/assets/FileUtil.h"
#include "platform/assets/ManifestSignature.h"
#include "tests/support/TempDir.h"

namespace e2e {

namespace {

const std::string kModuleFolder = "Assets/HotUpdateResources/Dll/";
const fs::path kSource = KORVO_SOURCE_DIR;

// Size and MD5 of a file against a manifest entry.
bool VerifyFile(const fs::path& file, uint64_t size, const std::string& md5, std::string* error) {
  // The error_code overload keeps an absent file from throwing. The size is compared before the
  // MD5, so a truncated file is reported by its length without being read.
  std::error_code ec;
  uint64_t actual = fs::file_size(file, ec);
  if (ec) {
    *error = "missing";
    return false;
  }
  if (actual != size) {
    *error = "size " + std::to_string(actual) + ", listed " + std::to_string(size);
    return false;
  }
  auto digest = assets::Md5OfFile(file);
  // A file that cannot be hashed gives an empty digest, which is then reported as a mismatch with
  // the listed MD5.
  const std::string got = digest ? digest.value() : "";
  if (got != md5) {
    *error = "MD5 " + got + ", listed " + md5;
    return false;
  }
  return true;
}

// The length test comes first because the unsigned subtraction would wrap for a string shorter
// than the suffix.
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// An xorshift generator: the same size and seed give the same bytes in every run, so a file can be
// kept or changed between versions through its seed. The added constant gives seed 0 a non-zero
// state; from a zero state the shifts would produce only zeros.
std::string PseudoRandomBytes(size_t size, uint64_t seed) {
  std::string out(size, '\0');
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
  for (size_t i = 0; i < size; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Takes the low byte first, whatever the machine's byte order. The second bound cuts the last
    // round short: for size 10 it writes two bytes.
    for (size_t b = 0; b < 8 && i + b < size; ++b) out[i + b] = static_cast<char>(x >> (8 * b));
  }
  return out;
}

std::string FileMd5(const fs::path& file) {
  auto digest = assets::Md5OfFile(file);
  return digest ? digest.value() : "";
}

// Empty text and text that does not parse both give nothing. Neither the hash file nor the
// signature is checked here.
std::optional<assets::Manifest> ReadManifest(const fs::path& folder, const std::string& version) {
  std::string text = testsupport::ReadFile(folder / assets::ManifestFileName("Main", version));
  if (text.empty()) return std::nullopt;
  auto parsed = assets::Manifest::Parse(text);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

fs::path SampleSigningKey() {
  return fs::path(KORVO_BINARY_DIR) / "content/sample-key/manifest-key.pem";
}

// CachedManifests verifies signatures with this key, so it has to match the private key that
// packages are signed with.
fs::path SamplePublicKey() {
  return fs::path(KORVO_BINARY_DIR) / "content/sample-key/manifest-key.pub.pem";
}

// Signs the manifest text as it stands in the folder, so the manifest must be written first. Only
// the signature file changes; a signing error throws.
void ResignManifest(const fs::path& folder, const std::string& version, const fs::path& signKey) {
  const std::string json =
      testsupport::ReadFile(folder / assets::ManifestFileName("Main", version));
  auto signature = assets::SignManifest(signKey, json);
  if (!signature) throw std::runtime_error(signature.error());
  testsupport::WriteFile(folder / assets::ManifestSignatureFileName("Main", version),
                         assets::SignatureFileText(signature.value()));
}

// Keeps the manifest and its hash file consistent. Without a key, an existing signature file stays
// and still belongs to the earlier text, which is how tests produce a manifest with a good hash
// and a bad signature. The version file is not touched.
void RewriteManifest(const fs::path& folder, const assets::Manifest& manifest,
                     const std::optional<fs::path>& signKey) {
  const std::string json = manifest.ToJson();
  testsupport::WriteFile(folder / assets::ManifestFileName("Main", manifest.packageVersion), json);
  testsupport::WriteFile(
      folder / assets::ManifestHashFileName("Main", manifest.packageVersion),
      assets::Md5Hex(std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size())));
  if (signKey) ResignManifest(folder, manifest.packageVersion, *signKey);
}

// ok is set only at the very end, so every early return is a failure, with its reason in error.
// This function does not clear the output folder itself, which lets a test pack one version after
// another into the same CDN folder.
BuiltPackage PackWithCli(const PackageSpec& spec, const fs::path& work, const fs::path& out) {
  BuiltPackage result;
  const fs::path content = work / ("content-" + spec.version);
  // Starts from an empty folder, otherwise extra files of an earlier pack of the same version
  // would slip into this one.
  fs::remove_all(content);
  fs::create_directories(content);
  fs::copy(kSource / "content/package", content, fs::copy_options::recursive);
  // Names are relative to the module folder: "Keep.dll.bytes" becomes
  // "Assets/HotUpdateResources/Dll/Keep.dll.bytes", the location under which the manifest lists
  // it.
  for (const auto& [name, bytes] : spec.extraFiles)
    testsupport::WriteFile(content / (kModuleFolder + name), bytes);

  std::vector<std::string> argv = {KORVO_PACK_EXE, "--content", content.string(), "--out",
                                   out.string(),   "--version", spec.version};
  argv.insert(argv.end(), {"--module", std::string("FightCore=") + KORVO_FIGHTCORE_MODULE});
  // FightCore is passed in every case; the switch removes only HotUpdateScripts.
  if (spec.withLogicModules)
    argv.insert(argv.end(),
                {"--module", std::string("HotUpdateScripts=") + KORVO_HOTUPDATE_MODULE});
  for (const char* name : {"mscorlib", "System", "System.Core"}) {
    argv.insert(
        argv.end(),
        {"--metadata",
         (kSource / "content/logic/metadata" / (std::string(name) + ".dll.bytes")).string()});
  }
  if (spec.signKey) argv.insert(argv.end(), {"--sign-key", spec.signKey->string()});
  // Match patterns have an effect only together with an output folder; without one they are
  // ignored.
  if (spec.buildinOut) {
    argv.insert(argv.end(), {"--buildin-out", spec.buildinOut->string()});
    for (const std::string& m : spec.buildinMatch) argv.insert(argv.end(), {"--buildin-match", m});
  }

  testsupport::ChildOptions o;
  o.argv = argv;
  o.stdoutFile = work / ("pack-" + spec.version + ".out");
  o.stderrFile = work / ("pack-" + spec.version + ".err");
  testsupport::ChildProcess pack;
  if (!pack.Spawn(o, &result.error)) return result;
  if (!pack.Wait(std::chrono::seconds(60))) {
    result.error = "korvo-pack did not end";
    return result;
  }
  // A process ended by a signal counts as failed too, not only one with a non-zero exit code.
  if (!pack.Exited() || pack.ExitCode() != 0) {
    result.error = "korvo-pack failed: " + pack.Stdout() + pack.Stderr();
    return result;
  }
  std::optional<assets::Manifest> m = ReadManifest(out, spec.version);
  if (!m) {
    result.error = "no readable manifest of " + spec.version + " in " + out.string();
    return result;
  }
  result.manifest = *m;
  // Adds up the listed bundle sizes only; the manifest, hash, signature and version files are not
  // part of the total.
  for (const auto& b : m->bundles) result.totalBytes += b.fileSize;
  result.ok = true;
  return result;
}

void WriteEmptyBuildinList(const fs::path& root) {
  testsupport::WriteFile(root / "Resources/BuildinFileManifest.json", R"({"BuildinFiles": []})");
}

void PrepareBuiltin(const fs::path& root) {
  const fs::path built = fs::path(KORVO_BINARY_DIR) / "content/builtin/Resources";
  fs::create_directories(root / "Resources");
  for (const char* name : {"Boot.scene.json", "MessageBox.json"})
    fs::copy_file(built / name, root / "Resources" / name, fs::copy_options::overwrite_existing);
  // An existing list is kept, so built-in files prepared before this call stay listed.
  if (!fs::exists(root / "Resources/BuildinFileManifest.json")) WriteEmptyBuildinList(root);
}

std::string BootResult::Describe() const {
  std::ostringstream s;
  s << "korvo-boot " << (ended ? "ended" : "did not end") << ", exit " << exitCode << ", signal "
    << signal << "\n--- stdout ---\n"
    << out << "--- stderr ---\n"
    << err;
  return s.str();
}

namespace {

// The text after the boot-state mark on its line; nothing without one.
std::optional<std::string> BootStateText(const std::string& out) {
  const std::string mark = "korvo-boot: boot state: ";
  // Searches from the end, so the last reported state counts. If the line has no newline, npos as
  // the length takes the rest of the output.
  const size_t at = out.rfind(mark);
  if (at == std::string::npos) return std::nullopt;
  const size_t end = out.find('\n', at);
  return out.substr(at + mark.size(), end == std::string::npos ? end : end - at - mark.size());
}

}  // namespace

// Without a ": " the find gives npos and the whole text is the phase, as in "login scene loaded".
// From "failed: DLL not found in: X" it takes "failed".
std::string BootResult::BootPhase() const {
  std::optional<std::string> text = BootStateText(out);
  return text ? text->substr(0, text->find(": ")) : std::string();
}

std::string BootResult::BootReason() const {
  std::optional<std::string> text = BootStateText(out);
  // Splits at the first ": " only, so a reason may contain colons itself: "failed: DLL not found
  // in: X" gives "DLL not found in: X". No state line, or a state without a reason, gives an empty
  // string.
  const size_t colon = text ? text->find(": ") : std::string::npos;
  return colon == std::string::npos ? std::string() : text->substr(colon + 2);
}

std::vector<std::string> BootArgv(const BootArgs& a) {
  std::vector<std::string> argv = {KORVO_BOOT_EXE,
                                   "--server",
                                   a.server,
                                   "--data",
                                   a.data,
                                   "--builtin",
                                   a.builtin,
                                   "--answer",
                                   a.answer,
                                   "--timeout",
                                   std::to_string(a.timeoutSeconds)};
  argv.insert(argv.end(), a.extra.begin(), a.extra.end());
  return argv;
}

bool SpawnBoot(const BootArgs& args, const fs::path& logDir, testsupport::ChildProcess& child,
               std::string* error) {
  // The counter runs across all boots of the test process, so several boots logging to one folder
  // keep separate output files.
  static int run = 0;
  ++run;
  testsupport::ChildOptions o;
  o.argv = BootArgv(args);
  o.stdoutFile = logDir / ("boot" + std::to_string(run) + ".out");
  o.stderrFile = logDir / ("boot" + std::to_string(run) + ".err");
  return child.Spawn(o, error);
}

BootResult RunBoot(const BootArgs& args, const fs::path& logDir) {
  BootResult r;
  testsupport::ChildProcess child;
  if (!SpawnBoot(args, logDir, child, &r.err)) return r;
  // Waits 30 s longer than the program's own time-out, so 60 becomes 90, to let the program report
  // its time-out itself. A process stopped here keeps ended false, which Describe shows.
  r.ended = child.Wait(std::chrono::seconds(args.timeoutSeconds + 30));
  if (!r.ended) child.Stop();
  r.exitCode = child.ExitCode();
  r.signal = child.TermSignal();
  r.out = child.Stdout();
  r.err = child.Stderr();
  return r;
}

fs::path CacheFolder(const fs::path& data) {
  return data / "AssetCache" / "Main";
}

namespace {

// Every manifest in the cache folder, by version; a manifest whose hash file disagrees is
// reported and not trusted.
std::map<std::string, assets::Manifest> CachedManifests(const fs::path& folder,
                                                        std::string& problems) {
  std::map<std::string, assets::Manifest> out;
  const std::string prefix = "PackageManifest_Main_", suffix = ".json";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string file = e.path().filename().string();
    // The version is what lies between prefix and suffix: "PackageManifest_Main_1.0.0.json" gives
    // "1.0.0". A name with nothing in between is skipped.
    if (file.rfind(prefix, 0) != 0 || !EndsWith(file, suffix) ||
        file.size() <= prefix.size() + suffix.size())
      continue;
    const std::string version =
        file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
    std::string text = testsupport::ReadFile(e.path());
    std::string hash =
        testsupport::ReadFile(folder / assets::ManifestHashFileName("Main", version));
    std::string md5 =
        assets::Md5Hex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (hash != md5) {
      problems += "manifest " + file + " does not match its hash file\n";
      continue;
    }
    const std::string sigName = assets::ManifestSignatureFileName("Main", version);
    // A signature is checked only if it is there, so unsigned packages are accepted on their hash
    // alone. The key is loaded once, at the first signature found, and a failure to load it
    // throws, because it says nothing about the cache.
    if (fs::exists(folder / sigName)) {
      static const auto key = assets::ManifestKey::Load(SamplePublicKey().string());
      if (!key) throw std::runtime_error(key.error());
      auto verified = assets::CheckManifestSignature(
          *key.value(), text, testsupport::ReadFile(folder / sigName), sigName);
      if (!verified) {
        problems += "manifest " + file + " is not the publisher's: " + verified.error() + "\n";
        continue;
      }
    }
    auto parsed = assets::Manifest::Parse(text);
    if (!parsed) {
      problems += "manifest " + file + " does not parse: " + parsed.error() + "\n";
      continue;
    }
    out.emplace(version, std::move(parsed).value());
  }
  return out;
}

}  // namespace

// Returns one line per problem, and an empty string for a sound cache. A cache folder that does
// not exist is sound as well, since a boot may fail before storing anything.
std::string AuditCache(const fs::path& data) {
  const fs::path folder = CacheFolder(data);
  std::string problems;
  std::error_code ec;
  if (!fs::exists(folder, ec)) return {};
  // Nothing of the cache may sit outside its folder either.
  for (const auto& e : fs::recursive_directory_iterator(data / "AssetCache", ec)) {
    if (e.is_directory()) continue;
    if (e.path().parent_path() != folder)
      problems += "file outside the package folder: " + e.path().string() + "\n";
  }
  // listed holds pointers into these manifests, so the map must live until the checks end. A file
  // may belong to any accepted manifest; one listed only by a rejected manifest is reported as
  // unlisted.
  std::map<std::string, assets::Manifest> manifests = CachedManifests(folder, problems);
  std::map<std::string, const assets::BundleInfo*> listed;
  for (const auto& [v, m] : manifests)
    for (const auto& b : m.bundles) listed[b.fileName] = &b;

  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string file = e.path().filename().string();
    if (!e.is_regular_file()) {
      problems += "not a regular file: " + file + "\n";
      continue;
    }
    // These are bookkeeping files that no manifest lists. The manifests among them have already
    // been checked by CachedManifests.
    if (file == assets::FileCache::kRecordFileName || file == assets::VersionFileName("Main") ||
        file.rfind("PackageManifest_Main_", 0) == 0)
      continue;
    if (EndsWith(file, ".tmp")) {
      problems += "temporary file left: " + file + "\n";
      continue;
    }
    auto it = listed.find(file);
    if (it == listed.end()) {
      problems += "file no cached manifest lists: " + file + "\n";
      continue;
    }
    std::string error;
    if (!VerifyFile(e.path(), it->second->fileSize, it->second->fileHash, &error))
      problems += "unverified file " + file + ": " + error + "\n";
  }
  // The saved version must name a manifest that is there.
  std::string saved = testsupport::ReadFile(folder / assets::VersionFileName("Main"));
  // A missing or empty version file is accepted. A saved version whose manifest was rejected
  // counts as having none.
  if (!saved.empty() && !manifests.count(saved))
    problems += "saved version " + saved + " has no valid manifest in the cache\n";
  return problems;
}

// Selects by extension alone, without checking contents. Directory order is unspecified, so
// compare the result as a set; an absent folder gives an empty list.
std::vector<std::string> CachedBundleFiles(const fs::path& data) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(CacheFolder(data), ec)) {
    const std::string file = e.path().filename().string();
    if (EndsWith(file, ".bundle") || EndsWith(file, ".rawfile")) out.push_back(file);
  }
  return out;
}

// Goes on after a failure so that all bad files are named. Messages are appended to missing, so a
// caller reusing the string has to clear it first. Surplus files in the cache go unnoticed.
bool CacheHoldsAll(const fs::path& data, const assets::Manifest& manifest, std::string* missing) {
  bool all = true;
  for (const auto& b : manifest.bundles) {
    std::string error;
    if (!VerifyFile(CacheFolder(data) / b.fileName, b.fileSize, b.fileHash, &error)) {
      all = false;
      if (missing) *missing += b.fileName + ": " + error + "\n";
    }
  }
  return all;
}

// Counts GET requests by last path segment, whatever their status: "GET /cdn/0/a.rawfile?x=1
// HTTP/1.1" adds one to "a.rawfile". Equal names in different folders are counted together.
std::map<std::string, int> RequestsByFile(const std::string& accessLog) {
  std::map<std::string, int> out;
  std::istringstream in(accessLog);
  std::string l;
  while (std::getline(in, l)) {
    // ... "GET /cdn/<file>?<query> HTTP/1.1" ...
    size_t at = l.find("\"GET ");
    if (at == std::string::npos) continue;
    at += 5;
    size_t end = l.find_first_of(" ?\"", at);
    if (end == std::string::npos) continue;
    std::string path = l.substr(at, end - at);
    size_t slash = path.rfind('/');
    ++out[slash == std::string::npos ? path : path.substr(slash + 1)];
  }
  return out;
}

}  // namespace e2e
