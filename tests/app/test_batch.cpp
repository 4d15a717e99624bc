// The headless run: settings on top of the dialog texts or the built-in table, the
// directories, the exit status and the one-line failure messages.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/batch.h"
#include "app/batchplan.h"
#include "output/grainexport.h"
#include "platform/rootlock.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// A small box whose planes fit it.
Settings smallBox(const char* steps, const char* output) {
  // The box is 6 x 5 x 4. Planes 1 and 4 lie on X, 2 and 5 on Y, 3 and 6 on Z, so 2 and 5 must
  // stay within 6, 2 and 4 within 5, 2 and 3 within 4. A caller that shrinks an axis has to move
  // its planes too, or the run is refused for the plane and not for what the test is about.
  return {{"NX", "6"},      {"NY", "5"},      {"NZ", "4"},      {"NITER", steps},
          {"NOUTPUT", output}, {"IPLANE1", "2"}, {"IPLANE2", "2"}, {"IPLANE3", "2"},
          {"IPLANE4", "5"}, {"IPLANE5", "4"}, {"IPLANE6", "3"}};
}

// What a batch command leaves for its caller: the exit status and the two captured streams, kept
// apart so that a test can demand silence on one of them.
struct Result {
  int status;
  std::string out, err;
};

// Runs the batch command in this process without observers. With useDefault the settings go on top
// of the built-in table, else on top of the dialog texts. The root need not exist beforehand.
Result batch(const std::filesystem::path& root, Settings settings, bool useDefault = false) {
  Options o;
  o.batch = true;
  o.useDefault = useDefault;
  o.root = root;
  // A fixed seed makes two runs of the same settings comparable byte for byte; the test with two
  // separate roots rests on it.
  o.seed = 1;
  o.settings = std::move(settings);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Result r;
  r.status = runBatch(o);
  // Both captures have to be ended before the next call of this helper, because googletest allows
  // one active capture per stream.
  r.out = ::testing::internal::GetCapturedStdout();
  r.err = ::testing::internal::GetCapturedStderr();
  return r;
}

// Counts newline characters, so a last line without its newline is not counted. A result of 1 for
// standard error therefore means one finished line, or one followed by an unfinished rest.
int lineCount(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

TEST(Batch, RunCodeOnTheDialogTexts) {
  testing::TempDir dir;
  // With 3 steps and output every 10 no output step is reached. The folders and the three lines of
  // mean grain size must be there all the same.
  const auto r = batch(dir.path() / "run", smallBox("3", "10"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("\n Monte Caro Simulation Finished.\n"), std::string::npos);
  for (const char* d : {"MC", "MC/orien", "MC/size", "MC/topol", "MC/temp"})
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "run" / d)) << d;
  // The dialog's name, in its letter case; one line per step.
  EXPECT_EQ(lineCount(testing::slurp(dir.path() / "run" / "MC" / "size" / "Mgsize.dat")), 3);
}

// The settings win over the table: NITER=2 gives two lines. The spelling of the file name tells
// which base was used, mgsize.dat for the table and Mgsize.dat for the dialog texts, so the last
// check needs a file system that keeps letter case apart.
TEST(Batch, DefaultWithSettingsRunsTheTableUnderThem) {
  testing::TempDir dir;
  const auto r = batch(dir.path(), smallBox("2", "10"), true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lineCount(testing::slurp(dir.path() / "MC" / "size" / "mgsize.dat")), 2);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "MC" / "size" / "Mgsize.dat"));
}

TEST(Batch, RunsWithOutputStepsAndSeparateRootsShareNothing) {
  testing::TempDir dir;
  // Four steps with output every 2 make steps 2 and 4 output steps, so the orientation files of
  // the planes are written besides the mean grain size.
  Settings s = smallBox("4", "2");
  const auto a = batch(dir.path() / "a", s);
  const auto b = batch(dir.path() / "b", s);
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  for (const char* f : {"MC/size/Mgsize.dat", "MC/orien/orienZ1.dat", "MC/orien/OrienX33.dat"}) {
    const std::string fa = testing::slurp(dir.path() / "a" / f);
    // Two empty texts would compare equal, so the content is required before the comparison can
    // mean anything.
    EXPECT_FALSE(fa.empty()) << f;
    EXPECT_EQ(fa, testing::slurp(dir.path() / "b" / f)) << f;
  }
}

