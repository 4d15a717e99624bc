// Continuing a headless run from its checkpoint: a process killed after a checkpoint and
// continued gives the uninterrupted run's files; a damaged or foreign checkpoint, and
// options that contradict it, are refused with one line before anything is written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/batch.h"
#include "app/batchplan.h"
#include "app/dialogtexts.h"
#include "app/program.h"
#include "app/restartconflict.h"
#include "checkpoint/checkpointfile.h"
#include "output/growthhistory.h"
#include "output/misorientationexport.h"
#include "output/vtkexport.h"
#include "platform/memory.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;
using Settings = std::vector<std::pair<std::string, std::string>>;

Tree treeBelow(const fs::path& root, bool withCheckpoints = false) {
  Tree tree;
  if (!fs::exists(root)) return tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), root).generic_string();
    if (rel == "MC/mcgrain.lock") continue;  // holds the process id of the last run
    if (withCheckpoints || rel.rfind("MC/restart/", 0) != 0) tree[rel] = testing::slurp(e.path());
    // The record says when it was written and how often the run kept checkpoints,
    // which the runs compared here differ in.
    if (rel == "run.params") tree[rel] = testing::comparableRecord(tree[rel], {"CHECKPOINT_EVERY"});
  }
  return tree;
}

// The same files, each with the same text; a missing or differing one is named.
void expectSameFiles(const Tree& got, const Tree& expected) {
  EXPECT_EQ(got.size(), expected.size());
  for (const auto& [name, text] : expected) {
    auto it = got.find(name);
    ASSERT_NE(it, got.end()) << name;
    EXPECT_TRUE(it->second == text) << name << " differs";
  }
}

// A 12 x 12 x 12 box of the built-in table.
Settings smallBox(const char* steps, const char* output) {
  return {{"NX", "12"},      {"NY", "12"},      {"NZ", "12"},      {"NITER", steps},
          {"NOUTPUT", output}, {"IPLANE1", "4"}, {"IPLANE2", "4"}, {"IPLANE3", "4"},
          {"IPLANE4", "9"},  {"IPLANE5", "9"},  {"IPLANE6", "9"}};
}

struct Result {
  int status;
  std::string out, err;
};

Result batch(const Options& o, std::vector<RunObserver*> observers = {}) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Result r;
  r.status = runBatch(o, std::move(observers));
  r.out = ::testing::internal::GetCapturedStdout();
  r.err = ::testing::internal::GetCapturedStderr();
  return r;
}

Options seededDefault(const fs::path& root, uint32_t seed = 4) {
  Options o;
  o.batch = true;
  o.useDefault = true;
  o.seed = seed;
  o.root = root;
  o.settings = smallBox("30", "10");
  return o;
}

// A finished run that kept checkpoints every 20 steps, in `root`: it ends on one of its
// last step, 30.
Checkpoint checkpointedRun(const fs::path& root) {
  Options o = seededDefault(root);
  o.checkpointEvery = 20;
  const Result r = batch(o);
  EXPECT_EQ(r.status, 0) << r.err;
  return loadCheckpoint(root / "MC" / "restart" / "checkpoint.bin", "ck");
}

