// Reading a stream-scrambled bundle file through BundleStream against reading the plain file
// through the asset system's file stream, both in 1024-byte reads (the buffer size the decryption
// service hands the asset system).
// Goal: BundleStream reaches at least 0.5x the plain read's throughput on a 64 MiB file
// (counter "ratio_vs_plain" >= 0.5).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/BoxKorvoDll.h"
#include "platform/assets/ReadStream.h"
#include "startup/BundleStream.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kReadSize = 1024;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A temp file that removes itself.
struct TempFile {
  std::filesystem::path path;
  explicit TempFile(const std::string& stem)
      : path(std::filesystem::temp_directory_path() /
             (stem + "-" + std::to_string(::getpid()) + ".bin")) {}
  ~TempFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Reads the whole stream in kReadSize reads; returns a checksum so nothing is optimised away.
uint64_t Drain(assets::ReadStream& stream, std::vector<uint8_t>& buffer) {
  uint64_t sum = 0;
  while (true) {
    engine::Result<size_t> n = stream.Read(buffer.data(), buffer.size());
    if (!n || n.value() == 0) break;
    sum += buffer[0] + buffer[n.value() - 1];
  }
  return sum;
}

void BundleStreamVsPlainRead(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  TempFile plain("korvo-bench-plain");
  TempFile scrambled("korvo-bench-scrambled");
  Write(plain.path, data);
  korvo::BoxKorvoDll::EncryptRes(data);
  Write(scrambled.path, data);

  std::vector<uint8_t> buffer(kReadSize);
  double streamTotal = 0;
  double plainTotal = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      auto file = assets::FileReadStream::Open(plain.path);
      if (!file) {
        state.SkipWithError("cannot open the plain file");
        return;
      }
      benchmark::DoNotOptimize(Drain(*file.value(), buffer));
    }
    const auto t1 = Clock::now();
    {
      korvo::BundleStream stream(scrambled.path);
      benchmark::DoNotOptimize(Drain(stream, buffer));
    }
    const auto t2 = Clock::now();
    plainTotal += Seconds(t0, t1);
    streamTotal += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t1, t2));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["ratio_vs_plain"] = streamTotal > 0 ? plainTotal / streamTotal : 0;
}

BENCHMARK(BundleStreamVsPlainRead)
    ->Name("BundleStreamVsPlainRead/64MiB")
    ->Arg(64 << 20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BundleStreamVsPlainRead)
    ->Name("BundleStreamVsPlainRead/smoke")
    ->Arg(1 << 20)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
