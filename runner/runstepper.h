// A run started and stepped one step at a time: the record checked and derived, the
// engine made and its initial structure drawn, then each step from the seeder's pair of
// that step. GRAINVORT runs its whole run through these parts, so a driver that steps on
// demand holds after N steps the lattice a whole run holds after step N.
#pragma once

#include "runner/program.h"

namespace mc {

// Checks the record (runnable with the configuration's engine) and derives the run's
// quantities. Throws what requireRunnable throws.
void prepareRun(Program& prog);

// Sizes the output step's section tables for the run's box (the classic ones when it
// has no output steps).
void sizeRunTables(Program& prog);

// Drops the last run's engine and makes the one the configuration names, on the
// program's lattice and thread team.
Engine& makeRunEngine(Program& prog);

// Tells every observer that the run has ended on a fault; a fault of an observer's own
// is dropped, so that the first one is the one reported.
void tellRunAborted(const Program& prog);

// Fixes the seed of a new run's crystal orientations and particles (their own stream)
// from the run's seed or, without one, from the clock; a classic run has none.
void drawCrystalSeed(Program& prog);

// A new run on the engine just made: its counters and the random initial structure
// from the seeder's pair of step 0, or, with prog.initial, that lattice (the pair of
// step 0 is drawn all the same, so that the seeds of the steps do not change). Throws
// std::invalid_argument when the lattice does not fit the record's box and NQ.
void startNewRun(Program& prog);

// The Monte Carlo step run.MCSTEP on the engine, from the seeder's pair of that step.
void stepRun(Program& prog);

}  // namespace mc
