#include "platform/threadteam.h"

#include <chrono>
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
  seats_.reset(new Seat[n]);
  threads_.store(n, std::memory_order_relaxed);
}

namespace {

// One short pause of a spinning thread (the processor's spin-wait hint).
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// A waiting thread spins this long, then yields the processor this long more, before it
// sleeps: long enough to bridge the gap between the phases of a step, short enough that
// a thread without work soon leaves the core to others. Its looks at the awaited word
// come further apart as it waits (a pause, two, four, up to eight), so that a crowd of
// waiters does not hold up the store that ends their wait.
constexpr auto kSpinFor = std::chrono::microseconds(40);
constexpr auto kYieldFor = std::chrono::microseconds(200);
constexpr int kMostPauses = 8;
// A thread that has run this long since it last yielded or slept yields before it takes
// its next chunk. The kernel takes a core from a thread that has used up its share
// while others wait for it, at a moment of its choosing; a thread taken off while it
// holds a chunk holds up the whole phase for the others' time on the core, a
// millisecond or more. Yielding first, while it holds nothing, lets the core go at a
// moment when the others can take its work. On a core nobody else wants, the yield
// returns at once.
constexpr int64_t kRunForNs = 1000000;
// A thread whose own range is empty (fewer tasks than threads) leaves the others' tasks
// to their owners this long after the phase is published: an owner on its core starts
// within a microsecond or two, and a task taken from it runs on a core that holds none
// of its data. An owner later than that has lost its core, and its task is taken.
constexpr int64_t kOwnersFirstNs = 3000;

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Between two looks at the clock of a spinning thread there are a few microseconds at
// most; a longer gap means the kernel had taken its core, which it comes back to with a
// fresh share, as after a rest.
constexpr int64_t kOffCoreNs = 50000;

// Spins, then yields, until done() or the time is up; true when done(). A yield, or a
// time off the core, counts as a rest (restedAt, in nowNs() time).
template <class Done>
bool spinUntil(Done done, int64_t& restedAt, std::atomic<int64_t>& yields) {
  const int64_t start = nowNs();
  int64_t looked = start;
  constexpr int64_t spinFor = std::chrono::nanoseconds(kSpinFor).count();
  constexpr int64_t waitFor = std::chrono::nanoseconds(kSpinFor + kYieldFor).count();
  int pauses = 1;
  for (;;) {
    for (int n = 0; n < 32; ++n) {
      if (done()) return true;
      for (int k = 0; k < pauses; ++k) relax();
      if (pauses < kMostPauses) pauses *= 2;
    }
    const int64_t now = nowNs();
    if (now - looked > kOffCoreNs) restedAt = now;
    looked = now;
    if (now - start >= waitFor) return false;
    if (now - start >= spinFor) {
      yields.fetch_add(1, std::memory_order_relaxed);
      std::this_thread::yield();
      restedAt = nowNs();
    }
  }
}

}  // namespace

// Started at the first phase, so that a team nobody asks for work costs no threads.
void ThreadTeam::startWorkers() {
  if (started_) return;
  started_ = true;
  quit_.store(false, std::memory_order_relaxed);
  const uint64_t seen = phase_.load(std::memory_order_relaxed);
  for (int t = 1; t < threads(); ++t) workers_.emplace_back([this, t, seen] { workerLoop(t, seen); });
}

