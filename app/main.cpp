// mcgrain: Monte Carlo simulation of normal grain growth in three dimensions.
// With --batch (or when no display is available) one calculation runs headless;
// otherwise the desktop program opens.
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/batch.h"
#include "app/options.h"

#ifdef MCGRAIN_HAVE_GUI
#include "app/qt_desktop.h"
#endif

int main(int argc, char** argv) {
  std::string error;
  auto options = mc::parseOptions(argc, argv, error);
  if (!options) {
    std::cerr << "mcgrain: " << error << "\n" << mc::usageText();
    return 2;
  }
  if (options->help) {
    std::cout << mc::usageText();
    return 0;
  }
  if (options->version) {
    std::cout << "mcgrain 1.1\n";
    return 0;
  }
  if (options->batch) return mc::runBatch(*options);
#ifdef MCGRAIN_HAVE_GUI
  return mc::runDesktop(*options, argc, argv);
#else
  std::cerr << "mcgrain: the desktop program is not built here; running headless\n";
  return mc::runBatch(*options);
#endif
}