TEST(RestartOptions, OptionsThatWouldChangeTheRunAreRefusedByName) {
  testing::TempDir dir;
  const Checkpoint c = checkpointedRun(dir.path());
  Checkpoint clockSeeded = c;
  clockSeeded.seeder.seed.reset();
  Checkpoint dialogRun = c;
  storeDialogDefaults(dialogRun.params);
  Checkpoint parallelRun = c;
  parallelRun.engine = EngineKind::kParallel;
  Checkpoint grainsRun = c;
  grainsRun.exports = {"grains"};
  Checkpoint periodicRun = parallelRun;
  periodicRun.boundary = Boundary::kPeriodic;
  auto engine = [](EngineKind e) {
    return [e](Options& o) {
      o.engine = e;
      o.engineGiven = true;
    };
  };

  struct Case {
    const Checkpoint* checkpoint;
    std::function<void(Options&)> options;
    const char* message;  // "" when accepted
  };
  const std::string holds = ": the checkpoint ck.bin holds ";
  const Case cases[] = {
      // The command line of the run itself, and none at all, go on with it.
      {&c, [](Options&) {}, ""},
      {&c, [](Options& o) { o = Options{}; }, ""},
      {&c, [](Options& o) { o.settings.push_back({"nx", "12.0"}); }, ""},
      {&c, [](Options& o) { o.checkpointEvery = 3; }, ""},
      {&clockSeeded, [](Options& o) { o.seed.reset(); }, ""},
      {&c, [](Options& o) { o.seed = 5; }, "option --seed 5: the checkpoint ck.bin holds a run seeded with 4"},
      {&clockSeeded, [](Options& o) { o.seed = 4; },
       "option --seed 4: the checkpoint ck.bin holds a run seeded from the clock"},
      {&c, [](Options& o) { o.settings.push_back({"NX", "50"}); },
       "setting NX=50: the checkpoint ck.bin holds NX=12"},
      // A larger NITER extends the run, and then the output interval and the exports may
      // change as well; a smaller one, or those alone, are refused.
      {&c, [](Options& o) { o.settings.push_back({"NITER", "40"}); }, ""},
      {&c, [](Options& o) {
         o.settings.push_back({"NITER", "40"});
         o.settings.push_back({"NOUTPUT", "5"});
         o.exports = {"grains", "vtk"};
         o.grainConnectivity = 26;
         o.grainConnectivityGiven = true;
       }, ""},
      {&c, [](Options& o) { o.settings.push_back({"NITER", "20"}); },
       "setting NITER=20: the checkpoint ck.bin holds a run of NITER=30, which a restart may extend but not shorten"},
      {&c, [](Options& o) { o.settings.push_back({"NOUTPUT", "5"}); },
       "setting NOUTPUT=5: the checkpoint ck.bin holds a run of NOUTPUT=10, which changes only when the run "
       "is extended (NITER above 30)"},
      {&c, [](Options& o) { o.exports = {"vtk"}; },
       "option --vtk: the checkpoint ck.bin holds a run writing no exports, whose exports change only when "
       "the run is extended (NITER above 30)"},
      {&grainsRun, [](Options& o) { o.exports = {"grains", "images"}; },
       "options --grains --images: the checkpoint ck.bin holds a run writing --grains, whose exports change "
       "only when the run is extended (NITER above 30)"},
      {&grainsRun, [](Options& o) { o.exports = {"grains"}; }, ""},
      {&grainsRun, [](Options& o) {
         o.exports = {"grains"};
         o.grainConnectivity = 18;
         o.grainConnectivityGiven = true;
       }, "option --grain-connectivity 18: the checkpoint ck.bin holds a run analysing grains of "
          "connectivity 26, which changes only when the run is extended (NITER above 30)"},
      // Physics, box and files stay, on an extension too.
      {&c, [](Options& o) {
         o.settings.push_back({"NITER", "40"});
         o.settings.push_back({"TEMPK", "900"});
       }, "setting TEMPK=900: the checkpoint ck.bin holds TEMPK=923"},
      {&c, [](Options& o) {
         o.settings.push_back({"NITER", "40"});
         o.settings.push_back({"IPLANE2", "5"});
       }, "setting IPLANE2=5: the checkpoint ck.bin holds IPLANE2=4"},
      {&c, [](Options& o) { o.settings.push_back({"FNAME9", "c:\\MC\\size\\b.dat"}); },
       "setting FNAME9=c:\\MC\\size\\b.dat: the checkpoint ck.bin holds "
       "FNAME9=c:\\MC\\size\\mgsize.dat"},
      {&c, [](Options& o) { o.settings.push_back({"NX", "abc"}); },
       "NX (Number of X Grid Points): \"abc\" cannot be read as a number"},
      // The built-in table where the run was on the dialog texts.
      {&dialogRun, [](Options& o) { o.settings.clear(); },
       "option --default: the checkpoint ck.bin holds a run on other parameters (NITER=100)"},
      {&c, [](Options& o) { o.settings.clear(); },
       "option --default: the checkpoint ck.bin holds a run on other parameters (NX=12)"},
      // Without --engine the checkpoint's engine and boundary go on, on any thread count;
      // --engine and --periodic may only repeat them.
      {&parallelRun, [](Options& o) { o.threads = 3; }, ""},
      {&parallelRun, engine(EngineKind::kParallel), ""},
      {&periodicRun, [](Options& o) { o.periodic = true; }, ""},
      {&periodicRun, [](Options&) {}, ""},
      {&c, engine(EngineKind::kParallel),
       "option --engine parallel: the checkpoint ck.bin holds a run of the exact engine"},
      {&parallelRun, engine(EngineKind::kExact),
       "option --engine exact: the checkpoint ck.bin holds a run of the parallel engine"},
      {&c, [](Options& o) { o.periodic = true; },
       "option --periodic: the checkpoint ck.bin holds a run of the exact engine, on the clamped box"},
      {&c, [](Options& o) { o.threads = 2; }, ""},
      {&parallelRun, [](Options& o) { o.periodic = true; },
       "option --periodic: the checkpoint ck.bin holds a run of the parallel engine on the "
       "clamped box"},
      {&periodicRun, engine(EngineKind::kParallel),
       "option --engine parallel: the checkpoint ck.bin holds a run of the parallel engine on "
       "the periodic box"},
  };
  for (const Case& k : cases) {
    Options o = seededDefault(dir.path());
    k.options(o);
    EXPECT_EQ(restartConflict(o, *k.checkpoint, "ck.bin"), k.message);
  }
}

