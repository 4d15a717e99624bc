// One run from start to end through GRAINVORT: the text window report, the step table,
// the time taken, stopping, reproducibility and a file that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runner/grainvort.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

class Run : public ::testing::Test {
 protected:
  Run() { reset({{12, 0, 0}, {12, 0, 5}}); }
  void reset(std::vector<TimeOfDay> times) {
    prog.reset();
    clock = std::make_unique<FakeClock>(std::move(times));
    window = std::make_unique<RecordingTextWindow>();
    prog = std::make_unique<Program>(*window, *clock, dir.path(), 1u);
    loadBuiltinTable(prog->params);
    set(kNX, 6);
    set(kNY, 5);
    set(kNZ, 4);
    set(kNITER, 3);
    set(kNOUTPUT, 100);
    prog->params.IPLANE = {2, 2, 2, 3, 3, 3};
  }
  void set(int index, float v) { prog->params.param(index) = v; }
  std::vector<std::string> run(bool USEDEF = false) {
    GRAINVORT(USEDEF, *prog);
    return window->lines();
  }
  static std::string timeLine(const char* text, int h, int m, int s) {
    return " " + std::string(text) + formatInteger(h) + ":" + formatInteger(m) + ":" +
           formatInteger(s);
  }

  testing::TempDir dir;
  std::unique_ptr<FakeClock> clock;
  std::unique_ptr<RecordingTextWindow> window;
  std::unique_ptr<Program> prog;
};

TEST_F(Run, ReportLinesInOrder) {
  const auto l = run();
  ASSERT_EQ(l.size(), 6u + 5 + 3 + 3 + 3);
  EXPECT_EQ(l[0], "            THE 3D MONTE CARLO           ");
  EXPECT_EQ(l[1], "                SIMULATION               ");
  EXPECT_EQ(l[2], "                 PROGRAM                 ");
  EXPECT_EQ(l[3], " " + std::string(37, ' '));
  EXPECT_EQ(l[4].size(), 45u);
  EXPECT_EQ(l[5].size(), 41u);
  EXPECT_EQ(l[6], timeLine("The time now is:", 12, 0, 0));
  EXPECT_EQ(l[7], " ");
  EXPECT_EQ(l[8], " Depending on the problem size and processor speed,");
  EXPECT_EQ(l[9], " each iteraton may take a few minutes.");
  // The temperature as kT/J, after the opening lines: the built-in table's 923 K.
  EXPECT_EQ(l[10], " kT/J = 4.14");
  EXPECT_EQ(l[11], " ");
  EXPECT_EQ(l[12], "        Mcstep    Cumulative successful");
  EXPECT_EQ(l[13], "                     reorientations");
  EXPECT_EQ(l[14], " " + formatInteger(1) + formatInteger(0));
  EXPECT_EQ(l[17], " Monte Caro Simulation Finished.");
  EXPECT_EQ(l[18], timeLine("The time now is:", 12, 0, 5));
  EXPECT_EQ(l[19], timeLine("The Time taken is :", 0, 0, 5));
}

TEST_F(Run, TableLineShowsTheSuccessesOfTheStepsBefore) {
  std::vector<int64_t> after;
  for (int steps = 1; steps <= 2; ++steps) {
    reset({{12, 0, 0}});
    set(kNITER, static_cast<float>(steps));
    run();
    after.push_back(prog->run.NSUCC);
  }
  reset({{12, 0, 0}});
  const auto l = run();
  EXPECT_GT(after[0], 0);
  EXPECT_EQ(l[15], " " + formatInteger(2) + formatInteger(after[0]));
  EXPECT_EQ(l[16], " " + formatInteger(3) + formatInteger(after[1]));
}

TEST_F(Run, NoStepsAndTheMidnightCrossing) {
  reset({{23, 59, 0}, {0, 1, 30}});
  set(kNITER, 0);
  const auto l = run();
  ASSERT_EQ(l.size(), 6u + 5 + 3 + 3);
  EXPECT_EQ(l[14], " Monte Caro Simulation Finished.");
  EXPECT_EQ(l[16], timeLine("The Time taken is :", 0, 2, 30));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "MC" / "size" / "mgsize.dat"));
}

