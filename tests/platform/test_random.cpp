#include "platform/random.h"

#include <gtest/gtest.h>

#include <set>

namespace mc {
namespace {

TEST(Lecuyer, MatchesAnIndependentComputation) {
  Lecuyer g;
  g.seed({1, 1});
  const int32_t first[] = {2147482884, 2092764894, 1390461064, 715295839, 79337801};
  for (int32_t z : first) EXPECT_EQ(g.nextZ(), z);
  for (int i = 6; i < 10000; ++i) g.nextZ();
  EXPECT_EQ(g.nextZ(), 2060321752);

  // Plain 64-bit arithmetic over a long stream from another seed.
  uint64_t a = 12345, b = 67890;
  g.seed({12345, 67890});
  for (int i = 0; i < 1000000; ++i) {
    a = a * 40014 % 2147483563;
    b = b * 40692 % 2147483399;
    int64_t z = static_cast<int64_t>(a) - static_cast<int64_t>(b);
    if (z < 1) z += 2147483562;
    ASSERT_EQ(g.nextZ(), z) << i;
  }
}

TEST(Lecuyer, UniformsStayBelowOneAndInsideEveryBox) {
  EXPECT_EQ(Lecuyer::toUniform(2147483562), Lecuyer::kMaxUniform);
  EXPECT_LT(Lecuyer::toUniform(2147483562), 1.0f);
  EXPECT_GT(Lecuyer::toUniform(1), 0.0f);
  const float top = Lecuyer::toUniform(2147483562);
  for (int32_t n = 1; n <= 1000; ++n) {
    const float r = static_cast<float>(n) * top + 1.0f;
    ASSERT_LE(static_cast<int32_t>(r), n) << n;
  }
}

TEST(Seeding, ReproducibleRule) {
  EXPECT_EQ(seedPairFor(1, 0), (SeedPair{506952200, 98}));
  EXPECT_EQ(seedPairFor(0, 0), (SeedPair{1, 1}));
  EXPECT_EQ(seedPairFor(4294967295u, 200).s1,
            static_cast<int32_t>(1 + (2654435761ull * 4294967295ull + 40503ull * 200) % 2147483562ull));
  Lecuyer g;
  g.seed(seedPairFor(1, 0));
  EXPECT_EQ(g.uniform(), 0.0240313299f);
  EXPECT_EQ(g.uniform(), 0.330602944f);
  EXPECT_EQ(g.uniform(), 0.423885673f);

  FakeClock clock;
  Seeder seeded(1u, clock);
  EXPECT_EQ(seeded.next(0), seedPairFor(1, 0));
  EXPECT_EQ(seeded.next(7), seedPairFor(1, 7));
}

TEST(Seeding, ClockSeedsNeverRepeatWithinAnExecution) {
  FakeClock clock;  // the same entropy every time: the worst case
  Seeder seeder(std::nullopt, clock);
  std::set<std::pair<int32_t, int32_t>> seen;
  for (uint32_t k = 0; k < 20000; ++k) {
    SeedPair p = seeder.next(k);
    ASSERT_GE(p.s1, 1);
    ASSERT_LE(p.s1, 2147483562);
    ASSERT_GE(p.s2, 1);
    ASSERT_LE(p.s2, 2147483398);
    ASSERT_TRUE(seen.insert({p.s1, p.s2}).second) << k;
  }
}

// A seeder restored in another process goes on with the pairs the first would have
// handed out: the same rule from a seed, and from the clock the second stream's count.
TEST(Seeding, ARestoredSeederGoesOnWhereTheFirstStopped) {
  FakeClock clock;
  for (std::optional<uint32_t> seed : {std::optional<uint32_t>(5u), std::optional<uint32_t>()}) {
    Seeder first(seed, clock);
    for (uint32_t k = 0; k < 10; ++k) first.next(k);
    const SeederState saved = first.state();
    EXPECT_EQ(saved.seed, seed);
    Seeder second(std::nullopt, clock);  // made without the seed: the state brings it
    second.restore(saved);
    EXPECT_EQ(second.seed(), seed);
    EXPECT_EQ(second.state(), saved);
    for (uint32_t k = 10; k < 20; ++k) EXPECT_EQ(second.next(k), first.next(k)) << k;
  }
  // From the clock, the pairs after a restore are new to the whole run.
  Seeder run(std::nullopt, clock);
  std::set<std::pair<int32_t, int32_t>> seen;
  for (uint32_t k = 0; k < 50; ++k) {
    const SeedPair p = run.next(k);
    seen.insert({p.s1, p.s2});
  }
  Seeder resumed(std::nullopt, clock);
  resumed.restore(run.state());
  for (uint32_t k = 50; k < 100; ++k) {
    const SeedPair p = resumed.next(k);
    EXPECT_TRUE(seen.insert({p.s1, p.s2}).second) << k;
  }
}

}  // namespace
}  // namespace mc
