// The name checks made before a run: control characters, names that are folders by
// their form or because another of the run's files lies below them.
#include "runner/checkfilenames.h"

#include <gtest/gtest.h>

#include <string>

#include "model/fileslots.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

struct NameCase {
  int slot;
  std::string name;
  std::string reason;  // "" when accepted
};

TEST(CheckFileNames, RefusesControlCharactersAndFolderNames) {
  testing::TempDir dir;
  const NameCase cases[] = {
      {slot::kMeanGrainSize, "c:\\MC\\size\\a\nNX=9.dat", "holds the control character \\x0a"},
      {slot::kMeanGrainSize, std::string("c:\\a\0b", 6), "holds the control character \\x00"},
      {slot::kGsDist, "c:\\tab\there", "holds the control character \\x09"},
      {slot::kPerimeter, "c:\\del\x7f", "holds the control character \\x7f"},
      {slot::kMeanGrainSize, "c:\\MC\\size\\", "names a folder, not a file (it ends in"},
      {slot::kMeanGrainSize, "c:/MC/size/", "names a folder, not a file (it ends in"},
      {slot::kNoSides, "c:\\MC\\size\\.", "names a folder, not a file (it ends in"},
      {slot::kNoSides, "c:\\MC\\x\\..", "names a folder, not a file (it ends in"},
      // The folder of the run's fixed working files, and of another slot's file.
      {slot::kMeanGrainSize, "c:\\MC\\TEMP", "names a folder, the one that holds c:\\MC\\temp\\"},
      {slot::kGsDist, "c:\\MC\\size\\Mgsize.dat\\x.dat",
       "is below c:\\MC\\size\\"},
      // Accepted: '#', '=', quotes and bytes above 0x7f are file name characters.
      {slot::kMeanGrainSize, "c:\\MC\\size\\run#2=\"q\".dat", ""},
      {slot::kMeanGrainSize, "c:\\MC\\size\\gr\xc3\xb6\xc3\x9f" "e.dat", ""},
  };
  for (const NameCase& c : cases) {
    RunParams p;
    loadBuiltinTable(p);
    p.setFname(c.slot, c.name);
    const auto problem = checkFileNames(p, PathMapper(dir.path()));
    if (c.reason.empty()) {
      EXPECT_FALSE(problem) << c.name << ": " << problem->reason;
      continue;
    }
    ASSERT_TRUE(problem) << c.name;
    EXPECT_EQ(problem->slot, c.slot);
    EXPECT_EQ(problem->name, c.name);
    EXPECT_EQ(problem->reason.rfind(c.reason, 0), 0u) << problem->reason;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // nothing made by the checks
}

}  // namespace
}  // namespace mc
