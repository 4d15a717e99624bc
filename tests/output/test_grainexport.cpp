// The grain statistics as files of a run: every output step's tables, the summary
// started at a run's first output step, and file failures reported to their own run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runner/iqengine.h"
#include "output/grainexport.h"
#include "checkpoint/checkpointfile.h"
#include "runner/grainvort.h"
#include "runner/smallrun.h"
#include "grains/grainfiles.h"
#include "platform/clock.h"
#include "platform/gunzip.h"
#include "platform/tempdir.h"
#include "platform/textwindow.h"

namespace mc {
namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A 4 x 3 x 2 box: orientation 1 for i <= 2, 2 beyond; outside the box, a third.
class GrainExportFixture : public ::testing::Test {
 protected:
  GrainExportFixture() : prog(std::make_unique<Program>(window, clock, dir.path(), 1u)) {
    loadBuiltinTable(prog->params);
    prog->params.param(kNX) = 4;
    prog->params.param(kNY) = 3;
    prog->params.param(kNZ) = 2;
    setIntegerForms(prog->params);
    for (int k = 1; k <= 2; ++k)
      for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 4; ++i) prog->IQ(i, j, k) = i <= 2 ? 1 : 2;
    prog->IQ(5, 1, 1) = 1;  // outside the box: must not join the second grain
    testing::showIQ(*prog);
  }
  std::filesystem::path grains() const { return dir.path() / "MC" / "grains"; }

  testing::TempDir dir;
  RecordingTextWindow window;
  FakeClock clock;
  std::unique_ptr<Program> prog;
};

TEST_F(GrainExportFixture, FilesOfEveryOutputStepAndOneSummaryPerRun) {
  GrainExporter g(Connectivity::k6, 2);
  g.runStarted(prog->snapshot());
  g.outputDone(prog->snapshot(), 10);
  prog->IQ(3, 1, 1) = 1;  // one site changes grain
  g.outputDone(prog->snapshot(), 20);
  g.runFinished(prog->snapshot());
  auto table = lines(testing::slurp(grains() / "grains_0020.csv"));
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0], kGrainTableHeader);
  EXPECT_EQ(table[1], "1,1,13,1,8,1.61538,1.92308,1.46154,1");
  EXPECT_EQ(table[2], "2,2,11,1,8,3.54545,2.09091,1.54545,1");
  EXPECT_EQ(lines(testing::slurp(grains() / "distributions_0010.csv"))[0], kGrainDistributionsHeader);
  EXPECT_EQ(testing::slurp(grains() / "vnm_0020.csv"), std::string(kGrainVnmHeader) + "\n");
  auto summary = lines(testing::slurp(grains() / "summary.csv"));
  ASSERT_EQ(summary.size(), 3u);
  EXPECT_EQ(summary[0], kGrainSummaryHeader);
  EXPECT_EQ(summary[1].substr(0, 8), "10,2,0,1");
  EXPECT_EQ(summary[2].substr(0, 8), "20,2,0,1");
  for (const auto& e : std::filesystem::directory_iterator(grains()))
    EXPECT_NE(e.path().extension(), ".part") << e.path();
  // Another run starts its summary afresh.
  g.runStarted(prog->snapshot());
  g.outputDone(prog->snapshot(), 5);
  g.runFinished(prog->snapshot());
  summary = lines(testing::slurp(grains() / "summary.csv"));
  ASSERT_EQ(summary.size(), 2u);
  EXPECT_EQ(summary[1].substr(0, 2), "5,");
}

