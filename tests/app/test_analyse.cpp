// --analyse: lattice files analysed without simulating give the files of the output
// steps of the run that wrote them; what cannot be analysed is refused before anything
// is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch.h"
#include "output/exporters.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

namespace fs = std::filesystem;
using Settings = std::vector<std::pair<std::string, std::string>>;

const Settings kPlanes = {{"IPLANE1", "4"}, {"IPLANE2", "3"}, {"IPLANE3", "2"},
                          {"IPLANE4", "8"}, {"IPLANE5", "6"}, {"IPLANE6", "5"}};

struct Result {
  int status;
  std::string err;
};

Result batch(const Options& o) {
  RunConfig config;
  config.exports = o.exports;
  ExportSettings settings;
  settings.grainConnectivity = static_cast<Connectivity>(o.grainConnectivity);
  const std::vector<Exporter> exports = commandLineExports(config, settings);
  std::vector<RunObserver*> observers;
  for (const Exporter& e : exports) observers.push_back(e.observer.get());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Result r;
  r.status = runBatch(o, observers);
  ::testing::internal::GetCapturedStdout();
  r.err = ::testing::internal::GetCapturedStderr();
  return r;
}

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The files below a root, by their path in it.
std::set<std::string> filesBelow(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) names.insert(fs::relative(e.path(), root).string());
  return names;
}

// The lattice file of step N with the step as a field, as a writer that records it
// leaves it.
fs::path withStep(const fs::path& lattice, int step, const fs::path& out) {
  std::string text = readText(lattice);
  const auto at = text.find('>', text.find("<ImageData")) + 1;
  text.insert(at, "<FieldData><DataArray type=\"Int32\" Name=\"step\" NumberOfTuples=\"1\" format=\"ascii\">" +
                      std::to_string(step) + "</DataArray></FieldData>");
  std::ofstream(out, std::ios::binary) << text;
  return out;
}

// A run's lattice files of its output steps, analysed in order, give every file the
// run's output steps wrote, byte for byte (the grain files included); only what every
// step writes (the mean grain size of the steps between, the successes) and the
// record differ. Exact clamped, and parallel periodic with another connectivity.
TEST(Analyse, ARunsOwnLatticeFilesGiveItsOutputSteps) {
  struct Case {
    EngineKind engine;
    bool periodic;
    int connectivity;
  };
  for (const Case c : {Case{EngineKind::kExact, false, 6}, Case{EngineKind::kParallel, true, 18}}) {
    SCOPED_TRACE(c.periodic ? "parallel periodic" : "exact");
    testing::TempDir dir;
    Options run;
    run.batch = true;
    run.useDefault = true;
    run.seed = 5;
    run.root = dir.path() / "run";
    run.engine = c.engine;
    run.engineGiven = true;
    run.periodic = c.periodic;
    run.threads = 2;
    run.exports = {"vtk", "grains"};
    run.grainConnectivity = c.connectivity;
    run.settings = {{"NX", "12"}, {"NY", "10"}, {"NZ", "8"}, {"NITER", "6"}, {"NOUTPUT", "3"}, {"TEMPK", "400"}};
    run.settings.insert(run.settings.end(), kPlanes.begin(), kPlanes.end());
    ASSERT_EQ(batch(run).status, 0);

    Options analyse = run;
    analyse.useDefault = false;
    analyse.seed.reset();
    analyse.root = dir.path() / "analysis";
    analyse.exports = {"grains"};
    analyse.settings = kPlanes;
    analyse.settings.emplace_back("TEMPK", "400");
    // The exact run's files are given one by one with their steps as a field; the
    // parallel run's through the collection that lists them with their steps.
    if (c.engine == EngineKind::kExact)
      for (int step : {3, 6}) {
        const std::string name = "lattice_000" + std::to_string(step) + ".vti";
        analyse.analyse.push_back(withStep(run.root / "MC" / "orien" / name, step, dir.path() / name).string());
      }
    else
      analyse.analyse = {(run.root / "MC" / "orien" / "lattice.pvd").string()};
    const Result r = batch(analyse);
    ASSERT_EQ(r.status, 0) << r.err;

    const std::set<std::string> made = filesBelow(analyse.root);
    const std::set<std::string> everyStep = {"MC/size/mgsize.dat", "successes.csv", "run.params", "run.id",
                                             "MC/mcgrain.lock", "MC/energy.csv"};
    // The energy of each analysed file is the run's energy at that step.
    {
      const std::string all = readText(run.root / "MC" / "energy.csv");
      std::istringstream rows(readText(analyse.root / "MC" / "energy.csv"));
      std::string row;
      int n = 0;
      while (std::getline(rows, row)) {
        EXPECT_NE(all.find(row + "\n"), std::string::npos) << row;
        ++n;
      }
      EXPECT_GT(n, 1);
    }
    int compared = 0;
    for (const std::string& f : filesBelow(run.root)) {
      if (everyStep.contains(f) || f.starts_with("MC/orien/lattice")) continue;
      EXPECT_TRUE(made.contains(f)) << f;
      EXPECT_EQ(readText(analyse.root / f), readText(run.root / f)) << f;
      ++compared;
    }
    EXPECT_GE(compared, 20);
    EXPECT_TRUE(made.contains("MC/grains/grains_0006.csv.gz") || made.contains("MC/grains/grains_0006.csv"));
    // The mean grain size of the output steps alone.
    const std::string sizes = readText(analyse.root / "MC/size/mgsize.dat");
    EXPECT_NE(readText(run.root / "MC/size/mgsize.dat").find(sizes.substr(sizes.find('\n') + 1)), std::string::npos);
  }
}

