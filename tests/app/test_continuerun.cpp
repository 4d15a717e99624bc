// "Continue..." without windows: what the dialog offers from the root's checkpoint, its
// two fields read with the refusals worded by their labels, the rest checked by the batch
// plan of the same extension (a checkpoint of another run refused as the batch command
// refuses it), and the flow of the dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/continuerun.h"
#include "app/dialogbuttons.h"
#include "platform/clock.h"
#include "platform/tempdir.h"
#include "platform/textwindow.h"
#include "support/scripteddialogs.h"

namespace mc {
namespace {

namespace fs = std::filesystem;

// A finished 12^3 run of the parallel engine, 4 steps with output every 2, ending on a
// checkpoint, as a research run leaves it.
void finishedRun(const fs::path& root) {
  Options o;
  o.batch = true;
  o.quiet = true;
  o.useDefault = true;
  o.engine = EngineKind::kParallel;
  o.engineGiven = true;
  o.threads = 2;
  o.seed = 9u;
  o.root = root;
  o.checkpointEvery = 4;
  o.settings = {{"NX", "12"},      {"NY", "12"},      {"NZ", "12"},      {"NITER", "4"},
                {"NOUTPUT", "2"},  {"IPLANE1", "4"}, {"IPLANE2", "4"}, {"IPLANE3", "4"},
                {"IPLANE4", "8"},  {"IPLANE5", "8"}, {"IPLANE6", "8"}};
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = runBatch(o);
  ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(status, 0) << err;
}

class ContinueFixture : public ::testing::Test {
 protected:
  void SetUp() override { finishedRun(dir.path()); }
  ControlTexts typed(const char* NITER, const char* NOUTPUT) {
    return {{kContinueNITERField, NITER}, {kContinueNOUTPUTField, NOUTPUT}};
  }
  testing::TempDir dir;
};

TEST_F(ContinueFixture, OffersTheCheckpointsRunAndReadsTheFields) {
  const PathMapper paths(dir.path());
  const ContinueOffer offer = continueOffer(paths);
  ASSERT_TRUE(offer.problem.empty()) << offer.problem;
  EXPECT_EQ(offer.MCSTEP, 4);
  EXPECT_EQ(offer.NITER, 4);
  EXPECT_EQ(offer.NOUTPUT, 2);
  EXPECT_EQ(continueTexts(offer), (ControlTexts{{kContinueRootField, dir.path().string()},
                                                {kContinueDoneField, "4 of 4"},
                                                {kContinueNITERField, "8"},
                                                {kContinueNOUTPUTField, "2"}}));

  struct Case {
    const char *NITER, *NOUTPUT;
    bool unreadable;
    std::string problem;  // "" when accepted
  };
  const std::string niter = "The field \"Number of Iterations\" holds ";
  const std::string noutput = "The field \"Number of Iterations After Which Output is Written\" holds ";
  const Case cases[] = {
      {"many", "2", true, niter + "\"many\", which cannot be read as a whole number."},
      {"6.5", "2", true, niter + "\"6.5\", which cannot be read as a whole number."},
      {"4", "2", false, niter + "\"4\", which is outside the accepted range 5 to 2147483647."},
      {"2147483648", "2", false, niter + "\"2147483648\", which is outside the accepted range 5 to 2147483647."},
      {"6", "", true, noutput + "\"\", which cannot be read as a whole number."},
      {"6", "0", false, noutput + "\"0\", which is outside the accepted range 1 to 2147483647."},
      {" 6 ", "2", false, ""},
      {"9", "3", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.NITER) + " / " + c.NOUTPUT);
    const ContinueRead r = readContinue(typed(c.NITER, c.NOUTPUT), offer, paths);
    EXPECT_EQ(r.problem, c.problem);
    EXPECT_EQ(r.plan.has_value(), c.problem.empty());
    if (!c.problem.empty()) {
      EXPECT_EQ(r.unreadable, c.unreadable);
      continue;
    }
    // The batch extension: the longer record, a checkpoint after its last step, the note.
    ASSERT_TRUE(r.plan->restart);
    EXPECT_EQ(r.plan->record.NITER, std::stoi(c.NITER));
    EXPECT_EQ(r.plan->config.checkpointEvery, std::stoi(c.NITER));
    EXPECT_EQ(r.plan->config.engine, EngineKind::kParallel);
    EXPECT_EQ(r.plan->config.seed, std::optional<uint32_t>(9u));
    const std::string note = "# extended after step 4 of a run of NITER=4";
    EXPECT_EQ(r.plan->extension, std::string(c.NOUTPUT) == "2" ? note : note + ", NOUTPUT=2");
  }
}

// The checks beyond the two fields are the batch command's, with its words: a root that
// now holds another run refuses the checkpoint, naming both runs.
TEST_F(ContinueFixture, ARootOfAnotherRunIsRefusedAsTheBatchCommandRefusesIt) {
  const PathMapper paths(dir.path());
  const ContinueOffer offer = continueOffer(paths);
  { std::ofstream(dir.path() / "run.id") << "0123456789abcdef\n"; }
  const ContinueRead r = readContinue(typed("8", "2"), offer, paths);
  EXPECT_FALSE(r.plan);
  EXPECT_FALSE(r.unreadable);
  EXPECT_NE(r.problem.find("holds run 0123456789abcdef; it goes on only in its own run's root"), std::string::npos)
      << r.problem;
}

TEST_F(ContinueFixture, TheDialogComesAgainAfterARefusalAndCancelRunsNothing) {
  RecordingTextWindow window;
  FakeClock clock;
  Program prog(window, clock, dir.path(), std::nullopt);
  ScriptedDialogs d;
  d.then(kDlgContinue, kContinueRun, typed("3", "2")).then(kDlgContinue, kContinueCancel);
  int runs = 0;
  CONTINUE(prog, d, [&](bool, Program&) { ++runs; }, dir.path());
  EXPECT_TRUE(d.scriptUsedUp());
  EXPECT_EQ(d.trace, (std::vector<std::string>{"D202", "MInvalid parameter", "D202"}));
  EXPECT_EQ(d.shown[1].initial.at(kContinueNITERField), "3");  // what was typed
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(prog.restart);

  // An empty root: one message naming the checkpoint it lacks, and no dialog.
  testing::TempDir empty;
  Program fresh(window, clock, empty.path(), std::nullopt);
  ScriptedDialogs none;
  CONTINUE(fresh, none, [&](bool, Program&) { ++runs; }, empty.path());
  EXPECT_EQ(none.trace, (std::vector<std::string>{"MInvalid input"}));
  EXPECT_NE(none.messages[0].text.find((empty.path() / "MC" / "restart" / "checkpoint.bin").string()),
            std::string::npos)
      << none.messages[0].text;
  EXPECT_EQ(runs, 0);
}

// The continuation goes through the run call with the checkpoint in the program, the
// longer record and the files below the root picked; afterwards the program's own
// settings and root are back.
TEST_F(ContinueFixture, TheRunGoesOnFromTheCheckpointAndThenTheProgramIsAsBefore) {
  RecordingTextWindow window;
  FakeClock clock;
  testing::TempDir home;
  Program prog(window, clock, home.path(), 5u);
  ScriptedDialogs d;
  d.then(kDlgContinue, kContinueRun, typed("6", "2"));
  std::optional<int32_t> fromStep;
  int32_t NITER = 0;
  fs::path ranIn;
  CONTINUE(prog, d, [&](bool USEDEF, Program& p) {
    EXPECT_FALSE(USEDEF);
    ranIn = p.files.paths().root();
    if (p.restart) fromStep = p.restart->MCSTEP;
    NITER = integerForm(p.params.param(kNITER));
    EXPECT_TRUE(p.config.parallel());
  }, dir.path());
  EXPECT_EQ(ranIn, dir.path());
  EXPECT_EQ(prog.files.paths().root(), home.path());
  EXPECT_EQ(fromStep, std::optional<int32_t>(4));
  EXPECT_EQ(NITER, 6);
  EXPECT_FALSE(prog.config.parallel());
  EXPECT_EQ(prog.config.checkpointEvery, 0);
  EXPECT_EQ(prog.seeder.seed(), std::optional<uint32_t>(5u));
  EXPECT_FALSE(prog.restart);
  EXPECT_FALSE(prog.restartFile);
}

}  // namespace
}  // namespace mc
