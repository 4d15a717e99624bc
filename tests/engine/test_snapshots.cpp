// The nine snapshot files of an output step: layouts of the plane files, and the face
// files that accumulate zones over output steps and runs.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/runparams.h"
#include "model/units.h"
#include "engine/snapshots.h"
#include "platform/files.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

// Splits a whole file at its newlines. A final newline adds no empty element, so the size is the
// number of written lines.
std::vector<std::string> lines(const std::filesystem::path& p) {
  std::istringstream in(testing::slurp(p));
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// a is the length of the index that runs fastest in the records and b that of the slower one; K is
// 1 because a zone is a single plane.
std::string zone(int a, int b) {
  return " Zone I=" + formatInteger(a) + ",J=" + formatInteger(b) + ",K=" + formatInteger(1) +
         ",F=POINT";
}

// No separators are put between the numbers, so the spacing is just what formatInteger gives.
std::string record(int i, int j, int k, int q) {
  return " " + formatInteger(i) + formatInteger(j) + formatInteger(k) + formatInteger(q);
}

const std::string kVariables = " VARIABLES=\"I\",\"J\",\"K\",\"IQ\"";

class Snapshots : public ::testing::Test {
 protected:
  Snapshots() : files(std::make_unique<Files>(PathMapper(dir.path()))), IQ(std::make_unique<Lattice>()) {
    loadBuiltinTable(p);
    p.param(kNX) = 20;
    p.param(kNY) = 30;
    p.param(kNZ) = 40;
    setIntegerForms(p);
    // In order these are the planes of X33, Y33, Z33, X66, Y66 and Z66. All six differ, so a file
    // written from another's plane is noticed.
    p.IPLANE = {3, 4, 5, 10, 20, 30};
    paint(0);
  }
  // Gives each site its own value: i stays below 100 and 100 j below 10000, so (3, 4, 5) holds
  // 50403. A record with swapped coordinates or a wrong site therefore cannot match. A different
  // add changes every site, which tells the output steps apart.
  void paint(int add) {
    for (int k = 1; k <= 40; ++k)
      for (int j = 1; j <= 30; ++j)
        for (int i = 1; i <= 20; ++i) (*IQ)(i, j, k) = i + 100 * j + 10000 * k + add;
  }
  std::filesystem::path orien(const char* name) { return dir.path() / "MC" / "orien" / name; }

  // Must stay declared before files: members are built in this order, and files needs dir.path().
  // On destruction files goes first, while the directory still exists.
  testing::TempDir dir;
  std::unique_ptr<Files> files;
  std::unique_ptr<Lattice> IQ;
  RunParams p;
};

TEST_F(Snapshots, PlaneFileLayouts) {
  writeSnapshots(p, *IQ, 1, *files);
  struct Case {
    const char* file;
    int a, b;
    int first[3], second[3], afterInner[3];
  };
  const Case cases[] = {
      {"OrienZ33.dat", 30, 20, {1, 1, 5}, {1, 2, 5}, {2, 1, 5}},
      {"OrienY33.dat", 40, 20, {1, 4, 1}, {1, 4, 2}, {2, 4, 1}},
      {"OrienX33.dat", 40, 30, {3, 1, 1}, {3, 1, 2}, {3, 2, 1}},
      {"OrienZ66.dat", 30, 20, {1, 1, 30}, {1, 2, 30}, {2, 1, 30}},
      {"OrienY66.dat", 40, 20, {1, 20, 1}, {1, 20, 2}, {2, 20, 1}},
      {"OrienX66.dat", 40, 30, {10, 1, 1}, {10, 1, 2}, {10, 2, 1}},
      {"orienZ1.dat", 30, 20, {1, 1, 1}, {1, 2, 1}, {2, 1, 1}},
      {"orienY1.dat", 40, 20, {1, 1, 1}, {1, 1, 2}, {2, 1, 1}},
      {"orienX1.dat", 40, 30, {1, 1, 1}, {1, 1, 2}, {1, 2, 1}},
  };
  // Output may still be buffered, so it is flushed before the files are read back from disk.
  files->flushAll();
  for (const Case& c : cases) {
    auto l = lines(orien(c.file));
    ASSERT_EQ(l.size(), 2u + c.a * c.b) << c.file;
    EXPECT_EQ(l[0], kVariables);
    EXPECT_EQ(l[1], zone(c.a, c.b)) << c.file;
    auto rec = [&](const int* s) { return record(s[0], s[1], s[2], (*IQ)(s[0], s[1], s[2])); };
    EXPECT_EQ(l[2], rec(c.first)) << c.file;
    EXPECT_EQ(l[3], rec(c.second)) << c.file;
    EXPECT_EQ(l[2 + c.a], rec(c.afterInner)) << c.file;
  }
  EXPECT_EQ(std::string(kVariables).size(), 27u);  // the leading blank and 26 characters
}

TEST_F(Snapshots, PlaneFilesKeepTheLatestAndFaceFilesAccumulate) {
  writeSnapshots(p, *IQ, 1, *files);
  paint(7);
  writeSnapshots(p, *IQ, 2, *files);
  // A second run in the same execution starts its zones with a new variables line.
  writeSnapshots(p, *IQ, 1, *files);
  files->flushAll();
  auto plane = lines(orien("OrienZ33.dat"));
  // One variables line, one zone line and 30 * 20 records: the three calls leave only one zone.
  ASSERT_EQ(plane.size(), 2u + 600);
  EXPECT_EQ(plane[2], record(1, 1, 5, (*IQ)(1, 1, 5)));
  auto face = lines(orien("orienZ1.dat"));
  // Each call adds a zone line and 600 records, and the two calls with step 1 add a variables line
  // as well: 3 * 601 + 2 = 1805 lines.
  ASSERT_EQ(face.size(), 3u * 601 + 2);
  EXPECT_EQ(face[0], kVariables);
  EXPECT_EQ(face[1], zone(30, 20));
  EXPECT_EQ(face[602], zone(30, 20));
  // First record of the second zone, written after paint(7): 10108, where the first zone has
  // 10101.
  EXPECT_EQ(face[603], record(1, 1, 1, (*IQ)(1, 1, 1)));
  EXPECT_EQ(face[1203], kVariables);
  EXPECT_EQ(face[1204], zone(30, 20));
  EXPECT_FALSE(files->connected(unit::kPlaneFirst));  // the plane files are closed
}

TEST_F(Snapshots, CoincidingPlanesGiveIdenticalFiles) {
  // Entries 1 and 4, counted from 1, are the two X planes. Nothing in the files names the plane's
  // number or file, so equal planes must give equal bytes.
  p.iplane(1) = p.iplane(4) = 7;
  writeSnapshots(p, *IQ, 1, *files);
  files->flushAll();
  EXPECT_EQ(testing::slurp(orien("OrienX33.dat")), testing::slurp(orien("OrienX66.dat")));
}

}  // namespace
}  // namespace mc
