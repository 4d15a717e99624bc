// mcgrain: Monte Carlo simulation of normal grain growth in three dimensions.
// With --batch (or when no display is available) one calculation runs headless;
// otherwise the desktop program opens.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/ensemblemerge.h"
#include "app/exitstatus.h"
#include "app/replicas.h"
#include "app/options.h"
#include "app/processesrefusal.h"
#include "output/replicalist.h"

#ifdef MCGRAIN_MPI
#include "app/watchedsteps.h"
#include "mpi/runonprocesses.h"
#endif
#ifdef MCGRAIN_HAVE_GUI
#include "app/qt_desktop.h"
#include "app/qt_grainplots.h"
#include "app/qt_ensembleplot.h"
#include "app/qt_imagesaver.h"
#endif

namespace {

// The processes the program runs on: their number and what each has (none listed on
// one process), and an observer that tells the processes' watch the steps made.
struct Processes {
  int processes = 1;
  std::span<const mc::ProcessResources> resources;
  mc::RunObserver* steps = nullptr;
};

// A headless run: planned and checked, then its exports made, then carried out.
int batchWithExports(const mc::Options& options, int& argc, char** argv, const Processes& on) {
  const int processes = on.processes;
  // The stop signals are watched before any input is opened.
  mc::blockStopSignals();
  mc::SignalWatch watch;
  mc::BatchRefusal refusal;
  std::optional<mc::BatchPlan> plan = mc::planBatch(options, mc::PathMapper(options.root), refusal, processes);
  if (!plan) return mc::failPlan(refusal);
  // Threads not asked for are one per CPU of process 0, and no more than any process has.
  if (!options.threads)
    for (const mc::ProcessResources& r : on.resources) plan->config.threads = std::min(plan->config.threads, r.cpus);
  if (std::string why = mc::processesRefusal(*plan, processes, on.resources); !why.empty()) {
    std::cerr << "mcgrain: " << why << "\n";
    return mc::kExitParameter;
  }
  if (watch.signal() != 0) return mc::stoppedBeforeTheRun(watch);
  mc::ExportSettings settings;
  settings.grainConnectivity = plan->config.grainConnectivity;
  settings.grainMinVolume = plan->config.grainMinVolume;
  settings.echoToStderr = true;
  settings.grainsUncompressed = options.grainsUncompressed;
  settings.vtkAscii = options.vtkAscii;
#ifdef MCGRAIN_HAVE_GUI
  std::unique_ptr<QGuiApplication> app;
  if (plan->config.exports.contains("images")) {
    app = mc::ImageSaver::ensureGuiApplication(argc, argv);
    settings.makePictures = mc::pictureExporter;
    settings.grainsAnalysed = [](const mc::PathMapper& paths, std::shared_ptr<const mc::GrainViewData> d) {
      mc::saveGrainPlots(paths, *d);
    };
  }
#else
  (void)argc;
  (void)argv;
#endif
  const std::vector<mc::Exporter> exports = mc::commandLineExports(plan->config, settings);
  std::vector<mc::RunObserver*> observers;
  for (const mc::Exporter& e : exports) observers.push_back(e.observer.get());
  if (on.steps) observers.push_back(on.steps);
  return mc::runPlanned(options, *plan, std::move(observers), watch);
}

}  // namespace

static int runProgram(int argc, char** argv, const Processes& on) {
  const int processes = on.processes;
  // The report reaches a pipe or a file line by line, as it does a terminal: a
  // scheduler's log or a `tail -f` shows each step when it is done.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string error;
  auto options = mc::parseOptions(argc, argv, error);
  if (!options) {
    std::cerr << "mcgrain: " << error << "\nTry 'mcgrain --help'.\n";
    return mc::kExitUsage;
  }
  if (options->help) {
    std::cout << mc::usageText();
    return 0;
  }
  if (options->version) {
    std::cout << "mcgrain " MCGRAIN_VERSION "\n";
    return 0;
  }
  // Replicas and merges start or read whole runs of their own: one process does them.
  if (processes > 1 && (!options->batch || options->engine != mc::EngineKind::kParallel || options->replicas ||
                        options->mergeGiven)) {
    std::cerr << "mcgrain: on " << processes
              << " MPI processes only --batch --engine parallel runs (no --replicas or --merge); run one "
                 "process for the rest\n";
    return mc::kExitUsage;
  }
  if (options->replicas || options->mergeGiven) {
    // A reader of standard output that went away shows as a failed write, which ends
    // the ensemble or the merge with its message, not as a death by SIGPIPE. The
    // replicas' parent still takes a SIGPIPE sent to it as a stop signal.
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
    // The ensemble's growth picture, drawn offscreen; without the Qt build there is none.
#ifdef MCGRAIN_HAVE_GUI
    std::unique_ptr<QGuiApplication> pictureApp;
    mc::GrowthPicture picture = [&](const mc::Ensemble& e) {
      if (!pictureApp) pictureApp = mc::ImageSaver::ensureGuiApplication(argc, argv);
      return mc::ensembleGrowthPng(e);
    };
#else
    mc::GrowthPicture picture;
#endif
    if (options->replicas) return mc::runReplicas(*options, argc, argv, picture);
    std::optional<mc::FitWindow> window;
    if (options->fitSteps) window = mc::FitWindow{options->fitSteps->first, options->fitSteps->second};
    // A single replica root is also where its ensemble goes, unless --root says otherwise.
    std::filesystem::path out = options->root;
    if (!options->rootGiven && options->merge.size() == 1 &&
        std::holds_alternative<std::vector<std::filesystem::path>>(mc::readReplicaList(options->merge[0])))
      out = options->merge[0];
    return mc::mergeReplicas(options->merge, out, window, picture, false, options->completeOnly);
  }
  if (options->batch) return batchWithExports(*options, argc, argv, on);
#ifdef MCGRAIN_HAVE_GUI
  if (mc::displayAvailable()) {
    if (std::string e = mc::desktopOptionError(*options); !e.empty()) {
      std::cerr << "mcgrain: " << e << "\n";
      return 2;
    }
    return mc::runDesktop(*options, argc, argv);
  }
  std::cerr << "mcgrain: no display available; running headless\n";
  return batchWithExports(*options, argc, argv, on);
#else
  std::cerr << "mcgrain: the desktop program is not built here; running headless\n";
  return batchWithExports(*options, argc, argv, on);
#endif
}

// Under mpirun (in a build with MPI) process 0 runs the program and the others share
// its engine; otherwise it runs as one process.
int main(int argc, char** argv) {
#ifdef MCGRAIN_MPI
  return mc::runOnProcesses(argc, argv, mc::kExitUsage, mc::kExitFailure, [&](const mc::ProcessesRun& run) {
    std::optional<mc::WatchedSteps> steps;
    if (run.watch) steps.emplace(*run.watch);
    return runProgram(argc, argv, {run.processes, run.resources, steps ? &*steps : nullptr});
  });
#else
  return runProgram(argc, argv, {});
#endif
}
