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
#include "app/recordkeys.h"
#include "app/replicas.h"
#include "platform/usablecpus.h"
#include "ensemble/runparamsfile.h"
#include "runner/checkfilenames.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

// Covers the path from an ensemble command line to the record its replicas share: parseOptions
// accepts or refuses the words, replicaArguments rewrites them for one replica, and runParamsText,
// parseParamsText and firstDifference write, read and compare run.params. This helper puts a
// program name in front, as parseOptions expects in argv, and hands back its optional result with
// the message left in error.
std::optional<Options> parse(std::vector<std::string> args, std::string& error) {
  args.insert(args.begin(), "mcgrain");
  std::vector<char*> argv;
  // Pointers are taken only after the insertion above, which may move the strings; args is a copy
  // that lives until the call returns.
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
  // "--" ends the options: what follows are the merge's folders, '-' or not; the list
  // before it ends at the next option, long or short.
  o = parse({"--merge", "a", "-V", "--complete-only", "--root", "out", "--", "-b", "--c"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->merge, (std::vector<std::filesystem::path>{"a", "-b", "--c"}));
  EXPECT_TRUE(o->version);
  EXPECT_TRUE(o->completeOnly);
  o = parse({"-h", "--batch", "--quiet"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->help);
  EXPECT_TRUE(o->quiet);
  EXPECT_FALSE(o->version);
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
      {{"--merge", "--"}, "option --merge needs at least one replica folder"},
      {{"--batch", "--", "a"}, "argument a: only --merge takes folders (after --)"},
      {{"--batch", "-x"}, "unknown option: -x"},
      {{"--batch", "--complete-only"}, "option --complete-only: goes with --merge"},
      {{"--merge", "a", "--complete-only=1"}, "unknown option: --complete-only=1"},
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
                                      "--threads", "3", "--periodic", "--batch", "--quiet",
                                      "--root", "ens/replica-002", "--seed", "10"}));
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
    const std::string text = runParamsText(p, {{"SEED", "7"}});
    testing::spit(file, text);
    std::vector<std::pair<std::string, std::string>> settings;
    ASSERT_EQ(readParamsFile(file, settings), "") << name;
    RunParams back;
    loadBuiltinTable(back);
    for (const auto& [n, value] : settings)
      if (!recordKeyNamed(n)) {
        ASSERT_FALSE(applySetting(back, n, value)) << name;
      }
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
  // The counts are read as whole numbers: they take whole values as awkward.
  const float whole[] = {3.4028235e38f, -0.0f, 16777217.0f, 1e6f, 2147483648.0f, 7.0f, 0.0f};
  int k = 0;
  for (int i : {kNX, kNY, kNZ, kNQ, kNITER, kNNEIGH, kNOUTPUT}) p.param(i) = whole[k++];
  p.iplane(4) = -12;
  p.setFname(9, "c:\\MC\\size\\odd=name.dat");
  testing::TempDir dir;
  const auto file = dir.path() / "run.params";
  testing::spit(file, runParamsText(p, {}));
  std::vector<std::pair<std::string, std::string>> settings;
  ASSERT_EQ(readParamsFile(file, settings), "");
  RunParams back;
  for (const auto& [name, value] : settings) ASSERT_FALSE(applySetting(back, name, value)) << name;
  for (int i = 1; i <= 13; ++i)
    EXPECT_EQ(std::bit_cast<uint32_t>(back.param(i)), std::bit_cast<uint32_t>(p.param(i))) << i;
  EXPECT_EQ(back.IPLANE, p.IPLANE);
  for (int slot = 4; slot <= 16; ++slot) EXPECT_EQ(back.fname(slot), p.fname(slot)) << slot;
}

