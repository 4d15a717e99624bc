// One execution of the program: the run parameter record, the connected files, the
// lattice, the random generator and every fixed table the routines use. Routines take
// the parts they need by reference; nothing lives in globals, so two executions can
// exist side by side (in tests, for instance).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "app/runparams.h"
#include "engine/lattice.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/textwindow.h"
#include "statistics/averages.h"

namespace mc {

struct Program {
  Program(TextWindow& w, Clock& c, std::filesystem::path root, std::optional<uint32_t> seed)
      : files(PathMapper(std::move(root))), window(w), clock(c), seeder(seed, c) {}

  RunParams params;
  Files files;
  TextWindow& window;
  Clock& clock;
  Seeder seeder;
  Lecuyer rng;
  Lattice IQ;
  float DAVG = 0.0f;
  AnalysisTables analysis;
  // Set from another thread to end a run after the step in progress.
  std::atomic<bool> stopRequested{false};
};

}  // namespace mc
