// Laying out mixed Chinese and Latin text with wrapping, glyphs already in the atlas.
// Goal: TextGenerator::Populate takes at most 2x the time of a plain loop over the same text
// that reads cached FreeType glyph metrics (one hash lookup and pen arithmetic per character,
// wrapping when the pen passes the width, writing a quad): counter "ratio_vs_metrics_loop" <= 2.
// Two texts: a repeated sentence of 39 distinct characters (20 px, wrap at 480), and a
// realistic one of 10,000 characters, 70 % ideographs drawn from U+4E00-U+62FF (about 4,000
// distinct) and 30 % ASCII (32 px, wrap at 800).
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
#include <random>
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

struct Case {
  int size;
  float width;
};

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

// `count` characters, 70 % ideographs of U+4E00-U+62FF and 30 % printable ASCII, seeded.
std::string RealisticText(int count) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> pick(0, 99);
  std::uniform_int_distribution<int> ideograph(0x4E00, 0x62FF);
  std::uniform_int_distribution<int> ascii(0x20, 0x7E);
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (pick(random) >= 70) {
      out += static_cast<char>(ascii(random));
      continue;
    }
    const int cp = ideograph(random);  // three UTF-8 bytes
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// The baseline: FreeType's metrics for every character of the text, cached in a hash map.
struct MetricsLoop {
  struct Metrics {
    float advance, left, top, width, height;
    float u0, v0, u1, v1;
  };
  struct Quad {
    float x0, y0, x1, y1, u0, v0, u1, v1;
  };
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  std::vector<uint8_t> bytes;
  Case c;
  std::unordered_map<char32_t, Metrics> metrics;
  mutable std::vector<Quad> quads;

  MetricsLoop(const std::string& text, Case kase) : c(kase) {
    std::ifstream in(std::string(text::kBuiltInFontFile), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    FT_Init_FreeType(&lib);
    FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(c.size));
    const std::u32string chars = text::DecodeUtf8(text);
    for (char32_t ch : chars) {
      if (metrics.count(ch)) continue;
      FT_Load_Char(face, ch, FT_LOAD_DEFAULT);
      const FT_Glyph_Metrics& m = face->glyph->metrics;
      const float u = static_cast<float>(metrics.size() % 64) / 64;
      metrics[ch] = {static_cast<float>((face->glyph->advance.x + 32) >> 6),
                     static_cast<float>(m.horiBearingX >> 6),
                     static_cast<float>(m.horiBearingY >> 6),
                     static_cast<float>(m.width >> 6),
                     static_cast<float>(m.height >> 6),
                     u,
                     u,
                     u + 1.0f / 64,
                     u + 1.0f / 64};
    }
    quads.resize(chars.size());
  }
  ~MetricsLoop() {
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }

  const Quad* Run(const std::string& text) const {
    float pen = 0, y = 0;
    size_t pos = 0, n = 0;
    while (pos < text.size()) {
      const char32_t ch = text::DecodeUtf8(text, pos);
      const auto it = metrics.find(ch);
      if (it == metrics.end()) continue;
      const Metrics& m = it->second;
      if (pen + m.advance > c.width) {
        pen = 0;
        y -= static_cast<float>(c.size);
      }
      const float x0 = pen + m.left, y1 = y + m.top;
      quads[n++] = {x0, y1 - m.height, x0 + m.width, y1, m.u0, m.v0, m.u1, m.v1};
      pen += m.advance;
    }
    return quads.data();
  }
};

void Compare(benchmark::State& state, const std::string& text, Case c) {
  engine::Context context;
  text::FontLibrary library;
  text::Font* font = library.Load(text::kBuiltInFontName);
  if (!font) {
    state.SkipWithError("no built-in font");
    return;
  }
  text::GenerationSettings s;
  s.font = font;
  s.fontSize = c.size;
  s.generationExtents = {c.width, 1e6f};
  s.pivot = {0, 1};
  s.verticalOverflow = text::VerticalOverflow::Overflow;
  text::TextGenerator gen;
  gen.Populate(text, s);  // warm: glyphs in the atlas, output vectors at size
  const MetricsLoop loop(text, c);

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

void GeneratorVsMetricsLoop(benchmark::State& state) {
  Compare(state, MixedText(static_cast<int>(state.range(0))), {20, 480});
}

void RealisticVsMetricsLoop(benchmark::State& state) {
  Compare(state, RealisticText(static_cast<int>(state.range(0))), {32, 800});
}

BENCHMARK(GeneratorVsMetricsLoop)
    ->Name("GeneratorVsMetricsLoop/10000")
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(GeneratorVsMetricsLoop)->Name("GeneratorVsMetricsLoop/smoke")->Arg(500)->UseManualTime();
BENCHMARK(RealisticVsMetricsLoop)
    ->Name("RealisticVsMetricsLoop/10000")
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(RealisticVsMetricsLoop)->Name("RealisticVsMetricsLoop/smoke")->Arg(300)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
