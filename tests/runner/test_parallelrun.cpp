// Runs on the parallel engine: the files an exact run writes, the same for any thread
// count, and a periodic box.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <sstream>
#include <string>

#include "runner/smallrun.h"
#include "engine/grnsiz.h"
#include "runner/makeengine.h"
#include "topology/planefile.h"

namespace mc {
namespace {

struct RunFiles {
  std::vector<std::string> lines;
  testing::FileTree tree;
  int32_t sectionSide = 0;  // of the run's section tables
  std::size_t sectionPoints = 0;
};

// A box and its planes.
struct SmallBox {
  int32_t NX = 20, NY = 18, NZ = 16;
  std::array<int32_t, 6> IPLANE = {4, 4, 4, 15, 12, 10};
};

RunFiles runOn(bool parallel, int threads, Boundary b, bool boxSized = false, SmallBox box = {}) {
  testing::TempDir dir;
  RecordingTextWindow window;
  FakeClock clock;
  RunFiles out;
  {
    Program prog(window, clock, dir.path(), 7u);
    loadBuiltinTable(prog.params);
    prog.params.param(kNX) = static_cast<float>(box.NX);
    prog.params.param(kNY) = static_cast<float>(box.NY);
    prog.params.param(kNZ) = static_cast<float>(box.NZ);
    prog.params.param(kNITER) = 6;
    prog.params.param(kNOUTPUT) = 3;
    prog.params.IPLANE = box.IPLANE;
    if (parallel) prog.config = parallelRun(b, threads, 4);
    prog.boxSizedTables = boxSized;
    GRAINVORT(false, prog);
    prog.files.closeAll();
    out.sectionSide = prog.analysis.topology.INDX.side;
    out.sectionPoints = prog.analysis.topology.INDX.v.size();
  }
  out.lines = window.lines();
  out.tree = testing::filesBelow(dir.path());
  return out;
}

std::vector<std::string> namesOf(const testing::FileTree& t) {
  std::vector<std::string> n;
  for (const auto& [name, text] : t.files) n.push_back(name);
  return n;
}

TEST(ParallelRun, WritesWhatAnExactRunWritesTheSameForAnyThreadCount) {
  const RunFiles exact = runOn(false, 1, Boundary::kClamped);
  const RunFiles one = runOn(true, 1, Boundary::kClamped);
  const RunFiles five = runOn(true, 5, Boundary::kClamped);
  EXPECT_EQ(namesOf(one.tree), namesOf(exact.tree));
  EXPECT_EQ(one.lines.size(), exact.lines.size());
  EXPECT_NE(one.tree.files, exact.tree.files);  // another order of attempts
  EXPECT_EQ(five.tree.files, one.tree.files);
  EXPECT_EQ(five.lines, one.lines);
}

TEST(ParallelRun, PeriodicBoxRunsAndDiffersFromTheClampedOne) {
  const RunFiles clamped = runOn(true, 3, Boundary::kClamped);
  const RunFiles periodic = runOn(true, 3, Boundary::kPeriodic);
  EXPECT_EQ(namesOf(periodic.tree), namesOf(clamped.tree));
  EXPECT_NE(periodic.tree.files, clamped.tree.files);
  EXPECT_EQ(runOn(true, 2, Boundary::kPeriodic).tree.files, periodic.tree.files);
}

// The path a box above 100 per side takes (tables sized by the box's largest side, here
// 20 for a 20 x 18 x 16 box, and snapshots and measurements read through the engine's
// view) writes every file and line of the classic 101 x 101 tables and the lattice copy.
TEST(ParallelRun, BoxSizedTablesWriteWhatTheClassicTablesWrite) {
  for (const bool parallel : {false, true}) {
    SCOPED_TRACE(parallel ? "parallel" : "exact");
    const RunFiles classic = runOn(parallel, 3, Boundary::kClamped);
    const RunFiles sized = runOn(parallel, 3, Boundary::kClamped, true);
    EXPECT_EQ(classic.sectionSide, 101);
    EXPECT_EQ(sized.sectionSide, 20);
    EXPECT_EQ(namesOf(sized.tree), namesOf(classic.tree));
    EXPECT_EQ(sized.tree.files, classic.tree.files);
    EXPECT_EQ(sized.lines, classic.lines);
  }
}

// Tables of the largest section's points, each section laid out with its own stride:
// a box long in y, z or x writes every file and line of the classic tables, and holds
// no more points than its largest section.
TEST(ParallelRun, LongBoxTablesHoldTheLargestSectionAndWriteWhatTheClassicOnesWrite) {
  struct Case {
    SmallBox box;
    std::size_t points;
  };
  const Case cases[] = {
      {{4, 96, 5, {2, 50, 3, 3, 90, 5}}, 96 * 5},  // y-long: the x planes are the largest
      {{5, 4, 96, {2, 3, 50, 3, 2, 90}}, 5 * 96},  // z-long
      {{96, 5, 4, {50, 2, 3, 90, 5, 4}}, 96 * 5},  // x-long
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.box.NX) + " x " + std::to_string(c.box.NY) + " x " +
                 std::to_string(c.box.NZ));
    const RunFiles classic = runOn(true, 3, Boundary::kClamped, false, c.box);
    const RunFiles sized = runOn(true, 3, Boundary::kClamped, true, c.box);
    EXPECT_EQ(classic.sectionPoints, 101u * 101u);
    EXPECT_EQ(sized.sectionPoints, c.points);
    EXPECT_EQ(namesOf(sized.tree), namesOf(classic.tree));
    EXPECT_EQ(sized.tree.files, classic.tree.files);
    EXPECT_EQ(sized.lines, classic.lines);
  }
}

