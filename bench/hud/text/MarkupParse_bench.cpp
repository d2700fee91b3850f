// Parsing 10,000 mixed chat lines of HUD mark-up (colours, icons by id and by name, animated
// sprites, links, spaces, line breaks, CJK and Latin text), against a plain UTF-8 decode of the
// same bytes into UTF-16 (the parser's own first step).
// Goal: "parse_vs_decode" (parse time divided by decode time) at most 3; "ns_per_line" is the
// parse cost of one line.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "hud/atlas/CAtlasMng.h"
#include "hud/text/HUDTextParse.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/text/Unicode.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Deterministic chat lines: a small linear congruential generator picks the pieces.
std::vector<std::string> ChatLines(size_t count) {
  const char* words[] = {"hello", "队伍",    "集合",   "boss", "在哪里",   "go go",
                         "副本",  "thanks!", "新手村", "123",  "收购材料", "ok"};
  const char* tags[] = {
      "[FF0000]", "[-]",           "[4#12;24;24]", "[6#3;20;20]", "[5#white7]",
      "[8#6-0]",  "[2#255128000]", "[0#]",         "\\n",         "[1#200255255255]"};
  std::vector<std::string> lines;
  lines.reserve(count);
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (size_t i = 0; i < count; ++i) {
    std::string line = "[00FF00]玩家" + std::to_string(i % 977) + "[-]: ";
    const uint32_t pieces = 4 + next(8);
    for (uint32_t k = 0; k < pieces; ++k) {
      switch (next(6)) {
        case 0:
          line += tags[next(10)];
          break;
        case 1:
          line +=
              "[7#装备" + std::to_string(next(100)) + ";U:item:" + std::to_string(next(9999)) + "]";
          break;
        default:
          line += words[next(12)];
          line += ' ';
          break;
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void MarkupParseVsDecode(benchmark::State& state) {
  engine::Context context;
  engine::Console::SetStderrEnabled(false);
  korvo::CAtlasMng::instance();  // the registry [5#] looks names up in (empty here)
  const std::vector<std::string> lines = ChatLines(static_cast<size_t>(state.range(0)));
  size_t bytes = 0;
  for (const std::string& l : lines) bytes += l.size();

  korvo::HUDTextParse& parser = korvo::HUDTextParse::Instance();
  std::u16string decoded;
  double parseTime = 0, decodeTime = 0;
  int64_t records = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const std::string& l : lines) {
      parser.ParseText(l);
      records += parser.m_SpriteCount;
    }
    auto t1 = Clock::now();
    for (const std::string& l : lines) {
      decoded.clear();
      for (size_t pos = 0; pos < l.size();) {
        const char32_t cp = text::DecodeUtf8(l, pos);
        if (cp < 0x10000) {
          decoded.push_back(static_cast<char16_t>(cp));
        } else {
          decoded.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
          decoded.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
      }
      benchmark::DoNotOptimize(decoded.data());
    }
    auto t2 = Clock::now();
    parseTime += Seconds(t0, t1);
    decodeTime += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  benchmark::DoNotOptimize(records);
  const double runs = static_cast<double>(state.iterations());
  state.counters["ns_per_line"] = parseTime * 1e9 / (runs * static_cast<double>(lines.size()));
  state.counters["decode_ns_per_line"] =
      decodeTime * 1e9 / (runs * static_cast<double>(lines.size()));
  state.counters["parse_vs_decode"] = parseTime / decodeTime;
  state.counters["MBps"] = static_cast<double>(bytes) * runs / 1e6 / parseTime;
}

BENCHMARK(MarkupParseVsDecode)
    ->Name("MarkupParseVsDecode/10k")
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(MarkupParseVsDecode)->Name("MarkupParseVsDecode/smoke")->Arg(100)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
