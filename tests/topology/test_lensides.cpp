#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/units.h"
#include "platform/files.h"
#include "platform/freeform.h"
#include "platform/tempdir.h"
#include "topology/lensides.h"
#include "topology/workfile.h"

namespace mc {
namespace {

struct Rec {
  int32_t G, P, Q;
};

struct PolylineCase {
  std::string name;
  std::vector<Rec> records;
  std::vector<float> perim;  // PERIM(1..)
};

class LensidesPolylines : public ::testing::TestWithParam<PolylineCase> {};

TEST_P(LensidesPolylines, OpenPolylinePerGrain) {
  const PolylineCase& c = GetParam();
  auto t = std::make_unique<LensidesTables>();
  // The previous call ended on grain 1: that must not join the first record.
  startPerimeters(*t);
  addCorner(1, 100, 100, *t);
  startPerimeters(*t);
  for (const Rec& r : c.records) addCorner(r.G, r.P, r.Q, *t);
  for (std::size_t g = 0; g < c.perim.size(); ++g)
    EXPECT_FLOAT_EQ(t->PERIM[g], c.perim[g]) << "grain " << g + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Corners, LensidesPolylines,
    ::testing::Values(
        PolylineCase{"NoCorners", {}, {0.0f}},
        PolylineCase{"OneSegment", {{1, 3, 4}, {1, 6, 8}}, {5.0f}},
        PolylineCase{"OneCornerIsZero", {{1, 3, 4}}, {0.0f}},
        // No segment between grain 1's last corner and grain 2's first, and none back
        // from the last corner to the first.
        PolylineCase{"NewGrainNewPolyline",
                     {{1, 1, 1}, {1, 1, 4}, {1, 5, 4}, {2, 9, 9}, {2, 9, 10}},
                     {7.0f, 1.0f}}),
    [](const auto& info) { return info.param.name; });

TEST(LensidesArea, IntegerDivisionOfTheMeanSection) {
  EXPECT_EQ(meanSectionSites(100, 100, 50), 6666);
  EXPECT_EQ(meanSectionSites(100, 100, 100), 10000);
}

TEST(LensidesArea, WorkedExampleAndSingleGrain) {
  auto t = std::make_unique<LensidesTables>();
  startPerimeters(*t);
  EXPECT_EQ(perimeterPerUnitArea(1, 100, 100, 100, 1.0E-6f, *t), 0.0f);
  // T = 2000 lattice spacings over two grains: 1 mm of boundary over 0.01 mm^2. In
  // 32-bit arithmetic this comes out a hair below 100.
  t->PERIM[0] = 1500.0f;
  t->PERIM[1] = 500.0f;
  t->PERIM[2] = 7.0f;  // beyond NGRAIN: not summed
  const float v = perimeterPerUnitArea(2, 100, 100, 100, 1.0E-6f, *t);
  EXPECT_NEAR(v, 100.0f, 2e-5f);
  const std::string printed(formatReal(v));
  EXPECT_TRUE(printed.find("99.99999") != std::string::npos ||
              printed.find("100.0000") != std::string::npos)
      << printed;
}

struct LensidesFiles : ::testing::Test {
  testing::TempDir dir;
  Files files{PathMapper(dir.path())};
  RunParams params;
  std::unique_ptr<LensidesTables> t = std::make_unique<LensidesTables>();
  LensidesFiles() {
    params.NX = params.NY = params.NZ = 10;
    params.param(kDX) = 1.0E-6f;
  }
  void writeCorners(const std::string& text) {
    testing::spit(files.paths().resolve(kCornersFile, true), text);
  }
  std::string perim() { return testing::slurp(files.paths().resolve(kPerimFile)); }
};

TEST_F(LensidesFiles, ReadsExactlyNcornRecordsAndWritesOneValue) {
  // A trailing record of an earlier section is not read.
  writeCorners(" 1 3 4\n 1 6 8\n 1 6 9\n");
  testing::spit(files.paths().resolve(kPerimFile, true), " old\n old\n");
  LENSIDES(1, 2, params, *t, files);
  // 5 / 2 * 1e-3 mm over 1e-6 * 100 mm^2.
  const std::string text = perim();
  ItemReader items(std::string_view(text).substr(0, text.find('\n')));
  auto v = parseReal(*items.next());
  ASSERT_TRUE(v);
  EXPECT_NEAR(*v, 25.0f, 1e-4f);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  EXPECT_FALSE(files.connected(unit::kCorners));
  EXPECT_FALSE(files.connected(unit::kPerim));
}

TEST_F(LensidesFiles, ShortOrDamagedCornersRaiseIoError) {
  for (const std::string& text : {std::string(" 1 3 4\n"), std::string(" 1 3 x\n 1 2 2\n"),
                                  std::string(" 0 3 4\n 1 2 2\n")}) {
    writeCorners(text);
    try {
      LENSIDES(1, 2, params, *t, files);
      ADD_FAILURE() << text;
    } catch (const IoError& e) {
      EXPECT_EQ(e.file(), std::string(kCornersFile));
    }
    EXPECT_FALSE(files.connected(unit::kCorners));
  }
}

}  // namespace
}  // namespace mc
