// Runs continued from a checkpoint: the files of the whole run end the same as an
// uninterrupted run's, whichever step the checkpoint holds and whatever the first
// process wrote after it; the report says where the run goes on; a checkpoint whose
// files are missing, short or not the run's own is found out before anything is written.
#include "runner/checkpointing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "checkpoint/checkpointfile.h"
#include "runner/grainvort.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

// Every file below `root` except the checkpoints themselves.
Tree treeBelow(const fs::path& root) {
  Tree tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), root).generic_string();
    if (rel.rfind("MC/restart/", 0) != 0) tree[rel] = testing::slurp(e.path());
  }
  return tree;
}

// Calls `at` after a step, before the next one.
class StepHook : public RunObserver {
 public:
  explicit StepHook(std::function<void(const RunSnapshot&, int32_t)> at) : at_(std::move(at)) {}
  void stepDone(const RunSnapshot& prog, int32_t MCSTEP) override { at_(prog, MCSTEP); }

 private:
  std::function<void(const RunSnapshot&, int32_t)> at_;
};

// A 10 x 10 x 10 "Run Default" box of 45 steps, output every 10 (steps 10 to 40, with
// the trace files at step 40), in `root`.
struct Runner {
  explicit Runner(std::optional<uint32_t> s) : seed(s) {}
  std::optional<uint32_t> seed;
  RecordingTextWindow window;
  FakeClock clock;

  void run(const fs::path& root, int32_t every, std::vector<RunObserver*> observers = {},
           std::optional<Checkpoint> restart = {},
           std::shared_ptr<const MappedCheckpoint> file = {}, std::span<const uint8_t> cells = {}) {
    Program prog(window, clock, root, seed);
    loadBuiltinTable(prog.params);
    prog.params.param(kNX) = 10;
    prog.params.param(kNY) = 10;
    prog.params.param(kNZ) = 10;
    prog.params.param(kNITER) = 45;
    prog.params.param(kNOUTPUT) = 10;
    prog.params.IPLANE = {3, 3, 3, 8, 8, 8};
    prog.config.checkpointEvery = every;
    prog.restart = std::move(restart);
    prog.restartFile = std::move(file);
    prog.restartCells = cells;
    prog.observers = std::move(observers);
    GRAINVORT(false, prog);
    prog.files.closeAll();
  }
};

fs::path checkpointIn(const fs::path& root) { return root / "MC" / "restart" / "checkpoint.bin"; }

TEST(Restart, ContinuedRunsEndWithTheUninterruptedRunsFiles) {
  for (std::optional<uint32_t> seed : {std::optional<uint32_t>(3u), std::optional<uint32_t>()}) {
    // Without a seed the fake clock gives the same entropy every time, so the clock
    // seeding is repeatable here and the seeder's own state decides the pairs.
    testing::TempDir reference;
    Runner(seed).run(reference.path(), 0);
    const Tree expected = treeBelow(reference.path());
    ASSERT_TRUE(expected.count("fort.1005") && expected.count("MC/temp/Indexout.dat"));

    // The step of the checkpoint: before the first output step, at one, after the
    // traces, and the last step.
    for (int32_t K : {5, 10, 41, 45}) {
      SCOPED_TRACE("seed " + std::to_string(seed.value_or(0)) + ", step " + std::to_string(K));
      testing::TempDir dir;
      // The first process goes on to the end after the checkpoint of step K, so that
      // every file holds more than the checkpoint records and later files exist.
      std::vector<uint8_t> saved;
      StepHook keep([&](const RunSnapshot&, int32_t MCSTEP) {
        if (MCSTEP == K + 1) saved = readCheckpointFile(checkpointIn(dir.path()), "ck");
      });
      Runner(seed).run(dir.path(), K, {&keep});
      if (K == 45) saved = readCheckpointFile(checkpointIn(dir.path()), "ck");
      ASSERT_FALSE(saved.empty());
      Checkpoint c = decodeCheckpoint(saved);
      EXPECT_EQ(c.MCSTEP, K);
      EXPECT_EQ(c.seeder.seed, seed);
      EXPECT_EQ(checkpointFilesProblem(c, PathMapper(dir.path())), "");

      Runner continued{seed};
      continued.run(dir.path(), 0, {}, std::move(c));
      EXPECT_TRUE(treeBelow(dir.path()) == expected);
      for (const auto& [name, text] : expected)
        EXPECT_EQ(testing::slurp(dir.path() / name).size(), text.size()) << name;
    }
  }
}

TEST(Restart, TheReportSaysWhereTheRunGoesOn) {
  testing::TempDir reference, dir;
  Runner whole{1u};
  whole.run(reference.path(), 0);
  Runner first{1u};
  std::vector<uint8_t> saved;
  StepHook keep([&](const RunSnapshot&, int32_t MCSTEP) {
    if (MCSTEP == 41) saved = readCheckpointFile(checkpointIn(dir.path()), "ck");
  });
  first.run(dir.path(), 20, {&keep});
  Runner continued{1u};
  continued.run(dir.path(), 0, {}, decodeCheckpoint(saved));
  // The continued run (from the checkpoint of step 40) reports as a run does, with one
  // line saying where it goes on, and its step table from step 41 as the whole run's.
  const std::vector<std::string>& all = whole.window.lines();
  const std::vector<std::string>& l = continued.window.lines();
  ASSERT_GT(l.size(), 16u);
  EXPECT_EQ(l[0], all[0]);
  EXPECT_EQ(l[10], all[10]);  // kT/J, from the checkpoint's record
  EXPECT_EQ(l[11], " ");
  EXPECT_EQ(l[12], " Continued from the checkpoint after step          40");
  EXPECT_EQ(l[13], all[12]);  // the table heading
  const auto from = std::find(all.begin(), all.end(), l[15]);
  ASSERT_NE(from, all.end()) << l[15];
  EXPECT_EQ(l[15].substr(0, 13), " " + std::string(10, ' ') + "41");
  EXPECT_TRUE(std::equal(l.begin() + 15, l.end() - 3, from)) << "the step tables differ";
}

