// The hand-off queue under real threads: 4 producers push values while one consumer drains
// whatever has arrived once per "frame", against a mutex-guarded std::deque that the consumer
// swaps out the same way.
// Goal: 1.2x the deque's throughput (counter "vs_deque" >= 1.2; the deque's time divided by the
// queue's). Both sides are checked: every value must arrive, and the sums must agree.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "containers/CFastList.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kProducers = 4;

struct DequeQueue {
  std::mutex lock;
  std::deque<int64_t> items;
  void push(int64_t v) {
    std::lock_guard<std::mutex> g(lock);
    items.push_back(v);
  }
  void pop_all(std::deque<int64_t>& out) {
    out.clear();
    std::lock_guard<std::mutex> g(lock);
    items.swap(out);
  }
};

// Runs producers and the draining consumer; returns seconds until every value was consumed, and
// clears `ok` unless exactly the values pushed arrived (their count and their sum).
template <class Push, class Drain>
double Run(int64_t perProducer, bool& ok, Push push, Drain drain) {
  std::atomic<int> done{0};
  auto t0 = Clock::now();
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    // Each producer works on its own copies, and the consumer's running totals sit on a line of
    // their own: otherwise a producer rereads its captures from a cache line the consumer writes
    // on every value, and that false sharing, not the queue, sets the pace (by a factor that
    // depends on where the stack frames fall).
    producers.emplace_back([push, perProducer, p, &done]() mutable {
      for (int64_t i = 0; i < perProducer; ++i) push(p * perProducer + i);
      done.fetch_add(1, std::memory_order_release);
    });
  }
  alignas(64) int64_t received = 0, sum = 0;
  const int64_t total = perProducer * kProducers;
  while (received < total) received += drain(sum);
  auto t1 = Clock::now();
  for (auto& t : producers) t.join();
  if (received != total || sum != total * (total - 1) / 2) ok = false;
  return std::chrono::duration<double>(t1 - t0).count();
}

// One run through a new queue; it is destroyed after the clock stopped, as the deque is.
double RunQueue(int64_t perProducer, bool& ok) {
  korvo::CThreadFastList<int64_t> queue;
  korvo::CFastList<int64_t> batch;
  return Run(
      perProducer, ok, [&](int64_t v) { queue.push_back(v); },
      [&](int64_t& sum) {
        queue.pop_list(batch);
        int64_t n = 0, s = 0;
        for (auto it = batch.begin(); it != batch.end(); ++it, ++n) s += it.value();
        sum += s;
        return n;
      });
}

double RunDeque(int64_t perProducer, bool& ok) {
  DequeQueue dq;
  std::deque<int64_t> out;
  return Run(
      perProducer, ok, [&](int64_t v) { dq.push(v); },
      [&](int64_t& sum) {
        dq.pop_all(out);
        int64_t s = 0;
        for (int64_t v : out) s += v;
        sum += s;
        return static_cast<int64_t>(out.size());
      });
}

void HandOffQueueVsDeque(benchmark::State& state) {
  const int64_t perProducer = state.range(0);
  double queueTime = 0, dequeTime = 0;
  bool ok = true;
  bool queueFirst = true;
  for (auto _ : state) {
    // The two sides take turns going first, so neither always meets the other's leftovers (its
    // freed memory, its warmed caches) or the machine's drift.
    double tq, td;
    if (queueFirst) {
      tq = RunQueue(perProducer, ok);
      td = RunDeque(perProducer, ok);
    } else {
      td = RunDeque(perProducer, ok);
      tq = RunQueue(perProducer, ok);
    }
    queueFirst = !queueFirst;
    queueTime += tq;
    dequeTime += td;
    state.SetIterationTime(tq);
    if (!ok) {
      state.SkipWithError("values were lost or duplicated");
      return;
    }
  }
  const double items = static_cast<double>(perProducer * kProducers * state.iterations());
  state.counters["queue_Mitems_per_s"] = items / queueTime / 1e6;
  state.counters["deque_Mitems_per_s"] = items / dequeTime / 1e6;
  state.counters["vs_deque"] = dequeTime / queueTime;
}

BENCHMARK(HandOffQueueVsDeque)
    ->Name("HandOffQueueVsDeque/4x1M")
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(HandOffQueueVsDeque)->Name("HandOffQueueVsDeque/smoke")->Arg(1000)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
