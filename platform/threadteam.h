// The one team of threads a run works on. It runs phases one at a time, in the order
// they are asked for (from any thread; the asking thread takes part), and jobs in the
// background on a helper thread of its own:
//  - run(count, task): task(n) for n = 0..count-1. Thread t owns the same contiguous
//    range of task numbers in every phase and works through it in order, so a block's
//    data stays near the core that touched it last; a thread done with its range takes
//    chunks of the others' ranges from their ends. Which thread takes a task is left to
//    chance, so a task must depend on nothing but its number.
//  - runPhases(phases, count, task): task(p, n) for the phases p = 0..phases-1 in turn,
//    each as run() runs its tasks; the thread that ends a phase starts the next, so a
//    phase boundary waits for no particular thread (the caller may be off its core).
//  - runShares(T, work): work(k) for k = 0..T-1, each on a thread of its own and all at
//    once, so that shares may meet at barriers; T is at most threads().
//  - post(job): the job on the helper thread after the jobs posted before it; a team of
//    one thread runs it at once on the caller, so that it takes no thread of its own.
// Every phase and job has ended when it returns (a job: when its future is ready); a
// failure reaches the caller (the job's future), and the team goes on. Its threads
// start at the first phase (the helper at the first job), so an idle team has none.
// Between phases a thread spins for a short while, then yields, and only then sleeps,
// so that a run of short phases goes from one to the next without the kernel; a thread
// that has run a millisecond without a rest yields before its next chunk, so that the
// kernel rarely takes its core while it holds one.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mc {

class ThreadTeam {
 public:
  explicit ThreadTeam(int threads = 1);
  ~ThreadTeam();
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;

  // The threads of a phase, the caller's included (at least 1).
  int threads() const { return threads_.load(std::memory_order_relaxed); }
  // Makes the team `threads` threads strong (at least 1) once the jobs posted and the
  // phases asked for have ended. Not from inside a phase or a job.
  void resize(int threads);

  // Calls task(n) for n = 0..count-1, spread over the threads.
  void run(int32_t count, const std::function<void(int32_t)>& task);
  // Calls task(p, n) for n = 0..count-1 in phase p, for p = 0..phases-1, a phase
  // beginning once every task of the one before has ended.
  void runPhases(int phases, int32_t count, const std::function<void(int, int32_t)>& task);
  // For tests: thread `thread` (0 the caller) sleeps `pause` after taking each chunk of
  // tasks and before running it, as a thread does whose core the kernel gives to other
  // work (a zero pause, or a thread of -1, none).
  void slowThread(int thread, std::chrono::microseconds pause) {
    slowPause_.store(pause.count(), std::memory_order_relaxed);
    slowThread_.store(thread, std::memory_order_relaxed);
  }
  // Calls work(k) for k = 0..shares-1 at once, work(0) on the calling thread.
  // std::invalid_argument when shares > threads().
  void runShares(int shares, const std::function<void(int)>& work);
  // How often the team's threads went to the kernel while waiting or resting, since the
  // team was made: slept until woken, yielded while waiting for a phase, and yielded
  // before a chunk after a long run (for benchmarks).
  struct Waits {
    int64_t sleeps = 0, yields = 0, rests = 0;
  };
  Waits waits() const {
    return {sleeps_.load(std::memory_order_relaxed), yields_.load(std::memory_order_relaxed),
            rests_.load(std::memory_order_relaxed)};
  }
  // Runs job on the helper thread (at once when the team has one thread).
  std::future<void> post(std::function<void()> job);