TEST(RestartBatch, DamagedForeignAndContradictedCheckpointsAreRefusedWithNothingWritten) {
  testing::TempDir dir;
  const fs::path root = dir.path() / "run";
  const Checkpoint good = checkpointedRun(root);
  const std::vector<uint8_t> bytes = encodeCheckpoint(good);
  Checkpoint parallel = good;
  parallel.engine = EngineKind::kParallel;
  parallel.generators.clear();
  // The exact run's checkpoint with its engine kind changed (and the checksum made anew).
  Checkpoint relabelled = good;
  relabelled.engine = EngineKind::kParallel;
  Checkpoint wide = good;
  wide.cells.width = 2;
  wide.cells.bytes.resize(wide.cells.count() * 2);
  for (std::size_t n = wide.cells.count(); n-- > 0;) wide.cells.set(n, good.cells.get(n));
  Checkpoint outside = good;
  outside.params.setFname(9, "c:\\..\\..\\escape.dat");
  Checkpoint unknown = good;
  unknown.engine = static_cast<EngineKind>(7);
  // The run's files as the first process left them: longer than the checkpoint records.
  const Tree before = treeBelow(root, true);

  struct Case {
    const char* name;
    std::vector<uint8_t> contents;  // of the checkpoint file; empty: no file
    std::function<void(Options&)> options;
    int status;
    const char* message;  // after "mcgrain: "
  };
  auto cut = [&](std::size_t n) { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + n); };
  auto flipped = [&](std::size_t at) {
    std::vector<uint8_t> b = bytes;
    b[at] ^= 4;
    return b;
  };
  auto withVersion = [&](uint8_t v) {
    std::vector<uint8_t> b = bytes;
    b[8] = v;
    return b;
  };
  const std::vector<uint8_t> text = {'N', 'X', '=', '1', '2', '\n'};
  const std::string file = (dir.path() / "ck.bin").string();
  const Case cases[] = {
      {"missing", {}, {}, 1, ": No such file or directory"},
      {"foreign", text, {}, 1, ": not an mcgrain checkpoint"},
      {"version", withVersion(6), {}, 1, ": checkpoint version 6, but this program reads versions 1 to 5"},
      {"truncated", cut(bytes.size() - 100), {}, 1, ": truncated: "},
      {"damaged", flipped(bytes.size() / 2), {}, 1,
       ": damaged: the checksum does not match its contents"},
      {"parallel", encodeCheckpoint(parallel),
       [](Options& o) {
         o.engine = EngineKind::kExact;
         o.engineGiven = true;
       },
       2, "option --engine exact: the checkpoint "},
      {"unknown engine", encodeCheckpoint(unknown), {}, 1, ": holds a run of the unknown (7) engine"},
      {"relabelled", encodeCheckpoint(relabelled), {}, 1,
       ": not a checkpoint this program wrote: it names the parallel engine, but carries 1 generator "
       "state, as only the exact engine does"},
      {"cell width", encodeCheckpoint(wide), {}, 1,
       ": not a checkpoint this program wrote: its lattice cells are 2 bytes wide, but its 48 "
       "orientations take 1"},
      {"name outside the root", encodeCheckpoint(outside), {}, 1,
       ": its file name FNAME9 (Mean grain size) \"c:\\..\\..\\escape.dat\" leads outside "
       "the root folder"},
      {"other seed", bytes, [](Options& o) { o.seed = 5; }, 2, "option --seed 5: the checkpoint "},
      {"other box", bytes, [](Options& o) { o.settings.push_back({"NX", "50"}); }, 2,
       "setting NX=50: the checkpoint "},
      {"shorter", bytes, [](Options& o) { o.settings.push_back({"NITER", "20"}); }, 2,
       "setting NITER=20: the checkpoint "},
      {"an extension on other physics", bytes,
       [](Options& o) {
         o.settings.push_back({"NITER", "40"});
         o.settings.push_back({"TEMPK", "900"});
       },
       2, "setting TEMPK=900: the checkpoint "},
      {"other exports", bytes, [](Options& o) { o.exports = {"vtk"}; }, 2, "option --vtk: the checkpoint "},
      {"other root", bytes, [&](Options& o) { o.root = dir.path() / "elsewhere"; }, 1,
       "bytes of c:\\MC\\size\\mgsize.dat, which cannot be found"},
  };
  for (const Case& k : cases) {
    std::error_code ec;
    fs::remove(file, ec);
    if (!k.contents.empty())
      testing::spit(file, std::string(k.contents.begin(), k.contents.end()));
    Options o = seededDefault(root);
    o.restart = file;
    o.checkpointEvery = 1;
    if (k.options) k.options(o);
    const Result r = batch(o);
    EXPECT_EQ(r.status, k.status) << k.name << ": " << r.err;
    EXPECT_EQ(r.err.rfind("mcgrain: ", 0), 0u) << k.name << ": " << r.err;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << k.name << ": " << r.err;
    if (k.status == 1) {
      EXPECT_EQ(r.err.rfind("mcgrain: " + file + ": ", 0), 0u) << k.name << ": " << r.err;
    }
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << k.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << k.name;
    EXPECT_TRUE(treeBelow(root, true) == before) << k.name << ": files changed";
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere")) << k.name;
  }
}

// A checkpoint whose header claims a 2048^3 box of 16-bit cells, the cells a hole of a
// sparse file and the checksum wrong: with the grain statistics it needs 209 GiB, and
// the memory check, made on the record and the box before the cells are read, refuses
// it; had the file been read first, the checksum would have refused it instead.
TEST(RestartBatch, ACheckpointTooBigForTheMemoryIsRefusedOnItsHeader) {
  Checkpoint c;
  c.engine = EngineKind::kParallel;
  loadBuiltinTable(c.params);
  c.params.param(kNX) = c.params.param(kNY) = c.params.param(kNZ) = 2048;
  c.params.param(kNQ) = 1000;
  setIntegerForms(c.params);
  c.cells.NX = c.cells.NY = c.cells.NZ = 2048;
  c.cells.width = 2;
  const uint64_t cellBytes = 2048ull * 2048 * 2048 * 2;
  const uint64_t needs = cellBytes + (uint64_t(24) << 33) + (uint64_t(1) << 30);
  if (usableMemory().bytes / 4 * 3 > needs) GTEST_SKIP() << "this machine has the memory";
  std::vector<uint8_t> head;
  try {
    // The head goes to the sink first; the cells are not given, which ends the encoding.
    encodeCheckpointTo(
        c, [](const ByteSink&) {},
        [&](std::span<const uint8_t> piece) {
          if (head.empty()) head.assign(piece.begin(), piece.end());
        });
  } catch (const std::logic_error&) {
  }
  ASSERT_FALSE(head.empty());
  testing::TempDir dir;
  const fs::path file = dir.path() / "big.bin";
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(head.data(), 1, head.size(), f);
    // No files, no tracked lattice, no engine data, and a checksum that matches nothing.
    const uint8_t tail[4 + 8 + 8 + 8] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(::fseeko(f, static_cast<off_t>(head.size() + cellBytes), SEEK_SET), 0);
    std::fwrite(tail, 1, sizeof tail, f);
    std::fclose(f);
  }
  ASSERT_EQ(fs::file_size(file), head.size() + cellBytes + 28);
  Options o;
  o.batch = true;
  o.root = dir.path() / "run";
  o.restart = file;
  o.exports.emplace("grains");
  const Result r = batch(o);
  EXPECT_EQ(r.status, 3) << r.err;
  // Which part is named depends on the memory the machine has free at the moment: the
  // lattice alone, or with the section tables and the grain statistics.
  EXPECT_EQ(r.err.rfind("mcgrain: " + file.string() + ": the lattice of 2048 x 2048 x 2048 sites", 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find(" needs "), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(dir.path() / "run"));
}

