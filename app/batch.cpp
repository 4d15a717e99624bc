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
  void stepDone(const Program&, int32_t) override {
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

// The checkpoint a continued run starts from, checked against the options and the
// files below the root before anything is written. On a refusal: nothing, with the
// message in `error` and the exit status in `status`.
std::optional<Checkpoint> checkedRestart(const Options& options, const PathMapper& paths,
                                         std::string& error, int& status,
                                         std::shared_ptr<const MappedCheckpoint>& mapped,
                                         std::span<const uint8_t>& cells) {
  const std::string file = options.restart->string();
  status = kExitFailure;
  std::optional<Checkpoint> c;
  try {
    // Mapped once and read once: the checks go over the file's pages in one pass, and
    // the cells stay there until the run restores them into its lattice.
    auto map = std::make_shared<const MappedCheckpoint>(*options.restart, file);
    // The record and the box stand before the cells: a lattice that would not fit the
    // memory is refused on them alone, before the cells are read or anything is made.
    if (const auto head = peekCheckpoint(map->bytes());
        head && head->engine == EngineKind::kParallel &&
        optionCheckMessage(head->params, kMaxParallelSide).empty())
      if (std::string e = parallelCheckMessage(head->params, physicalMemoryBytes(),
                                              options.exports.contains("grains"));
          !e.empty()) {
        error = file + ": " + e;
        status = kExitParameter;
        return std::nullopt;
      }
    // The pages go back as the pass leaves them, and the run reads the cells again
    // from the page cache as it restores them, plane by plane.
    std::size_t released = 0;
    c = decodeCheckpoint(map->bytes(), false, &cells, [&](std::size_t done) {
      map->release(released, done);
      released = done;
    });
    map->release(map->bytes().size());
    mapped = std::move(map);
  } catch (const IoError& e) {
    error = e.what();
    return std::nullopt;
  } catch (const CheckpointError& e) {
    error = file + ": " + e.what();
    return std::nullopt;
  }
  if (c->engine != EngineKind::kExact && c->engine != EngineKind::kParallel) {
    error = file + ": holds a run of the " + engineName(c->engine) +
            " engine, which this program does not have";
    return std::nullopt;
  }
  const bool parallel = c->engine == EngineKind::kParallel;
  if (std::string e = optionCheckMessage(c->params, parallel ? kMaxParallelSide : kMaxExactSide);
      !e.empty()) {
    error = file + ": its parameters cannot run: " + e;
    return std::nullopt;
  }
  if (const auto bad = checkFileNames(c->params, paths)) {
    error = file + ": its file name " + optionFieldName(DialogField::kName, bad->slot) + " \"" +
            printable(bad->name) + "\" " + bad->reason;
    return std::nullopt;
  }
  if (std::string e = restartConflict(options, *c, file); !e.empty()) {
    error = e;
    status = kExitUsage;
    return std::nullopt;
  }
  if (parallel)
    if (std::string e = parallelCheckMessage(c->params, physicalMemoryBytes(),
                                              options.exports.contains("grains"));
        !e.empty()) {
      error = file + ": " + e;
      status = kExitParameter;
      return std::nullopt;
    }
  if (std::string e = checkpointFilesProblem(*c, paths); !e.empty()) {
    error = file + ": " + e;
    return std::nullopt;
  }
  return c;
}

}  // namespace

int engineThreads(const Options& options) {
  return options.threads ? *options.threads : std::clamp(usableCpus(), 1, kMaxThreads);
}

