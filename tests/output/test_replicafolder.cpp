// The replica reader refuses values that cannot be a mean intercept or a success count,
// naming the file, its line and the value, rather than carrying them into the ensemble.
#include "output/replicafolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/tempdir.h"

namespace mc {
namespace {

namespace fs = std::filesystem;

// A replica of three steps and no output step, written by hand.
void writeReplica(const fs::path& dir, const std::string& secondSize,
                  const std::string& secondCount) {
  fs::create_directories(dir / "MC");
  testing::spit(dir / "run.params",
                "# seed 1\nNITER=3\nNOUTPUT=4\nFNAME5=c:\\MC\\pe.dat\nFNAME6=c:\\MC\\sd.dat\n"
                "FNAME9=c:\\MC\\mg.dat\nFNAME16=c:\\MC\\gs.dat\n");
  for (const char* empty : {"pe.dat", "sd.dat", "gs.dat"}) testing::spit(dir / "MC" / empty, "");
  const std::string head = " Average grain size (micro meter) after iteration #           ";
  testing::spit(dir / "MC" / "mg.dat", head + "1=       44.38359\n" + head + "2=" + secondSize +
                                           "\n" + head + "3=       52.55556\n");
  testing::spit(dir / "successes.csv", "step,successes\n1,881\n2," + secondCount + "\n3,789\n");
}

TEST(ReplicaFolder, RefusesValuesNoRunWrites) {
  testing::TempDir dir;
  struct Case {
    std::string size, count, message;  // message "" when the folder reads
  };
  const std::string sizeLine = ": the mean grain size file c:\\MC\\mg.dat line 2: \"";
  const std::string sizeWhat = "\" is not a mean intercept (a finite number greater than zero)";
  const std::string countLine = ": successes.csv line 3: \"";
  const std::string countWhat = "\" is not a success count (a whole number, zero or more)";
  const Case cases[] = {
      {"       47.70635", "806", ""},
      {"       nan", "806", sizeLine + "nan" + sizeWhat},
      {"       NaN", "806", sizeLine + "NaN" + sizeWhat},
      {"       inf", "806", sizeLine + "inf" + sizeWhat},
      {"       0.0", "806", sizeLine + "0.0" + sizeWhat},
      {"      -47.7", "806", sizeLine + "-47.7" + sizeWhat},
      {"", "806", sizeLine + sizeWhat},                 // the value cut off
      {"       47.7e", "806", sizeLine + "47.7e" + sizeWhat},  // cut inside the number
      {"       47.70635", "nan", countLine + "nan" + countWhat},
      {"       47.70635", "-3", countLine + "-3" + countWhat},
      {"       47.70635", "8.5", countLine + "8.5" + countWhat},
      {"       47.70635", "inf", countLine + "inf" + countWhat},
      {"       47.70635", "", countLine + countWhat},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path replica = dir.path() / ("r" + std::to_string(n++));
    writeReplica(replica, c.size, c.count);
    const auto r = readReplicaFolder(replica);
    if (c.message.empty()) {
      ASSERT_TRUE(std::holds_alternative<ReplicaFolder>(r)) << std::get<std::string>(r);
      EXPECT_EQ(std::get<ReplicaFolder>(r).data.growth.size(), 3u);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.message;
    EXPECT_EQ(std::get<std::string>(r), replica.string() + c.message);
  }
}

}  // namespace
}  // namespace mc