TEST(RestartBatch, TheExportsOfAContinuedRunCoverTheWholeRun) {
  testing::TempDir dir;
  const fs::path whole = dir.path() / "whole", cut = dir.path() / "cut";
  VtkExporter vtkWhole, vtkFirst, vtkContinued;
  Options o = seededDefault(whole);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(runBatch(o, {&vtkWhole}), 0);
  o.root = cut;
  o.checkpointEvery = 20;
  EXPECT_EQ(runBatch(o, {&vtkFirst}), 0);
  o.restart = cut / "MC" / "restart" / "checkpoint.bin";
  EXPECT_EQ(runBatch(o, {&vtkContinued}), 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(vtkContinued.steps(), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_TRUE(treeBelow(cut) == treeBelow(whole));
  EXPECT_EQ(testing::slurp(cut / "MC" / "orien" / "lattice.pvd"),
            testing::slurp(whole / "MC" / "orien" / "lattice.pvd"));

  // The growth of the steps before the checkpoint, from the mean grain size file.
  const auto history =
      readGrowthHistory(PathMapper(cut), "c:\\MC\\size\\mgsize.dat", 20);
  ASSERT_EQ(history.size(), 20u);
  EXPECT_EQ(history[19].MCSTEP, 20);
  EXPECT_GT(history[19].DAVG, history[0].DAVG);
}

// A run with crystal orientations continued from its checkpoint rebuilds the same
// orientations and gives the files of the uninterrupted run, on either engine; its
// files record the model and are not those of the run on the circle.
TEST(RestartBatch, ACrystalRunContinuedGivesTheUninterruptedFiles) {
  for (EngineKind engine : {EngineKind::kExact, EngineKind::kParallel}) {
    SCOPED_TRACE(engineName(engine));
    testing::TempDir dir;
    const fs::path whole = dir.path() / "whole", cut = dir.path() / "cut", circle = dir.path() / "circle";
    Options o = seededDefault(whole);
    o.engine = engine;
    o.threads = 2;
    o.settings.push_back({"MISPAR", "15"});
    o.settings.push_back({"NQ", "60"});
    o.exports.emplace("grains");
    Options plain = o;
    plain.root = circle;
    o.crystals.model = OrientationModel::kCubic;
    o.crystals.texture = {TextureKind::kFibre, {0, 0, 1}, 5.0};
    // The misorientation files of the grain statistics, as the command line adds them.
    MisorientationExporter misorientation;
    ASSERT_EQ(batch(o, {&misorientation}).status, 0);
    ASSERT_EQ(batch(plain, {&misorientation}).status, 0);
    o.root = cut;
    o.checkpointEvery = 20;
    ASSERT_EQ(batch(o, {&misorientation}).status, 0);
    Options resumed = o;
    resumed.crystals = {};
    resumed.restart = cut / "MC" / "restart" / "checkpoint.bin";
    // The crystal options may only say again what the checkpoint holds, as the keys of
    // the run's record do.
    const std::string file = resumed.restart->string();
    const struct {
      const char* name;
      void (*change)(Options&);
      std::string message;
    } conflicts[] = {
        {"model", [](Options& x) { x.crystals.model = OrientationModel::kHexagonal, x.orientationsGiven = true; },
         "option --orientations hexagonal: the checkpoint " + file + " holds a run with cubic orientations"},
        {"texture",
         [](Options& x) {
           x.crystals.model = OrientationModel::kCubic;
           x.crystals.texture = {TextureKind::kFibre, {0, 0, 1}, 6.0};
           x.textureGiven = true;
         },
         "option --texture fibre:0,0,1:6: the checkpoint " + file + " holds a run of the texture fibre:0,0,1:5"},
        {"particles",
         [](Options& x) {
           x.crystals.particles = {0.1, 0};
           x.particlesText = "0.1";
         },
         "option --particles 0.1: the checkpoint " + file + " holds a run without particles"},
    };
    for (const auto& k : conflicts) {
      Options other = resumed;
      k.change(other);
      const Result refused = batch(other, {&misorientation});
      EXPECT_EQ(refused.status, 2) << k.name << ": " << refused.err;
      EXPECT_EQ(refused.err, "mcgrain: " + k.message + "\n") << k.name;
    }
    resumed.crystals = o.crystals;
    resumed.orientationsGiven = resumed.textureGiven = true;
    const Result r = batch(resumed, {&misorientation});
    ASSERT_EQ(r.status, 0) << r.err;
    const Tree got = treeBelow(cut), expected = treeBelow(whole);
    expectSameFiles(got, expected);
    EXPECT_NE(expected.at("run.params").find("\nORIENTATIONS=cubic\nTEXTURE=fibre:0,0,1:5\n"), std::string::npos);
    const std::string& table = expected.at("MC/orientations.csv");
    EXPECT_EQ(table.substr(0, table.find('\n')), "orientation,q0,q1,q2,q3,phi1,Phi,phi2");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 61);
    // The misorientation distribution of every output step: 63 classes of the cubic
    // crystal, each column a whole distribution.
    const std::string& m = expected.at("MC/grains/misorientation_0030.csv");
    EXPECT_EQ(m.substr(0, m.find('\n')), "class_low,class_high,boundary_fraction,mackenzie");
    EXPECT_EQ(std::count(m.begin(), m.end(), '\n'), 64);
    EXPECT_TRUE(got.contains("MC/grains/misorientation_0010.csv"));
    double boundary = 0, random = 0;
    for (std::size_t at = m.find('\n') + 1; at < m.size(); at = m.find('\n', at) + 1) {
      int low = 0, high = 0;
      double f = 0, r = 0;
      ASSERT_EQ(std::sscanf(m.c_str() + at, "%d,%d,%lf,%lf", &low, &high, &f, &r), 4);
      boundary += f;
      random += r;
    }
    EXPECT_NEAR(boundary, 1.0, 1e-4);
    EXPECT_NEAR(random, 1.0, 1e-4);
    const Tree onCircle = treeBelow(circle);
    EXPECT_FALSE(onCircle.contains("MC/orientations.csv"));
    EXPECT_FALSE(onCircle.contains("MC/grains/misorientation_0030.csv"));
    EXPECT_EQ(onCircle.at("run.params").find("ORIENTATIONS"), std::string::npos);
    EXPECT_NE(onCircle.at("MC/size/mgsize.dat"), expected.at("MC/size/mgsize.dat"));
  }
}

// A restart goes on with the exports, the grain connectivity, the least grain volume and
// the files' forms its checkpoint records, without the options naming them again, and
// refuses other ones by name; an extension may name others.
TEST(RestartBatch, AContinuedRunWritesWhatItsRunWrote) {
  testing::TempDir dir;
  Options o = seededDefault(dir.path());
  o.checkpointEvery = 20;
  o.exports = {"grains", "vtk"};
  o.grainConnectivity = 18;
  o.grainConnectivityGiven = true;
  o.grainMinVolume = 3;
  o.vtkAscii = true;
  o.vtkFormatGiven = true;
  ASSERT_EQ(batch(o).status, 0);
  const fs::path checkpoint = dir.path() / "MC" / "restart" / "checkpoint.bin";
  const Checkpoint c = loadCheckpoint(checkpoint, "ck");
  EXPECT_TRUE(c.recordsExports);
  EXPECT_EQ(c.exports, (std::vector<std::string>{"grains", "vtk"}));
  EXPECT_EQ(c.grainConnectivity, 18);
  EXPECT_TRUE(c.recordsForms);
  EXPECT_EQ(c.grainMinVolume, 3);
  EXPECT_TRUE(c.vtkAscii);

  Options again;
  again.batch = true;
  again.root = dir.path();
  again.restart = checkpoint;
  BatchRefusal refusal;
  std::optional<BatchPlan> plan = planBatch(again, PathMapper(dir.path()), refusal);
  ASSERT_TRUE(plan) << refusal.message;
  EXPECT_EQ(plan->config.exports, o.exports);
  EXPECT_EQ(plan->config.grainConnectivity, Connectivity::k18);
  EXPECT_EQ(plan->config.grainMinVolume, 3);
  EXPECT_TRUE(plan->config.vtkAscii);
  EXPECT_EQ(plan->extension, "");

  const std::string holds = ": the checkpoint ck.bin holds ";
  const std::string unless = ", which changes only when the run is extended (NITER above 30)";
  struct Case {
    std::function<void(Options&)> options;
    std::string message;  // "" when accepted
  };
  const Case cases[] = {
      {[](Options& p) { p.grainMinVolume = 3; }, ""},
      {[](Options& p) { p.grainMinVolume = 2; },
       "option --grain-min-volume 2" + holds + "a run counting grains of at least 3 sites" + unless},
      {[](Options& p) { p.grainsUncompressed = true; },
       "option --grains-uncompressed" + holds + "a run compressing its large grain tables" + unless},
      {[](Options& p) { p.vtkFormatGiven = true; },
       "option --vtk-format compressed" + holds + "a run writing ASCII lattice files" + unless},
      {[](Options& p) {
         p.settings.push_back({"NITER", "40"});
         p.grainMinVolume = 2;
         p.vtkFormatGiven = true;
       }, ""},
  };
  for (const Case& k : cases) {
    Options p = o;
    p.grainMinVolume.reset();
    p.vtkFormatGiven = false;
    p.vtkAscii = false;
    k.options(p);
    EXPECT_EQ(restartConflict(p, c, "ck.bin"), k.message);
  }

  again.settings = {{"NITER", "50"}};
  again.exports = {"images"};
  again.grainMinVolume = 2;
  plan = planBatch(again, PathMapper(dir.path()), refusal);
  ASSERT_TRUE(plan) << refusal.message;
  EXPECT_EQ(plan->config.exports, again.exports);
  EXPECT_EQ(plan->config.grainMinVolume, 2);
  EXPECT_EQ(plan->record.NITER, 50);
  EXPECT_EQ(plan->restart->params.NITER, 50);
  EXPECT_EQ(plan->extension,
            "# extended after step 30 of a run of NITER=30, exports --grains --vtk, grain min volume 3");
}

// A checkpoint goes on only in the root of its own run: one that holds another run (another
// seed, other parameters) is refused before anything is touched, naming both runs.
TEST(RestartBatch, ACheckpointIntoAnotherRunsRootIsRefusedNamingBoth) {
  testing::TempDir dir;
  const fs::path a = dir.path() / "A";
  const Checkpoint c = checkpointedRun(a);
  ASSERT_EQ(c.runId.size(), 16u);
  EXPECT_EQ(testing::slurp(a / "run.id"), c.runId + "\n");
  struct Case {
    const char* name;
    std::function<void(Options&)> change;
  };
  const Case cases[] = {
      {"another seed", [](Options& o) { o.seed = 5; }},
      {"other parameters", [](Options& o) { o.settings.push_back({"TEMPK", "900"}); }},
      {"the same record from the clock", [](Options& o) { o.seed.reset(); }},
  };
  for (const Case& k : cases) {
    const fs::path b = dir.path() / k.name;
    Options ob = seededDefault(b);
    k.change(ob);
    ASSERT_EQ(batch(ob).status, 0) << k.name;
    const std::string bId = testing::slurp(b / "run.id");
    ASSERT_NE(bId, c.runId + "\n") << k.name;
    const Tree before = treeBelow(b, true);
    Options o = seededDefault(b);
    o.restart = a / "MC" / "restart" / "checkpoint.bin";
    const Result r = batch(o);
    EXPECT_EQ(r.status, 2) << k.name << ": " << r.err;
    EXPECT_EQ(r.err, "mcgrain: " + o.restart->string() + ": belongs to run " + c.runId + ", but the root " +
                         b.string() + " holds run " + bId.substr(0, 16) +
                         "; it goes on only in its own run's root\n")
        << k.name;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(treeBelow(b, true) == before) << k.name << ": touched";
  }
  // A run.id that names no run is refused, not taken for none.
  testing::spit(a / "run.id", "not a run\n");
  {
    Options o = seededDefault(a);
    o.restart = a / "MC" / "restart" / "checkpoint.bin";
    const Result r = batch(o);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "mcgrain: " + (a / "run.id").string() +
                         ": is not the identity of a run (16 hexadecimal digits)\n");
  }
  testing::spit(a / "run.id", c.runId + "\n");
  // Into its own root it goes on, and keeps its identity.
  Options o = seededDefault(a);
  o.restart = a / "MC" / "restart" / "checkpoint.bin";
  const Result r = batch(o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing::slurp(a / "run.id"), c.runId + "\n");
}

