// Start-up steps without a window: the working directory tree and the About text.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/mainprog.h"

namespace mc {
namespace {

TEST(StartUp, WorkingDirectoriesOnAnEmptyDiskAndAgain) {
  const auto root = std::filesystem::temp_directory_path() / "mcgrain_startup_test";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  Files files{PathMapper(root)};
  for (int round = 0; round < 2; ++round) {
    createWorkingDirectories(files);
    for (const char* sub : {"MC", "MC/orien", "MC/size", "MC/topol", "MC/temp"})
      EXPECT_TRUE(std::filesystem::is_directory(root / sub)) << sub;
  }
  std::filesystem::remove_all(root);
}

TEST(StartUp, AboutTextStartsWithTheProgramTitle) {
  const std::string about = aboutText();
  EXPECT_EQ(about.substr(0, about.find('\n')), "Monte Carlo Simulation of Grain Growth");
  EXPECT_NE(about.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace mc
