#include "parallel/workerpool.h"

namespace mc {

WorkerPool::WorkerPool(int threads) {
  for (int t = 1; t < threads; ++t)
    workers_.emplace_back([this] {
      uint64_t seen = 0;
      for (;;) {
        {
          std::unique_lock lock(m_);
          wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
          if (quit_) return;
          seen = generation_;
          ++busy_;
        }
        drain();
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

void WorkerPool::drain() {
  // Tasks are taken a few at a time, so neighbouring blocks tend to stay on one thread.
  for (;;) {
    const int32_t first = next_.fetch_add(chunk_, std::memory_order_relaxed);
    if (first >= count_) return;
    const int32_t last = first + chunk_ < count_ ? first + chunk_ : count_;
    try {
      for (int32_t n = first; n < last; ++n) (*task_)(n);
    } catch (...) {
      std::lock_guard lock(m_);
      if (!fault_) fault_ = std::current_exception();
      next_.store(count_);
    }
  }
}

void WorkerPool::run(int32_t count, const std::function<void(int32_t)>& task) {
  {
    std::lock_guard lock(m_);
    task_ = &task;
    count_ = count;
    chunk_ = count / (8 * threads()) > 1 ? count / (8 * threads()) : 1;
    next_.store(0);
    fault_ = nullptr;
    ++generation_;
    ++busy_;
  }
  wake_.notify_all();
  drain();
  std::unique_lock lock(m_);
  --busy_;
  done_.wait(lock, [&] { return busy_ == 0; });
  task_ = nullptr;
  if (fault_) std::rethrow_exception(fault_);
}

}  // namespace mc