 private:
  // Thread t's tasks of one phase not yet taken, [lo, hi) packed as hi << 32 | lo: the
  // owner takes chunks from the front, the others from the back.
  struct alignas(64) Range {
    std::atomic<uint64_t> span{0};
  };
  // What only thread t itself reads and writes (0: the caller of the call in progress):
  // when it last yielded or slept, in nowNs() time.
  struct alignas(64) Seat {
    int64_t restedAt = 0;
  };
  // The phase word: a count of phases published, times kShareSlots, plus the phase's
  // shares (0: a phase of tasks). A thread that sees a new word sees the phase with it.
  static constexpr uint64_t kShareSlots = uint64_t{1} << 24;
  void setSize(int threads);
  void startWorkers();
  void stopWorkers();
  void workerLoop(int self, uint64_t seen);
  void drain(int self);
  bool take(int self, Range& r, bool front);
  // After the chunk that ended a phase (holding no lock): the next phase of the call,
  // or the end of the call after its last phase or a failure.
  void endPhase();
  // Sets the ranges of a phase of count_ tasks (the count and chunk set first).
  void fillRanges();
  // The caller between the phases of its call: waits until the call has ended (true)
  // or a new phase of it is published (false; seen is its word).
  bool awaitNextOrEnd(uint64_t& seen);
  // The phase word once it differs from `seen` (or the team quits); self: the worker.
  uint64_t awaitPhase(int self, uint64_t seen);
  // Stores a new phase word; the caller then wakes the threads asleep.
  void publish(int shares);
  // Wake the workers asleep on wake_, the caller asleep on done_ (if any; each takes and
  // drops m_ first, which a thread about to sleep holds from its count to its wait).
  void wakeSleepers();
  void wakeCaller();
  // Yields when the seat's thread has run kRunForNs since its last rest (true then).
  bool restIfDue(Seat& seat);
  // Waits, not holding m_, until the phase in progress has ended; finish() after the
  // last task or share lets a waiting caller go.
  void awaitPhaseEnd();
  void finish();
  // seq_cst looks, in one order with the caller's count of itself asleep.
  bool phaseEnded() const { return phasesLeft_.load() == 0 && sharesLeft_.load() == 0; }
  void fail(std::exception_ptr e);
  // Waits, holding m_, until the phases asked for before this one have ended.
  void awaitTurn(std::unique_lock<std::mutex>& lock);
  // Lets the next phase go: passTurn() holding m_ (true when one waits, to be
  // notified on turn_), endTurn() without.
  bool passTurn();
  void endTurn();
  void helperLoop();
  void awaitJobs();

  std::atomic<int> threads_{1};
  std::vector<std::thread> workers_;
  std::unique_ptr<Range[]> ranges_;
  std::unique_ptr<Seat[]> seats_;
  std::mutex m_;
  std::condition_variable wake_, done_, turn_;
  std::atomic<uint64_t> phase_{0};
  std::atomic<bool> quit_{false};
  bool started_ = false;
  // The phase in progress: its task (a phase of tasks) or work (one of shares), read by
  // a thread only while the phase cannot end without it.
  const std::function<void(int, int32_t)>* task_ = nullptr;
  const std::function<void(int)>* work_ = nullptr;
  std::atomic<int32_t> chunk_{1};
  // The call's tasks a phase, its phases, and the phase its ranges hold now (set before
  // the ranges of the phase, which a thread reads only after taking a chunk of them).
  int32_t count_ = 0;
  int phases_ = 0;
  std::atomic<int> phaseIndex_{0};
  // Phases of the call not yet ended (0: the call has ended, or is one of shares).
  std::atomic<int> phasesLeft_{0};
  std::atomic<int> slowThread_{-1};
  std::atomic<int64_t> slowPause_{0};
  // Tasks of the phase not yet done, shares not yet done (the caller's not counted).
  // The thread whose chunk brings the tasks to zero ends the phase.
  alignas(64) std::atomic<int32_t> remaining_{0};
  std::atomic<int> sharesLeft_{0};
  // Threads asleep on wake_ (or about to be), and whether the caller sleeps on done_.
  alignas(64) std::atomic<int> sleepers_{0};
  std::atomic<bool> callerAsleep_{false};
  // When the phase in progress was published (nowNs()), for the threads without a range.
  std::atomic<int64_t> publishedAt_{0};
  std::atomic<int64_t> sleeps_{0}, yields_{0}, rests_{0};
  std::mutex faultM_;
  std::exception_ptr fault_;
  // Phases are served in the order asked: ticket n runs when serving_ reaches n.
  uint64_t tickets_ = 0, serving_ = 0;

  std::thread helper_;
  std::mutex jobsM_;
  std::condition_variable jobsCv_, jobsDone_;
  std::deque<std::packaged_task<void()>> jobs_;
  bool jobRunning_ = false, jobsQuit_ = false;
};

}  // namespace mc
