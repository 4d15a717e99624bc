// The numbers drawn ahead are the generator's own, and the generator is left just
// after the last one used.
#include <gtest/gtest.h>

#include <memory>

#include "engine/drawbuffer.h"

namespace mc {
namespace {

TEST(DrawBuffer, SameNumbersAndStateAsTheGenerator) {
  for (SeedPair seed : {SeedPair{1, 1}, seedPairFor(7, 3), SeedPair{2147483562, 2147483398}}) {
    Lecuyer ref;
    ref.seed(seed);
    auto draws = std::make_unique<DrawBuffer>(ref);
    for (int n = 0; n < 5000; ++n) {  // several refills, at varying positions
      draws->ensureAhead();
      const float ahead = draws->peek(n % DrawBuffer::kAhead);
      Lecuyer look = ref;
      for (int m = 0; m < n % DrawBuffer::kAhead; ++m) look.uniform();
      ASSERT_EQ(ahead, look.uniform()) << n;
      ASSERT_EQ(draws->next(), ref.uniform()) << n;
      ASSERT_EQ(draws->state(), ref.state()) << n;
    }
  }
}

}  // namespace
}  // namespace mc
