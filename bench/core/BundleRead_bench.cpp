// Reading a stream-scrambled file through the unscrambling read path against reading the plain
// file the same way (1024-byte reads through the C library's buffered file).
// Goal: the unscrambling read reaches at least 0.5x the plain read's throughput on a 64 MiB file
// (counter "ratio_vs_plain" >= 0.5). BoxKorvoDll::DecryptResChunk is the primitive the bundle
// stream applies to each block it reads, with the file length and the block's absolute position.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/BoxKorvoDll.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kReadSize = 1024;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A temp file that removes itself.
struct TempFile {
  std::filesystem::path path;
  explicit TempFile(const std::vector<uint8_t>& bytes) {
    path = std::filesystem::temp_directory_path() /
           ("korvo-bench-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  ~TempFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  static inline int counter = 0;
};

// Reads the whole file in 1024-byte reads, unscrambling each block when asked; returns a checksum
// so the work cannot be dropped.
uint64_t ReadAll(const std::filesystem::path& path, uint64_t fileLength, bool unscramble) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  uint8_t block[kReadSize];
  uint64_t position = 0;
  uint64_t sum = 0;
  for (size_t n; (n = std::fread(block, 1, kReadSize, f)) > 0; position += n) {
    if (unscramble) korvo::BoxKorvoDll::DecryptResChunk(block, n, fileLength, position);
    sum += block[0] + block[n - 1];
  }
  std::fclose(f);
  return sum;
}

void UnscramblingReadVsPlainRead(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> plain(size);
  for (size_t i = 0; i < size; ++i) plain[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
  std::vector<uint8_t> scrambled = plain;
  korvo::BoxKorvoDll::EncryptRes(scrambled);
  const TempFile plainFile(plain);
  const TempFile scrambledFile(scrambled);

  // Both reads must see the same bytes, or the comparison means nothing.
  if (ReadAll(plainFile.path, size, false) != ReadAll(scrambledFile.path, size, true)) {
    state.SkipWithError("unscrambled read differs from the plain file");
    return;
  }

  double plainTotal = 0;
  double unscrambleTotal = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(ReadAll(plainFile.path, size, false));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(ReadAll(scrambledFile.path, size, true));
    const auto t2 = Clock::now();
    plainTotal += Seconds(t0, t1);
    unscrambleTotal += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t1, t2));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["ratio_vs_plain"] = unscrambleTotal > 0 ? plainTotal / unscrambleTotal : 0;
}

BENCHMARK(UnscramblingReadVsPlainRead)
    ->Name("UnscramblingReadVsPlainRead/64MiB")
    ->Arg(64 << 20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(UnscramblingReadVsPlainRead)
    ->Name("UnscramblingReadVsPlainRead/smoke")
    ->Arg(1 << 20)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
