// Scrambling a buffer in place against copying it.
// Goal: BoxKorvoDll::EncryptRes reaches at least 0.5x memcpy throughput on a 64 MiB buffer
// (counter "ratio_vs_memcpy" >= 0.5). Both move every byte through memory once for reading and
// once for writing, so the pattern-based XOR should stay close to memory bandwidth.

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

// Each iteration times one memcpy of the buffer and one in-place EncryptRes of it; the reported
// time is the scramble's, the ratio compares the two measured in the same run.
void EncryptResVsMemcpy(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 31);
  std::vector<uint8_t> copy(size, 1);

  double scrambleTotal = 0;
  double memcpyTotal = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::memcpy(copy.data(), data.data(), size);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    korvo::BoxKorvoDll::EncryptRes(data);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    memcpyTotal += Seconds(t0, t1);
    scrambleTotal += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t1, t2));
  }
  benchmark::DoNotOptimize(copy.data());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["ratio_vs_memcpy"] = scrambleTotal > 0 ? memcpyTotal / scrambleTotal : 0;
}

BENCHMARK(EncryptResVsMemcpy)
    ->Name("EncryptResVsMemcpy/64MiB")
    ->Arg(64 << 20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(EncryptResVsMemcpy)->Name("EncryptResVsMemcpy/smoke")->Arg(1 << 20)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
