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
#include "app/successlog.h"
#include "ensemble/replicafolder.h"
#include "ensemble/runparamsfile.h"
#include "app/dialogtexts.h"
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

}  // namespace

void blockStopSignals() {
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::string checkBatchRecord(const Options& options) {
  RunParams probe;
  if (options.useDefault) loadBuiltinTable(probe);
  else storeDialogDefaults(probe);
  for (const auto& [name, value] : options.settings)
    if (std::string e = applySetting(probe, name, value); !e.empty()) return e;
  return checkRunParams(probe);
}

int runBatch(const Options& options, std::vector<RunObserver*> observers) {
  std::error_code ec;
  std::filesystem::create_directories(options.root, ec);
  if (!std::filesystem::is_directory(options.root))
    return fail("cannot use the folder " + options.root.string() +
                (ec ? ": " + ec.message() : std::string()));

  StdoutTextWindow window;
  SystemClock clock;
  auto prog = std::make_unique<Program>(window, clock, options.root, options.seed);
  prog->observers = std::move(observers);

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

  // What a merge of replicas needs beside the result files: the record (read back by
  // --params) and the successes of every step.
  if (std::string e = writeAside(options.root / kRunParamsFile, runParamsText(probe, options.seed));
      !e.empty())
    return fail(e);
  SuccessLog successes(options.root / kSuccessesFile);
  prog->observers.push_back(&successes);

  try {
    StopOnSignal stop(prog->stopRequested);
    GRAINVORT(USEDEF, *prog);
    prog->files.closeAll();
    if (prog->stopRequested.load()) return fail("the run was stopped by a signal", 130);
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

}  // namespace mc
