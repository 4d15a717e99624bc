// The run's thread team: every task of a phase runs exactly once, whatever the count
// and the thread count (owned ranges, stealing from their ends), the phases of one call
// in turn, and a thread held up costing only the chunks it holds, or resting between
// chunks; every share of a call runs once, on a thread of its own, with all of them at
// once (they meet at barriers), however the number of shares changes from call to
// call; phases asked from two threads take turns; idle workers sleep, and wake for the
// next phase; a failure reaches the caller with the team still usable; and the default
// thread count follows the CPUs the process may use.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/threadteam.h"
#include "platform/usablecpus.h"

namespace mc {
namespace {

TEST(ThreadTeam, EveryTaskRunsExactlyOnceInEveryPhase) {
  for (int threads : {1, 2, 7, 16})
    for (int32_t count : {0, 1, 5, 7, 100, 4096}) {
      ThreadTeam team(threads);
      auto hits = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(count) + 1);
      for (int phase = 0; phase < 20; ++phase)
        team.run(count, [&](int32_t n) {
          // A few slow tasks make the others' threads take from their ranges' ends.
          if (n % 97 == 3) std::this_thread::sleep_for(std::chrono::microseconds(50));
          hits[static_cast<std::size_t>(n)].fetch_add(1);
        });
      for (int32_t n = 0; n < count; ++n)
        ASSERT_EQ(hits[static_cast<std::size_t>(n)].load(), 20)
            << "task " << n << " of " << count << " on " << threads << " threads";
    }
}

// Shares of changing number, between phases of tasks (a worker without a share in one
// call must not run a share of the next twice, nor a stale phase of tasks), each share on
// a thread of its own, all at a barrier together.
TEST(ThreadTeam, SharesOnceEachOnThreadsOfTheirOwnAndAllAtOnce) {
  ThreadTeam team(7);
  const std::vector<int> shares = {1, 4, 2, 7, 3, 7, 1, 5, 6, 2};
  for (int round = 0; round < 200; ++round) {
    const int T = shares[static_cast<std::size_t>(round) % shares.size()];
    std::vector<std::atomic<int>> ran(8);
    std::vector<std::thread::id> ids(8);
    std::barrier sync(T);
    std::atomic<int> before{0}, seenAll{0};
    team.runShares(T, [&](int k) {
      ran[static_cast<std::size_t>(k)].fetch_add(1);
      ids[static_cast<std::size_t>(k)] = std::this_thread::get_id();
      before.fetch_add(1);
      sync.arrive_and_wait();
      if (before.load() == T) seenAll.fetch_add(1);
    });
    for (int k = 0; k < 8; ++k)
      ASSERT_EQ(ran[static_cast<std::size_t>(k)].load(), k < T ? 1 : 0) << "round " << round << " share " << k;
    ASSERT_EQ(seenAll.load(), T) << "round " << round;
    ASSERT_EQ(std::set<std::thread::id>(ids.begin(), ids.begin() + T).size(), static_cast<std::size_t>(T));
    EXPECT_EQ(ids[0], std::this_thread::get_id());
    std::atomic<int> tasks{0};
    team.run(100, [&](int32_t) { tasks.fetch_add(1); });
    ASSERT_EQ(tasks.load(), 100);
  }
  EXPECT_THROW(team.runShares(8, [](int) {}), std::invalid_argument);
}

TEST(ThreadTeam, AFaultReachesTheCallerAndTheTeamGoesOn) {
  ThreadTeam team(4);
  EXPECT_THROW(team.run(1000, [](int32_t n) {
    if (n == 600) throw std::runtime_error("task 600");
  }), std::runtime_error);
  std::barrier sync(4);
  EXPECT_THROW(team.runShares(4, [&](int k) {
    sync.arrive_and_wait();
    if (k == 3) throw std::runtime_error("share 3");
  }), std::runtime_error);
  // A failing phase is the last of its call: the phases after it do not run.
  std::atomic<int> later{0};
  EXPECT_THROW(team.runPhases(6, 100, [&](int phase, int32_t n) {
    if (phase == 2 && n == 40) throw std::runtime_error("phase 2");
    if (phase > 2) later.fetch_add(1);
  }), std::runtime_error);
  EXPECT_EQ(later.load(), 0);
  std::future<void> job = team.post([] { throw std::runtime_error("job"); });
  EXPECT_THROW(job.get(), std::runtime_error);
  std::atomic<int> ran{0};
  team.run(1000, [&](int32_t) { ran.fetch_add(1); });
  EXPECT_EQ(ran.load(), 1000);
}

// The phases of one call run in turn: every task of a phase once, each after every task
// of the phase before (a phase's tasks may read what the phase before wrote), whatever
// the count and the thread count.
TEST(ThreadTeam, PhasesOfACallRunInTurnEachTaskOnce) {
  for (int threads : {1, 3, 7})
    for (int32_t count : {1, 5, 100, 1000}) {
      ThreadTeam team(threads);
      constexpr int kPhases = 30;
      // Phase p reads the cells of one buffer, which the phase before left at p, and
      // writes p + 1 into the other.
      std::vector<int> cells[2] = {std::vector<int>(static_cast<std::size_t>(count), 0),
                                   std::vector<int>(static_cast<std::size_t>(count), 0)};
      std::atomic<int> wrong{0};
      team.runPhases(kPhases, count, [&](int phase, int32_t n) {
        const std::vector<int>& from = cells[phase % 2];
        const auto at = [&](int32_t m) { return from[static_cast<std::size_t>((m + count) % count)]; };
        if (at(n - 1) != phase || at(n) != phase || at(n + 1) != phase) wrong.fetch_add(1);
        if (n % 97 == 3) std::this_thread::sleep_for(std::chrono::microseconds(30));
        cells[(phase + 1) % 2][static_cast<std::size_t>(n)] = phase + 1;
      });
      EXPECT_EQ(wrong.load(), 0) << count << " tasks on " << threads << " threads";
      EXPECT_EQ(cells[kPhases % 2], std::vector<int>(static_cast<std::size_t>(count), kPhases))
          << count << " tasks on " << threads << " threads";
    }
}

// A thread held up after taking each chunk, as one whose core the kernel has given to
// other work, costs only the chunks it holds: the others take the rest of its range in
// every phase. Under a fixed share each thread would do a quarter of the tasks.
TEST(ThreadTeam, ASlowThreadCostsOnlyTheChunksItHolds) {
  for (int slow : {0, 2}) {  // the caller, a worker
    ThreadTeam team(4);
    team.slowThread(slow, std::chrono::milliseconds(2));
    constexpr int kPhases = 12;
    constexpr int32_t kCount = 256;
    std::mutex m;
    std::map<std::thread::id, int> byThread;
    std::atomic<int> tasks{0};
    team.runPhases(kPhases, kCount, [&](int, int32_t) {
      tasks.fetch_add(1);
      std::lock_guard lock(m);
      ++byThread[std::this_thread::get_id()];
    });
    team.slowThread(-1, std::chrono::microseconds(0));
    ASSERT_EQ(tasks.load(), kPhases * kCount);
    const int share = kPhases * kCount / 4;
    int fewest = share;
    for (const auto& [id, n] : byThread) fewest = std::min(fewest, n);
    if (byThread.size() < 4) fewest = 0;  // a thread that never ran did none
    EXPECT_LT(fewest, share / 4) << "slow thread " << slow;
    if (slow == 0) {
      EXPECT_LT(byThread[std::this_thread::get_id()], share / 4) << "the slow caller";
    }
  }
}

// A thread that has run long without a rest yields before its next chunk, holding
// none, and comes back to a range the others may have taken from meanwhile: still every
// task once, in phases of long busy tasks where every thread rests several times.
TEST(ThreadTeam, ThreadsRestBetweenChunksAndLoseNoTask) {
  ThreadTeam team(3);
  constexpr int kPhases = 4;
  constexpr int32_t kCount = 48;
  std::vector<std::atomic<int>> hits(kCount);
  const ThreadTeam::Waits before = team.waits();
  team.runPhases(kPhases, kCount, [&](int, int32_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(150);
    while (std::chrono::steady_clock::now() < until) {
    }
    hits[static_cast<std::size_t>(n)].fetch_add(1);
  });
  for (int32_t n = 0; n < kCount; ++n) ASSERT_EQ(hits[static_cast<std::size_t>(n)].load(), kPhases) << "task " << n;
  EXPECT_GE(team.waits().rests - before.rests, 3);
}

// The engine's phases on one thread and a posted job's shares on the helper thread
// take turns on the same workers; resize waits for both.
TEST(ThreadTeam, PhasesFromTwoThreadsTakeTurnsAndJobsRunInOrder) {
  ThreadTeam team(4);
  std::vector<int> order;
  std::atomic<int> inShares{0}, overlapped{0};
  std::vector<std::future<void>> jobs;
  for (int j = 0; j < 3; ++j)
    jobs.push_back(team.post([&, j] {
      order.push_back(j);
      for (int r = 0; r < 50; ++r)
        team.runShares(4, [&](int) {
          inShares.fetch_add(1);
          std::this_thread::sleep_for(std::chrono::microseconds(20));
          inShares.fetch_sub(1);
        });
    }));
  std::atomic<int> tasks{0};
  for (int phase = 0; phase < 500; ++phase)
    team.run(64, [&](int32_t) {
      if (inShares.load() != 0) overlapped.fetch_add(1);
      tasks.fetch_add(1);
    });
  for (auto& j : jobs) j.get();
  EXPECT_EQ(tasks.load(), 500 * 64);
  EXPECT_EQ(overlapped.load(), 0);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  // A team of one runs a job at once on the caller's thread.
  team.resize(1);
  EXPECT_EQ(team.threads(), 1);
  std::thread::id where;
  team.post([&] { where = std::this_thread::get_id(); }).get();
  EXPECT_EQ(where, std::this_thread::get_id());
  team.resize(3);
  std::set<std::thread::id> ids;
  std::mutex m;
  std::barrier sync(3);
  team.runShares(3, [&](int) {
    sync.arrive_and_wait();
    std::lock_guard lock(m);
    ids.insert(std::this_thread::get_id());
  });
  EXPECT_EQ(ids.size(), 3u);
}

// Phases far apart find the workers asleep and wake them; phases close together find
// them spinning. Both ways every task runs once, and a team with nothing to do sleeps
// rather than spins (its threads use next to no processor time while idle).
TEST(ThreadTeam, WakesSleepingWorkersAndSleepsWhenIdle) {
  ThreadTeam team(4);
  std::atomic<int> tasks{0};
  for (int phase = 0; phase < 6; ++phase) {
    std::this_thread::sleep_for(std::chrono::milliseconds(phase % 2 ? 5 : 0));
    // The first task of each thread's range waits for the other three: only when all
    // four threads work on the phase does it go on without the time-out.
    std::atomic<int> arrived{0}, met{0};
    team.run(64, [&](int32_t n) {
      if (n % 16 == 0) {
        arrived.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (arrived.load() < 4 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        if (arrived.load() == 4) met.fetch_add(1);
      }
      tasks.fetch_add(1);
    });
    ASSERT_EQ(met.load(), 4) << "phase " << phase << ": not every worker took part";
  }
  EXPECT_EQ(tasks.load(), 6 * 64);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the spinning
  const auto cpu = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
  };
  const double before = cpu();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_LT(cpu() - before, 0.1) << "three idle workers spin instead of sleeping";
  team.run(8, [&](int32_t) { tasks.fetch_add(1); });
  EXPECT_EQ(tasks.load(), 6 * 64 + 8);
}

// Under an affinity of two CPUs the default is two, whatever the machine has.
TEST(UsableCpus, FollowsTheAffinityMask) {
  EXPECT_GE(usableCpus(), 1);
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one CPU only";
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int c = 0, picked = 0; c < CPU_SETSIZE && picked < 2; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &two);
      ++picked;
    }
  int seen = 0;
  std::thread probe([&] {
    if (pthread_setaffinity_np(pthread_self(), sizeof two, &two) == 0) seen = usableCpus();
  });
  probe.join();
  EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace mc
