// The headless run: settings on top of the dialog texts or the built-in table, the
// directories, the exit status and the one-line failure messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/batch.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// A small box whose planes fit it.
Settings smallBox(const char* steps, const char* output) {
  return {{"NX", "6"},      {"NY", "5"},      {"NZ", "4"},      {"NITER", steps},
          {"NOUTPUT", output}, {"IPLANE1", "2"}, {"IPLANE2", "2"}, {"IPLANE3", "2"},
          {"IPLANE4", "5"}, {"IPLANE5", "4"}, {"IPLANE6", "3"}};
}

struct Result {
  int status;
  std::string out, err;
};

Result batch(const std::filesystem::path& root, Settings settings, bool useDefault = false) {
  Options o;
  o.batch = true;
  o.useDefault = useDefault;
  o.root = root;
  o.seed = 1;
  o.settings = std::move(settings);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Result r;
  r.status = runBatch(o);
  r.out = ::testing::internal::GetCapturedStdout();
  r.err = ::testing::internal::GetCapturedStderr();
  return r;
}

int lineCount(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

TEST(Batch, RunCodeOnTheDialogTexts) {
  testing::TempDir dir;
  const auto r = batch(dir.path() / "run", smallBox("3", "10"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("\n Monte Caro Simulation Finished.\n"), std::string::npos);
  for (const char* d : {"MC", "MC/orien", "MC/size", "MC/topol", "MC/temp"})
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "run" / d)) << d;
  // The dialog's name, in its letter case; one line per step.
  EXPECT_EQ(lineCount(testing::slurp(dir.path() / "run" / "MC" / "size" / "Mgsize.dat")), 3);
}

TEST(Batch, DefaultWithSettingsRunsTheTableUnderThem) {
  testing::TempDir dir;
  const auto r = batch(dir.path(), smallBox("2", "10"), true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lineCount(testing::slurp(dir.path() / "MC" / "size" / "mgsize.dat")), 2);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "MC" / "size" / "Mgsize.dat"));
}

TEST(Batch, RunsWithOutputStepsAndSeparateRootsShareNothing) {
  testing::TempDir dir;
  Settings s = smallBox("4", "2");
  const auto a = batch(dir.path() / "a", s);
  const auto b = batch(dir.path() / "b", s);
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  for (const char* f : {"MC/size/Mgsize.dat", "MC/orien/orienZ1.dat", "MC/orien/OrienX33.dat"}) {
    const std::string fa = testing::slurp(dir.path() / "a" / f);
    EXPECT_FALSE(fa.empty()) << f;
    EXPECT_EQ(fa, testing::slurp(dir.path() / "b" / f)) << f;
  }
}

TEST(Batch, FailuresGiveOneLineAndANonZeroStatus) {
  testing::TempDir dir;
  testing::spit(dir.path() / "blocker", "a file where a folder should be");
  struct Case {
    Settings extra;
    std::string message;
  };
  const Case cases[] = {
      {{{"NX", "abc"}}, "mcgrain: setting NX=abc: \"abc\" cannot be read as a number\n"},
      {{{"SIZE", "3"}}, "mcgrain: setting SIZE=3: unknown parameter name \"SIZE\"\n"},
      {{{"NNEIGH", "30"}}, "mcgrain: Number of Neighbors: 30 is outside the accepted range 1 to 26\n"},
      {{{"IPLANE2", "9"}}, "mcgrain: Plane Y =  (row 2): 9 is outside the accepted range 1 to 5\n"},
  };
  for (const Case& c : cases) {
    Settings s = smallBox("1", "10");
    s.insert(s.end(), c.extra.begin(), c.extra.end());
    const auto r = batch(dir.path(), s);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");  // refused before the run starts
  }
  Settings s = smallBox("2", "10");
  s.push_back({"FNAME9", "c:\\blocker\\Mgsize.dat"});
  const auto r = batch(dir.path(), s);
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err.rfind("mcgrain: c:\\blocker\\Mgsize.dat: ", 0), 0u) << r.err;
  EXPECT_EQ(lineCount(r.err), 1);
}

}  // namespace
}  // namespace mc
