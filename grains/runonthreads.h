// The grain analysis's way of sharing work: work(k) for k = 0..T-1, work(0) on the
// calling thread and each other share on a thread of its own; it returns when every
// share is done. Shares that meet at barriers must all run at once, so none is queued.
#pragma once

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

}  // namespace mc
