/*
 * Checks how the boundary points of a labelled section are found, ordered into outlines and
 * written to three text files. Small sections are built in memory as label 1 with some points
 * relabelled, then passed to findBoundaryPoints and traceOutlines in that order, both working on
 * the same tables. Outlines are compared as ordered lists, so a right set of points in a wrong
 * order fails. The file test calls PNTSINGRN under a temporary directory and reads the results
 * back from disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/units.h"
#include "platform/files.h"
#include "topology/pntsingrn.h"

namespace mc {
namespace {

using Points = std::vector<std::pair<int32_t, int32_t>>;

struct Fixture {
  Section INDX;
  SectionSize size;
  PntsingrnTables t;
};

// A section of label 1 with the given points set to other labels.
std::unique_ptr<Fixture> section(int32_t NX, int32_t NY,
                                 const std::vector<std::pair<std::pair<int, int>, int>>& other) {
  auto f = std::make_unique<Fixture>();
  f->size = {NX, NY};
  for (int32_t P = 1; P <= NX; ++P)
    for (int32_t Q = 1; Q <= NY; ++Q) f->INDX(P, Q) = 1;
  // Runs after the fill with 1, which would otherwise wipe these labels out. If a point is listed
  // twice, the last entry wins.
  for (const auto& [pq, L] : other) f->INDX(pq.first, pq.second) = L;
  return f;
}

// Picks the records of label L out of the shared list OL, OP, OQ, of which the first NOREC entries
// are in use. Their order is kept, so the result shows the path the tracer took.
Points outline(const PntsingrnTables& t, int32_t L) {
  Points out;
  for (int32_t k = 0; k < t.NOREC; ++k)
    if (t.OL[k] == L) out.emplace_back(t.OP[k], t.OQ[k]);
  return out;
}

// The tests call this after traceOutlines: tracing must leave its marks at zero again.
bool markAllZero(const PntsingrnTables& t) {
  for (int32_t v : t.MARK.v)
    if (v != 0) return false;
  return true;
}

// An 11 x 11 section of label 1 with a 3 x 3 block of label 2 at its centre, P and Q 5 to 7, well
// away from the section's edge.
std::unique_ptr<Fixture> blockSection() {
  std::vector<std::pair<std::pair<int, int>, int>> block;
  for (int P = 5; P <= 7; ++P)
    for (int Q = 5; Q <= 7; ++Q) block.push_back({{P, Q}, 2});
  return section(11, 11, block);
}

TEST(Outlines, GrainWithBlockInside) {
  auto f = blockSection();
  findBoundaryPoints(f->INDX, 2, f->size, f->t);
  // 40 points on the edge of the section plus the 16 around the block, 5 x 5 - 3 x 3. The 16
  // include points that touch the block only diagonally, such as (4, 4).
  EXPECT_EQ(f->t.NBND[1], 56);
  EXPECT_EQ(f->t.NBND[2], 8);
  // The middle of the block has neighbours of its own label alone, so it is no boundary point;
  // that leaves 8 of the block's 9.
  EXPECT_EQ(f->t.IBOUND(6, 6), 0);
  traceOutlines(f->INDX, 2, f->size, f->t);
  EXPECT_EQ(outline(f->t, 2),
            (Points{{5, 5}, {5, 6}, {5, 7}, {6, 7}, {7, 7}, {7, 6}, {7, 5}, {6, 5}}));
  // The expected path round the section takes each corner once: 11 + 10 + 10 + 9 = 40 points.
  Points edge;
  for (int Q = 1; Q <= 11; ++Q) edge.emplace_back(1, Q);
  for (int P = 2; P <= 11; ++P) edge.emplace_back(P, 11);
  for (int Q = 10; Q >= 1; --Q) edge.emplace_back(11, Q);
  for (int P = 10; P >= 2; --P) edge.emplace_back(P, 1);
  EXPECT_EQ(outline(f->t, 1), edge);
  // The outline of grain 1 is shorter than its 56 boundary points, because the 16 around the block
  // are not on the outer path.
  EXPECT_EQ(f->t.NPTS[1], 40);
  EXPECT_EQ(f->t.NPTS[2], 8);
  EXPECT_TRUE(markAllZero(f->t));
}

TEST(Outlines, EachTracingRuleOnAFourByFourSection) {
  // One point of label 2 on the edge of the section forces the outline of label 1 to turn inwards
  // there. The expected lists hold the full path, including points picked up late: with label 2 at
  // (1, 3), the cut-off corner (1, 4) comes last.
  struct Case {
    const char* rule;
    std::pair<int, int> grain2;
    Points outline1;
  };
  const std::vector<Case> cases = {
      {"diagonal search 1", {2, 4},
       {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {3, 3}, {3, 4}, {4, 4}, {4, 3}, {4, 2}, {4, 1},
        {3, 1}, {2, 1}}},
      {"diagonal search 2", {1, 3},
       {{1, 1}, {1, 2}, {2, 2}, {2, 3}, {2, 4}, {3, 4}, {4, 4}, {4, 3}, {4, 2}, {4, 1}, {3, 1},
        {2, 1}, {1, 4}}},
      {"diagonal search 3", {4, 3},
       {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {3, 3}, {3, 2}, {4, 2}, {4, 1},
        {3, 1}, {2, 1}}},
      {"first-row walk", {4, 2},
       {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {4, 3}, {3, 3}, {3, 2}, {3, 1},
        {4, 1}, {2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    auto f = section(4, 4, {{c.grain2, 2}});
    findBoundaryPoints(f->INDX, 2, f->size, f->t);
    // 11 edge points are left to label 1, and two interior points touch the odd one. For (2, 4)
    // these are (2, 3) and (3, 3).
    EXPECT_EQ(f->t.NBND[1], 13);
    traceOutlines(f->INDX, 2, f->size, f->t);
    EXPECT_EQ(outline(f->t, 1), c.outline1);
    // The one-point grain is its own outline.
    EXPECT_EQ(outline(f->t, 2), (Points{c.grain2}));
    EXPECT_EQ(f->t.NPTS[2], 1);
    EXPECT_TRUE(markAllZero(f->t));
  }
}

// The smallest section: its one point has no neighbours to step to and must still give an outline
// of one point.
TEST(Outlines, SinglePointSection) {
  auto f = section(1, 1, {});
  findBoundaryPoints(f->INDX, 1, f->size, f->t);
  traceOutlines(f->INDX, 1, f->size, f->t);
  EXPECT_EQ(outline(f->t, 1), (Points{{1, 1}}));
}

std::vector<std::string> readLines(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string s; std::getline(in, s);) lines.push_back(s);
  return lines;
}

// The integers of each line, for comparing records without their spacing.
std::vector<std::vector<int>> records(const std::filesystem::path& p) {
  std::vector<std::vector<int>> out;
  for (const std::string& line : readLines(p)) {
    std::istringstream in(line);
    std::vector<int> r;
    // Stops at the first item that is not an integer; an empty line gives an empty record.
    for (int v; in >> v;) r.push_back(v);
    out.push_back(r);
  }
  return out;
}

class PntsingrnFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("mc_pntsingrn_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted earlier run may have left under the same name, so that old files
    // cannot satisfy the checks.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "MC" / "temp");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path temp(const char* name) const { return root_ / "MC" / "temp" / name; }
  std::filesystem::path root_;
};

TEST_F(PntsingrnFiles, WritesTheThreeFilesAndReplacesThemOnTheNextCall) {
  Files files{PathMapper(root_)};
  auto f = blockSection();
  PNTSINGRN(f->INDX, 2, 10, f->size, f->t, files);
  // The three units must be closed again on return, so that the files can be read here and
  // rewritten by the next call.
  EXPECT_FALSE(files.connected(unit::kBoundGrns));
  EXPECT_FALSE(files.connected(unit::kGrnNum));
  EXPECT_FALSE(files.connected(unit::kNoGrns));

  const auto bound = records(temp("boundgrns.dat"));
  // 56 + 8 boundary points. A fatal check, since the lines below index into the records.
  ASSERT_EQ(bound.size(), 64u);
  EXPECT_EQ(bound.front(), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(bound[1], (std::vector<int>{1, 1, 2}));
  // Records are grouped by label, so the first of label 2 follows the 56 of label 1.
  EXPECT_EQ(bound[56], (std::vector<int>{2, 5, 5}));
  // Within a label this file runs in scan order and ends at (7, 7), whereas the traced outline of
  // the block ends at (6, 5).
  EXPECT_EQ(bound.back(), (std::vector<int>{2, 7, 7}));
  const auto grn = records(temp("grnnum.dat"));
  ASSERT_EQ(grn.size(), 48u);
  EXPECT_EQ(grn[40], (std::vector<int>{2, 5, 5}));
  EXPECT_EQ(records(temp("nogrns.dat")), (std::vector<std::vector<int>>{{1, 40}, {2, 8}}));
  const auto lines = readLines(temp("nogrns.dat"));
  // The layout that records() ignores: one blank, then two fields of twelve columns.
  EXPECT_EQ(lines[0], std::string(" ") + "           1          40");

  // A second, smaller section leaves nothing of the first.
  auto g = section(2, 2, {{{2, 2}, 2}});
  PNTSINGRN(g->INDX, 2, 20, g->size, g->t, files);
  // On this section scan order and tracing order agree, so both point files hold the same four
  // records.
  EXPECT_EQ(records(temp("boundgrns.dat")),
            (std::vector<std::vector<int>>{{1, 1, 1}, {1, 1, 2}, {1, 2, 1}, {2, 2, 2}}));
  EXPECT_EQ(records(temp("grnnum.dat")),
            (std::vector<std::vector<int>>{{1, 1, 1}, {1, 1, 2}, {1, 2, 1}, {2, 2, 2}}));
  EXPECT_EQ(records(temp("nogrns.dat")), (std::vector<std::vector<int>>{{1, 3}, {2, 1}}));
}

}  // namespace
}  // namespace mc
