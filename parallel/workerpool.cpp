/*
 * Shares numbered tasks among threads without taking a lock for each chunk. run() publishes the
 * task, the ranges and a new generation under m_, wakes the workers and works as thread 0; drain()
 * empties a thread's own range and then the others' through take(). busy_ counts the threads at
 * work, and run() returns when it falls to 0. The phases share this state, so one run() must end
 * before the next begins.
 */
#include "parallel/workerpool.h"

namespace mc {

WorkerPool::WorkerPool(int threads) : ranges_(new Range[threads < 1 ? 1 : threads]) {
  for (int t = 1; t < threads; ++t)
    workers_.emplace_back([this, t] {
      uint64_t seen = 0;
      for (;;) {
        {
          std::unique_lock lock(m_);
          // A worker that slept through some phases sees a changed generation and joins just the
          // latest one.
          wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
          if (quit_) return;
          seen = generation_;
          ++busy_;
        }
        drain(t);
        std::lock_guard lock(m_);
        if (--busy_ == 0) done_.notify_all();
      }
    });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(m_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

// Takes one chunk of range r, from its front or its back, and works through it; false
// when r is used up.
bool WorkerPool::take(Range& r, bool front) {
  uint64_t span = r.span.load(std::memory_order_acquire);
  int32_t first, last;
  for (;;) {
    const auto lo = static_cast<int32_t>(span & 0xffffffffu);
    const auto hi = static_cast<int32_t>(span >> 32);
    if (lo >= hi) return false;
    const int32_t n = hi - lo < chunk_ ? hi - lo : chunk_;
    // With [0, 10) and a chunk of 3, the owner takes 0..2 and leaves [3, 10); another thread then
    // takes 7..9 and leaves [3, 7).
    first = front ? lo : hi - n;
    last = first + n;
    const uint64_t rest = front ? (static_cast<uint64_t>(hi) << 32) | static_cast<uint32_t>(last)
                                : (static_cast<uint64_t>(first) << 32) | static_cast<uint32_t>(lo);
    if (r.span.compare_exchange_weak(span, rest, std::memory_order_acquire)) break;
  }
  try {
    for (int32_t n = first; n < last; ++n) (*task_)(n);
  } catch (...) {
    std::lock_guard lock(m_);
    if (!fault_) fault_ = std::current_exception();
    // Empty ranges stop further chunks from being taken; other threads finish the chunks they
    // hold, and run() rethrows the first exception.
    for (int t = 0; t < threads(); ++t) ranges_[t].span.store(0);
  }
  return true;
}

void WorkerPool::drain(int self) {
  const int n = threads();
  while (take(ranges_[self], true)) {
  }
  for (int v = 1; v < n; ++v)
    while (take(ranges_[(self + v) % n], false)) {
    }
}

void WorkerPool::run(int32_t count, const std::function<void(int32_t)>& task) {
  {
    std::lock_guard lock(m_);
    task_ = &task;
    const int n = threads();
    for (int t = 0; t < n; ++t) {
      const auto lo = static_cast<uint32_t>(static_cast<int64_t>(count) * t / n);
      const auto hi = static_cast<uint64_t>(static_cast<int64_t>(count) * (t + 1) / n);
      ranges_[t].span.store(hi << 32 | lo, std::memory_order_release);
    }
    // 1000 tasks on 4 threads give chunks of 1000 / 128 = 7; fewer than 256 tasks give chunks of
    // 1.
    chunk_ = count / (32 * n) > 1 ? count / (32 * n) : 1;
    fault_ = nullptr;
    ++generation_;
    ++busy_;
  }
  wake_.notify_all();
  drain(0);
  std::unique_lock lock(m_);
  --busy_;
  done_.wait(lock, [&] { return busy_ == 0; });
  task_ = nullptr;
  if (fault_) std::rethrow_exception(fault_);
}

}  // namespace mc
