// The ensemble options and the run.params record that replicas and merges rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app/batchplan.h"
#include "app/options.h"
#include "app/replicas.h"
#include "platform/usablecpus.h"
#include "ensemble/runparamsfile.h"
#include "runner/checkfilenames.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

std::optional<Options> parse(std::vector<std::string> args, std::string& error) {
  args.insert(args.begin(), "mcgrain");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return parseOptions(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(EnsembleOptions, Accepted) {
  std::string error;
  auto o = parse({"--batch", "--replicas", "12", "--jobs=3", "--fit-steps", "50:200", "--seed", "7"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->replicas, 12);
  EXPECT_EQ(o->jobs, 3);
  EXPECT_EQ(o->fitSteps, std::make_pair(50, 200));
  o = parse({"--merge", "a", "b/c", "--root", "out"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->mergeGiven);
  EXPECT_EQ(o->merge, (std::vector<std::filesystem::path>{"a", "b/c"}));
  EXPECT_EQ(o->root, "out");
}

TEST(EnsembleOptions, Rejected) {
  // A parameter file that reads (an empty one), so that only its company is refused.
  testing::TempDir dir;
  const std::string params = (dir.path() / "empty.params").string();
  testing::spit(params, "");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--replicas", "0"}, "option --replicas: \"0\" is not a whole number in 1..100000"},
      {{"--replicas", "many"}, "option --replicas: \"many\" is not a whole number in 1..100000"},
      {{"--replicas", "4", "--jobs", "0"}, "option --jobs: \"0\" is not a whole number in 1..100000"},
      {{"--jobs", "2"}, "option --jobs: goes with --replicas"},
      {{"--fit-steps", "100"}, "option --fit-steps: \"100\" is not A:B with whole numbers 1 <= A < B"},
      {{"--fit-steps", "20:20"}, "option --fit-steps: \"20:20\" is not A:B with whole numbers 1 <= A < B"},
      {{"--fit-steps", "0:20"}, "option --fit-steps: \"0:20\" is not A:B with whole numbers 1 <= A < B"},
      {{"--merge", "--root", "x"}, "option --merge needs at least one replica folder"},
      {{"--replicas", "2", "--merge", "a"},
       "option --merge: cannot go with --replicas (which merges its own replicas)"},
      {{"--batch", "--replicas", "2", "--restart", "c.bin"},
       "option --restart: cannot go with --replicas (each replica is a run of its own)"},
      // A merge makes no run: what would steer one is refused, not ignored.
      {{"--merge", "a", "--restart", "c.bin"},
       "option --restart: cannot go with --merge (which makes no run, it reads the replicas' files)"},
      {{"--seed", "7", "--merge", "a", "b"},
       "option --seed: cannot go with --merge (which makes no run, it reads the replicas' files)"},
      {{"--merge", "a", "--set", "TEMPK=800"},
       "option --set: cannot go with --merge (which makes no run, it reads the replicas' files)"},
      {{"--merge", "a", "--params", params},
       "option --params: cannot go with --merge (which makes no run, it reads the replicas' files)"},
      {{"--merge", "a", "--grains", "--grain-connectivity", "18"},
       "option --grain-connectivity: cannot go with --merge (which makes no run, it reads the "
       "replicas' files)"},
      {{"--merge", "a", "--grains", "--grain-min-volume=50"},
       "option --grain-min-volume: cannot go with --merge (which makes no run, it reads the "
       "replicas' files)"},
      {{"--replicas", "3", "--seed", "4294967294"},
       "option --replicas: \"3\" with --seed 4294967294 takes the seeds past 4294967295"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse(c.args, error)) << c.message;
    EXPECT_EQ(error, c.message);
  }
}

// A replica's standard output goes to a report in its folder: no result file may be it.
TEST(EnsembleOptions, AResultNameThatIsTheReplicasReportIsRefused) {
  Options o;
  o.batch = true;
  o.replicas = 2;
  o.settings = {{"FNAME9", "c:\\Report.txt"}};
  EXPECT_EQ(checkBatchRecord(o).message,
            "FNAME9 (Mean grain size): \"c:\\Report.txt\" names the same file as report.txt");
  o.replicas.reset();  // a single run writes no report
  EXPECT_EQ(checkBatchRecord(o).message, "");
}

// Each replica runs the parent's options under its own root and seed, and nothing of
// the ensemble options.
TEST(EnsembleOptions, ReplicaArguments) {
  std::vector<std::string> args{"mcgrain", "--replicas", "4", "--default", "--jobs=2", "--root",
                                "ens", "--set", "--seed", "--seed=9", "--params", "p.params",
                                "--fit-steps", "3:6", "--images", "--engine", "parallel",
                                "--threads", "3", "--periodic"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  EXPECT_EQ(replicaArguments(static_cast<int>(argv.size()), argv.data(), "ens/replica-002", 10),
            (std::vector<std::string>{"mcgrain", "--default", "--set", "--seed", "--params",
                                      "p.params", "--images", "--engine", "parallel",
                                      "--threads", "3", "--periodic", "--batch", "--root",
                                      "ens/replica-002", "--seed", "10"}));
  // The default number at a time counts the threads of a parallel run.
  Options o;
  EXPECT_EQ(threadsPerRun(o), 1);
  o.threads = 3;  // the exact engine's grain statistics and exports
  EXPECT_EQ(threadsPerRun(o), 3);
  o.engine = EngineKind::kParallel;
  o.threads = 5;
  EXPECT_EQ(threadsPerRun(o), 5);
  o.threads.reset();
  EXPECT_EQ(threadsPerRun(o), std::clamp(usableCpus(), 1, kMaxThreads));
  EXPECT_EQ(replicaFolderName(7), "replica-007");
  EXPECT_EQ(replicaFolderName(1234), "replica-1234");
}

// Every character a file name may hold reads back from run.params as itself, through
// --params and through the merge's reader: '#' and '"' are quoted, nothing else is
// touched, and a quoted value in a hand-written file is read the same way.
TEST(RunParamsFile, EveryAcceptedNameCharacterReadsBack) {
  std::vector<std::string> names;
  for (int c = 0x21; c <= 0xFF; ++c) {
    if (c == ',' || c == 0x7F) continue;  // a comma ends a name; 0x7f is refused
    names.push_back("c:\\MC\\size\\a" + std::string(1, static_cast<char>(c)) + "b.dat");
  }
  for (const char* edge : {"\"", "\"\"", "#", "\"#\"", "a\"", "#a=b#", "=\"", "\"a\"#\"b\"",
                           "'", "x#y\"z"})
    names.push_back(std::string("c:\\MC\\size\\") + edge);
  testing::TempDir dir;
  const auto file = dir.path() / "run.params";
  for (const std::string& name : names) {
    RunParams p;
    loadBuiltinTable(p);
    p.setFname(16, name);
    ASSERT_FALSE(checkFileNames(p, PathMapper(dir.path()))) << name;
    const std::string text = runParamsText(p, 7u);
    testing::spit(file, text);
    std::vector<std::pair<std::string, std::string>> settings;
    ASSERT_EQ(readParamsFile(file, settings), "") << name;
    RunParams back;
    loadBuiltinTable(back);
    for (const auto& [n, value] : settings) ASSERT_FALSE(applySetting(back, n, value)) << name;
    EXPECT_EQ(back.fname(16), name);
    EXPECT_EQ(settingValue(parseParamsText(text), "FNAME16"), name);
    EXPECT_EQ(parseParamsText(text).seed, 7u) << name;
    if (name.find_first_of("#\"") == std::string::npos) {
      EXPECT_NE(text.find("FNAME16=" + name + "\n"), std::string::npos) << name;
    }
  }
  // Hand-written: blanks and a comment after the quotes; an unclosed quote or text after
  // the closing one is read without quotes, as before.
  EXPECT_EQ(paramsLineSetting("  FNAME9 = \"c:\\a#b\"  # the run's log"), "FNAME9=c:\\a#b");
  EXPECT_EQ(paramsLineSetting("FNAME9=\"c:\\a#b"), "FNAME9=\"c:\\a");
  EXPECT_EQ(paramsLineSetting("FNAME9=\"a\"b # c"), "FNAME9=\"a\"b");
  EXPECT_EQ(paramsLineSetting("# FNAME9=\"a\""), "");
  EXPECT_EQ(paramsLineSetting("NX=100 # \"x\""), "NX=100");
}

// run.params read back by --params gives the record it was written from, to the bit.
TEST(RunParamsFile, ReadsBackToTheSameRecord) {
  RunParams p;
  loadBuiltinTable(p);
  const float awkward[] = {0.1f, 2.9f, 1e-38f, std::numeric_limits<float>::denorm_min(),
                           3.4028235e38f, 923.15f, 4e-5f, 1.0f / 3.0f, -0.0f, 16777217.0f};
  for (int i = 1; i <= 13; ++i) p.param(i) = awkward[(i - 1) % 10];
  p.iplane(4) = -12;
  p.setFname(9, "c:\\MC\\size\\odd=name.dat");
  testing::TempDir dir;
  const auto file = dir.path() / "run.params";
  testing::spit(file, runParamsText(p, 42u));
  std::vector<std::pair<std::string, std::string>> settings;
  ASSERT_EQ(readParamsFile(file, settings), "");
  RunParams back;
  for (const auto& [name, value] : settings) ASSERT_FALSE(applySetting(back, name, value)) << name;
  for (int i = 1; i <= 13; ++i)
    EXPECT_EQ(std::bit_cast<uint32_t>(back.param(i)), std::bit_cast<uint32_t>(p.param(i))) << i;
  EXPECT_EQ(back.IPLANE, p.IPLANE);
  for (int slot = 4; slot <= 16; ++slot) EXPECT_EQ(back.fname(slot), p.fname(slot)) << slot;
  EXPECT_EQ(parseParamsText(testing::slurp(file)).seed, 42u);
  EXPECT_FALSE(parseParamsText(runParamsText(p, std::nullopt)).seed);
  // The engine and boundary ride on comment lines, so --params reads the file as before.
  const ParamsFile exact = parseParamsText(runParamsText(p, 1u));
  EXPECT_EQ(exact.engine, "exact");
  EXPECT_EQ(exact.boundary, "clamped");
  const std::string periodic = runParamsText(p, 1u, "parallel", Boundary::kPeriodic);
  EXPECT_EQ(parseParamsText(periodic).engine, "parallel");
  EXPECT_EQ(parseParamsText(periodic).boundary, "periodic");
  testing::spit(file, periodic);
  std::vector<std::pair<std::string, std::string>> again;
  EXPECT_EQ(readParamsFile(file, again), "");
  EXPECT_EQ(again, settings);
}

TEST(RunParamsFile, FirstDifferenceNamesTheParameter) {
  const ParamsFile a = parseParamsText("# seed 1\nNX=100\nNQ=48\nFNAME9=c:\\a.dat\n");
  EXPECT_FALSE(firstDifference(a, parseParamsText("# seed 2\nnx = 100.0\nNQ=48\nFNAME9=c:\\a.dat\n")));
  const auto d = firstDifference(a, parseParamsText("NX=100\nNQ=24\nFNAME9=c:\\a.dat\n"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->name, "NQ");
  EXPECT_EQ(d->first, "48");
  EXPECT_EQ(d->second, "24");
  EXPECT_EQ(firstDifference(a, parseParamsText("NX=100\nNQ=48\nFNAME9=c:\\b.dat\n"))->name, "FNAME9");
  EXPECT_EQ(firstDifference(a, parseParamsText("NX=100\nNQ=48\nFNAME9=c:\\a.dat\nMISPAR=5\n"))->name,
            "MISPAR");
  // A file without engine lines is of an exact run on the clamped box.
  EXPECT_FALSE(firstDifference(a, parseParamsText("# engine exact\n# boundary clamped\nNX=100\nNQ=48\n"
                                                  "FNAME9=c:\\a.dat\n")));
  const auto e = firstDifference(a, parseParamsText("# engine parallel\n# boundary periodic\nNX=100\n"
                                                    "NQ=24\nFNAME9=c:\\a.dat\n"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "engine");
  EXPECT_EQ(e->second, "parallel");
  EXPECT_EQ(firstDifference(parseParamsText("# engine parallel\n"),
                            parseParamsText("# engine parallel\n# boundary periodic\n"))->name,
            "boundary");
}

}  // namespace
}  // namespace mc
