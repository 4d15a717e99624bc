// Links planted inside the root are never followed: a run whose files, folders, lock
// or checkpoint would be written through a symbolic link below its root stops with a
// message naming the link, and nothing outside the root is touched. The root itself
// and the command line's input files may be links (the user named them).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> smallRun(const fs::path& root, std::vector<std::string> more = {}) {
  std::vector<std::string> a{"--batch", "--default", "--seed", "1", "--root", root.string()};
  for (const char* s : {"NX=10", "NY=10", "NZ=10", "NITER=2", "NOUTPUT=1", "IPLANE1=3", "IPLANE2=3",
                        "IPLANE3=3", "IPLANE4=7", "IPLANE5=7", "IPLANE6=7"}) {
    a.push_back("--set");
    a.push_back(s);
  }
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

TEST(PlantedLinks, AreRefusedNamingTheLink) {
  testing::TempDir dir;
  struct Case {
    std::string link;  // below the root
    bool folder;       // the link points at a folder (else at a file)
    std::vector<std::string> more;
  };
  const Case cases[] = {
      {"MC/size/mgsize.dat", false, {}},
      {"MC", true, {}},
      {"MC/topol", true, {}},
      {"MC/grains", true, {"--grains"}},
      {"MC/mcgrain.lock", false, {}},
      {"fort.1005", false, {"--set", "NITER=40"}},  // the traces are written at step 40
      {"MC/restart/checkpoint.bin.new", false, {"--checkpoint-every", "1"}},
      {"run.params", false, {}},
      {"successes.csv", false, {}},
      {"run.params.part", false, {}},
      {"successes.csv.part", false, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const fs::path root = dir.path() / ("root" + std::to_string(n));
    const fs::path outside = dir.path() / ("outside" + std::to_string(n++));
    const fs::path link = root / c.link;
    fs::create_directories(link.parent_path());
    if (c.folder) {
      fs::create_directories(outside);
    } else {
      testing::spit(outside, "canary\n");
    }
    fs::create_symlink(outside, link);
    const testing::Ran r = testing::runProgram(smallRun(root, c.more), (dir.path() / "out.txt").string());
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(link.string() + " is a symbolic link, and links inside the root folder "
                                         "are not followed"),
              std::string::npos)
        << r.err;
    if (c.folder) {
      EXPECT_TRUE(fs::is_empty(outside));
    } else {
      EXPECT_EQ(testing::slurp(outside), "canary\n");
    }
    EXPECT_TRUE(fs::is_symlink(link));  // left as it was
  }
}

// A root given as a link, and a parameter file given as one, are followed.
TEST(PlantedLinks, TheRootAndInputsMayBeLinks) {
  testing::TempDir dir;
  const fs::path real = dir.path() / "real";
  fs::create_directories(real);
  fs::create_symlink(real, dir.path() / "root");
  testing::spit(dir.path() / "p.params", "NITER=1\n");
  fs::create_symlink(dir.path() / "p.params", dir.path() / "link.params");
  const testing::Ran r = testing::runProgram(
      smallRun(dir.path() / "root", {"--params", (dir.path() / "link.params").string()}),
      (dir.path() / "out.txt").string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(real / "MC" / "size" / "mgsize.dat"));
}

}  // namespace
}  // namespace mc
