// A fixed set of threads that work through the numbered tasks of one phase together
// (the calling thread takes part). Thread t owns the same contiguous range of task
// numbers in every phase and works through it in order, so a block's data stays near
// the core that touched it last; a thread done with its range takes chunks of the
// others' ranges from their ends. Which thread takes a task is thus still left to chance, so a task
// must depend on nothing but its number; run() returns when every task is done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mc {

class WorkerPool {
 public:
  explicit WorkerPool(int threads = 1);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int threads() const { return static_cast<int>(workers_.size()) + 1; }
  // Calls task(n) for n = 0..count-1, spread over the threads.
  void run(int32_t count, const std::function<void(int32_t)>& task);

 private:
  // Thread t's tasks of one phase not yet taken, [lo, hi) packed as hi << 32 | lo: the
  // owner takes chunks from the front, the others from the back.
  struct alignas(64) Range {
    std::atomic<uint64_t> span{0};
  };
  void drain(int self);
  bool take(Range& r, bool front);

  std::vector<std::thread> workers_;
  std::unique_ptr<Range[]> ranges_;
  std::mutex m_;
  std::condition_variable wake_, done_;
  uint64_t generation_ = 0;
  bool quit_ = false;
  const std::function<void(int32_t)>* task_ = nullptr;
  int32_t chunk_ = 1;
  int busy_ = 0;
  std::exception_ptr fault_;
};

}  // namespace mc
