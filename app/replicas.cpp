#include "app/replicas.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string_view>
#include <thread>

#include "app/batch.h"
#include "app/batchplan.h"
#include "app/exitstatus.h"
#include "app/progressline.h"
#include "output/replicalist.h"
#include "platform/files.h"
#include "platform/rootlock.h"
#include "platform/standardoutput.h"
#include "platform/usablecpus.h"

extern char** environ;

namespace mc {

namespace {

namespace fs = std::filesystem;
using Wall = std::chrono::steady_clock;

// Options whose value (the next argument, or after '=') the replicas do not inherit.
bool droppedWithValue(std::string_view opt) {
  return opt == "--replicas" || opt == "--jobs" || opt == "--root" || opt == "--seed" ||
         opt == "--fit-steps";
}
bool takesValue(std::string_view opt) {
  return droppedWithValue(opt) || opt == "--set" || opt == "--params" ||
         opt == "--checkpoint-every" || opt == "--restart" || opt == "--grain-connectivity" ||
         opt == "--grain-min-volume" || opt == "--engine" || opt == "--threads" || opt == "--kT";
}

// The last "mcgrain: " line a replica wrote, its reason for failing.
std::string lastMessage(const fs::path& report) {
  // A report that cannot be opened gives no lines, so the result is empty and runReplicas falls
  // back on the exit status or signal.
  std::ifstream in(report);
  std::string line, last;
  while (std::getline(in, line))
    if (line.rfind("mcgrain: ", 0) == 0) last = line.substr(9);
  return last;
}

// Seeds that no replica of this ensemble shares: the clock and the system's entropy.
uint32_t clockSeedBase(int32_t replicas) {
  std::random_device rd;
  const uint64_t t = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  const uint64_t mixed = (t * 0x9E3779B97F4A7C15ull) ^ (static_cast<uint64_t>(rd()) << 16);
  // Keeps the last seed within 32 bits. With 4 replicas room is 4294967292, so the base is at most
  // 4294967291 and the fourth seed at most 4294967294, with no wrap to zero.
  const uint64_t room = 4294967296ull - static_cast<uint64_t>(replicas);
  return static_cast<uint32_t>((mixed >> 11) % room);
}

// What is known of one child from its start until it is collected. The index counts from 1 and
// names the folder; the start time is taken before the folder is made, so it includes the launch.
struct Replica {
  int32_t index = 0;
  uint32_t seed = 0;
  fs::path dir;
  Wall::time_point started;
};

// The signals the parent takes: those that stop a run (interrupt, termination, a closed
// terminal, a closed pipe), passed on to the replicas, and the end of a replica.
sigset_t watchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&set, s);
  return set;
}

bool stopsTheRun(int sig) { return sig == SIGINT || sig == SIGTERM || sig == SIGHUP || sig == SIGPIPE; }

// Starts one replica with its report in its folder; the pid, or -1 with `why` set.
pid_t spawnReplica(const std::vector<std::string>& args, const fs::path& report, std::string& why) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The file actions run in this order: standard output is opened on the report first, then
  // standard error is duplicated from it, so both share one file position and do not overwrite
  // each other.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults = watchedSignals();
  // A child would inherit the parent's blocked signals through the exec, and a SIGINT or SIGTERM
  // passed on to it would stay pending. It therefore starts with an empty mask.
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv;
  // The pointers borrow the strings of args, which must stay unchanged until the spawn returns.
  // The cast is there because posix_spawn takes pointers to non-const char; the list must end with
  // a null pointer.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // Names the running program itself, so neither argv[0] nor the search path decides which binary
  // starts. The call returns its error number instead of setting errno.
  const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    why = std::strerror(rc);
    return -1;
  }
  return pid;
}

}  // namespace

std::vector<std::string> replicaArguments(int argc, char** argv, const std::string& root, uint32_t seed) {
  std::vector<std::string> out{argc > 0 ? argv[0] : "mcgrain"};
  bool batch = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--") break;  // only a merge's folders may follow it
    const auto eq = a.rfind("--", 0) == 0 ? a.find('=') : std::string_view::npos;
    const std::string_view opt = a.substr(0, eq);
    if (droppedWithValue(opt)) {
      if (eq == std::string_view::npos) ++i;  // its value is the next argument
      continue;
    }
    if (opt == "--batch") batch = true;
    out.emplace_back(a);
    if (takesValue(opt) && eq == std::string_view::npos && i + 1 < argc) out.emplace_back(argv[++i]);
  }
  if (!batch) out.emplace_back("--batch");
  // The parent reports the ensemble's progress; a replica's own would fill its report.
  out.emplace_back("--quiet");
  out.insert(out.end(), {"--root", root, "--seed", std::to_string(seed)});
  return out;
}

