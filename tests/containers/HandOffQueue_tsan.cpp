// The hand-off queue under ThreadSanitizer: producers on real threads, bounded and unbounded
// pushes, a consumer draining per "frame" and game logic taking the queue's lock (at times long
// enough that waiters sleep). Built with
// -fsanitize=thread on its own (no other library), so a data race fails the run.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "containers/CFastList.h"

int main() {
  constexpr int kProducers = 4, kPerProducer = 20000;
  korvo::CThreadFastList<int> queue;
  std::atomic<int> done{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i)
        queue.push_back(p * kPerProducer + i, p == 0 ? 0 : 1 << 30);
      done.fetch_add(1);
    });
  }
  std::vector<int> last(kProducers, -1);
  long received = 0;
  korvo::CFastList<int> batch;
  bool finished = false;
  for (int frame = 0; !finished; ++frame) {
    finished = done.load() == kProducers;
    {
      // Now and then game logic holds the lock long enough that waiting producers go to sleep
      // on it, and must be woken by the release.
      std::lock_guard<korvo::HandOffLock> hold(queue.Lock());
      if (frame % 64 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    queue.pop_list(batch);
    for (auto it = batch.begin(); it != batch.end(); ++it) {
      const int v = it.value(), p = v / kPerProducer;
      if (v <= last[p]) {
        std::fprintf(stderr, "value %d out of order\n", v);
        return 1;
      }
      last[p] = v;
      ++received;
    }
  }
  for (auto& t : producers) t.join();
  if (received != kProducers * kPerProducer) {
    std::fprintf(stderr, "received %ld of %d\n", received, kProducers * kPerProducer);
    return 1;
  }
  return 0;
}
