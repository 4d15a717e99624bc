// The report and the progress of a headless run as a scheduler or a person sees them:
// the report reaches a pipe a line at a time while the run goes on; the progress line
// is redrawn on a terminal and erased at the end, comes once a minute at most into a
// file, and not at all with --quiet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/progressline.h"
#include "runner/smallrun.h"

namespace mc {
namespace {

namespace fs = std::filesystem;

// What the progress of the small 4-step run writes when each look at the clock is 25 s
// after the one before.
std::string progressOfSmallRun(bool terminal) {
  std::string written;
  double t = -25;
  ProgressLine progress(terminal, [&](std::string_view s) { written += s; }, [&] { return t += 25; });
  testing::smallRun({&progress});
  return written;
}

TEST(ProgressLine, RedrawnOnATerminalAndOnceAMinuteElsewhere) {
  // A terminal: the line after every step, in place, taken away at the end.
  EXPECT_EQ(progressOfSmallRun(true),
            "\rstep 1 of 4, 0.04 steps/s, about 0:01:15 left\x1b[K"
            "\rstep 2 of 4, 0.04 steps/s, about 0:00:50 left\x1b[K"
            "\rstep 3 of 4, 0.04 steps/s, about 0:00:25 left\x1b[K"
            "\rstep 4 of 4, 0.04 steps/s, about 0:00:00 left\x1b[K"
            "\r\x1b[K");
  // A file or a pipe: a whole line once a minute has passed, none at the last step.
  EXPECT_EQ(progressOfSmallRun(false), "progress: step 3 of 4, 0:01:15 elapsed, about 0:00:25 left\n");
  EXPECT_EQ(clockText(3723.4), "1:02:03");
  EXPECT_EQ(clockText(-5), "0:00:00");
}

// The arguments of a headless run with `more` after them.
std::vector<char*> argvOf(std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(MCGRAIN_EXE)};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Reads what `fd` gives within `ms` milliseconds into `text`; false at its end.
bool readSome(int fd, std::string& text, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return true;
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) return false;
  text.append(buf, static_cast<std::size_t>(n));
  return true;
}

TEST(Report, ReachesAPipeLineByLineWhileTheRunGoesOn) {
  testing::TempDir dir;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The built-in table (100^3, 200 steps): far more report than a stream buffer holds
  // before the run is done.
  std::vector<std::string> args{"--batch", "--default", "--seed", "1", "--root", dir.path().string()};
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open((dir.path() / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || dup2(fds[1], STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(126);
    close(fds[0]);
    execv(MCGRAIN_EXE, argvOf(args).data());
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  // The line of step 3 in the table (after its heading).
  auto stepThree = [&] {
    const auto table = text.find("reorientations\n");
    return table == std::string::npos ? table : text.find("\n            3 ", table);
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (stepThree() == std::string::npos && std::chrono::steady_clock::now() < deadline)
    if (!readSome(fds[0], text, 100)) break;
  // The line of step 3 is there while the run is a few steps further at most.
  const std::string sizes = testing::slurp(dir.path() / "MC" / "size" / "mgsize.dat");
  const auto stepsDone = std::count(sizes.begin(), sizes.end(), '\n');
  int status = 0;
  const bool running = waitpid(pid, &status, WNOHANG) == 0;
  kill(pid, SIGTERM);
  while (readSome(fds[0], text, 1000)) {
  }
  close(fds[0]);
  EXPECT_EQ(testing::waitStatus(pid) >> 8, 128 + SIGTERM);
  ASSERT_NE(stepThree(), std::string::npos) << text;
  EXPECT_TRUE(running);
  EXPECT_LT(stepsDone, 40) << "the report came in a block, not line by line";
  EXPECT_NE(text.find(" Run stopped after step "), std::string::npos);
  // Standard error is a file: no progress line in a run of less than a minute.
  EXPECT_EQ(testing::slurp(dir.path() / "err.txt").find("progress:"), std::string::npos);
}

// The small box with standard error on a terminal and standard output in a file: what
// the terminal shows.
std::string terminalOfSmallRun(const fs::path& root, std::vector<std::string> more) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "no pseudo-terminal";
  std::vector<std::string> args = testing::smallBox(more);
  args.insert(args.end(), {"--seed", "2", "--root", root.string()});
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open((root.string() + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(slave, STDERR_FILENO) < 0) _exit(126);
    close(master);
    execv(MCGRAIN_EXE, argvOf(args).data());
    _exit(127);
  }
  close(slave);
  std::string text;
  while (readSome(master, text, 10000)) {
  }
  close(master);
  const int status = testing::waitStatus(pid);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "exit status " + std::to_string(status);
}

TEST(ProgressLine, OnATerminalUnlessQuiet) {
  testing::TempDir dir;
  const std::string shown = terminalOfSmallRun(dir.path() / "a", {});
  for (int step = 1; step <= 6; ++step)
    EXPECT_NE(shown.find("\rstep " + std::to_string(step) + " of 6, "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" steps/s, about 0:00:00 left\x1b[K"), std::string::npos) << shown;
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K") << "the line is erased at the end";
  EXPECT_EQ(testing::slurp(dir.path() / "a.out").find("steps/s"), std::string::npos);
  EXPECT_EQ(terminalOfSmallRun(dir.path() / "b", {"--quiet"}), "");
}

}  // namespace
}  // namespace mc