void blockStopSignals() {
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

BatchCheck checkBatchRecord(const Options& options) {
  RunParams probe;
  if (options.useDefault) loadBuiltinTable(probe);
  else storeDialogDefaults(probe);
  for (const auto& [name, value] : options.settings)
    if (const SettingError e = applySetting(probe, name, value); e)
      return {e.message, e.unknownName ? kExitUsage : kExitParameter};
  if (std::string e = optionCheckMessage(probe); !e.empty()) return {e, kExitParameter};
  if (const auto bad = checkFileNames(probe, PathMapper(options.root)))
    return {optionFieldName(DialogField::kName, bad->slot) + ": \"" + printable(bad->name) + "\" " + bad->reason,
            kExitParameter};
  return {};
}

std::vector<Exporter> commandLineExports(const Options& options, const ExportSettings& settings) {
  std::vector<Exporter> made;
  for (const ExportRow& row : exportRows()) {
    if (!options.exports.contains(row.name)) continue;
    Exporter e = row.make(settings);
    if (e.observer) made.push_back(std::move(e));
    else std::cerr << "mcgrain: " << row.option << " " << row.unavailable << "\n";
  }
  return made;
}

int runBatch(const Options& options, std::vector<RunObserver*> observers) {
  StdoutTextWindow window;
  SystemClock clock;
  auto prog = std::make_unique<Program>(window, clock, options.root, options.seed);
  prog->parallelSettings.threads = engineThreads(options);

  bool USEDEF = options.useDefault;
  RunParams record;                     // what the run will use, for run.params
  std::optional<uint32_t> recordSeed = options.seed;
  if (options.restart) {
    // A continued run takes its record from the checkpoint; the options may only agree.
    std::string error;
    int status = kExitFailure;
    std::shared_ptr<const MappedCheckpoint> mapped;
    std::span<const uint8_t> cells;
    std::optional<Checkpoint> c =
        checkedRestart(options, prog->files.paths(), error, status, mapped, cells);
    if (!c) return fail(error, status);
    USEDEF = false;
    if (c->engine == EngineKind::kParallel) {
      prog->parallelEngine = true;
      prog->parallelSettings.boundary = c->boundary;
    }
    prog->checkpointEvery = options.checkpointEvery.value_or(c->checkpointEvery);
    record = c->params;
    recordSeed = c->seeder.seed;
    prog->restart = std::move(c);
    prog->restartFile = std::move(mapped);
    prog->restartCells = cells;
  } else {
    // "Run Code" starts from the dialogs' texts, "Run Default" from the built-in table;
    // settings go on top. With settings the table is loaded here, since the run would
    // otherwise copy it over them.
    if (!USEDEF)
      storeDialogDefaults(prog->params);
    else if (!options.settings.empty()) {
      loadBuiltinTable(prog->params);
      USEDEF = false;
    }
    for (const auto& [name, value] : options.settings)
      if (const SettingError e = applySetting(prog->params, name, value); e)
        return fail(e.message, e.unknownName ? kExitUsage : kExitParameter);

    // Everything is checked before the root or any file is made.
    RunParams probe = prog->params;
    if (USEDEF) loadBuiltinTable(probe);
    const bool parallel = options.engine == EngineKind::kParallel;
    if (std::string e = optionCheckMessage(probe, parallel ? kMaxParallelSide : kMaxExactSide);
        !e.empty())
      return fail(e, kExitParameter);
    if (const auto bad = checkFileNames(probe, prog->files.paths()))
      return fail(optionFieldName(DialogField::kName, bad->slot) + ": \"" + printable(bad->name) +
                      "\" " + bad->reason,
                  kExitParameter);
    if (parallel) {
      if (std::string e = parallelCheckMessage(probe, physicalMemoryBytes(),
                                              options.exports.contains("grains"));
          !e.empty())
        return fail(e, kExitParameter);
      prog->parallelEngine = true;
      prog->parallelSettings.boundary =
          options.periodic ? Boundary::kPeriodic : Boundary::kClamped;
    }
    prog->checkpointEvery = options.checkpointEvery.value_or(0);
    record = probe;
  }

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
  if (std::string e = replaceFile(paramsFile, runParamsText(record, recordSeed,
                                          prog->parallelEngine ? "parallel" : "exact",
                                          prog->parallelEngine ? prog->parallelSettings.boundary
                                                               : Boundary::kClamped));
      !e.empty())
    return fail(paramsFile.string() + ": " + e, kExitFailure);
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
                    (prog->checkpointEvery > 0 && prog->run.MCSTEP > 1
                         ? ", and MC/restart/checkpoint.bin holds step " + step
                         : std::string()),
                128 + s);
  }
  std::cout.flush();
  return kExitFinished;
}

}  // namespace mc