// Without a connectivity of its own the exporter joins each run's grains as that run's
// energy sees them: through corners with the built-in NNEIGH of 26, through faces with
// NNEIGH 6. Two sites of orientation 1 that share a corner only, in a box of 2.
TEST_F(GrainExportFixture, EachRunJoinsGrainsByItsNeighboursAndTakesTheMinimumVolume) {
  for (int k = 1; k <= 2; ++k)
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 4; ++i) prog->IQ(i, j, k) = (i == 1 && j == 1 && k == 1) || (i == 2 && j == 2 && k == 2) ? 1 : 2;
  GrainExporter g(std::nullopt, 2);
  auto summaryLine = [&] {
    g.runStarted(prog->snapshot());
    g.outputDone(prog->snapshot(), 10);
    g.runFinished(prog->snapshot());
    return lines(testing::slurp(grains() / "summary.csv")).at(1);
  };
  ASSERT_EQ(integerForm(prog->params.param(kNNEIGH)), 26);
  EXPECT_EQ(summaryLine().substr(0, 5), "10,2,");
  EXPECT_EQ(lines(testing::slurp(grains() / "grains_0010.csv")).size(), 3u);
  prog->params.param(kNNEIGH) = 6;
  EXPECT_EQ(summaryLine().substr(0, 5), "10,3,");
  // The islands left out of the statistics, not of the table.
  g.setMinVolume(2);
  const std::string line = summaryLine();
  EXPECT_EQ(line.substr(0, 5), "10,1,");
  EXPECT_TRUE(line.ends_with(",2,2,")) << line;  // no crystals: no low-angle fraction
  EXPECT_EQ(lines(testing::slurp(grains() / "grains_0010.csv")).size(), 4u);
  // A connectivity given holds whatever the run's neighbours.
  g.setConnectivity(Connectivity::k26);
  g.setMinVolume(1);
  EXPECT_EQ(summaryLine().substr(0, 5), "10,2,");
}

// A table of more grains than the threshold is written compressed, as the plain text;
// with uncompressed tables asked for, as plain text whatever its size. Either form
// replaces the other of the same step left by an earlier run.
TEST_F(GrainExportFixture, LargeTablesCompressedUnlessThePlainFileIsAsked) {
  GrainExporter plain(Connectivity::k6, 2);
  plain.runStarted(prog->snapshot());
  plain.outputDone(prog->snapshot(), 10);
  plain.runFinished(prog->snapshot());
  const std::string text = testing::slurp(grains() / "grains_0010.csv");
  ASSERT_EQ(lines(text).size(), 3u);

  GrainExporter g(Connectivity::k6, 2);
  g.setCompressedAbove(2);  // two grains: not above
  g.runStarted(prog->snapshot());
  g.outputDone(prog->snapshot(), 10);
  g.runFinished(prog->snapshot());
  EXPECT_EQ(testing::slurp(grains() / "grains_0010.csv"), text);
  EXPECT_FALSE(std::filesystem::exists(grains() / "grains_0010.csv.gz"));

  g.setCompressedAbove(1);
  g.runStarted(prog->snapshot());
  g.outputDone(prog->snapshot(), 10);
  g.runFinished(prog->snapshot());
  EXPECT_FALSE(std::filesystem::exists(grains() / "grains_0010.csv"));
  EXPECT_EQ(testing::gunzip(testing::slurp(grains() / "grains_0010.csv.gz")), text);
  for (const auto& e : std::filesystem::directory_iterator(grains()))
    EXPECT_NE(e.path().extension(), ".part") << e.path();

  g.setUncompressedTables(true);
  g.runStarted(prog->snapshot());
  g.outputDone(prog->snapshot(), 10);
  g.runFinished(prog->snapshot());
  EXPECT_EQ(testing::slurp(grains() / "grains_0010.csv"), text);
  EXPECT_FALSE(std::filesystem::exists(grains() / "grains_0010.csv.gz"));
}

// A step whose grains do not fit in the budget writes nothing and says so in the text
// window; the next run, with room, writes its files.
TEST_F(GrainExportFixture, AStepBeyondTheBudgetIsSkippedWithALine) {
  GrainExporter g(Connectivity::k6, 2);
  g.setBudget(1);
  g.runStarted(prog->snapshot());
  g.outputDone(prog->snapshot(), 10);
  g.runFinished(prog->snapshot());
  EXPECT_FALSE(std::filesystem::exists(grains() / "grains_0010.csv"));
  EXPECT_FALSE(std::filesystem::exists(grains() / "summary.csv"));
  const auto shown = window.lines();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().rfind("3-D grain statistics of step 10 skipped: its 2 grains need about ", 0), 0u)
      << shown.back();
  g.setBudget(std::nullopt);
  g.runStarted(prog->snapshot());
  g.outputDone(prog->snapshot(), 20);
  g.runFinished(prog->snapshot());
  EXPECT_TRUE(std::filesystem::exists(grains() / "grains_0020.csv"));
  EXPECT_EQ(lines(testing::slurp(grains() / "summary.csv")).size(), 2u);
}

