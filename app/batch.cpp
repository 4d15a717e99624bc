/*
 * Carries a planned run to its exit status. runBatch plans first, and the shorter runPlanned makes
 * a signal watch; both end in the runPlanned that takes a watch. That one moves the checkpoint and
 * lattice out of the plan into a Program, so a plan serves one run, then locks the root, writes
 * the record and identity, and hands control to GRAINVORT or analyseLattices. The signal watch and
 * the output observer share the Program's stop flag, so the cause of a stop is sorted out only
 * after the run returns.
 */
#include "app/batch.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <thread>

#include "app/batchplan.h"
#include "app/checkmessages.h"
#include "platform/memory.h"
#include "output/energylog.h"
#include "output/successlog.h"
#include "output/replicafolder.h"
#include "ensemble/runparamsfile.h"
#include "app/dialogtexts.h"
#include "app/exitstatus.h"
#include "app/mainprog.h"
#include "app/recordkeys.h"
#include "app/progressline.h"
#include "app/restartconflict.h"
#include "app/signalwatch.h"
#include "checkpoint/checkpointfile.h"
#include "platform/rootlock.h"
#include "platform/standardoutput.h"
#include "platform/tally.h"
#include "platform/usablecpus.h"
#include "runner/analyselattices.h"
#include "runner/checkfilenames.h"
#include "runner/checkpointing.h"
#include "runner/grainvort.h"

namespace mc {

namespace {

// Flushes std::cout first, so that report text still held there comes out ahead of the error line.
// The status is handed back unchanged, which lets callers write "return fail(...)".
int fail(const std::string& message, int status) {
  std::cout.flush();
  std::cerr << "mcgrain: " << message << "\n";
  return status;
}

// A write to standard output failed under the run (a pipe whose reader went away, a
// full disk): the run stops after the step, as on a failed file write, since its report
// can no longer be read whole.
class StopOnFailedOutput final : public RunObserver {
 public:
  explicit StopOnFailedOutput(std::atomic<bool>& stop) : stop_(stop) {}
  bool readsLatticeEveryStep() const override { return false; }
  void stepDone(const RunSnapshot&, int32_t) override {
    // The stream's error flag stays set once a write has failed, so one look per step is enough.
    // When a stop was already requested, failed_ stays false and the stop keeps its earlier cause.
    if (std::ferror(stdout) && !stop_.load()) {
      failed_.store(true);
      stop_.store(true);
    }
  }
  bool failed() const { return failed_.load(); }

