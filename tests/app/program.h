// mcgrain as a process, for the tests of what only a process shows (signals, kill -9,
// exit statuses, replicas): started with its standard output in a file and its standard
// error in the same file with ".err" added, then waited for.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tempdir.h"

namespace mc::testing {

// Starts the program with `args` (without the program name); the child's pid. `inChild`,
// when given, runs in the child before the program starts (a limit set, say); false ends
// the child with status 126.
inline pid_t startProgram(const std::vector<std::string>& args, const std::string& out,
                          bool (*inChild)() = nullptr) {
  const pid_t pid = fork();
  if (pid == 0) {
    if ((inChild && !inChild()) || !std::freopen(out.c_str(), "w", stdout) ||
        !std::freopen((out + ".err").c_str(), "w", stderr))
      _exit(126);
    std::vector<char*> argv{const_cast<char*>(MCGRAIN_EXE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(MCGRAIN_EXE, argv.data());
    _exit(127);
  }
  return pid;
}

// The arguments of a headless run on a 10 x 10 x 10 box of 6 steps, output every 2, with
// `more` after them.
inline std::vector<std::string> smallBox(std::vector<std::string> more = {}) {
  std::vector<std::string> a{"--batch", "--default"};
  for (const char* s : {"NX=10", "NY=10", "NZ=10", "NITER=6", "NOUTPUT=2", "IPLANE1=3", "IPLANE2=3",
                        "IPLANE3=3", "IPLANE4=7", "IPLANE5=7", "IPLANE6=7"}) {
    a.push_back("--set");
    a.push_back(s);
  }
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// The raw wait status of the child, or -1.
inline int waitStatus(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

// The exit status of the child, or -1 when it did not exit by itself (a signal).
inline int exitStatus(pid_t pid) {
  const int status = waitStatus(pid);
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Ran {
  int status = -1;
  std::string out, err;
};

// Runs the program to its end.
inline Ran runProgram(const std::vector<std::string>& args, const std::string& out) {
  Ran r;
  r.status = exitStatus(startProgram(args, out));
  r.out = slurp(out);
  r.err = slurp(out + ".err");
  return r;
}

// A run.params text for comparing two runs' records: without the comment line of the
// time it was written, and without the lines of `keys` (settings in which the runs
// compared differ on purpose).
inline std::string comparableRecord(std::string_view text, std::initializer_list<std::string_view> keys = {}) {
  std::string out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl == std::string_view::npos ? text.size() : nl + 1);
    text.remove_prefix(line.size());
    bool drop = line.rfind("# written ", 0) == 0;
    for (std::string_view k : keys) drop = drop || (line.rfind(k, 0) == 0 && line.substr(k.size(), 1) == "=");
    if (!drop) out += line;
  }
  return out;
}

}  // namespace mc::testing