// A periodic run's grains wrap around the box: the layers i = 1 and i = 4 are one grain,
// which touches no box face; on the clamped box they are two.
TEST_F(GrainExportFixture, APeriodicRunsGrainsCrossTheFaces) {
  for (int k = 1; k <= 2; ++k)
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 4; ++i) prog->IQ(i, j, k) = i == 1 || i == 4 ? 1 : 2;
  for (const Boundary b : {Boundary::kClamped, Boundary::kPeriodic}) {
    prog->config.engine = EngineKind::kParallel;
    prog->config.boundary = b;
    GrainExporter g(Connectivity::k6, 1);
    g.runStarted(prog->snapshot());
    g.outputDone(prog->snapshot(), 10);
    g.runFinished(prog->snapshot());
    const auto table = lines(testing::slurp(grains() / "grains_0010.csv"));
    if (b == Boundary::kClamped) {
      ASSERT_EQ(table.size(), 4u);
      EXPECT_EQ(table[1].back(), '1');  // touches_box
    } else {
      ASSERT_EQ(table.size(), 3u);
      EXPECT_EQ(table[1].substr(0, 7), "1,1,12,");  // grain 1, orientation 1, 12 sites
      for (std::size_t r = 1; r < table.size(); ++r) EXPECT_EQ(table[r].back(), '0') << table[r];
    }
  }
}

TEST_F(GrainExportFixture, ARunContinuedFromACheckpointKeepsItsEarlierSummaryLines) {
  GrainExporter g(Connectivity::k6, 1);
  g.runStarted(prog->snapshot());
  for (int32_t step : {10, 20, 30}) g.outputDone(prog->snapshot(), step);
  g.runFinished(prog->snapshot());
  // Continued after step 20: the line of step 30 goes, the run appends from there.
  prog->run.MCSTEP = 20;
  std::vector<std::pair<int32_t, double>> history;
  g.onAnalysed = [&](const PathMapper&, std::shared_ptr<const GrainViewData> d) { history = d->facesHistory; };
  g.runStarted(prog->snapshot());
  g.outputDone(prog->snapshot(), 30);
  g.runFinished(prog->snapshot());
  auto summary = lines(testing::slurp(grains() / "summary.csv"));
  ASSERT_EQ(summary.size(), 4u);
  EXPECT_EQ(summary[0], kGrainSummaryHeader);
  EXPECT_EQ(summary[1].substr(0, 3), "10,");
  EXPECT_EQ(summary[2].substr(0, 3), "20,");
  EXPECT_EQ(summary[3].substr(0, 3), "30,");
  ASSERT_EQ(history.size(), 3u);  // the plots see the earlier steps too
  EXPECT_EQ(history[0].first, 10);
  EXPECT_TRUE(std::isnan(history[0].second));  // no interior grain in this box
}

TEST_F(GrainExportFixture, AFileThatCannotBeWrittenIsAnIoErrorOfItsOwnRun) {
  std::filesystem::create_directories(grains());
  std::filesystem::create_directory(grains() / "grains_0020.csv");  // a folder in the way
  GrainExporter g;
  g.runStarted(prog->snapshot());
  g.outputDone(prog->snapshot(), 10);
  g.outputDone(prog->snapshot(), 20);
  try {
    g.runFinished(prog->snapshot());
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), "c:\\MC\\grains\\grains_0020.csv");
  }
  // The run ended there; the next run does not hear of it.
  g.outputDone(prog->snapshot(), 30);
  std::filesystem::remove(grains() / "grains_0020.csv");
  EXPECT_NO_THROW(g.runStarted(prog->snapshot()));
  g.outputDone(prog->snapshot(), 20);
  EXPECT_NO_THROW(g.runFinished(prog->snapshot()));
}

// Calls `at` after every step.
class AfterStep : public RunObserver {
 public:
  explicit AfterStep(std::function<void(int32_t)> at) : at_(std::move(at)) {}
  bool readsLatticeEveryStep() const override { return false; }
  void stepDone(const RunSnapshot&, int32_t MCSTEP) override { at_(MCSTEP); }

 private:
  std::function<void(int32_t)> at_;
};

