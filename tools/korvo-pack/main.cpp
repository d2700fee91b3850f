// korvo-pack --content <dir> --out <dir> --package Main --version <v> [--rules <file>]

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/korvo-pack/Packer.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: korvo-pack --content <dir> --out <dir> [--package Main] --version <v> "
               "[--rules <file>]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  korvo::pack::PackOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    std::string value = argv[++i];
    if (arg == "--content") {
      options.contentRoot = value;
    } else if (arg == "--out") {
      options.outDir = value;
    } else if (arg == "--package") {
      options.packageName = value;
    } else if (arg == "--version") {
      options.packageVersion = value;
    } else if (arg == "--rules") {
      options.rulesFile = value;
    } else {
      return Usage();
    }
  }
  if (options.contentRoot.empty() || options.outDir.empty() || options.packageVersion.empty())
    return Usage();
  korvo::pack::PackResult result = korvo::pack::BuildPackage(options);
  if (!result.ok) {
    std::fprintf(stderr, "korvo-pack: %s\n", result.error.c_str());
    return 1;
  }
  std::printf("korvo-pack: %s %s: %d bundles, %d raw files -> %s\n", options.packageName.c_str(),
              options.packageVersion.c_str(), result.bundleCount, result.rawFileCount,
              options.outDir.string().c_str());
  return 0;
}