// Every configuration a run can have is written as keys that --params reads back into
// the same configuration; the merge reads its seed, engine and boundary from them, and
// from the comment lines of older files.
TEST(RunParamsFile, KeysReadBackToTheSameConfiguration) {
  RunParams p;
  loadBuiltinTable(p);
  std::vector<RunConfig> configs(4);
  configs[0].seed = 42;
  configs[1] = parallelRun(Boundary::kPeriodic, 3);
  configs[1].seed = 0;
  configs[1].exports = {"grains", "vtk"};
  configs[1].grainConnectivity = Connectivity::k18;
  configs[1].grainsUncompressed = true;
  configs[1].checkpointEvery = 5;
  configs[2] = parallelRun(Boundary::kClamped, 1);
  configs[2].seed = 4294967295u;
  configs[2].exports = {"grains"};
  configs[3].seed = 7;
  configs[3].exports = {"images", "vtk"};
  configs[1].grainMinVolume = 50;
  configs[3].vtkAscii = true;
  // Without grains the connectivity is the record's default.
  configs[0].grainConnectivity = configs[3].grainConnectivity = defaultGrainConnectivity(p);
  testing::TempDir dir;
  const auto file = dir.path() / "run.params";
  for (const RunConfig& c : configs) {
    const std::string text = runRecordFile(p, c);
    EXPECT_EQ(text.find("# mcgrain " MCGRAIN_VERSION "\n"), text.find('\n') + 1) << text;
    EXPECT_NE(text.find("\n# written 20"), std::string::npos) << text;
    testing::spit(file, text);
    std::string error;
    const auto o = parse({"--batch", "--params", file.string(), "--threads", "3"}, error);
    ASSERT_TRUE(o) << error << "\n" << text;
    RunConfig back = configFromOptions(*o, p);
    back.threads = c.threads;
    EXPECT_EQ(back, c) << text;
    RunParams record;
    loadBuiltinTable(record);
    for (const auto& [name, value] : o->settings) ASSERT_FALSE(applySetting(record, name, value)) << name;
    EXPECT_EQ(firstDifference(record, p), "") << text;
    // The text without its comments is what names the run.
    EXPECT_EQ(text.substr(text.find("\nDEFAULT=") + 1), runRecordText(p, c));
    const ParamsFile f = parseParamsText(text);
    EXPECT_EQ(f.seed, c.seed);
    EXPECT_EQ(f.engine, engineName(c.engine));
    EXPECT_EQ(f.boundary, boundaryName(c.boundary));
  }
  // Older files: the seed, engine and boundary on comment lines, which --params passes
  // over and the merge reads.
  const ParamsFile old = parseParamsText("# seed 9\n# engine parallel\n# boundary periodic\nNX=10\n");
  EXPECT_EQ(old.seed, 9u);
  EXPECT_EQ(old.engine, "parallel");
  EXPECT_EQ(old.boundary, "periodic");
  EXPECT_EQ(old.settings.size(), 1u);
}

