// korvo-atlas --sprites <dir> --out <dir> [--max-size <px>] [--padding <px>]
// Packs the PNG sprites of a folder, and the word sprites its atlas.json lists (drawn from a
// font), into a HUD atlas texture, its alpha texture and the atlas file "assets_all.bytes" (see
// AtlasPacker.h).

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/korvo-atlas/AtlasPacker.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: korvo-atlas --sprites <dir> --out <dir> [--max-size <px>] "
               "[--padding <px>]\n");
  return 2;
}

bool ParseInt(const std::string& s, int lo, int hi, int& out) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  korvo::atlas::PackOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    std::string value = argv[++i];
    if (arg == "--sprites") {
      options.spriteDir = value;
    } else if (arg == "--out") {
      options.outDir = value;
    } else if (arg == "--max-size") {
      if (!ParseInt(value, 32, 8192, options.maxSize)) return Usage();
    } else if (arg == "--padding") {
      if (!ParseInt(value, 0, 64, options.padding)) return Usage();
    } else {
      return Usage();
    }
  }
  if (options.spriteDir.empty() || options.outDir.empty()) return Usage();
  korvo::atlas::PackResult result = korvo::atlas::PackAtlas(options);
  if (!result.ok) {
    std::fprintf(stderr, "korvo-atlas: %s\n", result.error.c_str());
    return 1;
  }
  std::printf("korvo-atlas: %zu sprites in a %d x %d atlas\n", result.sprites.size(), result.width,
              result.height);
  return 0;
}
