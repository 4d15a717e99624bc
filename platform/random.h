// Uniform random numbers from L'Ecuyer's 1988 combined multiplicative generator
// (multipliers 40014 and 40692, moduli 2147483563 and 2147483399), and its seeding:
// reproducible from a user's seed N, or fresh from the clock without ever repeating a
// seed pair within one execution.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/clock.h"

namespace mc {

struct SeedPair {
  int32_t s1 = 1, s2 = 1;  // s1 in 1..2147483562, s2 in 1..2147483398
  bool operator==(const SeedPair&) const = default;
};

class Lecuyer {
 public:
  static constexpr int64_t kM1 = 2147483563, kM2 = 2147483399;
  static constexpr int64_t kA1 = 40014, kA2 = 40692;
  // The largest value uniform() returns: 1 - 2^-23. Rounding z x 4.656613e-10 can give
  // 1.0 for the top values of z, and even 1 - 2^-24 makes trunc(N x r + 1) = N + 1 in
  // 32-bit arithmetic for N a power of two.
  static constexpr float kMaxUniform = 0.99999988079071044921875f;

  void seed(SeedPair p) { s1_ = p.s1; s2_ = p.s2; }
  SeedPair state() const { return {s1_, s2_}; }
  // The next combined value z in 1..2147483562.
  int32_t nextZ() {
    s1_ = static_cast<int32_t>((kA1 * s1_) % kM1);
    s2_ = static_cast<int32_t>((kA2 * s2_) % kM2);
    int32_t z = s1_ - s2_;
    if (z < 1) z += static_cast<int32_t>(kM1 - 1);
    return z;
  }
  // A real in (0, 1): z x 4.656613e-10 in double, rounded once to float, capped.
  float uniform() { return toUniform(nextZ()); }
  static float toUniform(int32_t z) {
    float r = static_cast<float>(static_cast<double>(z) * 4.656613e-10);
    return r > kMaxUniform ? kMaxUniform : r;
  }

 private:
  int32_t s1_ = 1, s2_ = 1;
};

// The reproducible seed pair of seeding number k (k = 0 at run start, k = MCSTEP at the
// re-seed opening that step) for the user's seed N:
// s1 = 1 + ((2654435761 N + 40503 k) mod 2147483562), s2 = 1 + ((97 N + 7919 k) mod 2147483398).
SeedPair seedPairFor(uint32_t N, uint32_t k);

// What a Seeder has handed out so far: enough to go on with the same seeds (or, from
// the clock, without repeating a pair) in another process.
struct SeederState {
  std::optional<uint32_t> seed;
  uint64_t counter = 0;  // clock seedings so far
  uint64_t base = 0;     // the second stream's start, from the first clock seeding
  bool operator==(const SeederState&) const = default;
};

// Hands out the seed pairs of one execution: the reproducible rule when a seed is
// given, otherwise clock entropy mixed with a counter so that no pair repeats.
class Seeder {
 public:
  Seeder(std::optional<uint32_t> seed, Clock& clock) : seed_(seed), clock_(clock) {}
  SeedPair next(uint32_t k);
  std::optional<uint32_t> seed() const { return seed_; }
  SeederState state() const { return {seed_, counter_, base_}; }
  // Goes on from `s` (a run continued from a checkpoint); the seed comes with it.
  void restore(const SeederState& s) {
    seed_ = s.seed;
    counter_ = s.counter;
    base_ = s.base;
  }

 private:
  std::optional<uint32_t> seed_;
  Clock& clock_;
  uint64_t counter_ = 0;
  uint64_t base_ = 0;
};

}  // namespace mc
