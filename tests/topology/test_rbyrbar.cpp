/*
 * Checks the grain extents and diameters that grainDiameters computes, and the files that RBYRBAR
 * reads and writes around them. Sections are drawn as rows of digits and turned into labels by
 * sectionOf. The parameterized and full-size tests look at the tables directly; the file tests
 * first put a side file in place, because RBYRBAR takes the numbers of sides from it, and then
 * check the output or the error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/units.h"
#include "platform/files.h"
#include "platform/freeform.h"
#include "platform/tempdir.h"
#include "topology/rbyrbar.h"
#include "topology/workfile.h"

namespace mc {
namespace {

using Rows = std::vector<std::string>;  // rows P = 1.., one digit per column Q = 1..

// Rows must be non-empty and of equal length, as NY is taken from the first. Row and column
// indexes shift from 0 to 1, and a digit is the label itself, so labels stop at 9.
Section sectionOf(const Rows& rows, SectionSize& size) {
  Section s;
  size = {static_cast<int32_t>(rows.size()), static_cast<int32_t>(rows[0].size())};
  for (std::size_t p = 0; p < rows.size(); ++p)
    for (std::size_t q = 0; q < rows[p].size(); ++q)
      s(static_cast<int32_t>(p + 1), static_cast<int32_t>(q + 1)) = rows[p][q] - '0';
  return s;
}

struct Case {
  // Becomes part of the test's name, so it must be unique and hold no blanks or punctuation.
  std::string name;
  Rows rows;
  int32_t G, MAXP, MAXQ;
  // Half the sum of the two extents at the spacing of 1.0E-6 used here: extents 3 and 5 give 4.0,
  // extents 4 and 1 give 2.5.
  float D;
};

class RbyrbarCases : public ::testing::TestWithParam<Case> {};

TEST_P(RbyrbarCases, LongestRunsAndDiameter) {
  const Case& c = GetParam();
  SectionSize size;
  const Section INDX = sectionOf(c.rows, size);
  // The highest label in the drawing serves as the number of grains, so labels should run from 1
  // without gaps.
  int32_t NGRAIN = 0;
  for (int32_t P = 1; P <= size.NX; ++P)
    for (int32_t Q = 1; Q <= size.NY; ++Q) NGRAIN = std::max(NGRAIN, INDX(P, Q));
  auto t = std::make_unique<RbyrbarTables>();
  grainDiameters(INDX, NGRAIN, size, 1.0E-6f, *t);
  // The tables count from 0, so grain G is at G - 1.
  EXPECT_EQ(t->MAXP[c.G - 1], c.MAXP);
  EXPECT_EQ(t->MAXQ[c.G - 1], c.MAXQ);
  EXPECT_FLOAT_EQ(t->DGRAIN[c.G - 1], c.D);
}

INSTANTIATE_TEST_SUITE_P(
    Grains, RbyrbarCases,
    ::testing::Values(
        Case{"OnePoint", {"111", "121", "111"}, 2, 1, 1, 1.0f},
        Case{"Rectangle3x5", {"1111111", "1222221", "1222221", "1222221", "1111111"}, 2, 3, 5,
             4.0f},
        // Grain 2 crosses the line Q = 1 as pieces of 2 and 3 points: 2 + 3 - 2 + 1.
        Case{"TwoPiecesOnALine", {"2", "2", "1", "2", "2", "2"}, 2, 4, 1, 2.5f}),
    [](const auto& info) { return info.param.name; });

TEST(RbyrbarFull, OneGrainOf100x100) {
  auto t = std::make_unique<RbyrbarTables>();
  auto INDX = std::make_unique<Section>();
  INDX->fill(1);
  grainDiameters(*INDX, 1, {100, 100}, 1.0E-6f, *t);
  EXPECT_EQ(t->MAXP[0], 100);
  EXPECT_EQ(t->MAXQ[0], 100);
  EXPECT_FLOAT_EQ(t->DGRAIN[0], 100.0f);
}

struct RbyrbarFiles : ::testing::Test {
  // Declared before files, which is built from its path; members are also destroyed in reverse
  // order, so the directory outlives the Files object.
  testing::TempDir dir;
  Files files{PathMapper(dir.path())};
  std::unique_ptr<RbyrbarTables> t = std::make_unique<RbyrbarTables>();
  std::string read(std::string_view name) { return testing::slurp(files.paths().resolve(name)); }
};

TEST_F(RbyrbarFiles, WritesDiameterRatiosAndSidesAgainstDiameter) {
  SectionSize size;
  const Section INDX = sectionOf({"111", "121", "111"}, size);
  testing::spit(files.paths().resolve(kSideFile, true), " 1 5\n 2 1\n");
  // Grain 1 has extents 3 and 3, so its diameter is 3 and its ratio to the average of 2.0 is 1.5.
  // Grain 2 is one point: 1 and 0.5.
  RBYRBAR(INDX, 2, 1, size, 1.0E-6f, 2.0f, *t, files);
  EXPECT_EQ(read(kRbyrFile),
            std::string(Record().integer(1).real(3.0f).real(1.5f).view()) + "\n" +
                std::string(Record().integer(2).real(1.0f).real(0.5f).view()) + "\n");
  EXPECT_EQ(read(kAvgEdgFile),
            std::string(Record().integer(1).real(5.0f).real(3.0f).view()) + "\n" +
                std::string(Record().integer(2).real(1.0f).real(1.0f).view()) + "\n");
  for (int u : {unit::kSide, unit::kRbyr, unit::kAvgEdg}) EXPECT_FALSE(files.connected(u));
}

TEST_F(RbyrbarFiles, ShortOrDamagedSideFileRaisesIoError) {
  SectionSize size;
  const Section INDX = sectionOf({"12"}, size);
  // With two grains, the first text lacks the second record and the other has a word in place of a
  // number.
  for (const std::string& text : {std::string(" 1 1\n"), std::string(" 1 1\n 2 four\n")}) {
    testing::spit(files.paths().resolve(kSideFile, true), text);
    EXPECT_THROW(
        {
          try {
            RBYRBAR(INDX, 2, 1, size, 1.0E-6f, 1.0f, *t, files);
          } catch (const IoError& e) {
            EXPECT_EQ(e.file(), std::string(kSideFile));
            // Thrown on so that the enclosing EXPECT_THROW still sees the error after its file
            // name has been checked.
            throw;
          }
        },
        IoError);
    // The side file must be closed on the error path too.
    EXPECT_FALSE(files.connected(unit::kSide));
  }
}

}  // namespace
}  // namespace mc
