#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "topology/labelling.h"

namespace mc {
namespace {

struct Grids {
  Section IQSEC, INDX;
  LabelTable USED{}, RENAME{};
  int32_t LABEL = 0, LOLD = 0;
};

// Rows are P (top to bottom), characters are Q; each letter an orientation.
SectionSize fill(Section& s, const std::vector<std::string>& rows) {
  SectionSize size{static_cast<int32_t>(rows.size()), static_cast<int32_t>(rows[0].size())};
  for (int32_t P = 1; P <= size.NX; ++P)
    for (int32_t Q = 1; Q <= size.NY; ++Q) s(P, Q) = rows[P - 1][Q - 1] - 'a' + 1;
  return size;
}

std::vector<std::vector<int32_t>> rowsOf(const Section& s, SectionSize size) {
  std::vector<std::vector<int32_t>> r(size.NX);
  for (int32_t P = 1; P <= size.NX; ++P)
    for (int32_t Q = 1; Q <= size.NY; ++Q) r[P - 1].push_back(s(P, Q));
  return r;
}

struct Case {
  const char* name;
  std::vector<std::string> section;
  std::vector<std::vector<int32_t>> indx;
  int32_t ngrain;
};

TEST(NumberGrains, WorkedSections) {
  const std::vector<Case> cases = {
      {"one orientation", {"aaa", "aaa"}, {{1, 1, 1}, {1, 1, 1}}, 1},
      {"two halves", {"aabb", "aabb", "aabb"}, {{1, 1, 2, 2}, {1, 1, 2, 2}, {1, 1, 2, 2}}, 2},
      {"corner touching", {"ab", "ba"}, {{1, 2}, {2, 1}}, 2},
      {"centre", {"aaa", "aba", "aaa"}, {{1, 1, 1}, {1, 2, 1}, {1, 1, 1}}, 2},
      {"4x4", {"abab", "abab", "abab", "aaab"},
       {{1, 2, 1, 3}, {1, 2, 1, 3}, {1, 2, 1, 3}, {1, 1, 1, 3}}, 3},
      // (3,3) keeps a label of its own: label 1 reaches (3,2) only after (3,3) was
      // visited for the last time.
      {"5x5 own label", {"aaaaa", "bbbba", "aaaba", "abbba", "aaaaa"},
       {{1, 1, 1, 1, 1}, {2, 2, 2, 2, 1}, {1, 1, 3, 2, 1}, {1, 2, 2, 2, 1}, {1, 1, 1, 1, 1}},
       3},
      {"one point", {"a"}, {{1}}, 1},
      {"one column", {"a", "b", "b", "a"}, {{1}, {2}, {2}, {3}}, 3},
      // '`' is orientation 0, a particle: a cluster of them is a grain of the section,
      // and a particle wall parts a grain in two.
      {"particles", {"a`a", "a`a", "aaa"}, {{1, 2, 1}, {1, 2, 1}, {1, 1, 1}}, 2},
      {"particle wall", {"a`a", "a`a", "a`a"}, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, 3},
  };
  auto g = std::make_unique<Grids>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SectionSize size = fill(g->IQSEC, c.section);
    const int32_t n = numberGrains(g->IQSEC, size, g->INDX, g->USED, g->RENAME, g->LABEL, g->LOLD);
    EXPECT_EQ(n, c.ngrain);
    EXPECT_EQ(rowsOf(g->INDX, size), c.indx);
  }
}

TEST(NumberGrains, FirstPassOfTheFourByFourSection) {
  auto g = std::make_unique<Grids>();
  const SectionSize size = fill(g->IQSEC, {"abab", "abab", "abab", "aaab"});
  g->INDX = Section{};
  g->LABEL = 1;
  g->INDX(1, 1) = 1;
  labelFirstPass(g->IQSEC, size, g->INDX, g->LABEL, g->LOLD);
  EXPECT_EQ(rowsOf(g->INDX, size),
            (std::vector<std::vector<int32_t>>{{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 1, 4},
                                               {1, 1, 1, 4}}));
  relaxLabels(g->IQSEC, size, g->INDX);
  EXPECT_EQ(rowsOf(g->INDX, size),
            (std::vector<std::vector<int32_t>>{{1, 2, 1, 4}, {1, 2, 1, 4}, {1, 2, 1, 4},
                                               {1, 1, 1, 4}}));
}

TEST(NumberGrains, WithdrawnLabelIsIssuedAgain) {
  // At (2,5) the first pass joins the b run (2,3)..(2,5) to label 3 and sets LABEL
  // back to 4 while (2,3) and (2,4) still hold 5; at (3,4) label 5 is issued again, to
  // an a point. The sweeps sort most of it out, but the b point (4,5) ends with the a
  // grain's number 4 although it touches the b point (5,4) of grain 3. The numbering
  // keeps this (rare) behaviour.
  auto g = std::make_unique<Grids>();
  const SectionSize size =
      fill(g->IQSEC, {"baaab", "aabbb", "abbaa", "bbaab", "bbaba", "bbbaa"});
  g->INDX = Section{};
  g->LABEL = 1;
  g->INDX(1, 1) = 1;
  labelFirstPass(g->IQSEC, size, g->INDX, g->LABEL, g->LOLD);
  EXPECT_EQ(rowsOf(g->INDX, size),
            (std::vector<std::vector<int32_t>>{{1, 2, 2, 2, 3},
                                               {2, 2, 5, 3, 3},
                                               {2, 5, 5, 5, 5},
                                               {5, 5, 5, 5, 7},
                                               {5, 5, 5, 8, 9},
                                               {5, 5, 5, 9, 9}}));
  EXPECT_EQ(numberGrains(g->IQSEC, size, g->INDX, g->USED, g->RENAME, g->LABEL, g->LOLD), 4);
  EXPECT_EQ(rowsOf(g->INDX, size),
            (std::vector<std::vector<int32_t>>{{1, 2, 2, 2, 3},
                                               {2, 2, 3, 3, 3},
                                               {2, 3, 3, 4, 4},
                                               {3, 3, 4, 4, 4},
                                               {3, 3, 4, 3, 4},
                                               {3, 3, 3, 4, 4}}));
}

TEST(CompactLabels, GapsAreFilledInOrder) {
  auto g = std::make_unique<Grids>();
  // Labels 2, 5, 9, 10 in use: they become 1, 2, 3, 4 in their order.
  const SectionSize size{2, 3};
  const int32_t labels[2][3] = {{5, 2, 9}, {10, 9, 2}};
  for (int32_t P = 1; P <= 2; ++P)
    for (int32_t Q = 1; Q <= 3; ++Q) g->INDX(P, Q) = labels[P - 1][Q - 1];
  g->USED.fill(7);  // stale entries from an earlier call are cleared
  compactLabels(g->INDX, size, 10, g->USED, g->RENAME);
  EXPECT_EQ(rowsOf(g->INDX, size), (std::vector<std::vector<int32_t>>{{2, 1, 3}, {4, 3, 1}}));
}

TEST(NumberGrains, CheckerboardHasTwoGrains) {
  auto g = std::make_unique<Grids>();
  std::vector<std::string> rows;
  for (int P = 0; P < 20; ++P) {
    std::string r;
    for (int Q = 0; Q < 20; ++Q) r += ((P + Q) % 2) ? 'b' : 'a';
    rows.push_back(r);
  }
  const SectionSize size = fill(g->IQSEC, rows);
  EXPECT_EQ(numberGrains(g->IQSEC, size, g->INDX, g->USED, g->RENAME, g->LABEL, g->LOLD), 2);
}

}  // namespace
}  // namespace mc
