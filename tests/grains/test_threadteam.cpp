// The kept thread team: every share of every call runs exactly once and has finished
// when the call returns, whatever the number of shares from one call to the next (a
// worker without a share in one call must not run a share of the next twice), and
// shares that meet at a barrier all run at once.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <vector>

#include "grains/runonthreads.h"

namespace mc {
namespace {

TEST(ThreadTeam, EveryShareOnceAndDoneWhenTheCallReturns) {
  ThreadTeam team;
  const std::vector<int> shares = {1, 4, 2, 7, 3, 7, 1, 5, 6, 2};
  for (int round = 0; round < 200; ++round) {
    const int T = shares[static_cast<std::size_t>(round) % shares.size()];
    std::vector<std::atomic<int>> ran(8);
    team.run(T, [&](int k) { ran[static_cast<std::size_t>(k)].fetch_add(1); });
    for (int k = 0; k < 8; ++k)
      ASSERT_EQ(ran[static_cast<std::size_t>(k)].load(), k < T ? 1 : 0) << "round " << round << " share " << k;
  }
  EXPECT_EQ(team.workers(), 6u);  // grown to the largest call, less the caller
}

TEST(ThreadTeam, SharesMeetAtABarrier) {
  ThreadTeam team;
  for (int round = 0; round < 20; ++round) {
    const int T = 2 + round % 5;
    std::barrier sync(T);
    std::atomic<int> before{0}, seenAfter{0};
    team.run(T, [&](int) {
      before.fetch_add(1);
      sync.arrive_and_wait();
      if (before.load() == T) seenAfter.fetch_add(1);
    });
    EXPECT_EQ(seenAfter.load(), T);
  }
}

}  // namespace
}  // namespace mc
