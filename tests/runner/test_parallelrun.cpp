// Runs on the parallel engine: the files an exact run writes, the same for any thread
// count, and a periodic box.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../app/smallrun.h"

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

}  // namespace
}  // namespace mc
