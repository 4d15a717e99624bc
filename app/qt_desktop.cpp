#include "app/qt_desktop.h"

#include <iostream>

#include "app/batch.h"

namespace mc {

int runDesktop(const Options& options, int, char**) {
  std::cerr << "mcgrain: the desktop window is not built yet; running headless\n";
  return runBatch(options);
}

}  // namespace mc
