// Laying out mixed Chinese and Latin text with wrapping, glyphs already in the atlas.
// Goal: TextGenerator::Populate takes at most 2x the time of a plain loop over the same text
// that reads cached FreeType glyph metrics (one hash lookup and pen arithmetic per character,
// wrapping when the pen passes the width): counter "ratio_vs_metrics_loop" <= 2.
// A warm fill into a reused generator allocates nothing: counter "allocs_per_fill" == 0.

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Context.h"
#include "platform/text/FontLibrary.h"
#include "platform/text/TextGenerator.h"
#include "platform/text/Unicode.h"

#include "tests/support/AllocationCounter.h"

// Every allocation of the process counts here, so a fill can be checked for allocating.
namespace {
std::atomic<long>& g_allocations = korvo::test::allocations::count;
const bool kCountingFromTheStart = (korvo::test::allocations::counting = true);
}  // namespace

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSize = 20;
constexpr float kWidth = 480;

// `glyphs` non-space characters of mixed text: ideographs, Latin words, digits, punctuation.
std::string MixedText(int glyphs) {
  const std::string piece =
      "这是一段中英文混合排版的测试文字 with some Latin words, 数字 12345 与标点。";
  std::u32string decoded = text::DecodeUtf8(piece);
  int perPiece = 0;
  for (char32_t c : decoded) perPiece += !text::IsWhiteSpace(c);
  std::string out;
  int have = 0;
  while (have + perPiece <= glyphs) {
    out += piece;
    have += perPiece;
  }
  size_t pos = 0;
  while (have < glyphs && pos < piece.size()) {
    const size_t start = pos;
    const char32_t c = text::DecodeUtf8(piece, pos);
    out.append(piece, start, pos - start);
    have += !text::IsWhiteSpace(c);
  }
  return out;
}

// The baseline: FreeType's advances for every character of the text, cached in a hash map.
struct MetricsLoop {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  std::vector<uint8_t> bytes;
  std::unordered_map<char32_t, int> advance;

  explicit MetricsLoop(const std::string& text) {
    std::ifstream in(std::string(text::kBuiltInFontFile), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    FT_Init_FreeType(&lib);
    FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
    FT_Set_Pixel_Sizes(face, 0, kSize);
    for (char32_t c : text::DecodeUtf8(text)) {
      if (advance.count(c)) continue;
      FT_Load_Char(face, c, FT_LOAD_DEFAULT);
      advance[c] = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    }
  }
  ~MetricsLoop() {
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }

  float Run(const std::string& text) const {
    float pen = 0, y = 0, sum = 0;
    size_t pos = 0;
    while (pos < text.size()) {
      const char32_t c = text::DecodeUtf8(text, pos);
      const auto it = advance.find(c);
      const float a = it == advance.end() ? 0.0f : static_cast<float>(it->second);
      if (pen + a > kWidth) {
        pen = 0;
        y -= kSize;
      }
      sum += pen + y;
      pen += a;
    }
    return sum;
  }
};

void GeneratorVsMetricsLoop(benchmark::State& state) {
  const std::string text = MixedText(static_cast<int>(state.range(0)));
  engine::Context context;
  text::FontLibrary library;
  text::Font* font = library.Load(text::kBuiltInFontName);
  if (!font) {
    state.SkipWithError("no built-in font");
    return;
  }
  text::GenerationSettings s;
  s.font = font;
  s.fontSize = kSize;
  s.generationExtents = {kWidth, 1e6f};
  s.pivot = {0, 1};
  s.verticalOverflow = text::VerticalOverflow::Overflow;
  text::TextGenerator gen;
  gen.Populate(text, s);  // warm: glyphs in the atlas, output vectors at size
  const MetricsLoop loop(text);

  double genTotal = 0, loopTotal = 0;
  long allocations = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(loop.Run(text));
    const auto t1 = Clock::now();
    const long before = g_allocations.load(std::memory_order_relaxed);
    gen.Populate(text, s);
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(gen.verts().data());
    const auto t2 = Clock::now();
    loopTotal += std::chrono::duration<double>(t1 - t0).count();
    genTotal += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  const double glyphs = static_cast<double>(gen.vertexCount() / 4);
  const double n = static_cast<double>(state.iterations());
  state.counters["glyphs"] = glyphs;
  state.counters["ns_per_glyph"] = genTotal / n / glyphs * 1e9;
  state.counters["loop_ns_per_glyph"] = loopTotal / n / glyphs * 1e9;
  state.counters["ratio_vs_metrics_loop"] = loopTotal > 0 ? genTotal / loopTotal : 0;
  state.counters["allocs_per_fill"] = static_cast<double>(allocations) / n;
}

BENCHMARK(GeneratorVsMetricsLoop)
    ->Name("GeneratorVsMetricsLoop/10000")
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(GeneratorVsMetricsLoop)->Name("GeneratorVsMetricsLoop/smoke")->Arg(500)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