using testing::startProgram;

// The raw wait status, for telling a kill from an exit.
int finish(pid_t pid) { return testing::waitStatus(pid); }

// Kills the run `pid` with SIGKILL once its checkpoint holds step `step` or later (or
// after a minute), and returns how it ended.
int killOnceCheckpointed(pid_t pid, const fs::path& checkpoint, int32_t step) {
  for (int i = 0; i < 12000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    try {
      if (loadCheckpoint(checkpoint, "ck").MCSTEP >= step) break;
    } catch (const IoError&) {
      // not written yet
    }
  }
  kill(pid, SIGKILL);
  return finish(pid);
}

TEST(RestartProcess, KilledAfterACheckpointAndContinuedGivesTheUninterruptedFiles) {
  testing::TempDir dir;
  std::vector<std::string> run = {"--batch", "--default", "--seed", "11"};
  for (const auto& [name, value] : smallBox("600", "50")) {
    run.push_back("--set");
    run.push_back(name + "=" + value);
  }
  const fs::path whole = dir.path() / "whole", cut = dir.path() / "cut";
  auto in = [&](const fs::path& root, std::vector<std::string> extra) {
    std::vector<std::string> a = run;
    a.push_back("--root");
    a.push_back(root.string());
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  };
  const int wholeStatus = finish(startProgram(in(whole, {}), (dir.path() / "whole.txt").string()));
  ASSERT_TRUE(WIFEXITED(wholeStatus) && WEXITSTATUS(wholeStatus) == 0);

  // kill -9 soon after the first checkpoints: past step 40 (the first trace file) and
  // the first output step, far from the end.
  const fs::path checkpoint = cut / "MC" / "restart" / "checkpoint.bin";
  const std::string out = (dir.path() / "cut.txt").string();
  const pid_t pid = startProgram(in(cut, {"--checkpoint-every", "7"}), out);
  ASSERT_GT(pid, 0);
  const int killed = killOnceCheckpointed(pid, checkpoint, 56);
  ASSERT_TRUE(WIFSIGNALED(killed)) << "the run ended before it was killed";
  const Checkpoint c = loadCheckpoint(checkpoint, "ck");
  EXPECT_GE(c.MCSTEP, 56);
  EXPECT_LT(c.MCSTEP, 600);
  EXPECT_EQ(c.MCSTEP % 7, 0);
  EXPECT_FALSE(treeBelow(cut) == treeBelow(whole));

  // Continued with the run's own command line (and a checkpoint of its own again).
  const std::string again = (dir.path() / "again.txt").string();
  const int status = finish(startProgram(in(cut, {"--restart", checkpoint.string(), "--checkpoint-every", "7"}), again));
  ASSERT_TRUE(WIFEXITED(status)) << testing::slurp(again + ".err");
  EXPECT_EQ(WEXITSTATUS(status), 0) << testing::slurp(again + ".err");
  const Tree expected = treeBelow(whole);
  EXPECT_TRUE(expected.count("fort.1005") && expected.count("fort.1006") && expected.count("MC/energy.csv"));
  expectSameFiles(treeBelow(cut), expected);
  const std::string report = testing::slurp(again);
  EXPECT_NE(report.find(" Continued from the checkpoint after step" +
                        std::string(12 - std::to_string(c.MCSTEP).size(), ' ') +
                        std::to_string(c.MCSTEP)),
            std::string::npos);
  EXPECT_NE(report.find(" Monte Caro Simulation Finished."), std::string::npos);
  // A run that keeps checkpoints ends on one of its last step, whatever the interval.
  EXPECT_EQ(loadCheckpoint(checkpoint, "ck").MCSTEP, 600);

  // Continued once more from the last checkpoint, with no options but the file: nothing
  // is left to do, and the files stay the same.
  const int last = finish(startProgram({"--batch", "--restart", checkpoint.string(), "--root", cut.string()},
                                (dir.path() / "last.txt").string()));
  ASSERT_TRUE(WIFEXITED(last) && WEXITSTATUS(last) == 0);
  EXPECT_TRUE(treeBelow(cut) == expected);
}