// A checkpoint is analysed as the lattice file of its step: with its step and its NQ.
TEST(Analyse, ACheckpointAsItsStepsLatticeFile) {
  testing::TempDir dir;
  Options run;
  run.batch = true;
  run.useDefault = true;
  run.seed = 8;
  run.root = dir.path() / "run";
  run.exports = {"vtk"};
  run.checkpointEvery = 4;
  run.settings = {{"NX", "12"}, {"NY", "10"}, {"NZ", "8"}, {"NITER", "4"}, {"NOUTPUT", "2"}, {"NQ", "200"}};
  run.settings.insert(run.settings.end(), kPlanes.begin(), kPlanes.end());
  ASSERT_EQ(batch(run).status, 0);
  Options fromCheckpoint;
  fromCheckpoint.batch = true;
  fromCheckpoint.root = dir.path() / "a";
  fromCheckpoint.settings = kPlanes;
  fromCheckpoint.analyse = {(run.root / "MC/restart/checkpoint.bin").string()};
  ASSERT_EQ(batch(fromCheckpoint).status, 0);
  Options fromLattice = fromCheckpoint;
  fromLattice.root = dir.path() / "b";
  fromLattice.settings.emplace_back("NQ", "200");
  fromLattice.analyse = {withStep(run.root / "MC/orien/lattice_0004.vti", 4, dir.path() / "l4.vti").string()};
  ASSERT_EQ(batch(fromLattice).status, 0);
  const std::set<std::string> files = filesBelow(fromCheckpoint.root);
  EXPECT_EQ(files, filesBelow(fromLattice.root));
  for (const std::string& f : files) {
    if (f.starts_with("run.") || f == "MC/mcgrain.lock") continue;
    EXPECT_EQ(readText(fromCheckpoint.root / f), readText(fromLattice.root / f)) << f;
  }
  EXPECT_NE(readText(fromCheckpoint.root / "MC/size/mgsize.dat").find("#           4="), std::string::npos);
}

// What cannot be analysed is refused in one line naming the option, with nothing made.
TEST(Analyse, Refusals) {
  testing::TempDir dir;
  auto lattice = [&](const std::string& name, const char* extent, const char* values) {
    std::ofstream(dir.path() / name) << "<VTKFile type=\"ImageData\"><ImageData WholeExtent=\"" << extent
                                     << "\"><Piece Extent=\"" << extent << "\"><CellData><DataArray type=\"UInt8\" "
                                     << "Name=\"q\">" << values << "</DataArray></CellData></Piece></ImageData></VTKFile>";
    return (dir.path() / name).string();
  };
  const std::string a = lattice("a.vti", "0 2 0 1 0 1", "1 2");
  const std::string b = lattice("b.vti", "0 1 0 2 0 1", "1 2");
  const std::string high = lattice("high.vti", "0 2 0 1 0 1", "1 60");
  struct Case {
    std::string name;
    std::vector<std::string> files;
    std::string says;
    int status = 3;
  };
  const Case cases[] = {
      {"other box", {a, b}, "option --analyse " + b + ": its lattice is 1 x 2 x 1, that of " + a + " 2 x 1 x 1"},
      {"above NQ", {a, high}, "option --analyse " + high + ": its lattice holds orientation 60, above NQ=48"},
      {"missing", {a, a + "x"}, "option --analyse " + a + "x: cannot be opened", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options o;
    o.batch = true;
    o.root = dir.path() / ("root-" + c.name);
    o.analyse = c.files;
    const Result r = batch(o);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.err.starts_with("mcgrain: " + c.says)) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_FALSE(fs::exists(o.root));
  }
}

// --analyse makes no run, so what would steer or continue one is refused on the command
// line, as --initial is beside a continued run or an ensemble.
TEST(Analyse, OptionsThatCannotGoWithIt) {
  const std::vector<std::vector<std::string>> lines = {
      {"--analyse", "a.vti", "--restart", "c.bin"},
      {"--analyse", "a.vti", "--replicas", "2"},
      {"--analyse", "a.vti", "--merge", "r1"},
      {"--analyse", "a.vti", "--initial", "b.vti"},
      {"--analyse", "a.vti", "--checkpoint-every", "2"},
      {"--batch", "--initial", "b.vti", "--restart", "c.bin"},
      {"--batch", "--initial", "b.vti", "--replicas", "2"},
      {"--initial", "b.vti"},
      {"--analyse"},
  };
  for (const auto& line : lines) {
    std::vector<std::string> args = {"mcgrain"};
    args.insert(args.end(), line.begin(), line.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::string error;
    EXPECT_FALSE(parseOptions(static_cast<int>(argv.size()), argv.data(), error)) << args[1] << " " << args.back();
    EXPECT_TRUE(error.starts_with(line[0] == "--batch" || line.size() == 2 ? "option --initial" : "option --analyse"))
        << error;
  }
}

}  // namespace
}  // namespace mc