 private:
  std::atomic<bool>& stop_;
  std::atomic<bool> failed_{false};
};

// The report on standard output, a line at a time; a progress line shown on the same
// terminal is taken away first, and drawn again after the next step.
class ReportWindow final : public TextWindow {
 public:
  // The progress line is kept only when standard output is a terminal; with the report sent to a
  // file or a pipe there is nothing on its screen to erase.
  explicit ReportWindow(ProgressLine* progress)
      : progress_(progress && ::isatty(STDOUT_FILENO) == 1 ? progress : nullptr) {}
  void writeLine(std::string_view line) override {
    if (progress_) progress_->erase();
    // The length is passed because a string_view need not end in a null. The flush after each line
    // brings a write failure out by the time stepDone looks for it.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  void clear() override {}

 private:
  ProgressLine* progress_;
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

// Call this before starting other threads: a new thread inherits the mask, but one already running
// keeps its own and could still take the signal.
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
  SignalWatch watch;
  return runPlanned(options, plan, std::move(observers), watch);
}

int stoppedBeforeTheRun(const SignalWatch& watch) {
  return fail("stopped by " + signalName(watch.signal()) + " before the run started; nothing was made",
              kExitSignalBase + watch.signal());
}

int runPlanned(const Options& options, BatchPlan& plan, std::vector<RunObserver*> observers,
               SignalWatch& watch) {
  if (watch.signal() != 0) return stoppedBeforeTheRun(watch);
  // The progress line of a single run, unless asked for none.
  const std::unique_ptr<ProgressLine> progress = options.quiet ? nullptr : ProgressLine::toStandardError();
  ReportWindow window(progress.get());
  SystemClock clock;
  auto prog = std::make_unique<Program>(window, clock, options.root, plan.config.seed);
  prog->config = plan.config;
  prog->params = plan.params;
  const bool USEDEF = plan.USEDEF;
  // restartCells only points into the mapped file, so restartFile has to move along with it to
  // keep those bytes mapped.
  prog->restart = std::move(plan.restart);
  prog->restartFile = std::move(plan.restartFile);
  prog->restartCells = plan.restartCells;
  prog->initial = std::move(plan.initial);

  std::error_code ec;
  std::filesystem::create_directories(options.root, ec);
  // The folder itself decides, not the error code: one that already exists will do, and ec only
  // adds the reason to the message.
  if (!std::filesystem::is_directory(options.root))
    return fail("cannot use the folder " + options.root.string() +
                    (ec ? ": " + ec.message() : std::string()),
                kExitFailure);
  std::string lockError;
  // Held in a local until the function returns, so it covers every write below. It comes before
  // the working directories and the record, so a root in use is refused with its files untouched.
  const std::optional<RootLock> lock = RootLock::acquire(prog->files.paths(), lockError);
  if (!lock) return fail(lockError, kExitRootInUse);
  createWorkingDirectories(prog->files);

  // What a merge of replicas needs beside the result files: the record (read back by
  // --params) and the successes of every step.
  const std::filesystem::path paramsFile = options.root / kRunParamsFile;
  // The extension line gets its newline here, and only when there is one; initialRecord already
  // ends its own lines.
  if (std::string e = replaceFile(paramsFile, runRecordFile(plan.record, prog->config) +
                                                   (plan.extension.empty() ? "" : plan.extension + "\n") + plan.initialRecord);
      !e.empty())
    return fail(paramsFile.string() + ": " + e, kExitFailure);
  const std::filesystem::path idFile = options.root / kRunIdFile;
  if (std::string e = replaceFile(idFile, prog->config.runId + "\n"); !e.empty())
    return fail(idFile.string() + ": " + e, kExitFailure);
  SuccessLog successes(options.root / kSuccessesFile);
  EnergyLog energy(plan.analyse.empty());

  StopOnFailedOutput failedOutput(prog->stopRequested);
  prog->observers = std::move(observers);
  prog->observers.push_back(&failedOutput);
  prog->observers.push_back(&successes);
  prog->observers.push_back(&energy);
  if (progress) prog->observers.push_back(progress.get());
  // The run is detached from the watch on every way out, before it goes away.
  struct Attached {
    SignalWatch& watch;
    // Locals are destroyed in reverse order, so this must stay declared below prog, which owns the
    // flag the watch points at.
    ~Attached() { watch.attach(nullptr); }
  } attached{watch};
  watch.attach(&prog->stopRequested);
  try {
    if (!plan.analyse.empty())
      analyseLattices(*prog, plan.analyse);
    else
      GRAINVORT(USEDEF, *prog);
    // Closing inside the try turns a failure here into a failed run; the messages below that call
    // every file complete rely on it.
    prog->files.closeAll();
  } catch (const IoError& e) {
    return fail(e.what(), kExitFailure);
  } catch (const TallyError& e) {
    return fail(e.what(), kExitFailure);
  } catch (const std::bad_alloc&) {
    // An allocation no table names (those that matter throw AllocationError, which
    // says what and how much).
    return fail("cannot allocate the memory the run needs: the system refused it", kExitFailure);
  } catch (const std::exception& e) {
    // Must stay the last handler: bad_alloc is a std::exception too and would lose its own wording
    // here.
    return fail(e.what(), kExitFailure);
  }
  // MCSTEP stands one past the last finished step: 41 here means step 40 was the last.
  const std::string step = std::to_string(prog->run.MCSTEP - 1);
  const int signal = watch.signal();
  // A signal outranks a failed write as the cause. Without one, a failure seen during the run or
  // at this last flush fails even a run that reached its end.
  if (signal == 0)
    if (const std::string why = flushStandardOutput(); !why.empty() || failedOutput.failed())
      return fail("standard output: cannot write the report (" + (why.empty() ? "a write failed" : why) +
                      ")" + (prog->run.stopped ? "; stopped after step " + step : std::string()) +
                      "; every file is complete",
                  kExitFailure);
  if (prog->run.stopped) {
    // A stop with neither a signal nor an output failure behind it is reported as SIGTERM, status
    // 128 + 15 = 143. The checkpoint is mentioned only when MCSTEP is above 1, since at 1 no step
    // has finished.
    const int s = signal ? signal : SIGTERM;
    return fail("stopped by " + signalName(s) + " after step " + step +
                    "; every file is complete" +
                    (prog->config.checkpointEvery > 0 && prog->run.MCSTEP > 1
                         ? ", and MC/restart/checkpoint.bin holds step " + step
                         : std::string()),
                128 + s);
  }
  // A signal that came too late to stop the run leaves run.stopped false, and the run counts as
  // finished.
  return kExitFinished;
}

}  // namespace mc