// A box 4 x 2048 x 4 with output steps holds tables of its 2048 x 4 sections, not of
// 2048 x 2048 points.
TEST(ParallelRun, YLongBoxHoldsTablesOfItsSections) {
  testing::TempDir dir;
  RecordingTextWindow window;
  FakeClock clock;
  Program prog(window, clock, dir.path(), 1u);
  loadBuiltinTable(prog.params);
  prog.params.param(kNX) = 4;
  prog.params.param(kNY) = 2048;
  prog.params.param(kNZ) = 4;
  prog.params.param(kNITER) = 2;
  prog.params.param(kNOUTPUT) = 1;
  prog.params.IPLANE = {2, 2, 2, 3, 3, 3};
  prog.config = parallelRun(Boundary::kClamped, 2, 8);
  GRAINVORT(false, prog);
  prog.files.closeAll();
  EXPECT_EQ(prog.analysis.topology.INDX.v.size(), 2048u * 4u);
  EXPECT_EQ(prog.analysis.topology.USED.size(), 2u * 2048u * 4u + 2u);
  // The last section analysed, normal to z at k = 3: 4 rows of 2048.
  EXPECT_EQ(prog.analysis.topology.INDX.side, 4);
  EXPECT_EQ(prog.analysis.topology.INDX.columns, 2048);
  const testing::FileTree tree = testing::filesBelow(dir.path());
  EXPECT_EQ(namesOf(tree), namesOf(runOn(true, 1, Boundary::kClamped).tree));
}

