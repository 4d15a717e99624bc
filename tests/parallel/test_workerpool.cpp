// The worker pool's contract: every task of a phase runs exactly once, whatever the
// count and the thread count (owned ranges, stealing from their ends), and a task's
// exception reaches the caller with the pool still usable.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "parallel/workerpool.h"

namespace {

TEST(WorkerPool, EveryTaskRunsExactlyOnceInEveryPhase) {
  for (int threads : {1, 2, 7, 16})
    for (int32_t count : {0, 1, 5, 7, 100, 4096}) {
      mc::WorkerPool pool(threads);
      auto hits = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(count) + 1);
      for (int phase = 0; phase < 20; ++phase)
        pool.run(count, [&](int32_t n) {
          // A few slow tasks make the others' threads take from their ranges' ends.
          if (n % 97 == 3) std::this_thread::sleep_for(std::chrono::microseconds(50));
          hits[static_cast<std::size_t>(n)].fetch_add(1);
        });
      for (int32_t n = 0; n < count; ++n)
        ASSERT_EQ(hits[static_cast<std::size_t>(n)].load(), 20)
            << "task " << n << " of " << count << " on " << threads << " threads";
    }
}

TEST(WorkerPool, ATaskFaultReachesTheCallerAndThePoolGoesOn) {
  mc::WorkerPool pool(4);
  EXPECT_THROW(pool.run(1000, [](int32_t n) {
    if (n == 600) throw std::runtime_error("task 600");
  }), std::runtime_error);
  std::atomic<int> ran{0};
  pool.run(1000, [&](int32_t) { ran.fetch_add(1); });
  EXPECT_EQ(ran.load(), 1000);
}

}  // namespace