// The keys of a --params file give way to the options on the command line; values that
// do not read, and keys that contradict each other or the command line where neither
// can give way, are refused naming the file, the key, the text and the rule.
TEST(RunParamsFile, KeysGiveWayToTheCommandLineOrAreRefused) {
  testing::TempDir dir;
  const std::string file = (dir.path() / "a.params").string();
  struct Case {
    std::string keys;
    std::vector<std::string> args;
    std::string refused;  // "": accepted
    std::optional<uint32_t> seed = std::nullopt;
    EngineKind engine = EngineKind::kExact;
    bool periodic = false;
    std::set<std::string, std::less<>> exports = {};
  };
  const Case cases[] = {
      {"SEED=42\nENGINE=parallel\nBOUNDARY=periodic\n", {}, "", 42u, EngineKind::kParallel, true},
      {"seed = 42\nSEED=43\n", {}, "", 43u},  // any letter case; the last one counts
      {"SEED=42\n", {"--seed", "5"}, "", 5u},
      {"SEED=42\n", {"--seed=6"}, "", 6u},
      {"ENGINE=parallel\nBOUNDARY=clamped\n", {"--periodic"}, "", std::nullopt, EngineKind::kParallel, true},
      {"ENGINE=exact\n", {"--engine", "parallel", "--periodic"}, "", std::nullopt, EngineKind::kParallel, true},
      {"EXPORTS=vtk\n", {"--grains"}, "", std::nullopt, EngineKind::kExact, false, {"grains", "vtk"}},
      {"EXPORTS=none\nCHECKPOINT_EVERY=0\n", {}, ""},
      {"ENGINE=exact\nBOUNDARY=periodic\n", {},
       "A: ENGINE=exact BOUNDARY=periodic: option --periodic needs --engine parallel: the exact engine "
       "keeps the clamped box"},
      {"ENGINE=parallel\nBOUNDARY=periodic\n", {"--engine", "exact"},
       "A: BOUNDARY=periodic: option --periodic needs --engine parallel: the exact engine keeps the "
       "clamped box"},
      {"GRAIN_CONNECTIVITY=18\n", {},
       "A: GRAIN_CONNECTIVITY=18: option --grain-connectivity: goes with --grains"},
      {"SEED=4294967296\n", {}, "A: SEED: \"4294967296\" is not a whole number in 0..4294967295"},
      {"SEED=42,5\n", {}, "A: SEED: \"42,5\" is not a whole number in 0..4294967295"},
      {"ENGINE=fast\n", {}, "A: ENGINE: \"fast\" is not one of exact, parallel"},
      {"BOUNDARY=round\n", {}, "A: BOUNDARY: \"round\" is not one of clamped, periodic"},
      {"EXPORTS=vtk,pdf\n", {},
       "A: EXPORTS: \"vtk,pdf\" is not none or a list of grains, vtk, hdf5, images joined by commas"},
      {"CHECKPOINT_EVERY=-1\n", {},
       "A: CHECKPOINT_EVERY: \"-1\" is not a whole number of steps in 1..2147483647"},
      {"EXPORTS=grains\nGRAINS_UNCOMPRESSED=maybe\n", {}, "A: GRAINS_UNCOMPRESSED: \"maybe\" is not one of yes, no"},
  };
  for (const Case& c : cases) {
    testing::spit(file, c.keys);
    std::vector<std::string> args{"--batch", "--params", file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string error;
    const auto o = parse(args, error);
    if (!c.refused.empty()) {
      EXPECT_FALSE(o) << c.keys;
      std::string want = c.refused;
      want.replace(0, 1, file);
      EXPECT_EQ(error, want);
      continue;
    }
    ASSERT_TRUE(o) << c.keys << error;
    EXPECT_EQ(o->seed, c.seed) << c.keys;
    EXPECT_EQ(o->engine, c.engine) << c.keys;
    EXPECT_EQ(o->periodic, c.periodic) << c.keys;
    EXPECT_EQ(o->exports, c.exports) << c.keys;
    EXPECT_TRUE(o->settings.empty()) << c.keys;
  }
  // A file of an older version: its comment lines pass by, its settings read as before.
  testing::spit(file, "# mcgrain run parameters (read back with --params)\n# seed 9\n# engine parallel\n"
                      "# boundary periodic\nNX=10\nFNAME9=c:\\MC\\a.dat\n");
  std::string error;
  const auto o = parse({"--batch", "--params", file}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->settings, (std::vector<std::pair<std::string, std::string>>{{"NX", "10"}, {"FNAME9", "c:\\MC\\a.dat"}}));
  EXPECT_FALSE(o->seed);
  EXPECT_EQ(o->engine, EngineKind::kExact);
  // DEFAULT says which table the record started from.
  testing::spit(file, "DEFAULT=yes\n");
  EXPECT_TRUE(parse({"--params", file}, error)->useDefault);
  testing::spit(file, "DEFAULT=no\n");
  EXPECT_FALSE(parse({"--params", file}, error)->useDefault);
}

// A merge compares what decides the results: replicas may differ in their seeds, their
// exports and checkpoints, and an older record without a key holds its default.
TEST(RunParamsFile, TheMergeComparesTheModelsKeys) {
  const ParamComparison merge = recordComparison();
  const ParamsFile a = parseParamsText(
      "DEFAULT=yes\nSEED=1\nENGINE=parallel\nBOUNDARY=periodic\nEXPORTS=grains\nCHECKPOINT_EVERY=0\n"
      "GRAIN_CONNECTIVITY=6\nGRAINS_UNCOMPRESSED=no\nNX=10\n");
  EXPECT_FALSE(firstDifference(a, parseParamsText("DEFAULT=no\nSEED=2\nENGINE=parallel\nBOUNDARY=periodic\n"
                                                  "EXPORTS=grains,vtk\nCHECKPOINT_EVERY=5\n"
                                                  "GRAIN_CONNECTIVITY=6\nGRAINS_UNCOMPRESSED=yes\nNX=10\n"),
                               merge));
  // An older replica: engine and boundary on comment lines, no connectivity (6).
  const ParamsFile old = parseParamsText("# seed 3\n# engine parallel\n# boundary periodic\nNX=10\n");
  EXPECT_FALSE(firstDifference(a, old, merge));
  EXPECT_FALSE(firstDifference(old, a, merge));
  const ParamsFile wider = parseParamsText("SEED=4\nENGINE=parallel\nBOUNDARY=periodic\nEXPORTS=grains\n"
                                           "GRAIN_CONNECTIVITY=18\nNX=10\n");
  for (const ParamsFile* other : {&a, &old}) {
    const auto d = firstDifference(*other, wider, merge);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, "GRAIN_CONNECTIVITY");
    EXPECT_EQ(d->first, "6");
    EXPECT_EQ(d->second, "18");
  }
  EXPECT_EQ(firstDifference(a, parseParamsText("SEED=1\nENGINE=exact\nNX=10\n"), merge)->name, "engine");
}

