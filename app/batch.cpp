#include "app/batch.h"

#include <iostream>
#include <memory>

#include "engine/grainvort.h"

namespace mc {

int runBatch(const Options& options, std::vector<RunObserver*> observers) {
  StdoutTextWindow window;
  SystemClock clock;
  auto prog = std::make_unique<Program>(window, clock, options.root, options.seed);
  prog->observers = std::move(observers);
  try {
    GRAINVORT(options.useDefault, *prog);
  } catch (const std::exception& e) {
    std::cerr << "mcgrain: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace mc
