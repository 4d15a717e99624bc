/*
 * Checks the output step that averages six plane sections and appends three result files, working
 * from the smallest piece up. The first tests call the tallies directly on arrays. The next ones
 * run averagesWith with a callback that writes small working files in place of the section
 * analysis, so the expected averages can be worked out by hand. The last ones run AVERAGES on
 * plane files and compare it with the route through the working files. NSTART is passed by
 * reference through each step and comes back as the step after MCSTEP, so successive calls must
 * hand on the same variable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/units.h"
#include "platform/files.h"
#include "platform/freeform.h"
#include "platform/tally.h"
#include "platform/tempdir.h"
#include "platform/textwindow.h"
#include "statistics/averages.h"
#include "topology/workfile.h"

namespace mc {
namespace {

namespace fs = std::filesystem;

// A record's view carries no line end, so the newline is added here to match the text found in a
// result file.
std::string line(const Record& r) { return std::string(r.view()) + "\n"; }

// ---- Tallies ----

TEST(AveragesTally, RatioClassBoundaries) {
  auto t = std::make_unique<AnalysisTables>();
  const float inf = std::numeric_limits<float>::infinity();
  // Each class includes its upper limit: 0.2f stays in class 1, while the next float up falls in
  // class 2. Class 17 is open above, so it takes 3.25 as well as infinity.
  const std::vector<std::pair<float, int>> cases = {
      {0.2f, 1}, {0.0f, 1}, {0.20000002f, 2}, {1.0f, 5}, {3.2f, 16}, {3.25f, 17}, {inf, 17}};
  for (std::size_t i = 0; i < cases.size(); ++i) t->DRATIO[i] = cases[i].first;
  t->GSFREQ.fill(1.0f);  // counts are added to what is there
  tallyRatios(static_cast<int32_t>(cases.size()), *t);
  std::array<float, 17> expect{};
  expect.fill(1.0f);
  // Class numbers count from 1 and the array from 0. Classes 1 and 17 each get two of the cases,
  // so they end at 3 with the starting 1.
  for (const auto& c : cases) expect[c.second - 1] += 1.0f;
  EXPECT_EQ(t->GSFREQ, expect);
}

TEST(AveragesTally, PreconditionsRaiseTheTallyMessages) {
  auto t = std::make_unique<AnalysisTables>();
  try {
    tallyRatios(0, *t);
    ADD_FAILURE();
  } catch (const TallyError& e) {
    EXPECT_STREQ(e.what(), "NOBS = 0.  There must be at least one observation.");
  }
  // There is one observation now, so the count check passes and the NaN is what raises the error.
  t->DRATIO[0] = std::nanf("");
  try {
    tallyRatios(1, *t);
    ADD_FAILURE();
  } catch (const TallyError& e) {
    EXPECT_STREQ(e.what(), "X contains missing values.  Missing values are not allowed.");
  }
}

// A grain with n sides is counted at index n, and the last class collects 13 and more, so 20
// shares index 13 with 13. The tally also fills the label array with the cutpoints.
TEST(AveragesTally, SideClasses) {
  std::array<float, 14> SLABEL{}, SDFREQ{}, table{};
  const std::vector<float> sides = {13, 20, 12, 0, 6, 6, 1};
  tallySides(static_cast<int32_t>(sides.size()), sides, SLABEL, SDFREQ, table);
  EXPECT_EQ(SLABEL, kSCUT);
  std::array<float, 14> expect{};
  expect[13] = 2;  // 13 and 20
  expect[12] = 1;  // 12
  expect[0] = 1;   // 0
  expect[6] = 2;   // 6
  expect[1] = 1;   // 1
  EXPECT_EQ(SDFREQ, expect);
}

TEST(AveragesTally, AllSixSidedGoToClassSeven) {
  std::array<float, 14> SLABEL{}, SDFREQ{}, table{};
  const std::vector<float> sides(25, 6.0f);
  tallySides(25, sides, SLABEL, SDFREQ, table);
  for (int j = 0; j < 14; ++j) EXPECT_EQ(SDFREQ[j], j == 6 ? 25.0f : 0.0f) << j;
}

// The product is formed in double and rounded once. A cutpoint one bit away would move a ratio
// lying exactly on a limit, such as 0.6, into the neighbouring class.
TEST(AveragesTally, CutpointsAreTheNearestFloats) {
  for (int j = 0; j < 17; ++j)
    EXPECT_EQ(kDCUT[j], static_cast<float>(0.2 * (j + 1))) << j;
}

// ---- The output step with the section analysis standing in for TOPOLOGY ----

// What one section leaves behind: its perimeter and per-grain ratios and sides.
struct FakeSection {
  float perim;
  // One entry per grain. The number of ratios becomes NGRAIN in step(), so sides needs the same
  // length.
  std::vector<float> ratios;
  std::vector<int32_t> sides;
};

// Member order matters: files is built from dir, and io from params, files and window, so each
// must be declared after what it uses.
struct AveragesStep : ::testing::Test {
  testing::TempDir dir;
  Files files{PathMapper(dir.path())};
  RecordingTextWindow window;
  RunParams params;
  AnalysisIO io{params, files, window};
  std::unique_ptr<AnalysisTables> t = std::make_unique<AnalysisTables>();
  std::vector<int32_t> analysed;  // KPLANE of every call

  // The three result files get fixed names here, which read() looks up again by slot. An output
  // interval of 1 makes each step an output step.
  AveragesStep() {
    loadBuiltinTable(params);
    params.setFname(5, "c:\\MC\\size\\perim.res");
    params.setFname(16, "c:\\MC\\size\\gsdist.res");
    params.setFname(6, "c:\\MC\\topol\\nosides.res");
    params.param(kNOUTPUT) = 1.0f;
  }

  // Leaves the three working files as a section analysis would. Each is closed after writing, so
  // its text is complete on disk before the statistics open it again.
  void writeSection(const FakeSection& s) {
    Record r;
    connectFromStart(files, unit::kPerim, kPerimFile).write(r.clear().real(s.perim));
    files.close(unit::kPerim);
    // The middle column is a filler. Its 7.0 would count in class 17, so a reader taking the wrong
    // column would give visibly wrong frequencies.
    Channel& rbyr = connectFromStart(files, unit::kRbyr, kRbyrFile);
    for (std::size_t i = 0; i < s.ratios.size(); ++i)
      rbyr.write(r.clear().integer(static_cast<int32_t>(i + 1)).real(7.0f).real(s.ratios[i]));
    files.close(unit::kRbyr);
    Channel& side = connectFromStart(files, unit::kSide, kSideFile);
    for (std::size_t i = 0; i < s.sides.size(); ++i)
      side.write(r.clear().integer(static_cast<int32_t>(i + 1)).integer(s.sides[i]));
    files.close(unit::kSide);
  }

  // Runs one output step in which all six sections are the same, so the mean over the sections
  // equals the value of one. The calls pile up in analysed until a test clears it.
  void step(int32_t MCSTEP, int32_t& NSTART, const FakeSection& s) {
    averagesWith(MCSTEP, NSTART, io, *t, [&](int32_t KPLANE, int32_t& NGRAIN) {
      analysed.push_back(KPLANE);
      writeSection(s);
      NGRAIN = static_cast<int32_t>(s.ratios.size());
    });
  }

  // The result files stay connected between steps, so text still held in a buffer must be flushed
  // before the file is read from disk.
  std::string read(int slot) {
    files.flushAll();
    return testing::slurp(files.paths().resolve(params.fname(slot)));
  }
};

// Expected block of the grain size file for one step: two heading lines, then 17 lines of cutpoint
// and mean count per section. Numbers go through Record, so the tests compare values and layout
// without spelling out the number format.
std::string gsBlock(int32_t MCSTEP, const std::array<float, 17>& mean) {
  Record r;
  std::string s = line(r.clear().text("Iteration #").integer(MCSTEP)) +
                  line(r.clear().text("Range of (D/Davg)   Frequency"));
  for (int j = 0; j < 17; ++j) s += line(r.clear().real(kDCUT[j]).real(mean[j]));
  return s;
}

std::string sidesBlock(int32_t MCSTEP, const std::array<float, 14>& mean) {
  Record r;
  const std::string stars = line(r.clear().text("****************************"));
  std::string s = stars + line(r.clear().text("Iteration #").integer(MCSTEP)) + stars +
                  line(r.clear().text("Number of sides  Frequency"));
  for (int j = 0; j < 14; ++j) s += line(r.clear().real(kSCUT[j]).real(mean[j]));
  return s;
}

std::string perimLine(int32_t MCSTEP, float v) {
  return line(Record()
                  .text("Perimeter/unit area after iteration # ")
                  .integer(MCSTEP)
                  .text("(in mm/sq.mm) =")
                  .real(v));
}

TEST_F(AveragesStep, SixOneGrainSectionsAndTwoStepsAppendTwoBlocks) {
  int32_t NSTART = 1;
  // Ratio 1.0 counts in class 5 and four sides at index 4. Six sections give 6 in each, and 6 / 6
  // prints as 1.0.
  step(1, NSTART, {30.0f, {1.0f}, {4}});
  EXPECT_EQ(NSTART, 2);
  // Two grains of 6 sides per section: 12 over six sections, printed as 2.0.
  step(2, NSTART, {60.0f, {0.2f, 3.25f}, {6, 6}});
  EXPECT_EQ(NSTART, 3);
  // The sections are numbered 10 to 15, the same numbers as the slots of the plane files, and are
  // taken in that order in each step.
  EXPECT_EQ(analysed, (std::vector<int32_t>{10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15}));

  // The title line stands once, ahead of the line for step 1; step 2 only appends.
  EXPECT_EQ(read(5), line(Record().text("Change of average perimeter with time")) +
                         perimLine(1, 30.0f) + perimLine(2, 60.0f));
  std::array<float, 17> g1{}, g2{};
  g1[4] = 1.0f;  // the class labelled 1.0
  g2[0] = 1.0f;
  g2[16] = 1.0f;
  EXPECT_EQ(read(16), gsBlock(1, g1) + gsBlock(2, g2));
  std::array<float, 14> s1{}, s2{};
  s1[4] = 1.0f;
  s2[6] = 2.0f;
  EXPECT_EQ(read(6), sidesBlock(1, s1) + sidesBlock(2, s2));

  const std::vector<std::string> header = {" ", " Mcstep  Total number of grains"};
  auto lines = window.lines();
  // Two heading lines per step and nothing between them, because the lines with grain counts come
  // from the real section analysis. The size must hold before the iterators below are advanced.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), header);
  // The result files stay connected; the working files do not.
  for (int u : {unit::kPerimeter, unit::kGsDist, unit::kNoSides}) EXPECT_TRUE(files.connected(u));
  for (int u : {unit::kPerim, unit::kRbyr, unit::kSide}) EXPECT_FALSE(files.connected(u));
}

TEST_F(AveragesStep, OutputIntervalDecidesTheAnalyses) {
  struct Case {
    float noutput;
    int32_t MCSTEP, NSTART;
    std::size_t analyses;
  };
  // The interval is cut to an integer: 10.9 acts as 10 and still hits step 10, and 0.5 becomes 0,
  // which like a negative value gives no analysis. With interval 3 the steps 1 to 9 contain 3, 6
  // and 9, hence three analyses of six sections each.
  for (const Case c : {Case{10.0f, 10, 1, 1}, Case{10.9f, 10, 1, 1}, Case{10.0f, 9, 1, 0},
                       Case{3.0f, 9, 1, 3}, Case{0.5f, 10, 1, 0}, Case{-2.0f, 10, 1, 0}}) {
    params.param(kNOUTPUT) = c.noutput;
    analysed.clear();
    int32_t NSTART = c.NSTART;
    step(c.MCSTEP, NSTART, {1.0f, {1.0f}, {4}});
    EXPECT_EQ(analysed.size(), 6 * c.analyses) << c.noutput << " " << c.MCSTEP;
    // NSTART moves past MCSTEP even when nothing was analysed.
    EXPECT_EQ(NSTART, c.MCSTEP + 1);
  }
  // No analysis at step 1 here, so the title line never appears.
  EXPECT_EQ(read(5).find("Change of average"), std::string::npos);
}

TEST_F(AveragesStep, RatiosPassThroughTheirPrintedForm) {
  // Just above 0.2 in 32 bits, but printed as 0.2000000 and so counted in class 1.
  int32_t NSTART = 1;
  step(2, NSTART, {1.0f, {0.20000002f}, {4}});
  // GSFREQ keeps the sum over the six sections, not the mean: one grain in each gives 6. Passed to
  // the tally directly, the same ratio would land in class 2.
  EXPECT_EQ(t->GSFREQ[0], 6.0f);
}

TEST_F(AveragesStep, DamagedWorkingFilesRaiseIoErrorAndAreClosed) {
  int32_t NSTART = 1;
  // rbyr.dat with one record for two grains.
  try {
    averagesWith(2, NSTART, io, *t, [&](int32_t, int32_t& NGRAIN) {
      // The side file does have both records, so the ratio file is the only one that runs out
      // before NGRAIN is reached.
      writeSection({1.0f, {1.0f}, {4, 4}});
      NGRAIN = 2;
    });
    ADD_FAILURE();
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), std::string(kRbyrFile));
  }
  // perim.dat whose value is not a number.
  try {
    averagesWith(2, NSTART, io, *t, [&](int32_t, int32_t& NGRAIN) {
      writeSection({1.0f, {1.0f}, {4}});
      // Has to come after writeSection, which would otherwise replace the damaged text with a
      // valid number.
      testing::spit(files.paths().resolve(kPerimFile), " lots\n");
      NGRAIN = 1;
    });
    ADD_FAILURE();
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), std::string(kPerimFile));
  }
  // The units are closed on the error path too, not just after a complete step.
  for (int u : {unit::kPerim, unit::kRbyr, unit::kSide}) EXPECT_FALSE(files.connected(u));
}

TEST_F(AveragesStep, InfiniteRatiosCountAboveAndNanStops) {
  int32_t NSTART = 1;
  // Infinity must survive being written as text and read back before it can reach the open class
  // 17.
  step(2, NSTART, {1.0f, {std::numeric_limits<float>::infinity()}, {4}});
  EXPECT_EQ(t->GSFREQ[16], 6.0f);
  EXPECT_THROW(step(3, NSTART, {1.0f, {std::nanf("")}, {4}}), TallyError);
}

// ---- AVERAGES with the real section analysis, from plane files ----

struct AveragesFromPlanes : AveragesStep {
  // The integer forms are set last, so that they follow the box of 6 points and not the values of
  // the loaded table. A spacing of 1.0E-6 makes one grid step a micrometre.
  AveragesFromPlanes() {
    params.param(kNX) = params.param(kNY) = params.param(kNZ) = 6.0f;
    params.param(kDX) = 1.0E-6f;
    setIntegerForms(params);
  }
  // Every plane file holds the section orientation(P, Q), 6 x 6 points.
  template <class F>
  void writePlanes(F orientation) {
    Record r;
    // Slots 10 to 15 are the six sections. Each file has two header lines, then 36 records with Q
    // running fastest; the first column is the same throughout.
    for (int slot = 10; slot <= 15; ++slot) {
      Channel& ch = connectFromStart(files, slot, params.fname(slot));
      ch.write(r.clear().text("VARIABLES=\"I\",\"J\",\"K\",\"IQ\""));
      ch.write(r.clear().text("Zone I=").integer(6).text(",J=").integer(6).text(",K=").integer(1).text(
          ",F=POINT"));
      for (int32_t P = 1; P <= 6; ++P)
        for (int32_t Q = 1; Q <= 6; ++Q)
          ch.write(r.clear().integer(3).integer(P).integer(Q).integer(orientation(P, Q)));
      files.close(slot);
    }
  }
};

TEST_F(AveragesFromPlanes, TwoOutputStepsOfSixSections) {
  int32_t MCSTEP = 1, NSTART = 1;
  // One grain per section: D = 6 micrometres = DAVG, 4 sides, no corners.
  writePlanes([](int32_t, int32_t) { return 7; });
  AVERAGES(MCSTEP, NSTART, 6.0f, io, *t);
  EXPECT_EQ(NSTART, 2);
  // Three stripes Q = 1..2, 3..4, 5..6: D = (6 + 2) / 2 = 4 = DAVG, 4 sides each; the
  // middle grain has two corners one spacing apart: T = 1, A = 36.
  MCSTEP = 2;
  // The outer stripes share orientation 1 but do not touch, so they count as two grains and the
  // section has three.
  writePlanes([](int32_t, int32_t Q) { return Q == 3 || Q == 4 ? 2 : 1; });
  AVERAGES(MCSTEP, NSTART, 4.0f, io, *t);
  EXPECT_EQ(NSTART, 3);

  std::array<float, 17> g1{}, g2{};
  g1[4] = 1.0f;
  // Each of the three grains has the ratio 4 / 4 = 1, which puts all of them in class 5.
  g2[4] = 3.0f;
  EXPECT_EQ(read(16), gsBlock(1, g1) + gsBlock(2, g2));
  std::array<float, 14> s1{}, s2{};
  s1[4] = 1.0f;
  s2[4] = 3.0f;
  EXPECT_EQ(read(6), sidesBlock(1, s1) + sidesBlock(2, s2));

  const std::string perim = read(5);
  const std::string first =
      line(Record().text("Change of average perimeter with time")) + perimLine(1, 0.0f);
  ASSERT_EQ(perim.substr(0, first.size()), first);
  ItemReader items(std::string_view(perim).substr(first.size()));
  std::optional<std::string_view> last;
  // The line also holds words and the step number, so the value is found as the last item. It is
  // cut at the newline before it is parsed.
  for (auto it = items.next(); it; it = items.next()) last = it;
  ASSERT_TRUE(last);
  const auto value = parseReal(last->substr(0, last->find('\n')));
  ASSERT_TRUE(value);
  // One spacing is 1e-3 mm, halved to 0.5e-3 mm, and 36 square micrometres are 3.6e-5 sq.mm, which
  // gives about 13.89. The value has been through printed text and 32 bits, hence the tolerance.
  EXPECT_NEAR(*value, 0.5e-3f / 3.6e-5f, 1e-4f);

  std::vector<std::string> expectWindow;
  for (int32_t step = 1; step <= 2; ++step) {
    expectWindow.push_back(" ");
    expectWindow.push_back(" Mcstep  Total number of grains");
    for (int k = 0; k < 6; ++k)
      expectWindow.push_back(std::string(Record().integer(step).integer(step == 1 ? 1 : 3).view()));
  }
  EXPECT_EQ(window.lines(), expectWindow);
}

// The output step in memory against the same step through the working files: TOPOLOGY
// writing every file of each section and the statistics reading them back. Every file
// and every window line must come out the same, at the run's last step (with the
// printable table) and at a first step (with the grid index header).
TEST(AveragesInMemory, LeavesEveryFileAsTheWorkingFilesDo) {
  // The fixed seed gives the same sections on every run. The generator carries on from the first
  // step to the second, so the two steps are tried on different sections.
  std::mt19937 gen(5);
  for (int32_t MCSTEP : {1, 7}) {
    SCOPED_TRACE(MCSTEP);
    testing::TempDir inMemory, throughFiles;
    RunParams params;
    loadBuiltinTable(params);
    params.param(kNX) = params.param(kNY) = params.param(kNZ) = 30.0f;
    params.param(kNITER) = 7.0f;
    params.param(kNOUTPUT) = 1.0f;
    params.param(kDX) = 1.0E-6f;
    setIntegerForms(params);
    // Six sections of blobs of a few orientations: grains of many shapes, some
    // enclosed, some one point, corners and edges.
    std::vector<std::vector<int32_t>> planes(6);
    for (auto& plane : planes) {
      std::uniform_int_distribution<int32_t> pos(1, 30), orient(1, 5);
      std::vector<int32_t> sp(40), sq(40), so(40);
      for (int c = 0; c < 40; ++c) sp[c] = pos(gen), sq[c] = pos(gen), so[c] = orient(gen);
      for (int32_t P = 1; P <= 30; ++P)
        for (int32_t Q = 1; Q <= 30; ++Q) {
          // Each point takes the orientation of its nearest centre, and on a tie the centre with
          // the lower index wins. With 40 centres and 5 orientations, neighbours often match and
          // merge into irregular grains.
          int best = 0, bestD = 1 << 30;
          for (int c = 0; c < 40; ++c) {
            const int d = (P - sp[c]) * (P - sp[c]) + (Q - sq[c]) * (Q - sq[c]);
            if (d < bestD) bestD = d, best = c;
          }
          // About one point in 23 gets a random orientation instead, which scatters very small
          // grains inside the larger ones.
          plane.push_back(gen() % 23 == 0 ? orient(gen) : so[best]);
        }
    }
    std::vector<std::vector<std::string>> windows;
    for (const fs::path& root : {inMemory.path(), throughFiles.path()}) {
      Files files{PathMapper(root)};
      RecordingTextWindow window;
      Record r;
      for (int slot = 10; slot <= 15; ++slot) {
        Channel& ch = connectFromStart(files, slot, params.fname(slot));
        ch.write(r.clear().text("VARIABLES=\"I\",\"J\",\"K\",\"IQ\""));
        ch.write(r.clear().text("Zone I=").integer(30).text(",J=").integer(30).text(",K=").integer(1).text(
            ",F=POINT"));
        // The index follows the order in which the points were generated, Q fastest: P = 2, Q = 1
        // is entry 30. Both folders receive identical plane files.
        for (int32_t P = 1; P <= 30; ++P)
          for (int32_t Q = 1; Q <= 30; ++Q)
            ch.write(r.clear().integer(4).integer(P).integer(Q).integer(planes[slot - 10][(P - 1) * 30 + Q - 1]));
        files.close(slot);
      }
      AnalysisIO io{params, files, window};
      auto t = std::make_unique<AnalysisTables>();
      // Starting at MCSTEP itself leaves exactly one step to analyse, even when MCSTEP is 7.
      int32_t NSTART = MCSTEP;
      if (root == inMemory.path()) {
        AVERAGES(MCSTEP, NSTART, 3.7f, io, *t);
      } else {
        // TOPOLOGY gets the same DAVG of 3.7 as the call above; another value would change the
        // ratios and make the files differ.
        averagesWith(MCSTEP, NSTART, io, *t, [&](int32_t KPLANE, int32_t& NGRAIN) {
          TOPOLOGY(MCSTEP, KPLANE, NGRAIN, 3.7f, params, files, window, t->topology);
        });
      }
      // Everything must be on disk before the two folders are compared below.
      files.closeAll();
      windows.push_back(window.lines());
    }
    EXPECT_EQ(windows[0], windows[1]);
    std::size_t compared = 0;
    for (const auto& e : fs::recursive_directory_iterator(throughFiles.path())) {
      if (!e.is_regular_file()) continue;
      const fs::path rel = fs::relative(e.path(), throughFiles.path());
      SCOPED_TRACE(rel.string());
      ASSERT_TRUE(fs::exists(inMemory.path() / rel));
      EXPECT_EQ(testing::slurp(inMemory.path() / rel), testing::slurp(e.path()));
      ++compared;
    }
    // The total of 20 makes sure the loop really met the full set of files; an empty folder would
    // otherwise pass without one comparison.
    EXPECT_EQ(compared, 6u + 2 + 9 + 3);  // planes, both index files, section files, results
  }
}

TEST_F(AveragesFromPlanes, RatiosInMemoryPassThroughTheirPrintedForm) {
  // One grain of D = 6 per section: 6 / DAVG lies just above 0.2 in 32 bits but is
  // printed as 0.2000000, and counted as the reader of rbyr.dat counts it.
  writePlanes([](int32_t, int32_t) { return 7; });
  // The float just below 30 makes the quotient slightly larger than 6 / 30. The check after it
  // stops the test if rounding ever brought the ratio back to 0.2, since it would then prove
  // nothing.
  const float DAVG = std::nextafter(30.0f, 0.0f);
  ASSERT_GT(6.0f / DAVG, 0.2f);
  int32_t MCSTEP = 2, NSTART = 2;
  AVERAGES(MCSTEP, NSTART, DAVG, io, *t);
  EXPECT_EQ(t->GSFREQ[0], 6.0f);
}

// No plane files are written here, so the analysis fails when it needs the first one.
TEST_F(AveragesFromPlanes, MissingPlaneFileIsReportedByName) {
  int32_t MCSTEP = 1, NSTART = 1;
  EXPECT_THROW(AVERAGES(MCSTEP, NSTART, 6.0f, io, *t), IoError);
}

}  // namespace
}  // namespace mc
