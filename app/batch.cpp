#include "app/batch.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "app/checks.h"
#include "app/mainprog.h"
#include "app/dialogtexts.h"
#include "app/restartconflict.h"
#include "checkpoint/checkpointfile.h"
#include "runner/checkpointing.h"
#include "runner/grainvort.h"
#include "platform/tally.h"

namespace mc {

namespace {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

int fail(const std::string& message, int status = 1) {
  std::cout.flush();
  std::cerr << "mcgrain: " << message << "\n";
  return status;
}

// While it lives, an interrupt or termination signal ends the run after the step in
// progress, so that every file is complete and closed, instead of killing the process
// with buffered lines unwritten. The signals are taken by a watching thread.
class StopOnSignal {
 public:
  explicit StopOnSignal(std::atomic<bool>& stop) : stop_(stop) {
    set_ = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
    watcher_ = std::thread([this] {
      const timespec wait{0, 100'000'000};
      while (!done_.load()) {
        if (sigtimedwait(&set_, nullptr, &wait) > 0) stop_.store(true);
      }
    });
  }
  ~StopOnSignal() {
    done_.store(true);
    watcher_.join();
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

 private:
  std::atomic<bool>& stop_;
  std::atomic<bool> done_{false};
  sigset_t set_{}, old_{};
  std::thread watcher_;
};

// The checkpoint a continued run starts from, checked against the options and the
// files below the root before anything is written; `status` is the exit status of a
// refusal, whose message goes to `error`.
std::optional<Checkpoint> checkedRestart(const Options& options, std::string& error,
                                         int& status) {
  const std::string file = options.restart->string();
  status = 1;
  std::optional<Checkpoint> c;
  try {
    c = loadCheckpoint(*options.restart, file);
  } catch (const IoError& e) {
    error = e.what();
    return std::nullopt;
  }
  if (c->engine != EngineKind::kExact) {
    error = file + ": holds a run of the " + engineName(c->engine) +
            " engine, which the exact engine cannot continue";
    return std::nullopt;
  }
  if (std::string e = checkRunParams(c->params); !e.empty()) {
    error = file + ": its parameters cannot run: " + e;
    return std::nullopt;
  }
  if (std::string e = restartConflict(options, *c, file); !e.empty()) {
    error = e;
    status = 2;
    return std::nullopt;
  }
  if (std::string e = checkpointFilesProblem(*c, PathMapper(options.root)); !e.empty()) {
    error = file + ": " + e;
    return std::nullopt;
  }
  return c;
}

// The run itself, once every check has passed.
int runChecked(bool USEDEF, Program& prog) {
  try {
    StopOnSignal stop(prog.stopRequested);
    GRAINVORT(USEDEF, prog);
    prog.files.closeAll();
    if (prog.stopRequested.load()) return fail("the run was stopped by a signal", 130);
  } catch (const IoError& e) {
    return fail(e.what());
  } catch (const TallyError& e) {
    return fail(e.what());
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  std::cout.flush();
  return 0;
}

}  // namespace

void blockStopSignals() {
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int runBatch(const Options& options, std::vector<RunObserver*> observers) {
  std::optional<Checkpoint> restart;
  if (options.restart) {
    std::string error;
    int status = 1;
    restart = checkedRestart(options, error, status);
    if (!restart) return fail(error, status);
  }

  std::error_code ec;
  std::filesystem::create_directories(options.root, ec);
  if (!std::filesystem::is_directory(options.root))
    return fail("cannot use the folder " + options.root.string() +
                (ec ? ": " + ec.message() : std::string()));

  StdoutTextWindow window;
  SystemClock clock;
  auto prog = std::make_unique<Program>(window, clock, options.root, options.seed);
  prog->observers = std::move(observers);
  prog->checkpointEvery =
      options.checkpointEvery.value_or(restart ? restart->checkpointEvery : 0);
  if (restart) {
    // The record comes from the checkpoint, which the options were checked against.
    prog->restart = std::move(restart);
    createWorkingDirectories(prog->files);
    return runChecked(false, *prog);
  }

  // "Run Code" starts from the dialogs' texts, "Run Default" from the built-in table;
  // settings go on top. With settings the table is loaded here, since the run would
  // otherwise copy it over them.
  bool USEDEF = options.useDefault;
  if (!USEDEF)
    storeDialogDefaults(prog->params);
  else if (!options.settings.empty()) {
    loadBuiltinTable(prog->params);
    USEDEF = false;
  }
  for (const auto& [name, value] : options.settings)
    if (std::string e = applySetting(prog->params, name, value); !e.empty()) return fail(e);

  RunParams probe = prog->params;
  if (USEDEF) loadBuiltinTable(probe);
  if (std::string e = checkRunParams(probe); !e.empty()) return fail(e);

  createWorkingDirectories(prog->files);
  return runChecked(USEDEF, *prog);
}

}  // namespace mc