TEST(RunParamsFile, FirstDifferenceNamesTheParameter) {
  const ParamsFile a = parseParamsText("# seed 1\nNX=100\nNQ=48\nFNAME9=c:\\a.dat\n");
  // Values are compared as numbers and names without regard to case or blanks, so "nx = 100.0"
  // equals "NX=100". The seed is left out of the comparison because replicas differ in it.
  EXPECT_FALSE(firstDifference(a, parseParamsText("# seed 2\nnx = 100.0\nNQ=48\nFNAME9=c:\\a.dat\n")));
  const auto d = firstDifference(a, parseParamsText("NX=100\nNQ=24\nFNAME9=c:\\a.dat\n"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->name, "NQ");
  EXPECT_EQ(d->first, "48");
  EXPECT_EQ(d->second, "24");
  EXPECT_EQ(firstDifference(a, parseParamsText("NX=100\nNQ=48\nFNAME9=c:\\b.dat\n"))->name, "FNAME9");
  // A parameter present on one side only counts as a difference.
  EXPECT_EQ(firstDifference(a, parseParamsText("NX=100\nNQ=48\nFNAME9=c:\\a.dat\nMISPAR=5\n"))->name,
            "MISPAR");
  // A file without engine lines is of an exact run on the clamped box.
  EXPECT_FALSE(firstDifference(a, parseParamsText("# engine exact\n# boundary clamped\nNX=100\nNQ=48\n"
                                                  "FNAME9=c:\\a.dat\n")));
  // NQ differs here as well, but the engine is reported ahead of the parameters.
  const auto e = firstDifference(a, parseParamsText("# engine parallel\n# boundary periodic\nNX=100\n"
                                                    "NQ=24\nFNAME9=c:\\a.dat\n"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "engine");
  EXPECT_EQ(e->second, "parallel");
  // With equal engines the boundary decides; the first text has no boundary line and so counts as
  // clamped.
  EXPECT_EQ(firstDifference(parseParamsText("# engine parallel\n"),
                            parseParamsText("# engine parallel\n# boundary periodic\n"))->name,
            "boundary");
}

}  // namespace
}  // namespace mc