void ThreadTeam::stopWorkers() {
  {
    std::lock_guard lock(m_);
    quit_.store(true);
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

uint64_t ThreadTeam::awaitPhase(int self, uint64_t seen) {
  // seq_cst looks: with the count below and the publisher's store and look, one order.
  const auto moved = [&] { return phase_.load() != seen || quit_.load(std::memory_order_relaxed); };
  Seat& seat = seats_[self];
  if (!spinUntil(moved, seat.restedAt, yields_)) {
    std::unique_lock lock(m_);
    // Counted before the last look under the lock: a publisher that stores the word
    // after that look finds the count (both in one order, seq_cst), takes m_, which this
    // thread holds until it waits, and wakes it.
    sleepers_.fetch_add(1);
    sleeps_.fetch_add(1, std::memory_order_relaxed);
    wake_.wait(lock, moved);
    sleepers_.fetch_sub(1);
    seat.restedAt = nowNs();
  }
  return phase_.load(std::memory_order_acquire);
}

bool ThreadTeam::restIfDue(Seat& seat) {
  if (nowNs() - seat.restedAt < kRunForNs) return false;
  rests_.fetch_add(1, std::memory_order_relaxed);
  std::this_thread::yield();
  seat.restedAt = nowNs();
  return true;
}

void ThreadTeam::wakeSleepers() {
  if (sleepers_.load() > 0) {
    { std::lock_guard lock(m_); }
    wake_.notify_all();
  }
}

void ThreadTeam::wakeCaller() {
  if (callerAsleep_.load()) {
    { std::lock_guard lock(m_); }
    done_.notify_all();
  }
}

void ThreadTeam::publish(int shares) {
  const uint64_t word = (phase_.load(std::memory_order_relaxed) / kShareSlots + 1) * kShareSlots +
                        static_cast<uint64_t>(shares);
  phase_.store(word, std::memory_order_seq_cst);
}

void ThreadTeam::finish() {
  // The caller counts itself asleep before its last look, holding m_ until it waits.
  if (phaseEnded()) wakeCaller();
}

void ThreadTeam::awaitPhaseEnd() {
  if (spinUntil([&] { return phaseEnded(); }, seats_[0].restedAt, yields_)) return;
  std::unique_lock lock(m_);
  callerAsleep_.store(true);
  sleeps_.fetch_add(1, std::memory_order_relaxed);
  done_.wait(lock, [&] { return phaseEnded(); });
  callerAsleep_.store(false);
  seats_[0].restedAt = nowNs();
}

void ThreadTeam::fail(std::exception_ptr e) {
  std::lock_guard lock(faultM_);
  if (!fault_) fault_ = std::move(e);
}

void ThreadTeam::workerLoop(int self, uint64_t seen) {
  for (;;) {
    seen = awaitPhase(self, seen);
    if (quit_.load(std::memory_order_relaxed)) return;
    const auto shares = static_cast<int>(seen % kShareSlots);
    if (shares == 0) {
      drain(self);
    } else if (self < shares) {
      // The phase cannot end before this share does, so work_ is still the phase's.
      try {
        (*work_)(self);
      } catch (...) {
        fail(std::current_exception());
      }
      sharesLeft_.fetch_sub(1);
      finish();
    }
  }
}

// Takes one chunk of range r, from its front or its back, and works through it; false
// when r is used up. A thread late from the last phase may take a chunk of this one:
// task_, the phase index and the ranges are published before the word, and a chunk
// taken keeps its phase (and the call) from ending until it is done, so the index read
// after taking it is the chunk's own phase.
bool ThreadTeam::take(int self, Range& r, bool front) {
  uint64_t span = r.span.load(std::memory_order_acquire);
  int32_t first, last;
  for (bool rested = false;;) {
    const auto lo = static_cast<int32_t>(span & 0xffffffffu);
    const auto hi = static_cast<int32_t>(span >> 32);
    if (lo >= hi) return false;
    // A rest that is due is taken here, with a chunk in sight and none held; the range
    // is looked at again after it.
    if (!rested) {
      rested = true;
      if (restIfDue(seats_[self])) {
        span = r.span.load(std::memory_order_acquire);
        continue;
      }
    }
    const int32_t chunk = chunk_.load(std::memory_order_relaxed);
    const int32_t n = hi - lo < chunk ? hi - lo : chunk;
    first = front ? lo : hi - n;
    last = first + n;
    const uint64_t rest = front ? (static_cast<uint64_t>(hi) << 32) | static_cast<uint32_t>(last)
                                : (static_cast<uint64_t>(first) << 32) | static_cast<uint32_t>(lo);
    if (r.span.compare_exchange_weak(span, rest, std::memory_order_acquire)) break;
  }
  const int phase = phaseIndex_.load(std::memory_order_acquire);
  if (self == slowThread_.load(std::memory_order_relaxed)) {
    const int64_t pause = slowPause_.load(std::memory_order_relaxed);
    if (pause > 0) std::this_thread::sleep_for(std::chrono::microseconds(pause));
  }
  int32_t done = last - first;
  try {
    for (int32_t n = first; n < last; ++n) (*task_)(phase, n);
  } catch (...) {
    fail(std::current_exception());
    // The tasks not taken yet are dropped, and counted as done with those of this chunk;
    // the phase that ends with them is the call's last.
    for (int t = 0; t < threads(); ++t) {
      const uint64_t left = ranges_[t].span.exchange(0, std::memory_order_acquire);
      const auto lo = static_cast<int32_t>(left & 0xffffffffu), hi = static_cast<int32_t>(left >> 32);
      if (lo < hi) done += hi - lo;
    }
  }
  if (remaining_.fetch_sub(done) == done) endPhase();
  return true;
}

void ThreadTeam::fillRanges() {
  const int n = threads();
  const int32_t count = count_;
  for (int t = 0; t < n; ++t) {
    const auto lo = static_cast<uint32_t>(static_cast<int64_t>(count) * t / n);
    const auto hi = static_cast<uint64_t>(static_cast<int64_t>(count) * (t + 1) / n);
    ranges_[t].span.store(hi << 32 | lo, std::memory_order_release);
  }
}

void ThreadTeam::endPhase() {
  const int next = phaseIndex_.load(std::memory_order_relaxed) + 1;
  bool failed;
  {
    std::lock_guard f(faultM_);
    failed = fault_ != nullptr;
  }
  if (next < phases_ && !failed) {
    // Before the ranges: a thread that takes a chunk of the next phase has seen them.
    remaining_.store(count_, std::memory_order_relaxed);
    phaseIndex_.store(next, std::memory_order_relaxed);
    // No lock on the way from one phase to the next: a thread about to sleep counts
    // itself first and looks again, so the word stored here either reaches its look or
    // its count reaches the looks below.
    fillRanges();
    publishedAt_.store(nowNs(), std::memory_order_relaxed);
    publish(0);
    wakeCaller();
    wakeSleepers();
    return;
  }
  phasesLeft_.store(0);
  finish();
}

// Stops when another phase begins, so that the thread starts that one in its own range
// rather than taking the others' blocks from under them.
void ThreadTeam::drain(int self) {
  const int n = threads();
  const int phase = phaseIndex_.load(std::memory_order_acquire);
  const auto same = [&] { return phaseIndex_.load(std::memory_order_relaxed) == phase; };
  bool own = false;
  while (same() && take(self, ranges_[self], true)) own = true;
  if (!own) {
    const int64_t from = publishedAt_.load(std::memory_order_relaxed);
    while (same() && nowNs() - from < kOwnersFirstNs) relax();
  }
  for (int v = 1; v < n; ++v)
    while (same() && take(self, ranges_[(self + v) % n], false)) {
    }
}

bool ThreadTeam::awaitNextOrEnd(uint64_t& seen) {
  const auto moved = [&] { return phaseEnded() || phase_.load() != seen; };
  if (!spinUntil(moved, seats_[0].restedAt, yields_)) {
    std::unique_lock lock(m_);
    callerAsleep_.store(true);
    sleeps_.fetch_add(1, std::memory_order_relaxed);
    done_.wait(lock, moved);
    callerAsleep_.store(false);
    seats_[0].restedAt = nowNs();
  }
  if (phaseEnded()) return true;
  seen = phase_.load(std::memory_order_acquire);
  return false;
}

void ThreadTeam::run(int32_t count, const std::function<void(int32_t)>& task) {
  runPhases(1, count, [&task](int, int32_t n) { task(n); });
}

void ThreadTeam::runPhases(int phases, int32_t count, const std::function<void(int, int32_t)>& task) {
  if (count <= 0 || phases <= 0) return;
  uint64_t seen;
  {
    std::unique_lock lock(m_);
    awaitTurn(lock);
    startWorkers();
    task_ = &task;
    fault_ = nullptr;
    const int n = threads();
    count_ = count;
    phases_ = phases;
    phasesLeft_.store(phases, std::memory_order_relaxed);
    phaseIndex_.store(0, std::memory_order_relaxed);
    remaining_.store(count, std::memory_order_relaxed);
    sharesLeft_.store(0, std::memory_order_relaxed);
    // Before the ranges: a worker still leaving the last call may take a task of this
    // one as soon as it sees its range, and the range's release store publishes these.
    chunk_.store(count / (16 * n) > 1 ? count / (16 * n) : 1, std::memory_order_relaxed);
    fillRanges();
    publishedAt_.store(nowNs(), std::memory_order_relaxed);
    publish(0);
    seen = phase_.load(std::memory_order_relaxed);
  }
  if (sleepers_.load() > 0) wake_.notify_all();
  do drain(0);
  while (!awaitNextOrEnd(seen));
  std::exception_ptr fault;
  bool waiting;
  {
    std::lock_guard lock(m_);
    task_ = nullptr;
    {
      std::lock_guard f(faultM_);
      fault = std::exchange(fault_, nullptr);
    }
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
    fault_ = nullptr;
    remaining_.store(0, std::memory_order_relaxed);
    phasesLeft_.store(0, std::memory_order_relaxed);
    sharesLeft_.store(shares - 1, std::memory_order_relaxed);
    publish(shares);
  }
  if (sleepers_.load() > 0) wake_.notify_all();
  std::exception_ptr fault;
  try {
    work(0);
  } catch (...) {
    fault = std::current_exception();
  }
  awaitPhaseEnd();
  bool waiting;
  {
    std::lock_guard lock(m_);
    work_ = nullptr;
    {
      std::lock_guard f(faultM_);
      if (!fault) fault = fault_;
      fault_ = nullptr;
    }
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
