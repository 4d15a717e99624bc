#include "platform/threadteam.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace mc {

ThreadTeam::ThreadTeam(int threads) { setSize(threads); }

ThreadTeam::~ThreadTeam() {
  awaitJobs();
  {
    std::lock_guard lock(jobsM_);
    jobsQuit_ = true;
  }
  jobsCv_.notify_all();
  if (helper_.joinable()) helper_.join();
  stopWorkers();
}

void ThreadTeam::setSize(int threads) {
  const int n = threads < 1 ? 1 : threads;
  ranges_.reset(new Range[n]);
  threads_.store(n, std::memory_order_relaxed);
}

// Started at the first phase, so that a team nobody asks for work costs no threads.
void ThreadTeam::startWorkers() {
  if (started_) return;
  started_ = true;
  quit_ = false;
  for (int t = 1; t < threads(); ++t) workers_.emplace_back([this, t, seen = generation_] { workerLoop(t, seen); });
}

void ThreadTeam::stopWorkers() {
  {
    std::lock_guard lock(m_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  started_ = false;
}

void ThreadTeam::resize(int threads) {
  const int n = threads < 1 ? 1 : threads;
  if (n == this->threads()) return;
  awaitJobs();
  {
    std::unique_lock lock(m_);
    awaitTurn(lock);
  }
  stopWorkers();
  {
    std::lock_guard lock(m_);
    setSize(n);
  }
  endTurn();
}

void ThreadTeam::awaitTurn(std::unique_lock<std::mutex>& lock) {
  const uint64_t ticket = tickets_++;
  if (ticket != serving_) turn_.wait(lock, [&] { return serving_ == ticket; });
}

bool ThreadTeam::passTurn() {
  ++serving_;
  return tickets_ != serving_;
}

void ThreadTeam::endTurn() {
  bool waiting;
  {
    std::lock_guard lock(m_);
    waiting = passTurn();
  }
  if (waiting) turn_.notify_all();
}

void ThreadTeam::workerLoop(int self, uint64_t seen) {
  for (;;) {
    int shares;
    {
      std::unique_lock lock(m_);
      wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
      shares = shares_;
      ++busy_;
    }
    const bool share = self < shares;
    if (share) {
      try {
        (*work_)(self);
      } catch (...) {
        std::lock_guard lock(m_);
        if (!fault_) fault_ = std::current_exception();
      }
    } else if (shares == 0) {
      drain(self);
    }
    std::lock_guard lock(m_);
    if (share) --sharesLeft_;
    if (--busy_ == 0 && sharesLeft_ == 0) done_.notify_all();
  }
}

// Takes one chunk of range r, from its front or its back, and works through it; false
// when r is used up.
bool ThreadTeam::take(Range& r, bool front) {
  uint64_t span = r.span.load(std::memory_order_acquire);
  int32_t first, last;
  for (;;) {
    const auto lo = static_cast<int32_t>(span & 0xffffffffu);
    const auto hi = static_cast<int32_t>(span >> 32);
    if (lo >= hi) return false;
    const int32_t n = hi - lo < chunk_ ? hi - lo : chunk_;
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
    for (int t = 0; t < threads(); ++t) ranges_[t].span.store(0);
  }
  return true;
}

void ThreadTeam::drain(int self) {
  const int n = threads();
  while (take(ranges_[self], true)) {
  }
  for (int v = 1; v < n; ++v)
    while (take(ranges_[(self + v) % n], false)) {
    }
}

void ThreadTeam::run(int32_t count, const std::function<void(int32_t)>& task) {
  {
    std::unique_lock lock(m_);
    awaitTurn(lock);
    startWorkers();
    task_ = &task;
    shares_ = 0;
    const int n = threads();
    // Before the ranges: a worker still leaving the last phase may take a task of this
    // one as soon as it sees its range, and the range's release store publishes these.
    chunk_ = count / (32 * n) > 1 ? count / (32 * n) : 1;
    for (int t = 0; t < n; ++t) {
      const auto lo = static_cast<uint32_t>(static_cast<int64_t>(count) * t / n);
      const auto hi = static_cast<uint64_t>(static_cast<int64_t>(count) * (t + 1) / n);
      ranges_[t].span.store(hi << 32 | lo, std::memory_order_release);
    }
    fault_ = nullptr;
    ++generation_;
    ++busy_;
  }
  wake_.notify_all();
  drain(0);
  std::exception_ptr fault;
  bool waiting;
  {
    std::unique_lock lock(m_);
    --busy_;
    done_.wait(lock, [&] { return busy_ == 0; });
    task_ = nullptr;
    fault = std::exchange(fault_, nullptr);
    waiting = passTurn();
  }
  if (waiting) turn_.notify_all();
  if (fault) std::rethrow_exception(fault);
}

void ThreadTeam::runShares(int shares, const std::function<void(int)>& work) {
  if (shares > threads())
    throw std::invalid_argument("a team of " + std::to_string(threads()) + " threads cannot run " +
                                std::to_string(shares) + " shares at once");
  if (shares < 1) return;
  if (shares == 1) {
    // The caller's thread alone: the workers stay free for the phases of others.
    work(0);
    return;
  }
  {
    std::unique_lock lock(m_);
    awaitTurn(lock);
    startWorkers();
    work_ = &work;
    shares_ = shares;
    sharesLeft_ = shares - 1;
    fault_ = nullptr;
    ++generation_;
    ++busy_;
  }
  wake_.notify_all();
  std::exception_ptr fault;
  try {
    work(0);
  } catch (...) {
    fault = std::current_exception();
  }
  bool waiting;
  {
    std::unique_lock lock(m_);
    --busy_;
    done_.wait(lock, [&] { return busy_ == 0 && sharesLeft_ == 0; });
    work_ = nullptr;
    shares_ = 0;
    if (!fault) fault = fault_;
    fault_ = nullptr;
    waiting = passTurn();
  }
  if (waiting) turn_.notify_all();
  if (fault) std::rethrow_exception(fault);
}

std::future<void> ThreadTeam::post(std::function<void()> job) {
  std::packaged_task<void()> task(std::move(job));
  std::future<void> done = task.get_future();
  if (threads() <= 1) {
    task();  // a failure goes into the future
    return done;
  }
  {
    std::lock_guard lock(jobsM_);
    if (!helper_.joinable()) helper_ = std::thread([this] { helperLoop(); });
    jobs_.push_back(std::move(task));
  }
  jobsCv_.notify_one();
  return done;
}

void ThreadTeam::helperLoop() {
  std::unique_lock lock(jobsM_);
  for (;;) {
    jobsCv_.wait(lock, [&] { return jobsQuit_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // quit, with nothing left to do
    std::packaged_task<void()> task = std::move(jobs_.front());
    jobs_.pop_front();
    jobRunning_ = true;
    lock.unlock();
    task();
    lock.lock();
    jobRunning_ = false;
    if (jobs_.empty()) jobsDone_.notify_all();
  }
}

void ThreadTeam::awaitJobs() {
  std::unique_lock lock(jobsM_);
  jobsDone_.wait(lock, [&] { return jobs_.empty() && !jobRunning_; });
}

}  // namespace mc
