// Whole runs through GRAINVORT with every result file checked for its presence, record
// counts and layout, and the same seed giving the same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/dialogtexts.h"
#include "app/mainprog.h"
#include "runner/grainvort.h"
#include "platform/freeform.h"
#include "platform/tempdir.h"
#include "runner/smallrun.h"

namespace mc {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<std::string> linesOf(const fs::path& p) {
  std::vector<std::string> lines;
  std::ifstream in(p);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::vector<std::string> itemsOf(const std::string& line) {
  std::vector<std::string> items;
  ItemReader r(line);
  while (auto i = r.next()) items.emplace_back(*i);
  return items;
}

struct Box {
  int nx, ny, nz;
};

// A "Run Code" run on the dialog texts with a small box, 20 steps, output every 10.
std::vector<std::string> runSmall(const fs::path& root, Box box, uint32_t seed = 1) {
  RecordingTextWindow window;
  FakeClock clock;
  auto prog = std::make_unique<Program>(window, clock, root, seed);
  createWorkingDirectories(prog->files);
  storeDialogDefaults(prog->params);
  prog->params.param(kNX) = static_cast<float>(box.nx);
  prog->params.param(kNY) = static_cast<float>(box.ny);
  prog->params.param(kNZ) = static_cast<float>(box.nz);
  prog->params.param(kNITER) = 20.0f;
  prog->params.param(kNOUTPUT) = 10.0f;
  prog->params.IPLANE = {2, 3, 4, box.nx, box.ny, box.nz};
  GRAINVORT(false, *prog);
  prog->files.closeAll();
  return window.lines();
}

TEST(EndToEnd, SmallRunWritesEveryResultFile) {
  TempDir dir;
  const Box box{20, 20, 20};
  const auto window = runSmall(dir.path(), box);
  const fs::path mc = dir.path() / "MC";

  // Six plane files: the snapshot of step 20 only; three faces: one VARIABLES line and
  // a zone per output step.
  for (const char* f : {"OrienX33.dat", "OrienY33.dat", "OrienZ33.dat", "OrienX66.dat",
                        "OrienY66.dat", "OrienZ66.dat"}) {
    auto lines = linesOf(mc / "orien" / f);
    ASSERT_EQ(lines.size(), 2u + 400u) << f;
    EXPECT_EQ(lines[0], " VARIABLES=\"I\",\"J\",\"K\",\"IQ\"");
    EXPECT_EQ(itemsOf(lines[2]).size(), 4u);
  }
  for (const char* f : {"orienX1.dat", "orienY1.dat", "orienZ1.dat"}) {
    auto lines = linesOf(mc / "orien" / f);
    EXPECT_EQ(lines.size(), 1u + 2u * 401u) << f;
  }

  auto mgsize = linesOf(mc / "size" / "Mgsize.dat");
  ASSERT_EQ(mgsize.size(), 20u);
  EXPECT_EQ(mgsize[19].rfind(" Average grain size (micro meter) after iteration #", 0), 0u);
  EXPECT_EQ(itemsOf(mgsize[19])[8], "20=");  // the step, then the text "="
  EXPECT_FALSE(fs::exists(dir.path() / "fort.1005"));  // no step 40 in this run

  // Grid index: no TITLE (step 1 is no output step), six zones per output step.
  auto grid = linesOf(mc / "topol" / "Gridindex.dat");
  ASSERT_EQ(grid.size(), 12u * 401u);
  EXPECT_EQ(grid[0], " Zone I=          20,J=          20,F=POINT");
  // The printable table at the last step: NY < 25 leaves only the heading lines.
  auto indexout = linesOf(mc / "temp" / "Indexout.dat");
  ASSERT_EQ(indexout.size(), 6u);
  EXPECT_EQ(indexout[0], " Index output file written for printing");

  auto perimeter = linesOf(mc / "topol" / "Perimeter.dat");
  ASSERT_EQ(perimeter.size(), 2u);
  EXPECT_EQ(perimeter[1].rfind(" Perimeter/unit area after iteration #           20(in mm/sq.mm) =", 0), 0u);
  auto gsdist = linesOf(mc / "size" / "Gsdist.dat");
  ASSERT_EQ(gsdist.size(), 2u * 19u);
  EXPECT_EQ(gsdist[19], " Iteration #          20");
  EXPECT_EQ(gsdist[20], " Range of (D/Davg)   Frequency");
  auto nosides = linesOf(mc / "topol" / "Nosides.dat");
  ASSERT_EQ(nosides.size(), 2u * 18u);
  EXPECT_EQ(nosides[18], " ****************************");
  EXPECT_EQ(nosides[21], " Number of sides  Frequency");

  // The frequencies of each block are means over six sections of whole counts.
  double total = 0;
  for (int j = 0; j < 14; ++j) total += std::stod(itemsOf(nosides[22 + j])[1]);
  EXPECT_GT(total, 0.0);

  // Per-grain result files of the last section: one record per grain.
  const auto last = itemsOf(window[window.size() - 4]);  // "20 NGRAIN" of KPLANE 15
  const size_t ngrain = std::stoul(last.at(1));
  EXPECT_EQ(linesOf(mc / "topol" / "aveneig.dat").size(), ngrain);
  EXPECT_EQ(linesOf(mc / "topol" / "avgedg.dat").size(), ngrain);
  EXPECT_EQ(linesOf(mc / "temp" / "rbyr.dat").size(), ngrain);
  EXPECT_EQ(linesOf(mc / "temp" / "side.dat").size(), ngrain);
  EXPECT_EQ(linesOf(mc / "temp" / "perim.dat").size(), 1u);
  EXPECT_FALSE(fs::exists(mc / "topol" / "Anglesides.dat"));  // named, never written

  // The text window: 20 table lines and two output steps of six section lines.
  int sectionLines = 0;
  for (size_t i = 0; i < window.size(); ++i)
    if (window[i] == " Mcstep  Total number of grains") sectionLines += 6;
  EXPECT_EQ(sectionLines, 12);
  EXPECT_EQ(window.back().rfind(" The Time taken is :", 0), 0u);
}

TEST(EndToEnd, TheSameSeedGivesTheSameFiles) {
  TempDir a, b, c;
  runSmall(a.path(), {12, 12, 12}, 5);
  runSmall(b.path(), {12, 12, 12}, 5);
  runSmall(c.path(), {12, 12, 12}, 6);
  const auto ta = testing::filesBelow(a.path()).files;
  EXPECT_EQ(ta, testing::filesBelow(b.path()).files);
  EXPECT_NE(ta.at("MC/orien/OrienZ33.dat"),
            testing::filesBelow(c.path()).files.at("MC/orien/OrienZ33.dat"));
}

// A box that is not a cube: every section is read with the extents of its own plane.
TEST(EndToEnd, BoxThatIsNotACube) {
  TempDir dir;
  const Box box{8, 12, 16};
  runSmall(dir.path(), box);
  const fs::path mc = dir.path() / "MC";
  auto grid = linesOf(mc / "topol" / "Gridindex.dat");
  // Zones of one output step in the order X, Y, Z, X, Y, Z planes: rows x columns are
  // NY x NZ, NX x NZ and NX x NY.
  const int rows[3] = {12, 8, 8}, cols[3] = {16, 16, 12};
  size_t at = 0;
  for (int zone = 0; zone < 12; ++zone) {
    ASSERT_LT(at, grid.size());
    auto items = itemsOf(grid[at]);
    const int r = rows[zone % 3], c = cols[zone % 3];
    std::ostringstream expected;
    expected << " Zone I=" << formatInteger(c) << ",J=" << formatInteger(r) << ",F=POINT";
    EXPECT_EQ(grid[at], expected.str()) << zone;
    at += 1 + static_cast<size_t>(r * c);
  }
  EXPECT_EQ(at, grid.size());
}

}  // namespace
}  // namespace mc
