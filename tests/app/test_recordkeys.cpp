// The record of a run repeats it: `mcgrain --batch --params A/run.params --root B`
// writes in B the files of A byte for byte, whatever engine, boundary, exports and
// seeding A ran with, and whatever threads either run has.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

namespace fs = std::filesystem;

// Every file below `root` but the lock (which holds the process number), the record
// without the time it was written.
std::map<std::string, std::string> everyFile(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), root).generic_string();
    if (rel == "MC/mcgrain.lock") continue;
    files[rel] = testing::slurp(e.path());
  }
  if (files.contains("run.params")) files["run.params"] = testing::comparableRecord(files["run.params"]);
  return files;
}

TEST(RunRecord, RepeatsItsRunByteForByte) {
  struct Case {
    const char* what;
    std::vector<std::string> a;  // the first run's options beside the small box
    std::vector<std::string> b;  // the repeat's options beside --params and --root
  };
  const Case cases[] = {
      {"exact, seeded, grains and lattice files", {"--seed", "5", "--grains", "--vtk"}, {}},
      {"exact from the clock", {}, {}},
      {"exact from the dialogs' texts (no --default)", {"--seed", "9", "--no-default"}, {}},
      {"parallel periodic with grains of 18 neighbours and checkpoints",
       {"--engine", "parallel", "--periodic", "--threads", "2", "--seed", "77", "--grains",
        "--grain-connectivity", "18", "--grains-uncompressed", "--checkpoint-every", "2"},
       {"--threads", "3"}},
      {"parallel clamped from the clock", {"--engine", "parallel", "--threads", "1"}, {"--threads", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const fs::path a = dir.path() / "a", b = dir.path() / "b";
    std::vector<std::string> first = testing::smallBox(c.a);
    first.insert(first.end(), {"--root", a.string()});
    // "--no-default" here: the run starts from the dialogs' texts ("Run Code").
    if (std::erase(first, "--no-default")) std::erase(first, "--default");
    const testing::Ran ranA = testing::runProgram(first, (dir.path() / "a.txt").string());
    ASSERT_EQ(ranA.status, 0) << ranA.err;
    std::vector<std::string> again{"--batch", "--params", (a / "run.params").string(), "--root", b.string()};
    again.insert(again.end(), c.b.begin(), c.b.end());
    const testing::Ran ranB = testing::runProgram(again, (dir.path() / "b.txt").string());
    ASSERT_EQ(ranB.status, 0) << ranB.err;
    EXPECT_EQ(ranB.err, ranA.err);  // the same warnings, if any
    const auto filesA = everyFile(a), filesB = everyFile(b);
    EXPECT_GT(filesA.size(), 10u);
    EXPECT_EQ(filesA.size(), filesB.size());
    for (const auto& [name, text] : filesA) {
      const auto it = filesB.find(name);
      ASSERT_NE(it, filesB.end()) << name << " is missing";
      EXPECT_TRUE(it->second == text) << name << " differs:\n" << text.substr(0, 2000) << "\nagainst\n"
                                      << it->second.substr(0, 2000);
    }
    // A run from the clock records the seed it drew.
    EXPECT_NE(filesA.at("run.params").find("\nSEED="), std::string::npos);
  }
}

// Two runs from the clock draw seeds of their own: their records and their lattices
// differ, so a record does not stand for another run.
TEST(RunRecord, RunsFromTheClockDrawTheirOwnSeeds) {
  testing::TempDir dir;
  std::map<std::string, std::string> files[2];
  for (int i = 0; i < 2; ++i) {
    const fs::path root = dir.path() / std::to_string(i);
    const testing::Ran r =
        testing::runProgram(testing::smallBox({"--root", root.string()}), (dir.path() / "out.txt").string());
    ASSERT_EQ(r.status, 0) << r.err;
    files[i] = everyFile(root);
  }
  EXPECT_NE(files[0].at("run.params"), files[1].at("run.params"));
  EXPECT_NE(files[0].at("run.id"), files[1].at("run.id"));
  EXPECT_NE(files[0].at("MC/orien/OrienX33.dat"), files[1].at("MC/orien/OrienX33.dat"));
}

}  // namespace
}  // namespace mc
