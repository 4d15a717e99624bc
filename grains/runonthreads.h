// The grain analysis's way of sharing work: work(k) for k = 0..T-1, work(0) on the
// calling thread and each other share on a thread of its own; it returns when every
// share is done. Shares that meet at barriers must all run at once, so none is queued.
// runOnThreads starts and joins its threads on every call; a ThreadTeam keeps them from
// call to call (an output step shares out its copy, labels and table one after another),
// parked when idle. Invariant: a team runs one call at a time, from any one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace mc {

template <class Work>
void runOnThreads(int T, Work&& work) {
  if (T <= 1) {
    work(0);
    return;
  }
  std::vector<std::jthread> pool;
  pool.reserve(static_cast<std::size_t>(T - 1));
  for (int k = 1; k < T; ++k) pool.emplace_back(work, k);
  work(0);
}

class ThreadTeam {
 public:
  ThreadTeam() = default;
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;
  ~ThreadTeam() {
    if (workers_.empty()) return;
    stop_ = true;
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  // The threads it keeps besides the caller's.
  std::size_t workers() const { return workers_.size(); }

  template <class Work>
  void run(int T, Work&& work) {
    if (T <= 1) {
      work(0);
      return;
    }
    while (workers_.size() + 1 < static_cast<std::size_t>(T)) {
      const int index = static_cast<int>(workers_.size()) + 1;
      const uint64_t seen = generation_.load(std::memory_order_relaxed);
      workers_.emplace_back([this, index, seen] { loop(index, seen); });
    }
    using W = std::remove_reference_t<Work>;
    call_ = [](void* w, int k) { (*static_cast<W*>(w))(k); };
    work_ = const_cast<void*>(static_cast<const void*>(std::addressof(work)));
    shares_ = T;
    // Every worker reports, those without a share too: none can still be reading this
    // call's shares when the next call writes its own.
    pending_.store(static_cast<int>(workers_.size()), std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    work(0);
    for (int i = 0; i < kSpins && pending_.load(std::memory_order_acquire) != 0; ++i) pause();
    for (int p; (p = pending_.load(std::memory_order_acquire)) != 0;) pending_.wait(p, std::memory_order_acquire);
  }

 private:
  // Polls before parking: the next share of an output step follows within microseconds.
  static constexpr int kSpins = 4000;
  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  void loop(int index, uint64_t seen) {
    while (true) {
      uint64_t g = generation_.load(std::memory_order_acquire);
      for (int i = 0; i < kSpins && g == seen; ++i) {
        pause();
        g = generation_.load(std::memory_order_acquire);
      }
      while (g == seen) {
        generation_.wait(seen, std::memory_order_acquire);
        g = generation_.load(std::memory_order_acquire);
      }
      seen = g;
      if (stop_) return;
      if (index < shares_) call_(work_, index);
      if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_one();
    }
  }

  std::vector<std::thread> workers_;
  std::atomic<uint64_t> generation_{0};
  std::atomic<int> pending_{0};
  // Written before the generation is raised, read after it is seen.
  void (*call_)(void*, int) = nullptr;
  void* work_ = nullptr;
  int shares_ = 0;
  bool stop_ = false;
};

}  // namespace mc
