// The numbers drawn ahead are the generator's own, and the generator is left just
// after the last one used; the vector code and the plain code give the same numbers,
// sites and candidates.
#include <gtest/gtest.h>

#include <memory>

#include "engine/drawbuffer.h"

namespace mc {
namespace {

const SeedPair kSeeds[] = {SeedPair{1, 1}, seedPairFor(7, 3), SeedPair{2147483562, 2147483398}};

TEST(DrawBuffer, SameNumbersAndStateAsTheGenerator) {
  for (DrawPath path : {DrawPath::Best, DrawPath::Plain})
    for (SeedPair seed : kSeeds) {
      Lecuyer ref;
      ref.seed(seed);
      auto draws = std::make_unique<DrawBuffer>(ref, path);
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

// The vector code steps each state as floor(s a / m) worked out in doubles; that is
// closest to failing where s a lies just above or just below a multiple of m. Seeded
// with such states, the first numbers must still be the generator's own.
TEST(DrawBuffer, StatesNextToAMultipleOfTheModulus) {
  auto near = [](int64_t a, int64_t m, int64_t k, bool above) {
    return static_cast<int32_t>(above ? (k * m + a - 1) / a : k * m / a);
  };
  for (int64_t k = 1; k < Lecuyer::kA1; k += 7)
    for (bool above : {false, true}) {
      Lecuyer ref;
      ref.seed({near(Lecuyer::kA1, Lecuyer::kM1, k, above), near(Lecuyer::kA2, Lecuyer::kM2, k, !above)});
      auto draws = std::make_unique<DrawBuffer>(ref, DrawPath::Best);
      for (int n = 0; n < 2; ++n) ASSERT_EQ(draws->next(), ref.uniform()) << k << " " << above;
    }
}

// What an attempt reads from the buffer, as the model computes it from the numbers.
TEST(DrawBuffer, VectorAndPlainCodeAgree) {
  const AttemptGeometry geometries[] = {{100, 100, 100, 26, 102, 102 * 102},
                                        {7, 5, 9, 13, 9, 9 * 7},
                                        {1, 1, 1, 1, 3, 3 * 3},
                                        {6, 4, 5, 26, 8, 8 * 6, Boundary::kPeriodic}};
  for (const AttemptGeometry& g : geometries)
    for (SeedPair seed : kSeeds) {
      Lecuyer rng;
      rng.seed(seed);
      auto best = std::make_unique<DrawBuffer>(rng, g, DrawPath::Best);
      auto plain = std::make_unique<DrawBuffer>(rng, g, DrawPath::Plain);
      Lecuyer ref = rng;
      for (int n = 0; n < 6000; ++n) {
        best->ensureAhead();
        plain->ensureAhead();
        for (int a = 0; a < 3; ++a) {
          ASSERT_EQ(best->peek(a), plain->peek(a)) << n;
          ASSERT_EQ(best->site(a), plain->site(a)) << n;
          ASSERT_EQ(best->candidate(a), plain->candidate(a)) << n;
        }
        Lecuyer look = ref;
        const float r1 = look.uniform(), r2 = look.uniform(), r3 = look.uniform();
        const int32_t i = static_cast<int32_t>(static_cast<float>(g.NX) * r1 + 1.0f);
        const int32_t j = static_cast<int32_t>(static_cast<float>(g.NY) * r2 + 1.0f);
        const int32_t k = static_cast<int32_t>(static_cast<float>(g.NZ) * r3 + 1.0f);
        const bool face = i == 1 || i == g.NX || j == 1 || j == g.NY || k == 1 || k == g.NZ;
        ASSERT_EQ(plain->site(0), 2 * (i + g.sj * j + g.sk * k) + (face ? 1 : 0)) << n;
        ASSERT_EQ(plain->candidate(0),
                  static_cast<int32_t>(static_cast<float>(g.NNEIGH) * r1 * 0.999999f + 1.0f));
        ASSERT_EQ(plain->values()[0], r1);
        // Attempts use four or five numbers.
        const int used = 4 + (n % 3 == 0);
        best->skip(used);
        plain->skip(used);
        for (int m = 0; m < used; ++m) ref.uniform();
        ASSERT_EQ(best->state(), ref.state()) << n;
        ASSERT_EQ(plain->state(), ref.state()) << n;
      }
    }
}

}  // namespace
}  // namespace mc
