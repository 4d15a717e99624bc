// MC/energy.csv of a batch run against a full recount of the run's lattice at its start
// and after every step: both engines, clamped and periodic, with and without the
// misorientation weighting, several thread counts, and a run continued from its
// checkpoint, which rewrites nothing of the steps before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/batch.h"
#include "engine/boundaryenergy.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

namespace fs = std::filesystem;

// The rows the file must hold, each from a count of the lattice the run shows.
class Recount final : public RunObserver {
 public:
  std::string text = "step,energy\n";
  void runStarted(const RunSnapshot& s) override { row(s, s.run.MCSTEP); }
  void stepDone(const RunSnapshot& s, int32_t MCSTEP) override { row(s, MCSTEP); }
  bool readsLatticeEveryStep() const override { return false; }

 private:
  void row(const RunSnapshot& s, int32_t step) {
    const BondWeights w = makeBondWeights(s.params.NQ, s.run.MISPAR, s.run.DTHETA);
    text += std::to_string(step) + "," + energyText(boundaryEnergy(s.lattice, s.config.boundary, w)) + "\n";
  }
};

struct Case {
  const char* name;
  EngineKind engine;
  bool periodic;
  int threads;
  const char* MISPAR;
  const char* NQ;
};

Options runOf(const Case& c, const fs::path& root) {
  Options o;
  o.batch = true;
  o.useDefault = true;
  o.seed = 6;
  o.root = root;
  o.engine = c.engine;
  o.engineGiven = true;
  o.periodic = c.periodic;
  if (c.engine == EngineKind::kParallel) o.threads = c.threads;
  o.settings = {{"NX", "11"},     {"NY", "10"},      {"NZ", "9"},       {"NITER", "8"},
                {"NOUTPUT", "4"}, {"MISPAR", c.MISPAR}, {"NQ", c.NQ},   {"IPLANE1", "3"},
                {"IPLANE2", "3"}, {"IPLANE3", "3"},  {"IPLANE4", "7"},  {"IPLANE5", "7"},
                {"IPLANE6", "7"}};
  return o;
}

TEST(EnergyFile, EveryRowIsAFullRecountOfThatStep) {
  const Case cases[] = {
      {"exact", EngineKind::kExact, false, 1, "0", "48"},
      {"exact weighted", EngineKind::kExact, false, 1, "15", "48"},
      {"parallel clamped", EngineKind::kParallel, false, 3, "0", "48"},
      {"parallel clamped weighted", EngineKind::kParallel, false, 2, "15", "300"},
      {"parallel periodic", EngineKind::kParallel, true, 1, "0", "48"},
      {"parallel periodic weighted", EngineKind::kParallel, true, 4, "15", "48"},
      {"parallel periodic wide band", EngineKind::kParallel, true, 3, "15", "1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    Recount recount;
    ::testing::internal::CaptureStdout();
    const int status = runBatch(runOf(c, dir.path()), {&recount});
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0);
    const std::string file = testing::slurp(dir.path() / "MC" / "energy.csv");
    EXPECT_EQ(file, recount.text);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 10);  // header, steps 0..8
  }
}

TEST(EnergyFile, AContinuedRunKeepsTheRowsBeforeItsCheckpoint) {
  for (const Case& c : {Case{"exact", EngineKind::kExact, false, 1, "15", "48"},
                        Case{"parallel", EngineKind::kParallel, true, 3, "15", "48"}}) {
    SCOPED_TRACE(c.name);
    testing::TempDir straight, dir;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(runBatch(runOf(c, straight.path())), 0);
    const std::string whole = testing::slurp(straight.path() / "MC" / "energy.csv");
    // The same run stopped after step 5 with its checkpoint, then taken on to step 8.
    Options o = runOf(c, dir.path());
    o.checkpointEvery = 5;
    o.settings.emplace_back("NITER", "5");
    ASSERT_EQ(runBatch(o), 0);
    o.restart = dir.path() / "MC" / "restart" / "checkpoint.bin";
    o.settings.back().second = "8";
    if (c.engine == EngineKind::kParallel) o.threads = 1;
    Recount recount;
    ASSERT_EQ(runBatch(o, {&recount}), 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::slurp(dir.path() / "MC" / "energy.csv"), whole);
    // The continued run's own rows, from the restored lattice on, are recounts.
    const std::string tail = recount.text.substr(recount.text.find('\n') + 1);
    EXPECT_EQ(tail.rfind("5,", 0), 0u);
    EXPECT_NE(whole.find(tail), std::string::npos);
  }
}

}  // namespace
}  // namespace mc
