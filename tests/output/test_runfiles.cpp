// The one list of the files a run writes: a result name that is any of them (fixed,
// optional, per output step) is refused before the run, naming both.
#include "output/runfiles.h"

#include <gtest/gtest.h>

#include <string>

#include "model/fileslots.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

// A small record: output steps 3, 6, 9; every plane at 7.
RunParams smallRecord() {
  RunParams p;
  loadBuiltinTable(p);
  p.param(kNITER) = 10;
  p.param(kNOUTPUT) = 3;
  for (int n = 1; n <= 6; ++n) p.iplane(n) = 7;
  return p;
}

RunConfig everyExport(int32_t checkpointEvery) {
  RunConfig c;
  c.exports = {"grains", "hdf5", "images", "vtk"};
  c.checkpointEvery = checkpointEvery;
  return c;
}

TEST(RunFiles, AResultNameThatIsAnotherFileOfTheRunIsRefused) {
  testing::TempDir dir;
  const RunFileKinds batch{.record = true, .successes = true};
  const RunFileKinds replica{.record = true, .successes = true, .replicaReport = true};
  struct Case {
    std::string name;
    RunFileKinds kinds;
    std::string reason;  // "" when accepted
  };
  const Case cases[] = {
      {"c:\\run.params", batch, "names the same file as run.params"},
      {"c:\\Successes.CSV", batch, "names the same file as successes.csv"},
      {"c:\\MC\\mcgrain.lock", {}, "names the same file as c:\\MC\\mcgrain.lock"},
      {"c:\\MC\\restart\\checkpoint.bin", {}, "names the same file as c:\\MC\\restart\\checkpoint.bin"},
      {"c:\\MC\\restart\\checkpoint.bin.new", {}, "names the same file as c:\\MC\\restart\\checkpoint.bin.new"},
      {"c:\\MC\\grains\\summary.csv", {}, "names the same file as c:\\MC\\grains\\summary.csv"},
      {"c:\\MC\\orien\\lattice.pvd", {}, "names the same file as c:\\MC\\orien\\lattice.pvd"},
      {"c:\\MC\\lattice.h5", {}, "names the same file as c:\\MC\\lattice.h5"},
      {"c:\\mc\\Lattice.XDMF", {}, "names the same file as c:\\MC\\lattice.xdmf"},
      {"c:\\report.txt", replica, "names the same file as report.txt"},
      // Per output step: the step must be one the run writes at, in the run's own form.
      {"c:\\MC\\orien\\lattice_0006.vti", {},
       "names the same file as c:\\MC\\orien\\lattice_0006.vti, which the run writes at step 6"},
      {"c:\\mc\\IMAGES\\section_Z7_0009.png", {},
       "names the same file as c:\\MC\\images\\section_Z7_0009.png, which the run writes at step 9"},
      {"c:\\MC\\images\\sides_0003.png", {}, "names the same file as c:\\MC\\images\\sides_0003.png"},
      {"c:\\MC\\images\\meanfaces_0003.png", {}, "names the same file as c:\\MC\\images\\meanfaces_0003.png"},
      {"c:\\MC\\grains\\grains_0003.csv.gz", {}, "names the same file as c:\\MC\\grains\\grains_0003.csv.gz"},
      {"c:\\MC\\grains\\vnm_0009.csv", {}, "names the same file as c:\\MC\\grains\\vnm_0009.csv"},
      {"c:\\MC\\images", {}, "names a folder, the one that holds c:\\MC\\images\\"},
      // Not files of this run: no output step, another plane, another form of the step.
      {"c:\\MC\\orien\\lattice_0004.vti", {}, ""},
      {"c:\\MC\\orien\\lattice_0012.vti", {}, ""},
      {"c:\\MC\\orien\\lattice_6.vti", {}, ""},
      {"c:\\MC\\orien\\lattice_00006.vti", {}, ""},
      {"c:\\MC\\images\\section_X8_0003.png", {}, ""},
      {"c:\\run.params", {}, ""},     // a desktop run keeps no record
      {"c:\\report.txt", batch, ""},  // a single run has no report file
  };
  for (const Case& c : cases) {
    RunParams p = smallRecord();
    p.setFname(slot::kMeanGrainSize, c.name);
    const auto problem =
        checkFileNames(p, PathMapper(dir.path()), runFiles(p, everyExport(5), c.kinds));
    if (c.reason.empty()) {
      EXPECT_FALSE(problem) << c.name << ": " << problem->reason;
      continue;
    }
    ASSERT_TRUE(problem) << c.name;
    EXPECT_EQ(problem->slot, slot::kMeanGrainSize);
    EXPECT_EQ(problem->reason.rfind(c.reason, 0), 0u) << c.name << ": " << problem->reason;
  }
}

// Files of an export or of the checkpoint count only when the run makes them; the
// desktop counts every export, since it can switch them on during the run.
TEST(RunFiles, OnlyTheFilesTheRunMakes) {
  testing::TempDir dir;
  RunParams p = smallRecord();
  p.setFname(slot::kGsDist, "c:\\MC\\orien\\lattice_0003.vti");
  EXPECT_FALSE(checkFileNames(p, PathMapper(dir.path()), runFiles(p, RunConfig{}, {})));
  EXPECT_TRUE(checkFileNames(p, PathMapper(dir.path()), runFiles(p, RunConfig{}, {.allExports = true})));
  p.setFname(slot::kGsDist, "c:\\MC\\restart\\checkpoint.bin");
  EXPECT_FALSE(checkFileNames(p, PathMapper(dir.path()), runFiles(p, RunConfig{}, {})));
  EXPECT_TRUE(checkFileNames(p, PathMapper(dir.path()), runFiles(p, everyExport(1), {})));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // nothing made by the checks
}

}  // namespace
}  // namespace mc
