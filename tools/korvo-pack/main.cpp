// korvo-pack --content <dir> --out <dir> [--package Main] (--version <v> |
//            --version-from-content <base>) [--rules <file>]
//            [--module <name>=<path>]... [--raw <location>=<path>]... [--metadata <path>]...
//            [--buildin-out <dir> [--buildin-match <glob>]... [--buildin-list <file>]]
//            [--sign-key <private key PEM>]

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/korvo-pack/Packer.h"
#include "tools/korvo-pack/StaleTemporaries.h"

namespace {

// Returns the exit code so that callers can write "return Usage()". Code 2 marks a bad command
// line, as opposed to 1 for a build that failed.
int Usage() {
  std::fprintf(stderr,
               "usage: korvo-pack --content <dir> --out <dir> [--package Main] (--version <v> | "
               "--version-from-content <base>) [--rules <file>]\n"
               "                  [--module <name>=<path>]... [--raw <location>=<path>]... "
               "[--metadata <path>]...\n"
               "                  [--buildin-out <dir> [--buildin-match <glob>]... "
               "[--buildin-list <file>]] [--sign-key <file>]\n"
               "  --version-from-content  the version <base>-<8 hex digits of the content's MD5>\n"
               "  --module    a logic module, scrambled, at "
               "Assets/HotUpdateResources/Dll/"
               "<name>.dll.bytes\n"
               "  --raw       a plain file at the given location\n"
               "  --metadata  a plain metadata image at Assets/HotUpdateResources/Dll/<file name>\n"
               "  --buildin-out    the app's built-in root; the matched files go to "
               "<dir>/<package>/\n"
               "  --buildin-list   the built-in file list (default: "
               "<dir>/../Resources/BuildinFileManifest.json)\n"
               "  --sign-key       an Ed25519 private key (PEM): the manifest's signature is "
               "written beside it\n");
  return 2;
}

// Splits at the first '=', so the path may contain more: "FightCore=out/a=b.dll" gives "FightCore"
// and "out/a=b.dll". An empty half is refused, and then neither output is touched.
bool SplitPair(const std::string& value, std::string& key, std::string& path) {
  size_t eq = value.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == value.size()) return false;
  key = value.substr(0, eq);
  path = value.substr(eq + 1);
  return true;
}

}  // namespace

// Options that hold one value keep the last one given, while modules, raw inputs, metadata and
// match patterns add up over repeated options.
int main(int argc, char** argv) {
  korvo::pack::PackOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Every option takes a value, so a lone last argument is an error whatever it says. The value
    // is taken as it stands, even if it begins with "--".
    if (i + 1 >= argc) return Usage();
    std::string value = argv[++i];
    std::string key, path;
    if (arg == "--content") {
      options.contentRoot = value;
    } else if (arg == "--out") {
      options.outDir = value;
    } else if (arg == "--package") {
      options.packageName = value;
    } else if (arg == "--version") {
      options.packageVersion = value;
    } else if (arg == "--version-from-content") {
      options.versionFromContent = value;
    } else if (arg == "--rules") {
      options.rulesFile = value;
    } else if (arg == "--module") {
      if (!SplitPair(value, key, path)) return Usage();
      options.extraInputs.push_back(korvo::pack::ModuleInput(key, path));
    } else if (arg == "--raw") {
      if (!SplitPair(value, key, path)) return Usage();
      options.extraInputs.push_back(korvo::pack::RawInput(key, path));
    } else if (arg == "--metadata") {
      // Only the file name survives in the location: "meta/core.bytes" goes to
      // "Assets/HotUpdateResources/Dll/core.bytes". Two images with the same file name therefore
      // share a location, and the later one replaces the earlier.
      std::filesystem::path p = value;
      options.extraInputs.push_back(korvo::pack::RawInput(
          std::string(korvo::pack::kModuleFolder) + p.filename().string(), p));
    } else if (arg == "--buildin-out") {
      options.buildinOut = value;
    } else if (arg == "--buildin-match") {
      options.buildinPatterns.push_back(value);
    } else if (arg == "--buildin-list") {
      options.buildinList = value;
    } else if (arg == "--sign-key") {
      options.signKey = value;
    } else {
      return Usage();
    }
  }
  // The comparison is true when both kinds of version are given or neither is, so exactly one must
  // be present. An empty --version value counts as not given.
  if (options.contentRoot.empty() || options.outDir.empty() ||
      options.packageVersion.empty() == !options.versionFromContent)
    return Usage();
  // Patterns and a list path have no effect without a built-in folder, so they are refused instead
  // of being silently ignored.
  if ((!options.buildinPatterns.empty() || options.buildinList) && !options.buildinOut)
    return Usage();
  // Must come before the build and not run beside another one on the same folders, whose
  // unfinished temporary files it would delete.
  korvo::pack::RemoveStaleTemporaries(options);  // left by a run that was killed
  korvo::pack::PackResult result = korvo::pack::BuildPackage(options);
  if (!result.ok) {
    std::fprintf(stderr, "korvo-pack: %s\n", result.error.c_str());
    return 1;
  }
  // Prints the version from the result, because the one in the options is empty when the version
  // comes from the content.
  std::printf("korvo-pack: %s %s: %d bundles, %d raw files, %zu built in -> %s\n",
              options.packageName.c_str(), result.packageVersion.c_str(), result.bundleCount,
              result.rawFileCount, result.buildinFiles.size(), options.outDir.string().c_str());
  return 0;
}
