// Start-up steps without a window: the working directory tree and the About text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/mainprog.h"

namespace mc {
namespace {

// Start-up is tried on real folders below the system's temporary directory. The tests that touch
// the disk delete their own folder before and after, so leftovers of an aborted run cannot change
// the result.
TEST(StartUp, WorkingDirectoriesOnAnEmptyDiskAndAgain) {
  const auto root = std::filesystem::temp_directory_path() / "mcgrain_startup_test";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  Files files{PathMapper(root)};
  // The second round finds the folders in place and must accept them.
  for (int round = 0; round < 2; ++round) {
    createWorkingDirectories(files);
    for (const char* sub : {"MC", "MC/orien", "MC/size", "MC/topol", "MC/temp"})
      EXPECT_TRUE(std::filesystem::is_directory(root / sub)) << sub;
  }
  std::filesystem::remove_all(root);
}

TEST(StartUp, TheRootIsMadeWithItsParentsOrNamedWhenItCannotBe) {
  const auto base = std::filesystem::temp_directory_path() / "mcgrain_startup_root_test";
  std::filesystem::remove_all(base);
  EXPECT_EQ(prepareRoot(base / "a" / "b"), "");
  EXPECT_TRUE(std::filesystem::is_directory(base / "a" / "b"));
  EXPECT_EQ(prepareRoot(base / "a" / "b"), "");  // there already
  {
    std::ofstream(base / "file") << "x";
  }
  // A plain file stands where a parent folder is needed, so creation fails. Only the start of the
  // message is compared, because the reason after the colon is left open.
  const std::string e = prepareRoot(base / "file" / "c");
  EXPECT_EQ(e.rfind("cannot use the folder " + (base / "file" / "c").string() + ": ", 0), 0u) << e;
  // An existing path is not enough; it has to be a folder.
  EXPECT_EQ(prepareRoot(base / "file").rfind("cannot use the folder ", 0), 0u);
  std::filesystem::remove_all(base);
}

TEST(StartUp, AboutTextStartsWithTheProgramTitle) {
  const std::string about = aboutText();
  EXPECT_EQ(about.substr(0, about.find('\n')), "Monte Carlo Simulation of Grain Growth");
  EXPECT_NE(about.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace mc
