// The random numbers of the parallel engine: one stream per lattice block and step
// (xoshiro128**, seeded through splitmix64 from the step's seed pair and the block's
// index), so the numbers a site sees never depend on which thread works on it.
#pragma once

#include <cstdint>

#include "platform/random.h"

namespace mc {

class BlockStream {
 public:
  // The stream of block `index` under the step key `key`.
  BlockStream(uint64_t key, uint64_t index) { seed(key, index); }
  BlockStream() = default;

  void seed(uint64_t key, uint64_t index) {
    uint64_t x = key ^ (0xD1B54A32D192ED03ull * (index + 1));
    for (int w = 0; w < 4; w += 2) {
      const uint64_t v = splitmix64(x);
      s_[w] = static_cast<uint32_t>(v);
      s_[w + 1] = static_cast<uint32_t>(v >> 32);
    }
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
  }

  uint32_t next() {
    const uint32_t result = rotl(s_[1] * 5u, 7) * 9u;
    const uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 11);
    return result;
  }

  // A whole number in 0..n-1 (n >= 1), by multiplying out the 32-bit draw.
  uint32_t below(uint32_t n) {
    return static_cast<uint32_t>((static_cast<uint64_t>(next()) * n) >> 32);
  }

  // The acceptance number of an uphill move, 1..2147483647.
  int32_t acceptanceNumber() { return static_cast<int32_t>(below(2147483647u)) + 1; }

 private:
  static uint32_t rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
  static uint64_t splitmix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t s_[4] = {1, 0, 0, 0};
};

// The key of a step's streams from the seed pair the run hands out for that step.
inline uint64_t stepKey(SeedPair s) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(s.s1)) << 32) |
         static_cast<uint32_t>(s.s2);
}

}  // namespace mc
