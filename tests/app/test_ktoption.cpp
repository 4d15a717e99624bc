// The temperature as kT/J through a headless run: --kT gives the record the TEMPK that
// --set TEMPK would need for the same BETAJ, with either engine; the report and
// run.params show it; a restart takes it only when it is the checkpoint's; the replicas
// pass it on; and what gives no temperature is refused with nothing written.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/batchplan.h"
#include "app/program.h"
#include "app/recordkeys.h"
#include "app/replicas.h"
#include "app/restartconflict.h"
#include "checkpoint/checkpointfile.h"
#include "ensemble/runparamsfile.h"
#include "model/derived.h"
#include "model/reducedtemperature.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

namespace fs = std::filesystem;
using Settings = std::vector<std::pair<std::string, std::string>>;

Settings smallBox() {
  return {{"NX", "8"},      {"NY", "8"},      {"NZ", "8"},      {"NITER", "4"},
          {"NOUTPUT", "2"}, {"IPLANE1", "3"}, {"IPLANE2", "3"}, {"IPLANE3", "3"},
          {"IPLANE4", "6"}, {"IPLANE5", "6"}, {"IPLANE6", "6"}};
}

Options tableRun(const fs::path& root) {
  Options o;
  o.batch = true;
  o.useDefault = true;
  o.root = root;
  o.seed = 3;
  o.settings = smallBox();
  return o;
}

BatchPlan planned(const Options& o) {
  BatchRefusal refusal;
  std::optional<BatchPlan> plan = planBatch(o, PathMapper(o.root), refusal);
  EXPECT_TRUE(plan) << refusal.message;
  return plan ? std::move(*plan) : BatchPlan{};
}

float betaj(const RunParams& p) { return reducedBondEnergy(bondEnergy(p), p); }

std::string shortest(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

struct Result {
  int status;
  std::string out, err;
};

Result batch(const Options& o) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Result r;
  r.status = runBatch(o);
  r.out = ::testing::internal::GetCapturedStdout();
  r.err = ::testing::internal::GetCapturedStderr();
  return r;
}

// The record of a --kT run is the record of --set TEMPK=<its TEMPK as run.params writes
// it>, bit for bit, on both engines and on the dialogs' texts as on the built-in table.
TEST(KTOption, GivesTheRecordThatTheDerivedTempkGives) {
  testing::TempDir dir;
  for (bool useDefault : {true, false})
    for (EngineKind engine : {EngineKind::kExact, EngineKind::kParallel}) {
      Options o = tableRun(dir.path());
      o.useDefault = useDefault;
      o.engine = engine;
      o.kT = 0.75;
      const BatchPlan a = planned(o);
      EXPECT_EQ(betaj(a.record), static_cast<float>(1.0 / 0.75)) << useDefault;
      EXPECT_EQ(a.config.reducedTemperature, 0.75);
      o.kT.reset();
      o.settings.push_back({"TEMPK", shortest(a.record.param(kTEMPK))});
      const BatchPlan b = planned(o);
      for (int i = 1; i <= 13; ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(a.record.param(i)), std::bit_cast<uint32_t>(b.record.param(i))) << i;
      EXPECT_FALSE(b.config.reducedTemperature);
      EXPECT_EQ(a.record.param(kZCOORD), useDefault ? 13.0f : 3.0f);  // --default's table kept
    }
}

// The report's kT/J line and run.params' comment; a run without --kT keeps its file.
TEST(KTOption, ReportAndRunParamsShowIt) {
  testing::TempDir dir;
  Options o = tableRun(dir.path() / "kT");
  o.kT = 0.75;
  Result r = batch(o);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n each iteraton may take a few minutes.\n kT/J = 0.75\n \n"), std::string::npos)
      << r.out;
  const std::string params = testing::slurp(o.root / kRunParamsFile);
  EXPECT_NE(params.find(" UTC\n# kT/J = 0.75\nDEFAULT="), std::string::npos) << params;
  EXPECT_NE(params.find("\nSEED=3\nENGINE=exact\n"), std::string::npos) << params;
  // --params run.params rebuilds the same record, without --kT.
  Options again = tableRun(dir.path() / "again");
  again.settings.clear();
  ASSERT_EQ(readParamsFile(o.root / kRunParamsFile, again.settings), "");
  std::erase_if(again.settings, [](const auto& s) { return recordKeyNamed(s.first) != nullptr; });
  EXPECT_EQ(std::bit_cast<uint32_t>(betaj(planned(again).record)),
            std::bit_cast<uint32_t>(static_cast<float>(1.0 / 0.75)));

  Options plain = tableRun(dir.path() / "plain");
  r = batch(plain);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n kT/J = 4.14\n"), std::string::npos);
  const std::string plainParams = testing::slurp(plain.root / kRunParamsFile);
  EXPECT_EQ(plainParams.find("# kT/J"), std::string::npos) << plainParams;
  EXPECT_EQ(plainParams.substr(plainParams.find("\nDEFAULT=") + 1),
            runRecordText(planned(plain).record, planned(plain).config));
}

