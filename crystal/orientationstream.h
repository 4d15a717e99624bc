// The random numbers of a run's crystal orientations: a SplitMix64 stream of its own,
// seeded from the run's seed, so that the Monte Carlo generators' numbers stay as they
// are. Reproducible on every platform (integer arithmetic only up to the last step).
#pragma once

#include <cmath>
#include <cstdint>

namespace mc {

class OrientationStream {
 public:
  explicit OrientationStream(uint64_t seed) : s_(seed) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1), 53 bits.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Standard normal (Box-Muller, one of the pair).
  double normal() {
    const double u1 = 1.0 - uniform();  // (0, 1]
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
  }

 private:
  uint64_t s_;
};

}  // namespace mc