// A parallel run killed after a checkpoint and continued, on another thread count, gives
// the uninterrupted run's files: clamped with 8-bit cells, periodic with 16-bit ones.
TEST(RestartProcess, AParallelRunKilledAndContinuedGivesTheUninterruptedFiles) {
  struct Case {
    std::vector<std::string> engine;  // the run's engine options
    const char* threads;              // of the uninterrupted and the killed run
    const char* again;                // of the continued run
    int width;                        // bytes per cell
  };
  const Case cases[] = {
      {{"--engine", "parallel"}, "3", "1", 1},
      {{"--engine", "parallel", "--periodic", "--set", "NQ=300"}, "2", "4", 2},
  };
  for (const Case& k : cases) {
    testing::TempDir dir;
    std::vector<std::string> run = {"--batch", "--default", "--seed", "13"};
    for (const auto& [name, value] : smallBox("400", "50")) {
      run.push_back("--set");
      run.push_back(name + "=" + value);
    }
    run.insert(run.end(), k.engine.begin(), k.engine.end());
    const fs::path whole = dir.path() / "whole", cut = dir.path() / "cut";
    auto in = [&](const fs::path& root, std::vector<std::string> extra) {
      std::vector<std::string> a = run;
      a.insert(a.end(), {"--root", root.string()});
      a.insert(a.end(), extra.begin(), extra.end());
      return a;
    };
    const int wholeStatus =
        finish(startProgram(in(whole, {"--threads", k.threads}), (dir.path() / "whole.txt").string()));
    ASSERT_TRUE(WIFEXITED(wholeStatus) && WEXITSTATUS(wholeStatus) == 0) << k.threads;

    const fs::path checkpoint = cut / "MC" / "restart" / "checkpoint.bin";
    const pid_t pid = startProgram(in(cut, {"--threads", k.threads, "--checkpoint-every", "7"}),
                            (dir.path() / "cut.txt").string());
    ASSERT_GT(pid, 0);
    const int killed = killOnceCheckpointed(pid, checkpoint, 56);
    ASSERT_TRUE(WIFSIGNALED(killed)) << "the run ended before it was killed";
    const Checkpoint c = loadCheckpoint(checkpoint, "ck");
    EXPECT_EQ(c.engine, EngineKind::kParallel);
    EXPECT_EQ(c.boundary, k.width == 2 ? Boundary::kPeriodic : Boundary::kClamped);
    EXPECT_EQ(c.cells.width, k.width);
    EXPECT_TRUE(c.generators.empty());
    EXPECT_LT(c.MCSTEP, 400);
    EXPECT_FALSE(treeBelow(cut) == treeBelow(whole));

    // With no engine options: the checkpoint's engine and boundary go on.
    const std::string again = (dir.path() / "again.txt").string();
    const int status = finish(startProgram(
        {"--batch", "--restart", checkpoint.string(), "--root", cut.string(), "--threads", k.again},
        again));
    ASSERT_TRUE(WIFEXITED(status)) << testing::slurp(again + ".err");
    EXPECT_EQ(WEXITSTATUS(status), 0) << testing::slurp(again + ".err");
    EXPECT_TRUE(treeBelow(whole).count("MC/energy.csv"));
    expectSameFiles(treeBelow(cut), treeBelow(whole));
  }
}

