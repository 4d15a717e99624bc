// The engine options refused as the program runs: one line that names the option,
// a non-zero status and nothing written.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/checkmessages.h"
#include "app/program.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

using Outcome = testing::Ran;

Outcome runProgram(const testing::TempDir& dir, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"--batch", "--default", "--seed", "1", "--root",
                                   (dir.path() / "root").string()};
  args.insert(args.end(), extra.begin(), extra.end());
  return testing::runProgram(args, (dir.path() / "out.txt").string());
}

TEST(EngineOptions, RefusedWithOneLineAndNothingWritten) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"--engine", "fast"}, "mcgrain: option --engine: \"fast\" is not one of exact, parallel"},
      {{"--engine", "parallel", "--threads", "0"},
       "mcgrain: option --threads: \"0\" is not a whole number in 1..1024"},
      {{"--engine", "parallel", "--threads", "1025"},
       "mcgrain: option --threads: \"1025\" is not a whole number in 1..1024"},
      {{"--engine=parallel", "--threads", "two"},
       "mcgrain: option --threads: \"two\" is not a whole number in 1..1024"},
      {{"--periodic"},
       "mcgrain: option --periodic needs --engine parallel: the exact engine keeps the clamped box"},
      {{"--engine", "exact", "--threads", "0"},
       "mcgrain: option --threads: \"0\" is not a whole number in 1..1024"},
      {{"--engine", "exact", "--periodic", "--restart", "ck.bin"},
       "mcgrain: option --periodic needs --engine parallel: the exact engine keeps the clamped box"},
      {{"--engine", "parallel", "--set", "NQ=65536"},
       "mcgrain: NQ (Maximum Number of Orientations): 65536 is outside the accepted range 1 to "
       "65535 of --engine parallel"},
      {{"--engine", "parallel", "--set", "NX=2049"},
       "mcgrain: NX (Number of X Grid Points): 2049 is outside the accepted range 1 to 2048"},
      {{"--set", "NX=101"},
       "mcgrain: NX (Number of X Grid Points): 101 is outside the accepted range 1 to 100"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    const Outcome r = runProgram(dir, c.args);
    EXPECT_NE(r.status, 0) << c.line;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.line);
    EXPECT_EQ(r.out, "") << c.line;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "root")) << c.line;
  }
}

// The lattice must fit three quarters of the memory; the message names box, bytes and
// memory.
TEST(EngineOptions, LatticeBeyondThreeQuartersOfMemoryRefused) {
  RunParams p;
  loadBuiltinTable(p);
  p.param(kNX) = p.param(kNY) = p.param(kNZ) = 2048;
  p.param(kNOUTPUT) = 1000;
  p.param(kNQ) = 1000;  // 16-bit cells: 2050^3 x 2 bytes, about 16.0 GiB
  const uint64_t GiB = 1ull << 30;
  EXPECT_EQ(parallelCheckMessage(p, 20 * GiB),
            "the lattice of 2048 x 2048 x 2048 sites needs 16.0 GiB in 16-bit cells, more than "
            "three quarters of the 20.0 GiB of memory");
  EXPECT_EQ(parallelCheckMessage(p, 22 * GiB), "");
  p.param(kNQ) = 255;  // 8-bit cells: half as much
  EXPECT_EQ(parallelCheckMessage(p, 11 * GiB), "");
  EXPECT_NE(parallelCheckMessage(p, 10 * GiB), "");
  // Output steps add the section tables of a 2048 x 2048 section, about 0.95 GiB.
  p.param(kNQ) = 1000;
  p.param(kNOUTPUT) = 10;
  EXPECT_EQ(parallelCheckMessage(p, 22 * GiB),
            "the lattice of 2048 x 2048 x 2048 sites and the section tables of its output steps "
            "need 17.0 GiB, more than three quarters of the 22.0 GiB of memory");
  EXPECT_EQ(parallelCheckMessage(p, 23 * GiB), "");
  // The grain statistics add 32 bytes a site, 256 GiB for this box.
  EXPECT_EQ(parallelCheckMessage(p, 23 * GiB, true),
            "the lattice of 2048 x 2048 x 2048 sites with the section tables and the grain "
            "statistics (--grains) needs 273.0 GiB, more than three quarters of the 23.0 GiB of "
            "memory");
  EXPECT_NE(parallelCheckMessage(p, 363 * GiB, true), "");
  EXPECT_EQ(parallelCheckMessage(p, 364 * GiB, true), "");
}

}  // namespace
}  // namespace mc

namespace mc {
namespace {

// --images and --vtk take a box beyond 100 per side from the command line: the files of
// both output steps are there, the lattice files (as text) with the whole box.
TEST(EngineOptions, PicturesAndVtkOfABoxBeyondOneHundred) {
  testing::TempDir dir;
  const Outcome r = runProgram(dir, {"--engine", "parallel", "--threads", "2", "--set", "NX=130",
                                     "--set", "NY=6", "--set", "NZ=5", "--set", "NITER=4",
                                     "--set", "NOUTPUT=2", "--set", "IPLANE1=65", "--set",
                                     "IPLANE4=130", "--set", "IPLANE2=3", "--set", "IPLANE5=6",
                                     "--set", "IPLANE3=2", "--set", "IPLANE6=5", "--images",
                                     "--vtk", "--vtk-format", "ascii"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto root = dir.path() / "root" / "MC";
  for (const char* name : {"orien/lattice_0002.vti", "orien/lattice_0004.vti", "orien/lattice.pvd"})
    EXPECT_TRUE(std::filesystem::is_regular_file(root / name)) << name;
#ifdef MCGRAIN_HAVE_GUI  // pictures need the Qt build; without it --images is named and left out
  for (const char* name : {"images/section_X65_0004.png", "images/section_Z5_0004.png", "images/growth_0004.png"})
    EXPECT_TRUE(std::filesystem::is_regular_file(root / name)) << name;
#else
  EXPECT_NE(r.err.find("mcgrain: --images "), std::string::npos) << r.err;
#endif
  const std::string vti = testing::slurp(root / "orien" / "lattice_0004.vti");
  EXPECT_NE(vti.find("WholeExtent=\"0 130 0 6 0 5\""), std::string::npos);
  // One line of 130 orientations per X row.
  std::istringstream in(vti);
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream numbers(line);
    int count = 0;
    for (int q = 0; numbers >> q; ++count) EXPECT_GE(q, 1);
    if (count > 0 && numbers.eof()) {
      EXPECT_EQ(count, 130) << line;
      ++rows;
    }
  }
  EXPECT_EQ(rows, 6 * 5);
  EXPECT_FALSE(std::filesystem::exists(root / "orien" / "lattice_0004.vti.part"));
}

// Pictures drawn headless, where no XDG_RUNTIME_DIR is set (a service, a container): the
// run says nothing on standard error, Qt's remark about the runtime folder included.
TEST(EngineOptions, HeadlessPicturesLeaveStandardErrorQuiet) {
  testing::TempDir dir;
  const std::string out = (dir.path() / "out.txt").string();
  const int status = testing::exitStatus(testing::startProgram(
      testing::smallBox({"--seed", "2", "--images", "--root", (dir.path() / "root").string()}), out,
      [] { return ::unsetenv("XDG_RUNTIME_DIR") == 0; }));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(testing::slurp(out + ".err"), "");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "root" / "MC" / "images" / "growth_0006.png"));
}

}  // namespace
}  // namespace mc