TEST_F(Run, SeededRunsAreReproducibleAndStepsReachTheFiles) {
  set(kNOUTPUT, 2.9f);  // used as 2: one output step in three
  run();
  const auto first = prog->IQ.v;
  prog->files.closeAll();
  const std::string mgsize = testing::slurp(dir.path() / "MC" / "size" / "mgsize.dat");
  EXPECT_EQ(std::count(mgsize.begin(), mgsize.end(), '\n'), 3);
  EXPECT_EQ(prog->run.NOUT, 1);
  EXPECT_EQ(prog->run.NSTART, 3);  // advanced by the statistics of step 2
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "MC" / "orien" / "OrienZ33.dat"));
  reset({{12, 0, 0}});
  set(kNOUTPUT, 2.9f);
  run();
  EXPECT_EQ(prog->IQ.v, first);
}

TEST_F(Run, StopRequestEndsTheRunWithTheStepAndTheTimes) {
  prog->stopRequested = true;
  const auto l = run();
  ASSERT_EQ(l.size(), 6u + 5 + 3 + 3);
  EXPECT_TRUE(prog->run.stopped);
  EXPECT_EQ(l[14], " Run stopped after step 0.");
  EXPECT_EQ(l[15].rfind(" The time now is:", 0), 0u);
  EXPECT_EQ(l[16].rfind(" The Time taken is :", 0), 0u);
}

TEST_F(Run, RunDefaultLoadsTheBuiltinTable) {
  set(kNX, 50);
  prog->stopRequested = true;  // the table's 200 steps are not needed here
  run(true);
  EXPECT_EQ(prog->params.NX, 100);
  EXPECT_EQ(prog->params.NITER, 200);
  EXPECT_EQ(prog->params.param(kZCOORD), 13.0f);
}

// Records which of its calls a run makes.
struct CallLog : RunObserver {
  std::string calls;
  void runStarted(const RunSnapshot&) override { calls += "S"; }
  void stepDone(const RunSnapshot&, int32_t) override { calls += "s"; }
  void runFinished(const RunSnapshot&) override { calls += "F"; }
  void runAborted(const RunSnapshot&) override { calls += "A"; }
};

TEST_F(Run, UnwritableMeanGrainSizeFileEndsTheRunNamingIt) {
  testing::spit(dir.path() / "blocker", "x");
  prog->params.setFname(9, "c:\\blocker\\Mgsize.dat");
  CallLog log;
  prog->observers = {&log};
  try {
    run();
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), "c:\\blocker\\Mgsize.dat");
  }
  EXPECT_EQ(window->lines().back(), " " + formatInteger(1) + formatInteger(0));
  EXPECT_EQ(log.calls, "SA");  // the watchers hear that the run is over
}

// The snapshot records and the grid index zones are written on threads of their own
// beside the analysis: a file that cannot take them ends the run with its name and the
// system's reason, as one written in turn does.
TEST_F(Run, FileWrittenBesideTheAnalysisThatCannotBeWrittenEndsTheRunNamingIt) {
  struct Case {
    const char* name;
    const char* folder;
    const char* file;
  };
  for (const Case c : {Case{"c:\\MC\\orien\\OrienZ33.dat", "orien", "OrienZ33.dat"},
                       Case{"c:\\MC\\topol\\gridindex.dat", "topol", "gridindex.dat"}}) {
    SCOPED_TRACE(c.name);
    reset({{12, 0, 0}, {12, 0, 5}});
    set(kNX, 40);
    set(kNY, 40);
    set(kNZ, 40);
    set(kNITER, 1);
    set(kNOUTPUT, 1);
    prog->params.IPLANE = {10, 10, 10, 30, 30, 30};
    std::filesystem::remove_all(dir.path() / "MC");
    std::filesystem::create_directories(dir.path() / "MC" / c.folder);
    // Forty by forty records fill more than a channel's buffer while they are written.
    if (!testing::makeFullDevice(dir.path() / "MC" / c.folder / c.file))
      GTEST_SKIP() << "no device node can be made here";
    CallLog log;
    prog->observers = {&log};
    try {
      run();
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_EQ(e.file(), c.name);
      EXPECT_EQ(e.reason(), "No space left on device");
    }
    EXPECT_EQ(log.calls, "SsA");
  }
}

TEST_F(Run, ParametersTheEngineCannotRunAreRefused) {
  set(kNNEIGH, 27);
  EXPECT_THROW(run(), std::invalid_argument);
  set(kNNEIGH, 26);
  prog->params.iplane(4) = 7;  // X plane beyond NX = 6
  EXPECT_THROW(run(), std::invalid_argument);
}

}  // namespace
}  // namespace mc
