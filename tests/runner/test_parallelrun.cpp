// Runs on the parallel engine: the files an exact run writes, the same for any thread
// count, and a periodic box.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

#include "../app/smallrun.h"
#include "engine/grnsiz.h"

namespace mc {
namespace {

struct RunFiles {
  std::vector<std::string> lines;
  testing::FileTree tree;
};

RunFiles runOn(bool parallel, int threads, Boundary b) {
  testing::TempDir dir;
  RecordingTextWindow window;
  FakeClock clock;
  RunFiles out;
  {
    Program prog(window, clock, dir.path(), 7u);
    loadBuiltinTable(prog.params);
    prog.params.param(kNX) = 20;
    prog.params.param(kNY) = 18;
    prog.params.param(kNZ) = 16;
    prog.params.param(kNITER) = 6;
    prog.params.param(kNOUTPUT) = 3;
    prog.params.IPLANE = {4, 4, 4, 15, 12, 10};
    prog.parallelEngine = parallel;
    prog.parallelSettings = {b, threads, 4};
    GRAINVORT(false, prog);
    prog.files.closeAll();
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

// A box beyond 100 per side runs without output steps: one mean grain size line per
// step, measured on the engine's own lattice.
TEST(ParallelRun, BoxBeyondTheExactTablesRunsWithoutOutputSteps) {
  testing::TempDir dir;
  RecordingTextWindow window;
  FakeClock clock;
  Program prog(window, clock, dir.path(), 7u);
  loadBuiltinTable(prog.params);
  prog.params.param(kNX) = 150;
  prog.params.param(kNY) = 6;
  prog.params.param(kNZ) = 5;
  prog.params.param(kNITER) = 3;
  prog.params.param(kNOUTPUT) = 4;
  prog.params.IPLANE = {140, 2, 2, 7, 5, 4};
  prog.parallelEngine = true;
  prog.parallelSettings = {Boundary::kPeriodic, 3, 8};
  GRAINVORT(false, prog);
  prog.files.closeAll();
  const testing::FileTree tree = testing::filesBelow(dir.path());
  ASSERT_EQ(tree.files.count("MC/size/mgsize.dat"), 1u);
  const std::string& sizes = tree.files.at("MC/size/mgsize.dat");
  EXPECT_EQ(std::count(sizes.begin(), sizes.end(), '\n'), 3);
  EXPECT_GT(prog.run.NSUCC, 0);
  EXPECT_NEAR(prog.DAVG, meanGrainSize(prog.params, prog.parallel.view(), 3, nullptr), 0.0f);

  // With an output step the run layer refuses the box before the first line.
  prog.params.param(kNOUTPUT) = 2;
  EXPECT_THROW(GRAINVORT(false, prog), std::invalid_argument);
}

}  // namespace
}  // namespace mc