// A run continued from a checkpoint tracks its grains on as the uninterrupted run does,
// on several threads: from the checkpoint's own lattice when it was taken at an output
// step, from the lattice it keeps of the last output step when taken after one.
TEST(GrainExportRestart, TheTrackingGoesOnFromTheCheckpoint) {
  const auto run = [](const std::filesystem::path& root, int32_t every, std::optional<Checkpoint> from,
                      std::vector<RunObserver*> more) {
    RecordingTextWindow window;
    FakeClock clock;
    GrainExporter g(Connectivity::k18);
    Program prog(window, clock, root, 7u);
    loadBuiltinTable(prog.params);
    prog.params.param(kNX) = prog.params.param(kNY) = prog.params.param(kNZ) = 14;
    prog.params.param(kNITER) = 14;
    prog.params.param(kNOUTPUT) = 4;
    prog.params.IPLANE = {3, 3, 3, 9, 9, 9};
    prog.config = parallelRun(Boundary::kPeriodic, 3);
    prog.config.exports = {"grains"};
    prog.config.checkpointEvery = every;
    prog.restart = std::move(from);
    prog.observers = {&g};
    prog.observers.insert(prog.observers.end(), more.begin(), more.end());
    GRAINVORT(false, prog);
    prog.files.closeAll();
  };
  testing::TempDir whole;
  run(whole.path(), 0, {}, {});
  const auto expected = testing::filesBelow(whole.path() / "MC" / "grains").files;
  ASSERT_EQ(expected.count("vnm_0012.csv"), 1u);
  EXPECT_GT(lines(expected.at("vnm_0012.csv")).size(), 1u);  // grains tracked from step 8
  for (int32_t K : {8, 9}) {
    SCOPED_TRACE(K);
    testing::TempDir dir;
    const auto file = dir.path() / "MC" / "restart" / "checkpoint.bin";
    std::vector<uint8_t> kept;
    AfterStep keep([&](int32_t MCSTEP) {
      if (MCSTEP == K + 1) kept = readCheckpointFile(file, "ck");
    });
    run(dir.path(), K, {}, {&keep});
    const Checkpoint c = decodeCheckpoint(kept);
    EXPECT_EQ(c.trackedStep, 8);
    EXPECT_EQ(c.trackedCells.empty(), K == 8);
    run(dir.path(), 0, c, {});
    EXPECT_EQ(testing::filesBelow(dir.path() / "MC" / "grains").files, expected);
  }
}

// A parallel run read through the engine's view (as a box beyond 100 per side is) gives
// the grain files of the same run read from IQ; a 128 x 24 x 24 box has them too.
TEST(GrainExportParallel, TheEngineLatticeGivesTheGrainsOfTheClassicLattice) {
  struct Box {
    int32_t NX, NY, NZ;
    bool viaView;
  };
  const auto runGrains = [](const Box& b) {
    testing::TempDir dir;
    RecordingTextWindow window;
    FakeClock clock;
    GrainExporter g(Connectivity::k6, 2);
    {
      Program prog(window, clock, dir.path(), 5u);
      loadBuiltinTable(prog.params);
      prog.params.param(kNX) = static_cast<float>(b.NX);
      prog.params.param(kNY) = static_cast<float>(b.NY);
      prog.params.param(kNZ) = static_cast<float>(b.NZ);
      prog.params.param(kNITER) = 4;
      prog.params.param(kNOUTPUT) = 2;
      prog.params.IPLANE = {2, 2, 2, 5, 5, 5};
      prog.config = parallelRun(Boundary::kClamped, 3, 8);
      prog.boxSizedTables = b.viaView;
      prog.observers = {&g};
      GRAINVORT(false, prog);
      prog.files.closeAll();
    }
    return testing::filesBelow(dir.path() / "MC" / "grains").files;
  };
  const auto classic = runGrains({20, 18, 16, false});
  ASSERT_EQ(classic.count("summary.csv"), 1u);
  EXPECT_EQ(runGrains({20, 18, 16, true}), classic);

  const auto big = runGrains({128, 24, 24, false});
  ASSERT_EQ(big.count("summary.csv"), 1u);
  const auto summary = lines(big.at("summary.csv"));
  ASSERT_EQ(summary.size(), 3u);
  // Steps 2 and 4 with many grains (an all-zero lattice would give one).
  for (const std::string& line : {summary[1], summary[2]}) {
    std::istringstream in(line);
    int32_t step = 0, grains = 0;
    char comma = 0;
    in >> step >> comma >> grains;
    EXPECT_GT(grains, 100) << line;
  }
  EXPECT_EQ(big.count("grains_0004.csv"), 1u);
}

}  // namespace
}  // namespace mc
