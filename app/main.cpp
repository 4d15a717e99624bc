// mcgrain: Monte Carlo simulation of normal grain growth in three dimensions.
// With --batch (or when no display is available) one calculation runs headless;
// otherwise the desktop program opens.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/ensemblemerge.h"
#include "app/exitstatus.h"
#include "output/grainexport.h"
#include "app/replicas.h"
#include "app/options.h"
#include "output/vtkexport.h"

#ifdef MCGRAIN_HAVE_GUI
#include "app/qt_desktop.h"
#include "app/qt_grainplots.h"
#include "app/qt_ensembleplot.h"
#include "app/qt_imagesaver.h"
#endif

namespace {

// A headless run with the exports asked for on the command line.
int batchWithExports(const mc::Options& options, int& argc, char** argv) {
  mc::blockStopSignals();
  std::vector<mc::RunObserver*> observers;
  mc::VtkExporter vtk;
  if (options.vtk) observers.push_back(&vtk);
  mc::GrainExporter grains(static_cast<mc::Connectivity>(options.grainConnectivity));
  grains.setEchoToStderr(true);
  if (options.grains) observers.push_back(&grains);
#ifdef MCGRAIN_HAVE_GUI
  std::unique_ptr<QGuiApplication> app;
  mc::ImageSaver images;
  if (options.images) {
    app = mc::ImageSaver::ensureGuiApplication(argc, argv);
    observers.push_back(&images);
    grains.onAnalysed = [](const mc::PathMapper& paths, std::shared_ptr<const mc::GrainViewData> d) {
      mc::saveGrainPlots(paths, *d);
    };
  }
#else
  (void)argc;
  (void)argv;
  if (options.images) std::cerr << "mcgrain: --images needs the Qt build; no pictures\n";
#endif
  return mc::runBatch(options, std::move(observers));
}

}  // namespace

int main(int argc, char** argv) {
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
  if (options->replicas || options->mergeGiven) {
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
    return mc::mergeReplicas(options->merge, options->root, window, picture);
  }
  if (options->batch) return batchWithExports(*options, argc, argv);
#ifdef MCGRAIN_HAVE_GUI
  if (mc::displayAvailable()) {
    if (std::string e = mc::desktopOptionError(*options); !e.empty()) {
      std::cerr << "mcgrain: " << e << "\n";
      return 2;
    }
    return mc::runDesktop(*options, argc, argv);
  }
  std::cerr << "mcgrain: no display available; running headless\n";
  return batchWithExports(*options, argc, argv);
#else
  std::cerr << "mcgrain: the desktop program is not built here; running headless\n";
  return batchWithExports(*options, argc, argv);
#endif
}