// A box beyond 100 per side runs with output steps: the files of a small run, the
// snapshots read from the engine's lattice, six sections of 128 x 24 or 24 x 24
// analysed, one mean grain size line per step measured on the engine's lattice.
TEST(ParallelRun, BoxBeyondTheExactTablesWritesEveryFileOfAnOutputStep) {
  testing::TempDir dir;
  RecordingTextWindow window;
  FakeClock clock;
  Program prog(window, clock, dir.path(), 7u);
  loadBuiltinTable(prog.params);
  prog.params.param(kNX) = 128;
  prog.params.param(kNY) = 24;
  prog.params.param(kNZ) = 24;
  prog.params.param(kNITER) = 3;
  prog.params.param(kNOUTPUT) = 2;
  prog.params.IPLANE = {120, 2, 2, 7, 20, 24};
  prog.config = parallelRun(Boundary::kPeriodic, 3, 8);
  GRAINVORT(false, prog);
  prog.files.closeAll();
  const testing::FileTree tree = testing::filesBelow(dir.path());
  EXPECT_EQ(namesOf(tree), namesOf(runOn(true, 1, Boundary::kClamped).tree));
  ASSERT_EQ(tree.files.count("MC/size/mgsize.dat"), 1u);
  const std::string& sizes = tree.files.at("MC/size/mgsize.dat");
  EXPECT_EQ(std::count(sizes.begin(), sizes.end(), '\n'), 3);
  EXPECT_GT(prog.run.NSUCC, 0);
  EXPECT_NEAR(prog.DAVG, meanGrainSize(prog.params, prog.engine->view(), 3, nullptr), 0.0f);
  EXPECT_EQ(prog.analysis.topology.INDX.v.size(), 128u * 24u);  // the largest section
  EXPECT_EQ(prog.analysis.topology.INDX.side, 128);  // the last one, normal to z
  EXPECT_EQ(prog.analysis.topology.INDX.columns, 24);

  // The snapshots of step 2 hold the lattice of step 2: a second run of the same seed
  // stopped there gives the lattice to compare with, record by record.
  testing::TempDir otherDir;
  Program again(window, clock, otherDir.path(), 7u);
  again.params = prog.params;
  again.params.param(kNITER) = 2;
  again.config = prog.config;
  GRAINVORT(false, again);
  again.files.closeAll();
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
      out.push_back(text.substr(at, nl - at));
    return out;
  };
  const RunParams& p = prog.params;
  for (const int slot : {10, 11, 12, 13, 14, 15}) {
    const std::string name =
        std::filesystem::relative(prog.files.paths().resolve(p.fname(slot)), dir.path())
            .generic_string();
    SCOPED_TRACE(name);
    const auto it = tree.files.find(name);
    ASSERT_NE(it, tree.files.end());
    const std::vector<std::string> rec = lines(it->second);
    const bool xPlane = slot == 10 || slot == 13;
    ASSERT_EQ(rec.size(), 2u + (xPlane ? 24u * 24u : 128u * 24u));
    const auto zone = parseZoneLine(rec[1]);
    ASSERT_TRUE(zone) << rec[1];
    EXPECT_EQ(zone->NX, xPlane ? 24 : 128);
    EXPECT_EQ(zone->NY, 24);
    for (std::size_t r = 2; r < rec.size(); r += 97) {
      std::istringstream in(rec[r]);
      int32_t i = 0, j = 0, k = 0, q = 0;
      in >> i >> j >> k >> q;
      EXPECT_EQ(q, again.engine->view()(i, j, k)) << rec[r];
    }
  }
  // One line per analysed section in the text window: step 2, six sections.
  const std::vector<std::string> report = window.lines();
  const auto header = std::find_if(report.begin(), report.end(), [](const std::string& l) {
    return l.find("Total number of grains") != std::string::npos;
  });
  ASSERT_NE(header, report.end());
  ASSERT_GE(report.end() - header, 7);
  for (int s = 1; s <= 6; ++s) {
    std::istringstream in(header[s]);
    int32_t step = 0, grains = 0;
    in >> step >> grains;
    EXPECT_EQ(step, 2) << header[s];
    EXPECT_GT(grains, 1) << header[s];
  }
}

// A long box without output steps analyses no section: its tables keep the classic
// size instead of growing with the box.
TEST(ParallelRun, NoOutputStepsNoLargeTables) {
  testing::TempDir dir;
  RecordingTextWindow window;
  FakeClock clock;
  Program prog(window, clock, dir.path(), 7u);
  loadBuiltinTable(prog.params);
  prog.params.param(kNX) = 600;
  prog.params.param(kNY) = 600;
  prog.params.param(kNZ) = 2;
  prog.params.param(kNITER) = 1;
  prog.params.param(kNOUTPUT) = 2;  // beyond NITER: no output step
  prog.params.IPLANE = {300, 300, 1, 301, 301, 2};
  prog.config = parallelRun(Boundary::kClamped, 2, 8);
  GRAINVORT(false, prog);
  prog.files.closeAll();
  EXPECT_EQ(prog.analysis.topology.INDX.v.size(), 101u * 101u);
  EXPECT_EQ(prog.analysis.topology.USED.size(), grainTableEntries(101, 101, 2, 2));
}

}  // namespace
}  // namespace mc

namespace mc {
namespace {

// The engine a configuration names steps on the execution's team, of the run's size.
TEST(MakeEngine, TheParallelEngineStepsOnTheRunsTeam) {
  RecordingTextWindow window;
  FakeClock clock;
  testing::TempDir dir;
  Program prog(window, clock, dir.path(), 1u);
  for (int threads : {1, 3}) {
    prog.config = parallelRun(Boundary::kPeriodic, threads);
    prog.team.resize(threads);
    const std::unique_ptr<Engine> e = makeEngine(prog);
    EXPECT_EQ(e->threads(), threads);
  }
  prog.config = RunConfig{};
  EXPECT_EQ(makeEngine(prog)->threads(), 1);
}

}  // namespace
}  // namespace mc