// Index 7 gives replica-007 and 1000 gives replica-1000, so sorting the names as text follows the
// numbers up to 999.
std::string replicaFolderName(int32_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "replica-%03d", static_cast<int>(index));
  return buf;
}

int32_t threadsPerRun(const Options& options) {
  // The exact engine steps on one thread (its grain statistics and exports take the
  // threads asked for now and then); a parallel run steps on all of its threads.
  return options.engine == EngineKind::kParallel ? engineThreads(options) : options.threads.value_or(1);
}

int runReplicas(const Options& options, int argc, char** argv, const GrowthPicture& picture) {
  if (const BatchRefusal c = checkBatchRecord(options); !c.message.empty()) {
    std::cerr << "mcgrain: " << c.message << "\n";
    return c.status;  // the status the replicas would each end with
  }
  const int32_t N = *options.replicas;
  const int32_t cores = usableCpus();
  const int32_t J = std::min(N, options.jobs.value_or(std::max(1, cores / threadsPerRun(options))));
  const uint32_t S = options.seed ? *options.seed : clockSeedBase(N);

  std::error_code ec;
  fs::create_directories(options.root, ec);
  if (!fs::is_directory(options.root)) {
    std::cerr << "mcgrain: cannot use the folder " << options.root.string()
              << (ec ? ": " + ec.message() : std::string()) << "\n";
    return 1;
  }
  // The ensemble holds its root as a single run does, so that two ensembles (or an
  // ensemble and a run) never share one; the replicas lock their own folders.
  std::string lockError;
  const auto lock = RootLock::acquire(PathMapper(options.root), lockError);
  if (!lock) {
    std::cerr << "mcgrain: " << lockError << "\n";
    return kExitRootInUse;
  }
  // The root records its replicas before any runs, so that a merge of the root can name
  // those that are missing.
  {
    std::vector<std::string> names;
    for (int32_t i = 1; i <= N; ++i) names.push_back(replicaFolderName(i));
    if (std::string e = replaceFile(options.root / kReplicaListFile, replicaListText(names)); !e.empty()) {
      std::cerr << "mcgrain: " << (options.root / kReplicaListFile).string() << ": " << e << "\n";
      return kExitFailure;
    }
  }
  // Signals are taken here and passed on to the replicas, which end after their step;
  // they are held from before the first line, which may already meet a closed pipe.
  const sigset_t watched = watchedSignals();
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &watched, &old);

  // A failed write to standard output ends the ensemble as a failed file write ends a
  // run: the replicas are stopped after their step, with complete files.
  std::string outputError;
  auto checkOutput = [&] {
    if (outputError.empty()) outputError = flushStandardOutput();
  };
  std::cout << N << " replicas, " << J << " at a time, seeds " << S << ".."
            << (static_cast<uint64_t>(S) + N - 1) << ", in " << options.root.string() << "\n";
  checkOutput();

  std::map<pid_t, Replica> running;
  std::map<int32_t, fs::path> finished;  // in replica order, for the merge
  int32_t next = 1, done = 0, failed = 0, stopSignal = 0;
  bool stoppingReplicas = false;
  const Wall::time_point start = Wall::now();

  double finishedSeconds = 0;  // the run times of the replicas that finished
  int32_t finishedCount = 0;
  // The time left: a replica takes the mean time of those finished; the ones running
  // have part of it behind them, and the ones waiting take the first free of J slots.
  auto timeLeft = [&]() {
    const Wall::time_point now = Wall::now();
    const double mean = finishedCount ? finishedSeconds / finishedCount
                                      : std::chrono::duration<double>(now - start).count();
    std::vector<double> slots(static_cast<std::size_t>(J), 0.0);
    std::size_t k = 0;
    for (const auto& [pid, r] : running)
      if (k < slots.size())
        slots[k++] = std::max(0.0, mean - std::chrono::duration<double>(now - r.started).count());
    for (int32_t w = N - done - static_cast<int32_t>(running.size()); w > 0; --w)
      *std::min_element(slots.begin(), slots.end()) += mean;
    return *std::max_element(slots.begin(), slots.end());
  };

  auto report = [&](const Replica& r, bool ok, const std::string& why) {
    ++done;
    const double secs = std::chrono::duration<double>(Wall::now() - r.started).count();
    char head[160];
    std::snprintf(head, sizeof head, "replica %d of %d (seed %u) ", static_cast<int>(r.index),
                  static_cast<int>(N), r.seed);
    if (ok) {
      finishedSeconds += secs;
      ++finishedCount;
      char tail[64];
      std::snprintf(tail, sizeof tail, "finished in %.1f s", secs);
      std::cout << head << tail << "\n";
    } else {
      ++failed;
      std::cout << head << "failed: " << why << "\n";
    }
    const double elapsed = std::chrono::duration<double>(Wall::now() - start).count();
    std::cout << done << " of " << N << " replicas done";
    if (failed) std::cout << " (" << failed << " failed)";
    std::cout << ", " << clockText(elapsed) << " elapsed, about " << clockText(timeLeft()) << " left\n";
    checkOutput();
  };

  while (true) {
    while (stopSignal == 0 && outputError.empty() && next <= N && static_cast<int32_t>(running.size()) < J) {
      Replica r;
      r.index = next;
      r.seed = S + static_cast<uint32_t>(next - 1);
      r.dir = options.root / replicaFolderName(next);
      r.started = Wall::now();
      ++next;
      std::string why;
      fs::create_directories(r.dir, ec);
      if (!fs::is_directory(r.dir)) {
        report(r, false, "cannot make the folder " + r.dir.string() + (ec ? ": " + ec.message() : ""));
        continue;
      }
      const pid_t pid = spawnReplica(replicaArguments(argc, argv, r.dir.string(), r.seed),
                                     r.dir / "report.txt", why);
      if (pid < 0) {
        report(r, false, "cannot start: " + why);
        continue;
      }
      running.emplace(pid, r);
    }
    if (running.empty()) break;
    const timespec wait{1, 0};
    const int sig = sigtimedwait(&watched, nullptr, &wait);
    // The SIGPIPE of a write to a closed standard output is the failed write itself.
    if (stopsTheRun(sig) && stopSignal == 0 && !(sig == SIGPIPE && !outputError.empty())) {
      stopSignal = sig;
      if (!stoppingReplicas)
        for (const auto& [pid, r] : running) kill(pid, sig);
      stoppingReplicas = true;
    }
    if (!outputError.empty() && !stoppingReplicas) {
      for (const auto& [pid, r] : running) kill(pid, SIGTERM);
      stoppingReplicas = true;
    }
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
      auto it = running.find(pid);
      if (it == running.end()) continue;
      const Replica r = it->second;
      running.erase(it);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        finished.emplace(r.index, r.dir);
        report(r, true, "");
      } else {
        std::string why = lastMessage(r.dir / "report.txt");
        const std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                  : "signal " + std::to_string(WTERMSIG(status));
        report(r, false, (why.empty() ? how : why + " (" + how + ")") + "; its report is in " +
                             (r.dir / "report.txt").string());
      }
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);

  if (!outputError.empty()) {
    std::cerr << "mcgrain: standard output: cannot write the report (" << outputError << ")"
              << (stoppingReplicas ? "; the replicas were stopped after their step" : "")
              << "; every file is complete; no ensemble statistics\n";
    return kExitFailure;
  }
  if (stopSignal) {
    std::cerr << "mcgrain: the replicas were stopped by SIG" << sigabbrev_np(stopSignal)
              << " after their step; every file is complete; no ensemble statistics\n";
    return 128 + stopSignal;
  }
  if (finished.empty()) {
    std::cerr << "mcgrain: no replica finished; no ensemble statistics\n";
    return 1;
  }
  if (failed) std::cerr << "mcgrain: " << failed << " of " << N << " replicas failed; the ensemble holds the "
                        << finished.size() << " that finished\n";
  std::optional<FitWindow> window;
  if (options.fitSteps) window = FitWindow{options.fitSteps->first, options.fitSteps->second};
  std::vector<fs::path> dirs;
  for (const auto& [index, dir] : finished) dirs.push_back(dir);
  const int merged = mergeReplicas(dirs, options.root, window, picture, /*rootLocked=*/true);
  return failed || merged != 0 ? 1 : 0;
}

}  // namespace mc
