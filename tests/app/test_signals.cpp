// The headless program as a process: a stop signal ends the run after its current step
// with every file complete, and two runs never share a root.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

// Starts mcgrain --batch on a 12^3 box with its output in `out` (and `out`.err).
pid_t start(const std::string& root, const std::string& out, const std::string& steps) {
  std::vector<std::string> args = {"--batch", "--default", "--seed", "3", "--root=" + root};
  for (const char* s : {"NX=12", "NY=12", "NZ=12", "IPLANE1=3", "IPLANE2=3", "IPLANE3=3",
                        "IPLANE4=10", "IPLANE5=10", "IPLANE6=10", "NOUTPUT=5"}) {
    args.push_back("--set");
    args.push_back(s);
  }
  args.push_back("--set=NITER=" + steps);
  return testing::startProgram(args, out);
}

// Waits until the run's report shows the line of step `step` (the report reaches the
// file a line at a time).
void waitForStep(const std::string& out, int step) {
  const std::string mark = "\n" + std::string(13 - std::to_string(step).size(), ' ') + std::to_string(step) + " ";
  for (int i = 0; i < 1000; ++i) {
    if (testing::slurp(out).find(mark) != std::string::npos) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

using testing::exitStatus;

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, EndsTheRunAfterAStepWithCompleteFiles) {
  const int sig = GetParam();
  testing::TempDir dir;
  const std::string out = (dir.path() / "out.txt").string();
  const pid_t pid = start(dir.path().string(), out, "100000000");
  ASSERT_GT(pid, 0);
  waitForStep(out, 20);
  kill(pid, sig);
  EXPECT_EQ(exitStatus(pid), 128 + sig) << "killed instead of ending the run";
  const std::string err = testing::slurp(out + ".err");
  EXPECT_NE(err.find("stopped by SIG"), std::string::npos) << err;
  EXPECT_NE(err.find("every file is complete"), std::string::npos) << err;

  // The report says where it stopped, with the time lines; the mean grain size file
  // holds one whole line per step taken.
  const std::string report = testing::slurp(out);
  EXPECT_NE(report.find(" Run stopped after step "), std::string::npos);
  EXPECT_EQ(report.find("Finished"), std::string::npos);
  EXPECT_NE(report.find(" The Time taken is :"), std::string::npos);
  const std::string sizes = testing::slurp(dir.path() / "MC" / "size" / "mgsize.dat");
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back(), '\n');
  std::ifstream in(dir.path() / "MC" / "size" / "mgsize.dat");
  int lines = 0;
  for (std::string l; std::getline(in, l);) {
    ++lines;
    EXPECT_NE(l.find("#" + std::string(12 - std::to_string(lines).size(), ' ') +
                     std::to_string(lines) + "="),
              std::string::npos)
        << l;
  }
  EXPECT_GE(lines, 20);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// The exit status of a child that must end within `seconds`; a child still running
// then is killed and reported as -2.
int exitWithin(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -2;
}

// A named pipe given as an input holds no writer: opening it for reading would wait
// for ever. It is refused at once, before the root is made.
TEST(BatchProcess, APipeGivenAsAnInputIsRefusedWithoutWaiting) {
  testing::TempDir dir;
  const std::string fifo = (dir.path() / "pipe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string root = (dir.path() / "root").string();
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--batch", "--restart", fifo, "--root", root}, fifo + ": not a regular file"},
      {{"--batch", "--params", fifo, "--root", root},
       "cannot read the parameter file " + fifo + ": not a regular file"},
  };
  for (const auto& c : cases) {
    const std::string out = (dir.path() / "out.txt").string();
    const pid_t pid = testing::startProgram(c.args, out);
    ASSERT_GT(pid, 0);
    EXPECT_NE(exitWithin(pid, 10), -2) << "still waiting in open(): " << c.args[1];
    EXPECT_NE(testing::slurp(out + ".err").find(c.message), std::string::npos)
        << testing::slurp(out + ".err");
    EXPECT_FALSE(std::filesystem::exists(root)) << c.args[1];
  }
}

TEST(BatchProcess, ASecondRunOnTheSameRootIsRefusedAndTheFirstIsUntouched) {
  testing::TempDir dir;
  const std::string shared = (dir.path() / "shared").string();
  const std::string alone = (dir.path() / "alone").string();
  const std::string out1 = (dir.path() / "one.txt").string();
  const std::string out2 = (dir.path() / "two.txt").string();
  const pid_t first = start(shared, out1, "100000000");
  ASSERT_GT(first, 0);
  waitForStep(out1, 2);
  const pid_t second = start(shared, out2, "60");
  EXPECT_EQ(exitStatus(second), 4);
  EXPECT_EQ(testing::slurp(out2), "");
  EXPECT_EQ(testing::slurp(out2 + ".err"),
            "mcgrain: the root folder " + shared + " is in use by another run (process " +
                std::to_string(first) + ")\n");
  kill(first, SIGTERM);
  ASSERT_EQ(exitStatus(first), 128 + SIGTERM);

  // The first run's files are those of the same run made alone for as many steps.
  const std::string err = testing::slurp(out1 + ".err");
  const auto at = err.find("after step ");
  ASSERT_NE(at, std::string::npos) << err;
  const std::string steps = std::to_string(std::stoi(err.substr(at + 11)));
  const pid_t solo = start(alone, (dir.path() / "solo.txt").string(), steps);
  ASSERT_EQ(exitStatus(solo), 0);
  auto a = testing::treeOf(shared), b = testing::treeOf(alone);
  // The printable index is written at the last step of NITER, which the stopped run
  // never reached.
  a.erase("MC/temp/Indexout.dat");
  b.erase("MC/temp/Indexout.dat");
  // run.params records the number of steps asked for, not the steps taken.
  a.erase("run.params");
  b.erase("run.params");
  // So does the run's identity, which is made from the record.
  a.erase("run.id");
  b.erase("run.id");
  // The lock holds the process id, whose number of digits differs from run to run.
  a.erase("MC/mcgrain.lock");
  b.erase("MC/mcgrain.lock");
  EXPECT_EQ(a, b);
  for (const auto& [name, size] : a) {
    if (size > 0 && name.find("mcgrain.lock") == std::string::npos) {
      EXPECT_EQ(testing::slurp(dir.path() / "shared" / name),
                testing::slurp(dir.path() / "alone" / name))
          << name;
    }
  }
}

}  // namespace
}  // namespace mc
