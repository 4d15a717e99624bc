/*
 * Runs TOPOLOGY on small plane files written to a temporary directory tree and checks what comes
 * out: the number of grains, the grid index file, the printable table, the text window and the
 * errors for bad input. The fixture keeps one set of files, parameters and tables for all calls
 * within a test, so that appending across steps can be seen. The tests at the end need no files
 * and check the parsing of zone lines and data records directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/runparams.h"
#include "model/units.h"
#include "platform/files.h"
#include "platform/freeform.h"
#include "platform/textwindow.h"
#include "topology/indexfiles.h"
#include "topology/planefile.h"
#include "topology/topology.h"

namespace mc {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> readLines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string s; std::getline(in, s);) lines.push_back(s);
  return lines;
}

// Reads up to the first item that is not an integer, so it suits data lines but gives nothing for
// a heading.
std::vector<int> ints(const std::string& line) {
  std::istringstream in(line);
  std::vector<int> r;
  for (int v; in >> v;) r.push_back(v);
  return r;
}

class TopologyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("mc_topology_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    // The directories have to exist before the run, as the plane file is written into one of them
    // and the results are looked for in others.
    for (const char* d : {"orien", "temp", "topol", "size"}) fs::create_directories(root_ / "MC" / d);
    files_ = std::make_unique<Files>(PathMapper(root_));
    // Loaded before the values below are set, so that the table does not overwrite them.
    loadBuiltinTable(params_);
    params_.param(kNX) = params_.param(kNY) = params_.param(kNZ) = 4.0f;
    // Steps 1 to 3 are thus not the last one; tests of the printable table lower this to the step
    // they run.
    params_.param(kNITER) = 10.0f;
    t_ = std::make_unique<TopologyTables>();
  }
  void TearDown() override {
    // The Files object goes first, so that it no longer exists when its directory tree is removed.
    files_.reset();
    fs::remove_all(root_);
  }

  fs::path plane() const { return root_ / "MC" / "orien" / "OrienX33.dat"; }
  fs::path gridIndex() const { return root_ / "MC" / "topol" / "gridindex.dat"; }
  fs::path indexOut() const { return root_ / "MC" / "temp" / "Indexout.dat"; }

  // A plane file as the snapshot writer makes it: rows are the outer loop, each
  // character of a row one orientation ('a' = 1).
  void writePlane(const std::vector<std::vector<int>>& rows) {
    std::ofstream out(plane());
    Record r;
    out << r.clear().text("VARIABLES=\"I\",\"J\",\"K\",\"IQ\"").view() << '\n';
    out << r.clear()
               .text("Zone I=")
               .integer(static_cast<int>(rows[0].size()))
               .text(",J=")
               .integer(static_cast<int>(rows.size()))
               .text(",K=")
               .integer(1)
               .text(",F=POINT")
               .view()
        << '\n';
    for (std::size_t i = 0; i < rows.size(); ++i)
      for (std::size_t k = 0; k < rows[i].size(); ++k)
        out << r.clear().integer(33).integer(i + 1).integer(k + 1).integer(rows[i][k]).view()
            << '\n';
  }
  void writePlaneText(const std::string& text) { std::ofstream(plane()) << text; }

  int32_t run(int32_t MCSTEP) {
    // A value no section can give, so a call that leaves NGRAIN unset shows up in the result.
    int32_t NGRAIN = -1;
    // Repeated at each run because tests change param() values beforehand, while the code under
    // test compares the step with the integer NITER.
    setIntegerForms(params_);  // as the run start does
    TOPOLOGY(MCSTEP, 10, NGRAIN, 20.0f, params_, *files_, window_, *t_);
    // The tests read the files by path through streams of their own, so buffered output must reach
    // the disk first. An error from TOPOLOGY skips this line.
    files_->flushAll();
    return NGRAIN;
  }

  fs::path root_;
  std::unique_ptr<Files> files_;
  RunParams params_;
  RecordingTextWindow window_;
  std::unique_ptr<TopologyTables> t_;
};

// Three grains. The first and third columns look separate until the bottom row joins them into
// grain 1; the second column is grain 2. The last column has the same orientation as the second
// but does not touch it, so it is grain 3.
const std::vector<std::vector<int>> kFourByFour = {
    {1, 2, 1, 2}, {1, 2, 1, 2}, {1, 2, 1, 2}, {1, 1, 1, 2}};

TEST_F(TopologyFiles, GridIndexHeaderOnlyAtStepOneAndZonesAppended) {
  writePlane(kFourByFour);
  EXPECT_EQ(run(1), 3);
  EXPECT_EQ(run(2), 3);

  const auto lines = readLines(gridIndex());
  // Two header lines, then for each of the two steps a zone line and 16 points.
  ASSERT_EQ(lines.size(), 2u + 2 * 17);
  EXPECT_EQ(lines[0], " TITLE=\"Orientations and grid indexes\"");
  EXPECT_EQ(lines[1], " VARIABLES=\"I\",\"J\",\"IQ\",\"INDX\"");
  const std::string zone = " Zone I=           4,J=           4,F=POINT";
  EXPECT_EQ(lines[2], zone);
  EXPECT_EQ(lines[19], zone);
  EXPECT_EQ(lines[3], " " + formatInteger(1) + formatInteger(1) + formatInteger(1) + formatInteger(1));
  EXPECT_EQ(ints(lines[4]), (std::vector<int>{1, 2, 2, 2}));
  EXPECT_EQ(ints(lines[6]), (std::vector<int>{1, 4, 2, 3}));  // label 4 compacted to 3
  EXPECT_EQ(ints(lines[18]), (std::vector<int>{4, 4, 2, 3}));
  EXPECT_EQ(lines[20], lines[3]);

  const auto shown = window_.lines();
  ASSERT_EQ(shown.size(), 2u);
  // One line per call, holding the step and the number of grains.
  EXPECT_EQ(shown[0], " " + formatInteger(1) + formatInteger(3));
  EXPECT_EQ(shown[1], " " + formatInteger(2) + formatInteger(3));

  // Not the last step: the printable table stays empty; the plane file is closed.
  EXPECT_TRUE(readLines(indexOut()).empty());
  EXPECT_FALSE(files_->connected(unit::kPlaneRead));
  // The outlines of the section were written.
  EXPECT_EQ(readLines(root_ / "MC" / "temp" / "nogrns.dat").size(), 3u);
}

TEST_F(TopologyFiles, SectionTakesTheExtentsOfItsPlaneFile) {
  // A box that is not a cube: the X plane holds NY x NZ points, here 3 rows of 4.
  writePlane({{1, 1, 2, 2}, {1, 1, 2, 2}, {1, 1, 2, 2}});
  // The parameters now say 5 and 4, yet the section must come out as 3 by 4, the size given in the
  // zone line.
  params_.param(kNX) = 5.0f;
  EXPECT_EQ(run(3), 2);
  EXPECT_EQ(t_->size.NX, 3);
  EXPECT_EQ(t_->size.NY, 4);
  const auto lines = readLines(gridIndex());
  // Step 3 writes no header, so there is a zone line and 12 points.
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], " Zone I=           4,J=           3,F=POINT");
  EXPECT_EQ(ints(lines[12]), (std::vector<int>{3, 4, 2, 2}));
  const auto nogrns = readLines(root_ / "MC" / "temp" / "nogrns.dat");
  ASSERT_EQ(nogrns.size(), 2u);
  // Grain 1 is two columns of three points, all of them on the section's edge or next to grain 2.
  EXPECT_EQ(ints(nogrns[0]), (std::vector<int>{1, 6}));
}

TEST_F(TopologyFiles, PrintableTableAtTheLastStep) {
  // 2 rows of 30 columns: one block per row, columns 26..30 not printed.
  std::vector<std::vector<int>> rows(2, std::vector<int>(30, 7));
  // Expected as three asterisks in the table.
  rows[0][1] = 1000;  // wider than three columns
  // Column 25, the last one printed.
  rows[1][24] = -5;
  writePlane(rows);
  params_.param(kNITER) = 4.0f;
  // The step equals NITER, so the table is written; the second call must add another table behind
  // the first instead of replacing it.
  run(4);
  run(4);
  const auto lines = readLines(indexOut());
  // A table is the heading plus five lines for each of the two rows: a blank, I, J, niq and Grain.
  ASSERT_EQ(lines.size(), 2u * 11);
  EXPECT_EQ(lines[0], " Index output file written for printing");
  EXPECT_EQ(lines[1], "");
  std::string I = "I=         ", J = "J=         ";
  for (int q = 1; q <= 25; ++q) {
    I += "  1";
    // Column numbers are padded to three characters.
    J += (q < 10 ? "  " : " ") + std::to_string(q);
  }
  EXPECT_EQ(lines[2], I);
  EXPECT_EQ(lines[3], J);
  // The values start after 12 characters here but after 11 on the other lines.
  std::string niq = "niq(i,j)=     7***";
  for (int q = 3; q <= 25; ++q) niq += "  7";
  EXPECT_EQ(lines[4], niq);
  EXPECT_EQ(lines[5].substr(0, 11), "Grain(i,j)=");
  EXPECT_EQ(lines[5].size(), 11u + 75);
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7].substr(11, 3), "  2");
  // Skips the 12 leading characters and 24 values of three columns to reach column 25.
  EXPECT_EQ(lines[9].substr(12 + 24 * 3), " -5");
  EXPECT_EQ(lines[11], lines[0]);  // the second table, headed again
}

// Columns are printed in full blocks of 25, so a section of three columns has no block to print.
TEST_F(TopologyFiles, NarrowSectionPrintsOnlyTheHeading) {
  writePlane({{1, 2, 3}, {1, 2, 3}});
  params_.param(kNITER) = 1.0f;
  run(1);
  EXPECT_EQ(readLines(indexOut()), (std::vector<std::string>{" Index output file written for printing"}));
}

TEST_F(TopologyFiles, BadPlaneFilesRaiseIoErrorNamingTheFile) {
  struct Case {
    const char* what;
    std::string text;  // empty: no file at all
    std::string reason;
  };
  const std::string head = " VARIABLES=\"I\",\"J\",\"K\",\"IQ\"\n";
  const std::string zone22 = " Zone I=   2,J=   2,K=   1,F=POINT\n";
  const std::string rec = " 1 1 1 5\n";
  const std::vector<Case> cases = {
      {"missing", "", "file not found"},
      {"empty", "\x01", "line 1: unexpected end of file, header expected"},
      {"no zone line", head, "line 2: unexpected end of file, zone line expected"},
      {"bad zone line", head + " Zone I=x,J=2,F=POINT\n", "line 2: expected a zone line \"Zone I=a,J=b,K=1,F=POINT\""},
      {"too large", head + " Zone I=102,J=2,K=1,F=POINT\n", "line 2: zone of 102 x 2 points is outside 1..101 per side"},
      {"zero rows", head + " Zone I=2,J=0,K=1,F=POINT\n", "line 2: zone of 2 x 0 points is outside 1..101 per side"},
      {"short", head + zone22 + rec + rec + rec, "line 6: unexpected end of file, 4 data records expected"},
      {"three values", head + zone22 + rec + " 1 2 1\n" + rec + rec, "line 4: expected four integers"},
      {"not an integer", head + zone22 + rec + rec + " 1 2 1 4.5\n" + rec, "line 5: expected four integers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the file of the previous case, or the case without a file would find it.
    fs::remove(plane());
    // An empty text already stands for no file, so this one character marks the case of a file
    // with nothing in it.
    if (c.text == "\x01")
      writePlaneText("");
    else if (!c.text.empty())
      writePlaneText(c.text);
    // Caught by hand, not with EXPECT_THROW, because both the file name and the reason are
    // compared.
    try {
      run(1);
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      // The error carries the name in the program's own drive form, not the path under the
      // temporary root.
      EXPECT_EQ(e.file(), "c:\\MC\\orien\\OrienX33.dat");
      EXPECT_EQ(e.reason(), c.reason);
    }
    // A unit left open after an error could carry over into the next case, which uses the same
    // Files object.
    EXPECT_FALSE(files_->connected(unit::kPlaneRead));
    EXPECT_EQ(fs::exists(plane()), !c.text.empty());  // a missing file is not created
  }
  // After the errors a good file is read from its beginning.
  writePlane(kFourByFour);
  EXPECT_EQ(run(2), 3);
}

TEST(PlaneFile, ZoneLineForms) {
  EXPECT_EQ(parseZoneLine(" Zone I=           4,J=           3,K=           1,F=POINT")->NX, 3);
  EXPECT_EQ(parseZoneLine("ZONE I=4,J=3,K=1,F=POINT")->NY, 4);
  EXPECT_FALSE(parseZoneLine(" Zone J=3,I=4"));
  EXPECT_FALSE(parseZoneLine(" VARIABLES=\"I\""));
  // The result is the fourth integer alone; with three there is no result.
  EXPECT_EQ(parsePlaneRecord(" 1 2 3 -4"), -4);
  EXPECT_FALSE(parsePlaneRecord(" 1 2 3"));
}

// Records in the writer's twelve columns take the quick reading; every variant of them
// must be judged as the general reading judges it.
TEST(PlaneFile, WrittenRecordsReadAsAnyOtherForm) {
  auto general = [](std::string line) {
    // The same items with one more blank in front: no longer the written layout.
    return parsePlaneRecord(" " + line);
  };
  // The written layout is one blank and four fields of twelve columns. The lines cover nine-digit
  // values, the largest 32-bit integer and its negative, a blank field, a fraction, a lone minus
  // sign and two numbers in one field.
  const std::vector<std::string> lines = {
      std::string(Record().integer(33).integer(1).integer(100).integer(48).view()),
      std::string(Record().integer(-5).integer(0).integer(7).integer(-123456789).view()),
      std::string(Record().integer(1).integer(2).integer(3).integer(999999999).view()),
      std::string(Record().integer(1).integer(2).integer(3).integer(2147483647).view()),
      std::string(Record().integer(1).integer(2).integer(3).integer(-2147483647).view()),
      " " + std::string(12, ' ') + formatInteger(2) + formatInteger(3) + formatInteger(4),
      std::string(Record().integer(1).integer(2).integer(3).text("       1.5").view()),
      std::string(Record().integer(1).integer(2).text("          -x").integer(4).view()),
      std::string(Record().integer(1).integer(2).text("           -").integer(4).view()),
      std::string(Record().integer(1).integer(2).text("         1 2").integer(4).view()),
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    // Compares whole optionals, so both readings must agree on refusing a line as well as on its
    // value.
    EXPECT_EQ(parsePlaneRecord(line), general(line));
  }
  // Fixed results are needed besides the comparison, which would also pass if both readings were
  // wrong in the same way.
  EXPECT_EQ(parsePlaneRecord(lines[0]), 48);
  EXPECT_EQ(parsePlaneRecord(lines[1]), -123456789);
  EXPECT_EQ(parsePlaneRecord(lines[3]), 2147483647);
  EXPECT_FALSE(parsePlaneRecord(lines[5]));  // a field of blanks only
  EXPECT_FALSE(parsePlaneRecord(lines[6]));
}

}  // namespace
}  // namespace mc
