// korvo-boot-stage: builds the sample package for korvo-boot (see PackageStage.h).
//   korvo-boot-stage --content DIR --work DIR --out DIR [--module NAME=FILE]... [--metadata
//   FILE]...
//                    [--version-base 1.0.0] [--buildin DIR --buildin-list FILE --buildin-match
//                    GLOB...]

#include <cstdio>
#include <string>

#include "apps/korvo-boot/stage/PackageStage.h"

namespace {

// Prints the reason and the usage text to stderr and returns 2, so main can return the call
// directly. Exit code 2 means a bad command line, 1 a failed staging and 0 success.
int Usage(const std::string& why) {
  std::fprintf(stderr,
               "korvo-boot-stage: %s\nusage: korvo-boot-stage --content DIR --work DIR --out DIR "
               "[--module NAME=FILE]... [--metadata FILE]... [--version-base V] [--buildin DIR "
               "--buildin-list FILE --buildin-match GLOB...]\n",
               why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  korvo::stage::StageOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // The options all take a value, so this test comes before argv[++i] reads one. The next
    // argument is taken as the value even if it starts with dashes.
    if (i + 1 >= argc) return Usage("missing value for " + arg);
    std::string value = argv[++i];
    if (arg == "--content") {
      o.content = value;
    } else if (arg == "--work") {
      o.work = value;
    } else if (arg == "--out") {
      o.out = value;
    } else if (arg == "--module") {
      // Splits at the first '=', so the file part may contain more of them: "a=b=c" gives the name
      // "a" and the file "b=c". An empty name is refused.
      auto eq = value.find('=');
      if (eq == std::string::npos || eq == 0) return Usage("--module takes NAME=FILE");
      o.modules.push_back({value.substr(0, eq), value.substr(eq + 1)});
    } else if (arg == "--metadata") {
      // Repeated --metadata, --module and --buildin-match options add up in the order given; for
      // the other options the last one wins.
      o.metadata.emplace_back(value);
    } else if (arg == "--version-base") {
      o.versionBase = value;
    } else if (arg == "--buildin") {
      o.buildin = value;
    } else if (arg == "--buildin-list") {
      o.buildinList = value;
    } else if (arg == "--buildin-match") {
      o.buildinMatch.push_back(value);
    } else {
      return Usage("unknown option " + arg);
    }
  }
  korvo::stage::StageResult r = korvo::stage::StagePackage(o);
  if (!r.ok) {
    std::fprintf(stderr, "korvo-boot-stage: %s\n", r.error.c_str());
    return 1;
  }
  std::printf("korvo-boot-stage: package %s %s: %d files (%d built in) -> %s\n",
              o.packageName.c_str(), r.version.c_str(), r.files, r.buildinFiles,
              o.out.string().c_str());
  return 0;
}
