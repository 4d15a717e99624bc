// An interrupted headless run ends after its current step with every file complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/tempdir.h"

namespace mc {
namespace {

TEST(BatchProcess, InterruptEndsTheRunWithCompleteFiles) {
  testing::TempDir dir;
  const std::string root = dir.path().string();
  const std::string out = (dir.path() / "out.txt").string();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    FILE* o = std::freopen(out.c_str(), "w", stdout);
    FILE* e = std::freopen((out + ".err").c_str(), "w", stderr);
    (void)o;
    (void)e;
    execl(MCGRAIN_EXE, MCGRAIN_EXE, "--batch", "--default", "--seed", "3", "--root",
          root.c_str(), "--set", "NX=12", "--set", "NY=12", "--set", "NZ=12", "--set",
          "IPLANE1=3", "--set", "IPLANE2=3", "--set", "IPLANE3=3", "--set", "IPLANE4=10", "--set", "IPLANE5=10", "--set", "IPLANE6=10", "--set",
          "NITER=100000000", "--set", "NOUTPUT=1000000", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait until the run has taken a few steps, then interrupt it.
  for (int i = 0; i < 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (testing::slurp(out).find("          20") != std::string::npos) break;
  }
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed instead of ending the run";
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_NE(testing::slurp(out + ".err").find("stopped"), std::string::npos);

  // The report ends as a finished run does, and the mean grain size file holds one
  // whole line per step taken.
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

}  // namespace
}  // namespace mc
