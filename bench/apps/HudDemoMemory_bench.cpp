// The HUD demo's memory and frame spread over repeated runs: korvo-hud-demo (real GL through
// EGL) with its characters walking, damage waves every 0.3 s and talk-bubble waves every 1.5 s
// of game time, all characters replaced halfway, run several times in a row as child processes.
// Each run reports its frames' step times and resident set sizes and its peak resident set size.
//
// Counters (per benchmark): "peak_rss_min_mb" / "peak_rss_max_mb" over the runs and their
// ratio "run_to_run" (goal <= 1.2); "worst_frame_vs_median", the highest frame time over the
// median frame time of its run after its first second, worst run (goal <= 3), and
// "worst_wave_frame_vs_median", the same for the frames that start talk bubbles; "growth_mb", the
// resident set size's rise from 10% to 49% and from 60% to 100% of a run (the characters are
// replaced at 50%), worst run (goal: about 0, no growth over 300 s of game time).
// Frame times are wall-clock times of the demo's engine step on a software rasteriser: load from
// other processes shows up as single slow frames.
// There is no baseline: the goals are ratios between runs and frames of the same program.
// The "/smoke" variant (5 characters, 2 s, 2 runs) only checks that the path works.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

constexpr size_t kWarmUpFrames = 30;  // the demo runs 30 frames a second

struct Run {
  std::vector<double> stepMs;
  std::vector<long> rssMb;
  std::vector<bool> bubbleWave;  // the frame started talk bubbles
  long peakMb = -1;
};

// The demo's per-frame lines ("... step=12.34ms ... rss=345MB") and its last "peak rss=NMB".
bool ParseRun(const std::string& out, Run& run) {
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("peak rss=", 0) == 0) {
      run.peakMb = std::strtol(line.c_str() + 9, nullptr, 10);
      continue;
    }
    const size_t step = line.find(" step="), rss = line.find(" rss="),
                 bubbles = line.find(" bubbles=");
    if (line.rfind("frame ", 0) != 0 || step == std::string::npos || rss == std::string::npos ||
        bubbles == std::string::npos)
      continue;
    run.stepMs.push_back(std::strtod(line.c_str() + step + 6, nullptr));
    run.rssMb.push_back(std::strtol(line.c_str() + rss + 5, nullptr, 10));
    const size_t started = line.find("(+", bubbles);
    run.bubbleWave.push_back(started != std::string::npos &&
                             std::strtol(line.c_str() + started + 2, nullptr, 10) > 0);
  }
  return run.peakMb > 0 && run.stepMs.size() > 2;
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void BubbleWaves(benchmark::State& state, int characters, int seconds, int runs) {
  testsupport::TempDir dir("hud-demo-memory");
  for (auto _ : state) {
    long minPeak = 0, maxPeak = 0, growth = 0;
    double worstSpread = 0, worstWave = 0;
    for (int r = 0; r < runs; ++r) {
      testsupport::ChildProcess demo;
      std::string error;
      const auto out = dir.Path() / ("run" + std::to_string(r) + ".txt");
      if (!demo.Spawn({.argv = {KORVO_HUD_DEMO, "--count", std::to_string(characters), "--seconds",
                                std::to_string(seconds)},
                       .stdoutFile = out,
                       .stderrFile = dir.Path() / "stderr.txt"},
                      &error)) {
        state.SkipWithError(("korvo-hud-demo did not start: " + error).c_str());
        return;
      }
      Run run;
      if (!demo.Wait(std::chrono::hours(2)) || demo.ExitCode() != 0 ||
          !ParseRun(demo.Stdout(), run)) {
        state.SkipWithError(("korvo-hud-demo failed: " + demo.Stderr()).c_str());
        return;
      }
      // The first second (shader builds, first glyphs of the titles) is warm-up; the first
      // bubble wave, at 1.5 s, is not.
      const size_t from = run.stepMs.size() > 2 * kWarmUpFrames ? kWarmUpFrames : 0;
      const std::vector<double> steady(run.stepMs.begin() + static_cast<std::ptrdiff_t>(from),
                                       run.stepMs.end());
      const double median = Median(steady);
      const double spread = *std::max_element(steady.begin(), steady.end()) / median;
      double wave = 0;
      for (size_t i = from; i < run.stepMs.size(); ++i)
        if (run.bubbleWave[i]) wave = std::max(wave, run.stepMs[i] / median);
      // Growth inside each half: the characters are all replaced at the halfway point, which
      // moves the level once.
      const std::vector<long>& m = run.rssMb;
      auto at = [&](double share) { return m[static_cast<size_t>(share * (m.size() - 1))]; };
      const long grew = std::max(at(0.49) - at(0.1), at(1.0) - at(0.6));
      std::printf(
          "  run %d: peak rss %ld MB, worst frame %.2fx the median (%.2fx on bubble "
          "waves), rss %+ld MB within a half\n",
          r + 1, run.peakMb, spread, wave, grew);
      minPeak = r == 0 ? run.peakMb : std::min(minPeak, run.peakMb);
      maxPeak = std::max(maxPeak, run.peakMb);
      worstSpread = std::max(worstSpread, spread);
      worstWave = std::max(worstWave, wave);
      growth = r == 0 ? grew : std::max(growth, grew);
    }
    state.counters["peak_rss_min_mb"] = static_cast<double>(minPeak);
    state.counters["peak_rss_max_mb"] = static_cast<double>(maxPeak);
    state.counters["run_to_run"] = static_cast<double>(maxPeak) / static_cast<double>(minPeak);
    state.counters["worst_frame_vs_median"] = worstSpread;
    state.counters["worst_wave_frame_vs_median"] = worstWave;
    state.counters["growth_mb"] = static_cast<double>(growth);
  }
}

}  // namespace

BENCHMARK_CAPTURE(BubbleWaves, chars200_300s, 200, 300, 3)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BubbleWaves, chars1000_10s, 1000, 10, 3)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BubbleWaves, smoke, 5, 2, 2)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