TEST(Restart, AStoppedRunKeepsItsLastStepsInACheckpoint) {
  testing::TempDir reference, dir;
  Runner(9u).run(reference.path(), 0);
  StepHook stop([&](const RunSnapshot& prog, int32_t MCSTEP) {
    if (MCSTEP == 13) prog.stopRequested = true;
  });
  Runner(9u).run(dir.path(), 100, {&stop});
  const Checkpoint c = loadCheckpoint(checkpointIn(dir.path()), "ck");
  EXPECT_EQ(c.MCSTEP, 13);
  EXPECT_EQ(c.checkpointEvery, 100);
  Runner(9u).run(dir.path(), 0, {}, c);
  EXPECT_TRUE(treeBelow(dir.path()) == treeBelow(reference.path()));
}

TEST(Restart, FilesThatDoNotMatchTheCheckpointAreFoundBeforeAnythingIsWritten) {
  testing::TempDir dir;
  Runner(2u).run(dir.path(), 12);
  const Checkpoint good = loadCheckpoint(checkpointIn(dir.path()), "ck");
  const PathMapper paths(dir.path());
  ASSERT_EQ(checkpointFilesProblem(good, paths), "");
  ASSERT_FALSE(good.files.empty());

  struct Case {
    const char* name;
    std::function<void(Checkpoint&)> change;
    std::function<void()> onDisk;
    const char* expected;
  };
  const fs::path sizes = dir.path() / "MC" / "size" / "mgsize.dat";
  const Case cases[] = {
      {"a file removed", {}, [&] { fs::rename(sizes, dir.path() / "moved"); },
       "bytes of c:\\MC\\size\\mgsize.dat, which cannot be found"},
      {"a file cut short", {}, [&] { fs::resize_file(sizes, 100); },
       "c:\\MC\\size\\mgsize.dat, which holds only 100"},
      {"another name on a unit",
       [](Checkpoint& c) { c.files.front().name = "c:\\MC\\size\\other.dat"; }, {},
       "records c:\\MC\\size\\other.dat on unit 9, where its parameters connect "
       "c:\\MC\\size\\mgsize.dat"},
      {"a unit no run keeps", [](Checkpoint& c) { c.files.front().unit = 30; }, {},
       "records a file on unit 30"},
  };
  for (const Case& k : cases) {
    Checkpoint c = good;
    const Tree before = treeBelow(dir.path());
    if (k.change) k.change(c);
    if (k.onDisk) k.onDisk();
    const std::string problem = checkpointFilesProblem(c, paths);
    EXPECT_NE(problem.find(k.expected), std::string::npos) << k.name << ": " << problem;
    // Put the tree back for the next case.
    if (fs::exists(dir.path() / "moved")) fs::remove(dir.path() / "moved");
    testing::spit(sizes, before.at("MC/size/mgsize.dat"));
  }
  EXPECT_EQ(checkpointFilesProblem(good, paths), "");
}

// A continued run takes the cells from the pages of the file it checked, mapped once:
// a newer file renamed over the checkpoint's name in between does not matter, and a
// file written over in place is found out as the cells are restored, before any of
// them reaches the lattice.
TEST(Restart, TheCellsComeFromTheFileThatWasChecked) {
  testing::TempDir reference, dir;
  Runner(4u).run(reference.path(), 0);
  Runner(4u).run(dir.path(), 20);
  const fs::path path = checkpointIn(dir.path());
  const auto open = [&](std::span<const uint8_t>& cells) {
    auto file = std::make_shared<const MappedCheckpoint>(path, "ck");
    Checkpoint c = decodeCheckpoint(file->bytes(), false, &cells);
    EXPECT_TRUE(c.cells.bytes.empty());
    EXPECT_EQ(cells.size(), 1000u);  // 10 x 10 x 10 sites of one byte
    file->release(file->bytes().size());
    return std::make_pair(c, file);
  };
  {
    std::span<const uint8_t> cells;
    auto [c, file] = open(cells);
    const fs::path other = dir.path() / "other.bin";
    testing::spit(other, "not a checkpoint");
    fs::rename(other, path);
    Runner(4u).run(dir.path(), 0, {}, c, file, cells);
    EXPECT_TRUE(treeBelow(dir.path()) == treeBelow(reference.path()));
  }
  Runner(4u).run(dir.path(), 20);
  {
    std::span<const uint8_t> cells;
    auto [c, file] = open(cells);
    const auto at = static_cast<long>(cells.data() - file->bytes().data()) + 500;
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, at, SEEK_SET);
    std::fputc(0, f);
    std::fclose(f);
    try {
      Runner(4u).run(dir.path(), 0, {}, c, file, cells);
      ADD_FAILURE() << "the changed file was restored";
    } catch (const IoError& e) {
      EXPECT_EQ(e.file(), "ck");
      EXPECT_NE(e.reason().find("changed since it was checked: a lattice site holds orientation 0"),
                std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace mc