// The team sizes an output step sees: the run's, the parallel engine's (0: exact) and
// the grain analysis' (told after the grain exporter).
class TeamProbe final : public RunObserver {
 public:
  // Keeps a reference, so the exporter must outlive the probe.
  explicit TeamProbe(const GrainExporter& g) : grains_(g) {}
  // The probe takes its numbers at output steps and has no need of the lattice in between.
  bool readsLatticeEveryStep() const override { return false; }
  // Reads the sizes while the run is still alive, since the snapshot belongs to the run. A later
  // output step overwrites the earlier values, so the test sees those of the last one.
  void outputDone(const RunSnapshot& prog, int32_t) override {
    team = prog.team.threads();
    engine = prog.config.parallel() ? prog.config.threads : 0;  // makeEngine gives the engine these
    // Stays 0 as long as the exporter has no analysis, which the test would report as a wrong
    // count instead of following a null pointer.
    analysis = grains_.analysis() ? grains_.analysis()->threads() : 0;
  }
  int team = 0, engine = 0, analysis = 0;

 private:
  const GrainExporter& grains_;
};

// One thread count per run: --threads sizes the engine's team and the grain analysis,
// with either engine; without it the count is the CPUs the process may use (here two,
// by the affinity of the thread that runs the batch).
TEST(Batch, OneThreadCountSizesEveryTeamOfTheRun) {
  // The CPUs this thread may use, read before a case narrows anything. It serves both to decide
  // whether a case can run and to pick CPUs that are really allowed.
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  struct Case {
    EngineKind engine;
    std::optional<int> threads;
    bool twoCpus;
    int expected;
  };
  // The fourth case asks for 3 threads on two CPUs and must get 3: a given count is not cut down
  // to the affinity. The last two give no count and must get 2 from the affinity, with either
  // engine.
  const Case cases[] = {
      {EngineKind::kExact, 1, false, 1},
      {EngineKind::kParallel, 1, false, 1},
      {EngineKind::kParallel, 3, false, 3},
      {EngineKind::kExact, 3, true, 3},
      {EngineKind::kExact, std::nullopt, true, 2},
      {EngineKind::kParallel, std::nullopt, true, 2},
  };
  for (const Case& c : cases) {
    // Where fewer than two CPUs are allowed, the cases that need two are left out without a
    // failure.
    if (c.twoCpus && CPU_COUNT(&all) < 2) continue;
    testing::TempDir dir;
    Options o;
    o.batch = true;
    o.root = dir.path();
    o.seed = 1;
    o.settings = smallBox("2", "1");
    o.engine = c.engine;
    o.threads = c.threads;
    o.exports.insert("grains");
    GrainExporter grains;
    TeamProbe probe(grains);
    // Stays -1 if the thread returns before the run, so a failed change of affinity shows up as a
    // failed status below.
    int status = -1;
    // The batch gets a thread of its own because the affinity is set for the calling thread and
    // would otherwise stick to the test's thread and to the cases after it. Threads started from
    // this one inherit its mask.
    std::thread run([&] {
      if (c.twoCpus) {
        cpu_set_t two;
        CPU_ZERO(&two);
        // Takes the first two allowed CPUs. With 2, 5 and 7 allowed it picks 2 and 5; simply
        // naming CPUs 0 and 1 could fail in a restricted container.
        for (int cpu = 0, picked = 0; cpu < CPU_SETSIZE && picked < 2; ++cpu)
          if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++picked;
          }
        if (pthread_setaffinity_np(pthread_self(), sizeof two, &two) != 0) return;
      }
      ::testing::internal::CaptureStdout();
      // The order of the list matters: the exporter comes first so that its analysis exists when
      // the probe asks for its thread count.
      status = runBatch(o, {&grains, &probe});
      ::testing::internal::GetCapturedStdout();
    });
    // The status and the probe's fields are written on the other thread and may be read after the
    // join, not before.
    run.join();
    const std::string what = std::string(c.engine == EngineKind::kParallel ? "parallel" : "exact") +
                             " --threads " + (c.threads ? std::to_string(*c.threads) : "unset") +
                             (c.twoCpus ? " on two CPUs" : "");
    ASSERT_EQ(status, 0) << what;
    EXPECT_EQ(probe.team, c.expected) << what;
    EXPECT_EQ(probe.engine, c.engine == EngineKind::kParallel ? c.expected : 0) << what;
    EXPECT_EQ(probe.analysis, c.expected) << what;
    // Shows that the grain analysis did its work at the expected size and was not merely set up.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "MC" / "grains" / "summary.csv")) << what;
  }
}

