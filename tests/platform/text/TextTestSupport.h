#pragma once
// Shared by the text tests: the real built-in font, settings helpers and a grey PNG writer.

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/text/FontLibrary.h"
#include "platform/text/TextGenerator.h"

namespace text::testing {

// Writes 8-bit grey pixels whose rows run bottom to top (as the atlas keeps them) as a PNG.
inline bool WriteGreyPng(const std::filesystem::path& path, int width, int height,
                         const std::vector<uint8_t>& bottomUpRows) {
  std::filesystem::create_directories(path.parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int r = height - 1; r >= 0; --r) {
    png_write_row(png, &bottomUpRows[static_cast<size_t>(r) * static_cast<size_t>(width)]);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

inline std::filesystem::path OutputDir() {
  return std::filesystem::path(KORVO_BINARY_DIR) / "test-output" / "text";
}

inline GenerationSettings Settings(Font* font, int size, float width, float height) {
  GenerationSettings s;
  s.font = font;
  s.fontSize = size;
  s.generationExtents = {width, height};
  s.pivot = {0, 1};  // rect from (0, 0) rightward and downward: x >= 0, y <= 0
  return s;
}

struct Bounds {
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
};

// The bounds of quads [first, first + count) of a generator's output.
inline Bounds QuadBounds(std::span<const TextVertex> v, size_t first, size_t count) {
  Bounds b;
  for (size_t i = first * 4; i < (first + count) * 4 && i < v.size(); ++i) {
    b.minX = std::min(b.minX, v[i].position.x);
    b.maxX = std::max(b.maxX, v[i].position.x);
    b.minY = std::min(b.minY, v[i].position.y);
    b.maxY = std::max(b.maxY, v[i].position.y);
  }
  return b;
}

}  // namespace text::testing
