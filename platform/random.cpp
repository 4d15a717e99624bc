#include "platform/random.h"

namespace mc {
namespace {

uint64_t splitmix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

SeedPair seedPairFor(uint32_t N, uint32_t k) {
  uint64_t n = N, kk = k;
  uint64_t s1 = 1 + ((2654435761ull * n + 40503ull * kk) % 2147483562ull);
  uint64_t s2 = 1 + ((97ull * n + 7919ull * kk) % 2147483398ull);
  return {static_cast<int32_t>(s1), static_cast<int32_t>(s2)};
}

SeedPair Seeder::next(uint32_t k) {
  if (seed_) return seedPairFor(*seed_, k);
  // The first seed of the second stream comes from the clock; after that it steps by
  // one per seeding, so no two seedings of one execution share a pair, however close
  // together they come. The first stream takes fresh clock entropy every time.
  if (counter_ == 0) base_ = splitmix(clock_.entropy());
  uint64_t s1 = 1 + splitmix(clock_.entropy() ^ (counter_ << 32)) % 2147483562ull;
  uint64_t s2 = 1 + (base_ + counter_) % 2147483398ull;
  ++counter_;
  return {static_cast<int32_t>(s1), static_cast<int32_t>(s2)};
}

}  // namespace mc