// The grains' connectivity of a run: the one asked for, else all 26 neighbours exactly
// when the record's NNEIGH is 26 (the built-in table's and the dialogs'); the minimum
// volume as given.
TEST(Batch, GrainsJoinAsTheEnergySeesThemUnlessTold) {
  testing::TempDir dir;
  struct Case {
    bool useDefault;
    const char* nneigh;  // nullptr: the table's
    std::optional<int> asked;
    Connectivity expected;
  };
  // NNEIGH 18 without a request still gives 6 neighbours; the 18-neighbour connectivity comes from
  // asking for it. The fifth and sixth cases set record and request against each other, and the
  // request wins both ways.
  const Case cases[] = {
      {true, nullptr, std::nullopt, Connectivity::k26},
      {false, nullptr, std::nullopt, Connectivity::k26},
      {true, "6", std::nullopt, Connectivity::k6},
      {true, "18", std::nullopt, Connectivity::k6},
      {true, "26", 6, Connectivity::k6},
      {true, "6", 26, Connectivity::k26},
      {true, "26", 18, Connectivity::k18},
  };
  for (const Case& c : cases) {
    Options o;
    o.batch = true;
    o.useDefault = c.useDefault;
    o.root = dir.path();
    o.settings = smallBox("2", "1");
    // smallBox leaves NNEIGH alone, so without this entry the value of the table or of the dialog
    // texts is the one tested.
    if (c.nneigh) o.settings.emplace_back("NNEIGH", c.nneigh);
    o.exports.insert("grains");
    if (c.asked) {
      // The value is set together with its flag, which marks it as asked for. Without the flag the
      // plan would have to derive the connectivity from NNEIGH.
      o.grainConnectivity = *c.asked;
      o.grainConnectivityGiven = true;
    }
    o.grainMinVolume = 50;
    BatchRefusal refusal;
    // Planning is enough here: the configuration is checked without running a simulation.
    const std::optional<BatchPlan> plan = planBatch(o, PathMapper(dir.path()), refusal);
    const std::string what = std::string(c.useDefault ? "--default" : "Run Code") + " NNEIGH " +
                             (c.nneigh ? c.nneigh : "unset") + " asked " +
                             (c.asked ? std::to_string(*c.asked) : "none");
    ASSERT_TRUE(plan) << what << ": " << refusal.message;
    EXPECT_EQ(plan->config.grainConnectivity, c.expected) << what;
    EXPECT_EQ(plan->config.grainMinVolume, 50) << what;
  }
}

