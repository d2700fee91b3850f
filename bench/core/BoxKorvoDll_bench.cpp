// Scrambling a buffer in place against the plain per-byte form of the same work: each byte XORed
// in place with its resources-table entry (row = length mod 10, column = position mod 10), the
// column stepped without a division. Both read and write every byte once, so the comparison is
// between two ways of computing the same key stream over the same memory traffic.
// Goal: BoxKorvoDll::EncryptRes at least as fast as the per-byte loop (counter "vs_per_byte" >= 1:
// the loop's time divided by EncryptRes's). Every iteration checks that both buffers still agree,
// and the first pass is checked against the per-byte primitive _EncryptRes.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "core/BoxKorvoDll.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The baseline: one table lookup and one XOR per byte, in place.
void PerByteScramble(std::vector<uint8_t>& data) {
  const uint8_t* row = korvo::BoxKorvoTables::resources.data() + (data.size() % 10) * 10;
  unsigned c = 0;
  for (uint8_t& b : data) {
    b ^= row[c];
    c = c == 9 ? 0 : c + 1;
  }
}

void EncryptResVsPerByte(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> plain(size);
  for (size_t i = 0; i < size; ++i) plain[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  std::vector<uint8_t> ours = plain, baseline = plain;

  // The pattern form must give the primitive's bytes (checked once: it is a per-byte call).
  korvo::BoxKorvoDll::EncryptRes(ours);
  const auto len = static_cast<int32_t>(size);
  for (size_t i = 0; i < size; ++i) {
    if (ours[i] != korvo::BoxKorvoDll::_EncryptRes(plain[i], len, static_cast<int32_t>(i))) {
      state.SkipWithError("EncryptRes differs from _EncryptRes");
      return;
    }
  }
  korvo::BoxKorvoDll::EncryptRes(ours);  // back to plain

  double scrambleTotal = 0;
  double perByteTotal = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    PerByteScramble(baseline);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    korvo::BoxKorvoDll::EncryptRes(ours);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    perByteTotal += Seconds(t0, t1);
    scrambleTotal += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t1, t2));
    if (std::memcmp(ours.data(), baseline.data(), size) != 0) {
      state.SkipWithError("EncryptRes and the per-byte loop disagree");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["vs_per_byte"] = scrambleTotal > 0 ? perByteTotal / scrambleTotal : 0;
}

BENCHMARK(EncryptResVsPerByte)
    ->Name("EncryptResVsPerByte/64MiB")
    ->Arg(64 << 20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(EncryptResVsPerByte)->Name("EncryptResVsPerByte/smoke")->Arg(1 << 20)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
