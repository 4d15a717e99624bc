/*
 * Checks how frequencyTally sorts values into classes by a row of cut points, and which inputs it
 * refuses. A class includes its upper cut, and the last class also takes whatever lies above the
 * final cut.
 */
#include "platform/tally.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace mc {
namespace {

constexpr std::array<float, 17> kCuts = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.2f, 1.4f, 1.6f, 1.8f,
                                         2.0f, 2.2f, 2.4f, 2.6f, 2.8f, 3.0f, 3.2f, 3.4f};

// Tallies one value alone, so a single entry becomes 1, and returns that class counted from 1, or
// 0 if none was hit. The table starts uninitialized because the tally clears it.
int classOf(float v) {
  std::array<float, 17> table;
  frequencyTally(1, std::span(&v, 1), kCuts, table);
  for (int j = 0; j < 17; ++j)
    if (table[j] == 1.0f) return j + 1;
  return 0;
}

TEST(Tally, ClassBoundaries) {
  struct Case {
    float v;
    int cls;
  };
  // 0.2f still belongs to class 1 and the next float above it to class 2.
  const Case cases[] = {{0.0f, 1},  {0.2f, 1},  {std::nextafter(0.2f, 1.0f), 2}, {1.0f, 5},
                        {3.2f, 16}, {3.25f, 17}, {3.4f, 17},      {-1.0f, 1},
                        {INFINITY, 17}};
  for (const auto& c : cases) EXPECT_EQ(classOf(c.v), c.cls) << c.v;
}

TEST(Tally, ClearsTheTableAndCountsEveryValue) {
  std::array<float, 17> table;
  // Stale nines would show up in the sums if the counts were added to old contents.
  table.fill(9.0f);
  const float x[] = {0.1f, 0.3f, 0.3f, 5.0f, 7.0f};
  frequencyTally(5, x, kCuts, table);
  EXPECT_EQ(table[0], 1.0f);
  EXPECT_EQ(table[1], 2.0f);
  EXPECT_EQ(table[16], 2.0f);
  float total = 0;
  for (float t : table) total += t;
  EXPECT_EQ(total, 5.0f);
}

TEST(Tally, PreconditionsEndWithTheTallyMessage) {
  std::array<float, 17> table;
  const float x[] = {1.0f, NAN};
  try {
    frequencyTally(0, x, kCuts, table);
    FAIL();
  } catch (const TallyError& e) {
    EXPECT_EQ(std::string(e.what()), "NOBS = 0.  There must be at least one observation.");
  }
  try {
    frequencyTally(2, x, kCuts, table);
    FAIL();
  } catch (const TallyError& e) {
    EXPECT_EQ(std::string(e.what()), "X contains missing values.  Missing values are not allowed.");
  }
  // Equal neighbours break the strictly rising order of the cuts. With a count of 1 the NaN in x
  // lies outside the observations, so the cuts alone cause the error.
  const std::array<float, 3> badCuts = {1.0f, 1.0f, 2.0f};
  std::array<float, 3> small;
  EXPECT_THROW(frequencyTally(1, x, badCuts, small), TallyError);
}

}  // namespace
}  // namespace mc