// A finished run extended to more steps (--restart of its last checkpoint with a larger
// NITER) ends with the files of a run made that long from the start, the 3-D grain files
// with their tracking included, on both engines; only run.params differs, by the comment
// line that records the extension. The checkpoint stands at an output step (the tracking
// goes on from its own lattice) or after one (from the lattice it keeps of that step).
TEST(RestartProcess, AnExtendedRunEndsWithTheFilesOfTheLongerRun) {
  struct Case {
    const char* name;
    std::vector<std::string> engine;
    const char* first;  // NITER of the first run; the extension goes to 40
  };
  const Case cases[] = {
      {"exact, at an output step", {}, "20"},
      {"exact, between output steps", {}, "25"},
      {"parallel clamped, at an output step", {"--engine", "parallel", "--threads", "3"}, "20"},
      {"parallel periodic, between output steps", {"--engine", "parallel", "--periodic", "--threads", "2"}, "25"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    testing::TempDir dir;
    auto command = [&](const fs::path& root, const char* steps, std::vector<std::string> extra) {
      std::vector<std::string> a = {"--batch", "--default", "--seed", "21", "--grains", "--root", root.string()};
      for (const auto& [name, value] : smallBox(steps, "10")) a.insert(a.end(), {"--set", name + "=" + value});
      a.insert(a.end(), k.engine.begin(), k.engine.end());
      a.insert(a.end(), extra.begin(), extra.end());
      return a;
    };
    auto runs = [&](const std::vector<std::string>& args, const char* out) {
      const std::string text = (dir.path() / out).string();
      const int status = finish(startProgram(args, text));
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::slurp(text + ".err");
    };
    const fs::path whole = dir.path() / "whole", cut = dir.path() / "cut";
    runs(command(whole, "40", {}), "whole.txt");
    runs(command(cut, k.first, {"--checkpoint-every", "7"}), "first.txt");
    const fs::path checkpoint = cut / "MC" / "restart" / "checkpoint.bin";
    ASSERT_EQ(loadCheckpoint(checkpoint, "ck").MCSTEP, std::atoi(k.first));
    // The checkpoint alone and the new length: the engine, the boundary, the seed and the
    // grain statistics come from it.
    std::vector<std::string> again = {"--batch", "--restart", checkpoint.string(), "--root", cut.string(),
                                      "--set", "NITER=40"};
    if (k.engine.size() > 2) again.insert(again.end(), {"--threads", "1"});
    runs(again, "again.txt");

    Tree expected = treeBelow(whole), got = treeBelow(cut);
    ASSERT_TRUE(expected.count("MC/grains/vnm_0030.csv"));
    // The first output step after the checkpoint tracks grains, as the longer run does.
    const std::string& vnm = expected["MC/grains/vnm_0030.csv"];
    EXPECT_GT(std::count(vnm.begin(), vnm.end(), '\n'), 1) << vnm;
    EXPECT_EQ(got["run.params"],
              expected["run.params"] + "# extended after step " + k.first + " of a run of NITER=" + k.first + "\n");
    for (Tree* t : {&expected, &got}) {
      t->erase("run.params");
      t->erase("run.id");  // a seeded run's identity comes from its first record
    }
    expectSameFiles(got, expected);
    EXPECT_EQ(loadCheckpoint(checkpoint, "ck").MCSTEP, 40);
  }
}

// An extension with another output interval: the steps written stay, the new interval
// counts from the checkpoint's step on, and no step before it is analysed late.
TEST(RestartProcess, AnExtensionMayChangeTheOutputIntervalAndTheExports) {
  testing::TempDir dir;
  const fs::path root = dir.path() / "run";
  std::vector<std::string> first = {"--batch", "--default", "--seed", "5", "--checkpoint-every", "100",
                                    "--vtk", "--root", root.string()};
  for (const auto& [name, value] : smallBox("23", "10")) first.insert(first.end(), {"--set", name + "=" + value});
  const std::string out = (dir.path() / "first.txt").string();
  ASSERT_EQ(finish(startProgram(first, out)), 0) << testing::slurp(out + ".err");
  const fs::path perimeter = root / "MC" / "topol" / "perimeter.dat";
  const std::string before = testing::slurp(perimeter);
  const std::string again = (dir.path() / "again.txt").string();
  ASSERT_EQ(finish(startProgram({"--batch", "--restart", (root / "MC" / "restart" / "checkpoint.bin").string(),
                                 "--root", root.string(), "--set", "NITER=30", "--set", "NOUTPUT=3", "--grains", "--vtk"},
                                again)),
            0)
      << testing::slurp(again + ".err");
  // Steps 24, 27 and 30, one line each (none for step 21, which came before the checkpoint).
  const std::string after = testing::slurp(perimeter);
  ASSERT_EQ(after.rfind(before, 0), 0u);
  EXPECT_EQ(std::count(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end(), '\n'), 3)
      << after.substr(before.size());
  EXPECT_TRUE(fs::exists(root / "MC" / "grains" / "grains_0024.csv"));
  // The lattice collection lists the steps of both intervals.
  const std::string pvd = testing::slurp(root / "MC" / "orien" / "lattice.pvd");
  for (const char* step : {"\"10\"", "\"20\"", "\"24\"", "\"30\""})
    EXPECT_NE(pvd.find(std::string("timestep=") + step), std::string::npos) << step << "\n" << pvd;
  EXPECT_FALSE(fs::exists(root / "MC" / "grains" / "grains_0021.csv"));
  const std::string params = testing::slurp(root / "run.params");
  EXPECT_NE(params.find("\nNITER=30\n"), std::string::npos) << params;
  EXPECT_NE(params.find("\nNOUTPUT=3\n"), std::string::npos) << params;
  EXPECT_NE(params.find("\n# extended after step 23 of a run of NITER=23, NOUTPUT=10, exports --vtk\n"),
            std::string::npos)
      << params;
}

// A stop signal ends a checkpointing run with a checkpoint of the step it stopped after,
// and the run goes on from there to the uninterrupted run's files.
TEST(RestartProcess, AStopSignalLeavesACheckpointOfTheLastStep) {
  testing::TempDir dir;
  std::vector<std::string> run = {"--batch", "--default", "--seed", "12"};
  for (const auto& [name, value] : smallBox("600", "50")) {
    run.push_back("--set");
    run.push_back(name + "=" + value);
  }
  auto in = [&](const fs::path& root, std::vector<std::string> extra) {
    std::vector<std::string> a = run;
    a.push_back("--root");
    a.push_back(root.string());
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  };
  const fs::path whole = dir.path() / "whole", cut = dir.path() / "cut";
  const int wholeStatus = finish(startProgram(in(whole, {}), (dir.path() / "whole.txt").string()));
  ASSERT_TRUE(WIFEXITED(wholeStatus) && WEXITSTATUS(wholeStatus) == 0);

  const std::string out = (dir.path() / "cut.txt").string();
  const pid_t pid = startProgram(in(cut, {"--checkpoint-every", "100000"}), out);
  ASSERT_GT(pid, 0);
  const fs::path sizes = cut / "MC" / "size" / "mgsize.dat";
  for (int i = 0; i < 12000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string text = testing::slurp(sizes);
    if (std::count(text.begin(), text.end(), '\n') >= 30) break;
  }
  kill(pid, SIGTERM);
  const int status = finish(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed instead of stopped";
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  const fs::path checkpoint = cut / "MC" / "restart" / "checkpoint.bin";
  const Checkpoint c = loadCheckpoint(checkpoint, "ck");
  EXPECT_GE(c.MCSTEP, 30);
  EXPECT_LT(c.MCSTEP, 600);
  const std::string err = testing::slurp(out + ".err");
  EXPECT_NE(err.find("after step " + std::to_string(c.MCSTEP) +
                     "; every file is complete, and MC/restart/checkpoint.bin holds step " +
                     std::to_string(c.MCSTEP)),
            std::string::npos)
      << err;

  const int again = finish(startProgram({"--batch", "--restart", checkpoint.string(), "--root", cut.string()},
                                 (dir.path() / "again.txt").string()));
  ASSERT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 0);
  EXPECT_TRUE(treeBelow(cut) == treeBelow(whole));
}

}  // namespace
}  // namespace mc
