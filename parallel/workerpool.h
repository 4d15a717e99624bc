// A fixed set of threads that work through the numbered tasks of one phase together
// (the calling thread takes part). Which thread takes a task is left to chance, so a
// task must depend on nothing but its number; run() returns when every task is done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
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
  void work(uint64_t generation);
  void drain();

  std::vector<std::thread> workers_;
  std::mutex m_;
  std::condition_variable wake_, done_;
  uint64_t generation_ = 0;
  bool quit_ = false;
  const std::function<void(int32_t)>* task_ = nullptr;
  int32_t count_ = 0;
  int32_t chunk_ = 1;
  std::atomic<int32_t> next_{0};
  int busy_ = 0;
  std::exception_ptr fault_;
};

}  // namespace mc
