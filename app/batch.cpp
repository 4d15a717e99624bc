#include "app/batch.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <thread>

#include "app/batchplan.h"
#include "app/checkmessages.h"
#include "platform/memory.h"
#include "output/successlog.h"
#include "output/replicafolder.h"
#include "ensemble/runparamsfile.h"
#include "app/dialogtexts.h"
#include "app/exitstatus.h"
#include "app/mainprog.h"
#include "app/restartconflict.h"
#include "checkpoint/checkpointfile.h"
#include "platform/rootlock.h"
#include "platform/tally.h"
#include "platform/usablecpus.h"
#include "runner/checkfilenames.h"
#include "runner/checkpointing.h"
#include "runner/grainvort.h"

namespace mc {

namespace {

// The signals that end a headless run after its current step: interrupt, termination,
// a closed terminal and a closed pipe.
sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&set, s);
  return set;
}

int fail(const std::string& message, int status) {
  std::cout.flush();
  std::cerr << "mcgrain: " << message << "\n";
  return status;
}

// While it lives, a stop signal ends the run after the step in progress, so that every
// file is complete and closed, instead of killing the process with buffered lines
// unwritten. The signals are taken by a watching thread, which wakes at once when the
// run is over.
class StopOnSignal {
 public:
  StopOnSignal(std::atomic<bool>& stop, std::atomic<int>& signal) : stop_(stop), signal_(signal) {
    set_ = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
    sigFd_ = signalfd(-1, &set_, SFD_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_CLOEXEC);
    if (sigFd_ < 0 || wakeFd_ < 0) return;  // no watcher: signals stay held back
    watcher_ = std::thread([this] {
      pollfd fds[2] = {{sigFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
      for (;;) {
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        signalfd_siginfo info;
        if (fds[0].revents && read(sigFd_, &info, sizeof info) == sizeof info) {
          signal_.store(static_cast<int>(info.ssi_signo));
          stop_.store(true);
        }
      }
    });
  }
  ~StopOnSignal() {
    if (watcher_.joinable()) {
      const uint64_t one = 1;
      if (write(wakeFd_, &one, sizeof one) < 0) {
        // The watcher cannot be told; it is joined below all the same.
      }
      watcher_.join();
    }
    if (sigFd_ >= 0) close(sigFd_);
    if (wakeFd_ >= 0) close(wakeFd_);
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

 private:
  std::atomic<bool>& stop_;
  std::atomic<int>& signal_;
  sigset_t set_{}, old_{};
  int sigFd_ = -1, wakeFd_ = -1;
  std::thread watcher_;
};

// Standard output closed under the run (a pipe whose reader went away): the run stops
// after the step as on a signal, since nobody can read its report any more.
class StopOnClosedOutput final : public RunObserver {
 public:
  StopOnClosedOutput(std::atomic<bool>& stop, std::atomic<int>& signal)
      : stop_(stop), signal_(signal) {}
  bool readsLatticeEveryStep() const override { return false; }
  void stepDone(const RunSnapshot&, int32_t) override {
    if (std::ferror(stdout) && !stop_.load()) {
      signal_.store(SIGPIPE);
      stop_.store(true);
    }
  }

 private:
  std::atomic<bool>& stop_;
  std::atomic<int>& signal_;
};

std::string signalName(int s) {
  switch (s) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
    default: return "signal " + std::to_string(s);
  }
}

}  // namespace

void blockStopSignals() {
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::vector<Exporter> commandLineExports(const RunConfig& config, const ExportSettings& settings) {
  std::vector<Exporter> made;
  for (const ExportRow& row : exportRows()) {
    if (!config.exports.contains(row.name)) continue;
    Exporter e = row.make(settings);
    if (e.observer) made.push_back(std::move(e));
    else std::cerr << "mcgrain: " << row.option << " " << row.unavailable << "\n";
  }
  return made;
}

int runBatch(const Options& options, std::vector<RunObserver*> observers) {
  BatchRefusal refusal;
  std::optional<BatchPlan> plan = planBatch(options, PathMapper(options.root), refusal);
  if (!plan) return fail(refusal.message, refusal.status);
  return runPlanned(options, *plan, std::move(observers));
}

int failPlan(const BatchRefusal& refusal) { return fail(refusal.message, refusal.status); }

int runPlanned(const Options& options, BatchPlan& plan, std::vector<RunObserver*> observers) {
  StdoutTextWindow window;
  SystemClock clock;
  auto prog = std::make_unique<Program>(window, clock, options.root, plan.config.seed);
  prog->config = plan.config;
  prog->params = plan.params;
  const bool USEDEF = plan.USEDEF;
  prog->restart = std::move(plan.restart);
  prog->restartFile = std::move(plan.restartFile);
  prog->restartCells = plan.restartCells;

  std::error_code ec;
  std::filesystem::create_directories(options.root, ec);
  if (!std::filesystem::is_directory(options.root))
    return fail("cannot use the folder " + options.root.string() +
                    (ec ? ": " + ec.message() : std::string()),
                kExitFailure);
  std::string lockError;
  const std::optional<RootLock> lock = RootLock::acquire(prog->files.paths(), lockError);
  if (!lock) return fail(lockError, kExitRootInUse);
  createWorkingDirectories(prog->files);

  // What a merge of replicas needs beside the result files: the record (read back by
  // --params) and the successes of every step.
  const std::filesystem::path paramsFile = options.root / kRunParamsFile;
  if (std::string e = replaceFile(paramsFile, runParamsText(plan.record, prog->config.seed,
                                                            engineName(prog->config.engine),
                                                            prog->config.boundary));
      !e.empty())
    return fail(paramsFile.string() + ": " + e, kExitFailure);
  const std::filesystem::path idFile = options.root / kRunIdFile;
  if (std::string e = replaceFile(idFile, prog->config.runId + "\n"); !e.empty())
    return fail(idFile.string() + ": " + e, kExitFailure);
  SuccessLog successes(options.root / kSuccessesFile);

  std::atomic<int> signal{0};
  StopOnClosedOutput closedOutput(prog->stopRequested, signal);
  prog->observers = std::move(observers);
  prog->observers.push_back(&closedOutput);
  prog->observers.push_back(&successes);
  try {
    StopOnSignal stop(prog->stopRequested, signal);
    GRAINVORT(USEDEF, *prog);
    prog->files.closeAll();
  } catch (const IoError& e) {
    return fail(e.what(), kExitFailure);
  } catch (const TallyError& e) {
    return fail(e.what(), kExitFailure);
  } catch (const std::exception& e) {
    return fail(e.what(), kExitFailure);
  }
  if (prog->run.stopped) {
    const int s = signal.load() ? signal.load() : SIGTERM;
    const std::string step = std::to_string(prog->run.MCSTEP - 1);
    return fail("stopped by " + signalName(s) + " after step " + step +
                    "; every file is complete" +
                    (prog->config.checkpointEvery > 0 && prog->run.MCSTEP > 1
                         ? ", and MC/restart/checkpoint.bin holds step " + step
                         : std::string()),
                128 + s);
  }
  std::cout.flush();
  return kExitFinished;
}

}  // namespace mc