TEST(KTOption, NoTemperatureGivesItAndNothingIsWritten) {
  testing::TempDir dir;
  struct Case {
    const char* GAMMA;
    double kT;
    const char* message;
  };
  const Case cases[] = {
      {"0", 0.75,
       "option --kT 0.75: GAMMA=0, ZCOORD=13 and ATOMSPA=2e+19 give no bond energy to measure kT "
       "against (it must be finite and greater than zero)"},
      {"0.8", 1e-300, "option --kT 1e-300: it needs TEMPK=2.23e-298, outside the 32-bit reals (1.18e-38 to 3.4e+38)"},
      {"0.8", 1e40, "option --kT 1e+40: it needs TEMPK=2.23e+42, outside the 32-bit reals (1.18e-38 to 3.4e+38)"},
      // A TEMPK the reals hold, whose product with BOLTZ they do not: the run's own check.
      {"0.8", 1e-39,
       "GAMMA, ATOMSPA, ZCOORD and TEMPK give a bond energy over kT of inf: it must come out as a "
       "finite number other than zero"},
  };
  for (const Case& c : cases) {
    Options o = tableRun(dir.path() / "a" / "b");
    o.settings.push_back({"GAMMA", c.GAMMA});
    o.kT = c.kT;
    const Result r = batch(o);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "mcgrain: " + std::string(c.message) + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(dir.path() / "a"));
  }
}

// A continued run keeps the checkpoint's temperature: --kT may only say it again.
TEST(KTOption, ARestartTakesOnlyTheCheckpointsValue) {
  testing::TempDir dir;
  Options o = tableRun(dir.path());
  o.kT = 0.75;
  o.checkpointEvery = 2;
  ASSERT_EQ(batch(o).status, 0);
  const Checkpoint c = loadCheckpoint(dir.path() / "MC" / "restart" / "checkpoint.bin", "ck");
  Options same = tableRun(dir.path());
  same.kT = 0.75;
  EXPECT_EQ(restartConflict(same, c, "ck.bin"), "");
  same.kT.reset();
  EXPECT_EQ(restartConflict(same, c, "ck.bin"),
            "option --default: the checkpoint ck.bin holds a run on other parameters (TEMPK=167.224075)");
  same.useDefault = false;
  same.settings.clear();
  EXPECT_EQ(restartConflict(same, c, "ck.bin"), "");  // the checkpoint's own record
  same.kT = 0.7500001;
  EXPECT_EQ(restartConflict(same, c, "ck.bin"),
            "option --kT 0.7500001: the checkpoint ck.bin holds a run at kT/J = 0.75 (TEMPK=167.224075)");
  same.kT = 4.14;  // near the built-in table's, but not its TEMPK
  EXPECT_NE(restartConflict(same, c, "ck.bin"), "");

  // Continued without --kT, the run's record keeps saying its kT/J.
  const std::string before = testing::slurp(dir.path() / kRunParamsFile);
  Options resumed;
  resumed.batch = true;
  resumed.root = dir.path();
  resumed.restart = dir.path() / "MC" / "restart" / "checkpoint.bin";
  const Result r = batch(resumed);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing::comparableRecord(testing::slurp(dir.path() / kRunParamsFile)), testing::comparableRecord(before));
  EXPECT_NE(before.find("\n# kT/J = 0.75\n"), std::string::npos);
}

TEST(KTOption, ReplicasPassItOn) {
  std::vector<std::string> args{"mcgrain", "--batch", "--kT", "0.75", "--replicas", "3", "--kT=0.5"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  const std::vector<std::string> got = replicaArguments(static_cast<int>(argv.size()), argv.data(), "r", 7);
  EXPECT_EQ(got, (std::vector<std::string>{"mcgrain", "--batch", "--kT", "0.75", "--kT=0.5", "--quiet",
                                           "--root", "r", "--seed", "7"}));
}

}  // namespace
}  // namespace mc
