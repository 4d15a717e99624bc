// A report that cannot reach standard output (a full disk, a pipe whose reader went
// away) fails the run like any failed file write: a message on standard error, exit 1,
// and the files the run made complete. Single runs, replicas and merges alike.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

namespace fs = std::filesystem;

enum class Output { kFull, kClosedPipe };

// Runs the program with standard output on /dev/full or on a pipe whose read end is
// closed, standard error in `err`; the exit status (-1 when ended by a signal).
int runWithFailedOutput(Output how, const std::vector<std::string>& args, const fs::path& err) {
  int fds[2] = {-1, -1};
  if (how == Output::kClosedPipe && pipe(fds) != 0) return -3;
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = how == Output::kFull ? open("/dev/full", O_WRONLY) : fds[1];
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (how == Output::kClosedPipe) close(fds[0]);
    if (out < 0 || e < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(e, STDERR_FILENO) < 0) _exit(126);
    // The shell that starts a run passes SIGPIPE on at its default action.
    signal(SIGPIPE, SIG_DFL);
    std::vector<char*> argv{const_cast<char*>(MCGRAIN_EXE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(MCGRAIN_EXE, argv.data());
    _exit(127);
  }
  if (how == Output::kClosedPipe) {
    close(fds[0]);
    close(fds[1]);
  }
  return testing::exitStatus(pid);
}

// The small box seeded, with `more` after it.
std::vector<std::string> seededBox(std::vector<std::string> more) {
  more.insert(more.begin(), {"--seed", "4"});
  return testing::smallBox(std::move(more));
}

// The mean grain size file of a run stopped after its first step: one whole line.
void expectCompleteSizes(const fs::path& root) {
  const std::string sizes = testing::slurp(root / "MC" / "size" / "mgsize.dat");
  EXPECT_EQ(std::count(sizes.begin(), sizes.end(), '\n'), 1) << root;
  EXPECT_EQ(sizes.back(), '\n') << root;
}

class FailedOutput : public ::testing::TestWithParam<Output> {};

TEST_P(FailedOutput, FailsASingleRunWithItsFilesComplete) {
  testing::TempDir dir;
  const fs::path root = dir.path() / "run", err = dir.path() / "err.txt";
  EXPECT_EQ(runWithFailedOutput(GetParam(), seededBox({"--root", root.string()}), err), 1);
  const std::string e = testing::slurp(err);
  EXPECT_NE(e.find("mcgrain: standard output: cannot write the report ("), std::string::npos) << e;
  // The report goes out a line at a time, so the first lost line stops the run after
  // the step in progress.
  EXPECT_NE(e.find("; stopped after step 1; every file is complete\n"), std::string::npos) << e;
  expectCompleteSizes(root);
}

TEST_P(FailedOutput, FailsReplicasAndAMerge) {
  testing::TempDir dir;
  const fs::path ens = dir.path() / "ens", err = dir.path() / "err.txt";
  // The ensemble's first line already fails: no replica is left running, and none
  // is merged.
  EXPECT_EQ(runWithFailedOutput(GetParam(), seededBox({"--replicas", "2", "--root", ens.string()}), err), 1);
  std::string e = testing::slurp(err);
  EXPECT_NE(e.find("mcgrain: standard output: cannot write the report ("), std::string::npos) << e;
  EXPECT_FALSE(fs::exists(ens / "ensemble" / "growth.csv"));

  // Replicas made with a working output, then merged onto a failing one: the ensemble's
  // files are written whole, and the lost line fails the merge.
  const testing::Ran made = testing::runProgram(seededBox({"--replicas", "2", "--root", ens.string()}),
                                                (dir.path() / "out.txt").string());
  ASSERT_EQ(made.status, 0) << made.err;
  const fs::path merged = dir.path() / "merged";
  EXPECT_EQ(runWithFailedOutput(GetParam(),
                                {"--merge", (ens / "replica-001").string(), (ens / "replica-002").string(),
                                 "--root", merged.string()},
                                err),
            1);
  e = testing::slurp(err);
  EXPECT_NE(e.find("mcgrain: standard output: cannot write the report ("), std::string::npos) << e;
  EXPECT_EQ(testing::slurp(merged / "ensemble" / "growth.csv"), testing::slurp(ens / "ensemble" / "growth.csv"));
}

INSTANTIATE_TEST_SUITE_P(Outputs, FailedOutput, ::testing::Values(Output::kFull, Output::kClosedPipe),
                         [](const auto& info) { return info.param == Output::kFull ? "Full" : "ClosedPipe"; });

}  // namespace
}  // namespace mc
