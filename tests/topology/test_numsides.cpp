/*
 * Checks how the sides, corners and neighbour means of grains in a section are computed. One table
 * of worked cases feeds two layers: numsidesInMemory() gets the outlines as arrays, while
 * NUMSIDES() reads them from files and writes its results to files. The file tests also put the
 * outline tracer in front, and check that repeated calls leave no old records and that damaged
 * input raises IoError with the units closed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/units.h"
#include "platform/files.h"
#include "platform/freeform.h"
#include "platform/tempdir.h"
#include "topology/numsides.h"
#include "topology/pntsingrn.h"
#include "topology/workfile.h"

namespace mc {
namespace {

using Rows = std::vector<std::vector<int32_t>>;  // rows P = 1.., columns Q = 1..
struct Pt {
  int32_t P, Q;
};

// Shifts from 0-based rows to the 1-based section: rows[0][0] becomes s(1, 1).
Section sectionOf(const Rows& rows) {
  Section s;
  for (std::size_t p = 0; p < rows.size(); ++p)
    for (std::size_t q = 0; q < rows[p].size(); ++q)
      s(static_cast<int32_t>(p + 1), static_cast<int32_t>(q + 1)) = rows[p][q];
  return s;
}

// The outline of the whole edge of an NX x NY section, as the tracing walks it.
std::vector<Pt> edgeOutline(int32_t NX, int32_t NY) {
  // Each loop starts one past the corner where the last one ended, so no point comes twice: 5 x 5
  // gives 5 + 4 + 4 + 3 = 16 points. A single row of several points would be walked back over
  // itself, so it does not fit here.
  std::vector<Pt> o;
  for (int32_t Q = 1; Q <= NY; ++Q) o.push_back({1, Q});
  for (int32_t P = 2; P <= NX; ++P) o.push_back({P, NY});
  for (int32_t Q = NY - 1; Q >= 1; --Q) o.push_back({NX, Q});
  for (int32_t P = NX - 1; P >= 2; --P) o.push_back({P, 1});
  return o;
}

struct Case {
  // Becomes part of the test name, so it must be unique and hold no spaces or punctuation.
  std::string name;
  SectionSize size;
  Rows rows;
  std::vector<std::vector<Pt>> outlines;  // per label 1..NGRAIN
  // Section edges touched plus different neighbours met along the outline. Diagonal contact does
  // not count.
  std::vector<int32_t> sides;
  // One record {label, P, Q} for each neighbour, at the outline point where it is first met, in
  // label order.
  std::vector<CornerRecord> corners;
  // The expected values follow (1 + sum of the neighbours' sides) / number of neighbours, and are
  // 1 for a grain that meets none.
  std::vector<float> means;
};

Rows filled(int32_t NX, int32_t NY, int32_t label) {
  return Rows(NX, std::vector<int32_t>(NY, label));
}

// The file tests pick cases()[0] and cases()[2] by position, so new cases belong at the end.
std::vector<Case> cases() {
  std::vector<Case> c;
  // Grain 1 touches the top, left and right edges and one neighbour: 4 sides. Its outline first
  // meets grain 2 at (2,3), and its mean is (1 + 4) / 1 = 5.
  c.push_back({"TwoHalves", {4, 3}, {{1, 1, 1}, {1, 1, 1}, {2, 2, 2}, {2, 2, 2}},
               {{{1, 1}, {1, 2}, {1, 3}, {2, 3}, {2, 2}, {2, 1}},
                {{3, 1}, {3, 2}, {3, 3}, {4, 3}, {4, 2}, {4, 1}}},
               {4, 4}, {{1, 2, 3}, {2, 3, 1}}, {5.0f, 5.0f}});
  c.push_back({"ThreeColumnsAndOne", {4, 3}, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {2, 2, 2}},
               {{{1, 1}, {1, 2}, {1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {2, 1}},
                {{4, 1}, {4, 2}, {4, 3}}},
               {4, 4}, {{1, 3, 3}, {2, 4, 1}}, {5.0f, 5.0f}});
  // Each point has two edges and two neighbours, hence 4 sides and two corner records at the same
  // place. The mean is (1 + 4 + 4) / 2 = 4.5.
  c.push_back({"FourOnePointGrains", {2, 2}, {{3, 1}, {4, 2}},
               {{{1, 2}}, {{2, 2}}, {{1, 1}}, {{2, 1}}},
               {4, 4, 4, 4},
               {{1, 1, 2}, {1, 1, 2}, {2, 2, 2}, {2, 2, 2}, {3, 1, 1}, {3, 1, 1}, {4, 2, 1},
                {4, 2, 1}},
               {4.5f, 4.5f, 4.5f, 4.5f}});
  // The outline of grain 1 passes right beside the centre, so it counts 4 edges and 1 neighbour.
  // The centre's mean is (1 + 5) / 1 = 6, that of grain 1 is (1 + 1) / 1 = 2.
  c.push_back({"CentreGrain", {3, 3}, {{1, 1, 1}, {1, 2, 1}, {1, 1, 1}},
               {{{1, 1}, {1, 2}, {1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {2, 1}}, {{2, 2}}},
               {5, 1}, {{1, 1, 2}, {2, 2, 2}}, {2.0f, 6.0f}});
  {
    std::vector<std::vector<Pt>> o = {edgeOutline(5, 5)};
    c.push_back({"OneGrain5x5", {5, 5}, filled(5, 5, 1), o, {4}, {}, {1.0f}});
  }
  c.push_back({"OnePointSection", {1, 1}, {{1}}, {{{1, 1}}}, {4}, {}, {1.0f}});
  {
    // Here the outline of grain 1 stays on the section's edge and never meets the block, so grain
    // 1 has 4 sides, no corner and mean 1. The block does meet grain 1: 1 side, and mean (1 + 4) /
    // 1 = 5.
    Rows r = filled(11, 11, 1);
    for (int p = 5; p <= 7; ++p)
      for (int q = 5; q <= 7; ++q) r[p - 1][q - 1] = 2;
    std::vector<std::vector<Pt>> o = {
        edgeOutline(11, 11),
        {{5, 5}, {5, 6}, {5, 7}, {6, 7}, {7, 7}, {7, 6}, {7, 5}, {6, 5}}};
    c.push_back({"EnclosedBlock11x11", {11, 11}, r, o, {4, 1}, {{2, 5, 5}}, {1.0f, 5.0f}});
  }
  // A grain in a corner of the section counts two edges; the diagonal point (2,2) of
  // grain 1 meets nothing new.
  c.push_back({"CornerGrainTwoEdges", {3, 3}, {{2, 1, 1}, {1, 1, 1}, {1, 1, 1}},
               {{{1, 2}, {1, 3}, {2, 3}, {3, 3}, {3, 2}, {2, 2}, {2, 1}, {3, 1}}, {{1, 1}}},
               {5, 3}, {{1, 1, 2}, {2, 1, 1}}, {4.0f, 6.0f}});
  return c;
}

class NumsidesCases : public ::testing::TestWithParam<Case> {};

TEST_P(NumsidesCases, SidesCornersAndNeighbourMeans) {
  const Case& c = GetParam();
  const Section INDX = sectionOf(c.rows);
  // The outlines lie end to end in OP and OQ in label order; NPTS holds the length of each, which
  // is what separates them.
  std::vector<int32_t> NPTS, OP, OQ;
  for (const auto& o : c.outlines) {
    NPTS.push_back(static_cast<int32_t>(o.size()));
    for (Pt p : o) {
      OP.push_back(p.P);
      OQ.push_back(p.Q);
    }
  }
  auto t = std::make_unique<NumsidesTables>();
  // Room for more corners than a case produces (8 at most); cut to NCORN below, so the comparison
  // checks the count too.
  std::vector<CornerRecord> corners(64);
  const int32_t NGRAIN = static_cast<int32_t>(c.outlines.size());
  const int32_t NCORN = numsidesInMemory(NGRAIN, NPTS, OP, OQ, INDX, c.size, *t, corners);
  corners.resize(NCORN);
  EXPECT_EQ(corners, c.corners);
  for (int32_t L = 1; L <= NGRAIN; ++L) {
    EXPECT_EQ(t->ISIDES[L - 1], c.sides[L - 1]) << "grain " << L;
    EXPECT_EQ(t->MEAN[L - 1], c.means[L - 1]) << "grain " << L;
  }
  // The flags must be all clear on return, because the tables are reused by the next call.
  for (bool s : t->SEEN) ASSERT_FALSE(s);
}

INSTANTIATE_TEST_SUITE_P(Sections, NumsidesCases, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// ---- The file layer: outlines read from grnnum.dat / nogrns.dat. ----

std::vector<std::vector<std::string>> recordsOf(const std::filesystem::path& p) {
  // Splits a file into lines and lines into items, so tests compare values and not column spacing.
  // A last line without a newline still counts, and an empty file gives no records.
  std::vector<std::vector<std::string>> out;
  const std::string text = testing::slurp(p);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ItemReader items(std::string_view(text).substr(start, end - start));
    std::vector<std::string> rec;
    while (auto it = items.next()) rec.emplace_back(*it);
    out.push_back(rec);
    start = end + 1;
  }
  return out;
}

struct NumsidesFiles : ::testing::Test {
  // Declared before files, which takes its path; members are destroyed in reverse, so files goes
  // before the directory.
  testing::TempDir dir;
  Files files{PathMapper(dir.path())};
  std::unique_ptr<NumsidesTables> t = std::make_unique<NumsidesTables>();

  // Writes "label count" per grain to one file and "label P Q" per point to the other. Both units
  // are closed again before NUMSIDES uses the same files.
  void writeOutlines(const std::vector<std::vector<Pt>>& outlines) {
    Channel& nog = connectFromStart(files, unit::kNoGrns, kNoGrnsFile);
    Channel& grn = connectFromStart(files, unit::kGrnNum, kGrnNumFile);
    Record r;
    for (std::size_t l = 0; l < outlines.size(); ++l) {
      const int32_t L = static_cast<int32_t>(l + 1);
      nog.write(r.clear().integer(L).integer(static_cast<int32_t>(outlines[l].size())));
      for (Pt p : outlines[l]) grn.write(r.clear().integer(L).integer(p.P).integer(p.Q));
    }
    files.close(unit::kNoGrns);
    files.close(unit::kGrnNum);
  }
  std::filesystem::path path(std::string_view name) { return files.paths().resolve(name); }
};

TEST_F(NumsidesFiles, WritesSideCornersAndAveneigAndClosesThem) {
  const Case c = cases()[0];
  const Section INDX = sectionOf(c.rows);
  // A longer earlier section: its records must not survive the call.
  writeOutlines(cases()[2].outlines);
  // An impossible count, so a call that fails to set it shows up.
  int32_t NCORN = -1;
  NUMSIDES(4, 1, sectionOf(cases()[2].rows), NCORN, {2, 2}, *t, files);
  EXPECT_EQ(NCORN, 8);

  writeOutlines(c.outlines);
  // Two corners now follow eight, so any record left from the first call would make the lists
  // below too long.
  NUMSIDES(2, 1, INDX, NCORN, c.size, *t, files);
  EXPECT_EQ(NCORN, 2);
  using R = std::vector<std::vector<std::string>>;
  EXPECT_EQ(recordsOf(path(kSideFile)), (R{{"1", "4"}, {"2", "4"}}));
  EXPECT_EQ(recordsOf(path(kCornersFile)), (R{{"1", "2", "3"}, {"2", "3", "1"}}));
  EXPECT_EQ(recordsOf(path(kAveNeigFile)), (R{{"1", "4", "5.000000"}, {"2", "4", "5.000000"}}));
  for (int u : {unit::kGrnNum, unit::kNoGrns, unit::kSide, unit::kCorners, unit::kAveNeig})
    EXPECT_FALSE(files.connected(u)) << u;
}

// The whole chain on every case: PNTSINGRN writes the outlines, NUMSIDES reads them.
TEST_F(NumsidesFiles, AfterTheOutlineTracer) {
  auto pnts = std::make_unique<PntsingrnTables>();
  using R = std::vector<std::vector<std::string>>;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Section INDX = sectionOf(c.rows);
    const int32_t NGRAIN = static_cast<int32_t>(c.outlines.size());
    PNTSINGRN(INDX, NGRAIN, 1, c.size, *pnts, files);
    R outline;
    for (std::size_t l = 0; l < c.outlines.size(); ++l)
      for (Pt p : c.outlines[l])
        outline.push_back({std::to_string(l + 1), std::to_string(p.P), std::to_string(p.Q)});
    // Compared point by point, so the tracer's starting point and direction matter as well as the
    // set of points.
    EXPECT_EQ(recordsOf(path(kGrnNumFile)), outline);

    int32_t NCORN = -1;
    NUMSIDES(NGRAIN, 1, INDX, NCORN, c.size, *t, files);
    EXPECT_EQ(NCORN, static_cast<int32_t>(c.corners.size()));
    R side, corners, aveneig;
    for (int32_t L = 1; L <= NGRAIN; ++L) {
      side.push_back({std::to_string(L), std::to_string(c.sides[L - 1])});
      std::string mean(formatReal(c.means[L - 1]));
      // recordsOf() drops the padding blanks, so the expected text must lose them too.
      mean.erase(0, mean.find_first_not_of(' '));
      aveneig.push_back({std::to_string(L), std::to_string(c.sides[L - 1]), mean});
    }
    for (const CornerRecord& k : c.corners)
      corners.push_back({std::to_string(k.L), std::to_string(k.P), std::to_string(k.Q)});
    EXPECT_EQ(recordsOf(path(kSideFile)), side);
    // OneGrain5x5 expects no records here, right after a case that wrote two.
    EXPECT_EQ(recordsOf(path(kCornersFile)), corners);
    EXPECT_EQ(recordsOf(path(kAveNeigFile)), aveneig);
  }
}

TEST_F(NumsidesFiles, DamagedOutlineFilesRaiseIoErrorNamingTheFile) {
  const Section INDX = sectionOf(cases()[0].rows);
  struct Damage {
    std::string_view file;
    std::string text;
    std::string_view expect;
  };
  const std::vector<Damage> damages = {
      {kGrnNumFile, " 1 1 1\n 1 1 2\n", "ends before"},          // short outline
      {kGrnNumFile, " 1 1 1\n 1 x 2\n 1 1 3\n", "not an integer"},  // not a number
      {kGrnNumFile, " 1 1 1\n 1 9 2\n 1 1 3\n", "outside"},      // off the section
      {kNoGrnsFile, " 1\n", "missing"},                          // count missing
  };
  for (const Damage& d : damages) {
    // Both files are written whole in each round, then one is replaced, so a round has a single
    // damaged file. The counts are 3 and 1, so four points are due and the first text, with two,
    // runs out inside grain 1.
    writeOutlines({{{1, 1}, {1, 2}, {1, 3}}, {{3, 1}}});
    testing::spit(path(d.file), d.text);
    int32_t NCORN = 0;
    try {
      NUMSIDES(2, 1, INDX, NCORN, {4, 3}, *t, files);
      ADD_FAILURE() << "no error for " << d.text;
    } catch (const IoError& e) {
      EXPECT_EQ(e.file(), std::string(d.file));
      EXPECT_NE(e.reason().find(d.expect), std::string::npos) << e.what();
    }
    // Everything was closed again, so the next call starts afresh.
    EXPECT_FALSE(files.connected(unit::kGrnNum));
    EXPECT_FALSE(files.connected(unit::kSide));
  }
}

}  // namespace
}  // namespace mc