TEST(Batch, RefusedSettingsNameTheOptionAndLeaveNothingBehind) {
  testing::TempDir dir;
  // Extra settings are appended to those of the small box, so a name can occur twice, as NX=6
  // followed by NX=abc. The expected refusals require that the later one counts.
  struct Case {
    Settings extra;
    // An unknown parameter name gives 2, a known one with a value that cannot be used gives 3.
    int status;
    std::string message;  // the whole of standard error, without "mcgrain: " and "\n"
  };
  // Some values go wrong only as floats. 1e40 is above the largest float, about 3.4e38, and
  // becomes inf. DX=1e-30 is a fine number by itself, but its square, 1e-60, is below the smallest
  // float and the section area comes out as 0. File names are compared without regard to letter
  // case or to the kind of slash.
  const Case cases[] = {
      {{{"NX", "abc"}}, 3, "NX (Number of X Grid Points): \"abc\" cannot be read as a number"},
      {{{"SIZE", "3"}}, 2, "SIZE=3: unknown parameter name \"SIZE\""},
      {{{"NX", "0"}}, 3, "NX (Number of X Grid Points): 0 is outside the accepted range 1 to 100"},
      {{{"NNEIGH", "30"}}, 3,
       "NNEIGH (Number of Neighbors): 30 is outside the accepted range 1 to 26"},
      {{{"IPLANE2", "9"}}, 3, "IPLANE2 (Plane Y, row 2): 9 is outside the accepted range 1 to 5"},
      {{{"IPLANE4", "0"}}, 3, "IPLANE4 (Plane X, row 4): 0 is outside the accepted range 1 to 6"},
      // Every non-finite spelling the reader takes as a number.
      {{{"GAMMA", "NaN"}}, 3,
       "GAMMA (Interfacial Energy (J/m^2)): nan is not accepted: it must be a finite number"},
      {{{"MISPAR", "NaN"}}, 3,
       "MISPAR (Misorientation Parameter): nan is not accepted: it must be a finite number"},
      {{{"TEMPK", "1e40"}}, 3, "TEMPK (Temperature (K)): inf is not accepted: it must be a finite number"},
      {{{"DX", "-1e40"}}, 3, "DX (Grid Spacing (m)): -inf is not accepted: it must be a finite number"},
      {{{"DX", "0"}}, 3, "DX (Grid Spacing (m)): 0 is not accepted: it must be greater than zero"},
      {{{"TEMPK", "-923"}}, 3,
       "TEMPK (Temperature (K)): -923 is not accepted: it must be greater than zero"},
      {{{"ZCOORD", "-3"}}, 3,
       "ZCOORD (Coordination Number): -3 is not accepted: it must be greater than zero"},
      {{{"GAMMA", "-0.8"}}, 3,
       "GAMMA (Interfacial Energy (J/m^2)): -0.8 is not accepted: it must be zero or more"},
      {{{"TEMPK", "1e-45"}}, 3,
       "GAMMA, ATOMSPA, ZCOORD and TEMPK give a bond energy over kT of inf: it must come out as "
       "a finite number other than zero"},
      {{{"DX", "1e-30"}}, 3,
       "DX, NX, NY and NZ give a section area in mm^2 of 0: it must come out as a finite "
       "number other than zero"},
      // File names.
      {{{"FNAME9", "c:\\..\\canary.txt"}}, 3,
       "FNAME9 (Mean grain size): \"c:\\..\\canary.txt\" leads outside the root folder (a "
       "\"..\" climbs above it)"},
      {{{"FNAME16", "C:\\mc\\SIZE\\mgsize.dat"}}, 3,
       "FNAME16 (Grain size distribution): \"C:\\mc\\SIZE\\mgsize.dat\" names the same file "
       "as c:\\MC\\size\\Mgsize.dat"},
      {{{"FNAME5", "c:\\MC\\orien\\orienZ1.dat"}}, 3,
       "FNAME5 (Grain perimeter): \"c:\\MC\\orien\\orienZ1.dat\" names the same file as "
       "c:\\mc\\orien\\orienZ1.dat"},
      {{{"FNAME6", "c:\\MC"}}, 3,
       "FNAME6 (Average number of sides): \"c:\\MC\" names a folder, not a file"},
      {{{"FNAME9", "c:\\MC\\a\nNX=9"}}, 3,
       "FNAME9 (Mean grain size): \"c:\\MC\\a\\x0aNX=9\" holds the control character \\x0a: a "
       "file name may hold printable characters only (none below 0x20 nor 0x7f)"},
      // The run's own files beside its results: the record, the successes, the energy,
      // the lock.
      {{{"FNAME9", "c:\\run.params"}}, 3,
       "FNAME9 (Mean grain size): \"c:\\run.params\" names the same file as run.params"},
      {{{"FNAME16", "c:\\successes.csv"}}, 3,
       "FNAME16 (Grain size distribution): \"c:\\successes.csv\" names the same file as "
       "successes.csv"},
      {{{"FNAME6", "C:/mc/Energy.csv"}}, 3,
       "FNAME6 (Average number of sides): \"C:/mc/Energy.csv\" names the same file as c:\\MC\\energy.csv"},
      {{{"FNAME4", "c:\\MC\\mcgrain.lock"}}, 3,
       "FNAME4 (Grain serial number): \"c:\\MC\\mcgrain.lock\" names the same file as c:\\MC\\mcgrain.lock"},
      {{{"NQ", "1e11"}}, 3,
       "NQ (Maximum Number of Orientations): 1e+11 is outside the accepted range 1 to 2147483647"},
      {{{"FNAME9", "c:\\MC\\size\\"}}, 3,
       "FNAME9 (Mean grain size): \"c:\\MC\\size\\\" names a folder, not a file (it ends in a "
       "separator, \".\" or \"..\")"},
  };
  for (const Case& c : cases) {
    // A root below folders that do not exist yet: a refused run must not make them.
    const auto root = dir.path() / "a" / "b";
    Settings s = smallBox("1", "10");
    s.insert(s.end(), c.extra.begin(), c.extra.end());
    // A name can be refused as an existing folder only if the folder is there, so these cases get
    // MC made first. The search also matches the name that ends in a separator.
    if (c.message.find("names a folder") != std::string::npos)
      std::filesystem::create_directories(root / "MC");
    const auto r = batch(root, s);
    EXPECT_EQ(r.status, c.status) << c.message;
    // The whole text is compared, including the newline, so a second line or a changed word fails.
    EXPECT_EQ(r.err, "mcgrain: " + c.message + "\n");
    EXPECT_EQ(r.out, "");  // refused before the run starts
    if (c.message.find("names a folder") != std::string::npos) {
      // The folder was made by the test; the refused run must not have put anything in it.
      // Removing the tree then lets the check below hold for these cases too and gives the next
      // case a root that does not exist.
      EXPECT_TRUE(std::filesystem::is_empty(root / "MC"));
      std::filesystem::remove_all(dir.path() / "a");
    }
    // Folder a is the parent of the root, so its absence also shows that nothing was written one
    // level above the root, where c:\..\canary.txt would lead.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a")) << c.message;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "canary.txt"));
}

TEST(Batch, FileFailureGivesOneLineAndStatus1) {
  testing::TempDir dir;
  // A plain file stands where the name needs a folder. The settings are acceptable in themselves,
  // so the failure comes from the file system and gives status 1, not the 3 of a refused value.
  testing::spit(dir.path() / "blocker", "a file where a folder should be");
  Settings s = smallBox("2", "10");
  s.push_back({"FNAME9", "c:\\blocker\\Mgsize.dat"});
  const auto r = batch(dir.path(), s);
  EXPECT_EQ(r.status, 1);
  // Searching backwards from position 0 can match at the start alone, so this is a test for the
  // prefix. The reason after it is left open because its words may come from the system.
  EXPECT_EQ(r.err.rfind("mcgrain: c:\\blocker\\Mgsize.dat: ", 0), 0u) << r.err;
  EXPECT_EQ(lineCount(r.err), 1);
}

TEST(Batch, ALockedRootIsRefusedBeforeAnythingIsWritten) {
  testing::TempDir dir;
  std::string error;
  const PathMapper paths(dir.path());
  // The lock is taken by this very process, and the run must still be turned away. That is why the
  // message is expected to carry the test's own process number.
  auto held = RootLock::acquire(paths, error);
  ASSERT_TRUE(held) << error;
  // Taken after the lock, so that whatever the lock itself leaves in the root is in both pictures
  // and cannot look like a trace of the refused run.
  const auto before = testing::treeOf(dir.path());
  const auto r = batch(dir.path(), smallBox("1", "10"));
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "mcgrain: the root folder " + dir.path().string() +
                       " is in use by another run (process " + std::to_string(getpid()) + ")\n");
  EXPECT_EQ(testing::treeOf(dir.path()), before);
  // Gives the root free. The same settings then succeed, which shows that the lock was the reason
  // for the refusal.
  held.reset();
  EXPECT_EQ(batch(dir.path(), smallBox("1", "10")).status, 0);
}

}  // namespace
}  // namespace mc
