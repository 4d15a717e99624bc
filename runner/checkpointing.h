// Checkpoints of the run in progress: the state after a completed step taken into a
// Checkpoint and written to "c:\MC\restart\checkpoint.bin" below the run's root; a
// checkpoint checked against the files it records; a run continued from one. A run
// continued from the checkpoint of step K writes, from step K + 1 on, exactly what the
// uninterrupted run writes, so its files end byte for byte the same.
#pragma once

#include <cstdint>
#include <string>

#include "checkpoint/checkpoint.h"
#include "runner/program.h"

namespace mc {

// The state after step `completed`; the connected files are written and forced to the
// disk first, so the lengths it records are on the disk before the checkpoint is.
Checkpoint captureCheckpoint(Program& prog, int32_t completed);

// The same checkpoint put in place of the previous one, its cells streamed from the
// engine's lattice to the file (no copy of the lattice is made).
void writeRunCheckpoint(Program& prog, int32_t completed);

// True when the step just completed is one to write a checkpoint after.
inline bool checkpointDue(int32_t every, int32_t MCSTEP) {
  return every > 0 && MCSTEP % every == 0;
}

// "" when every file the checkpoint records is one its parameter record connects on
// that unit, exists below the root and is at least as long as recorded; otherwise a
// one-line message naming the file. Only reads.
std::string checkpointFilesProblem(const Checkpoint& c, const PathMapper& paths);

// The checkpoint `c` of a run taken on to a later last step: only a run's last step
// writes the printable index tables (Indexout.dat), so the file goes back to where it
// stood before them, connected and not yet written, for the new last step to write.
void extendCheckpoint(Checkpoint& c, const RunParams& longer);

// After runStartDerive on the checkpoint's record: the derived quantities, the
// counters, the lattice (of the parallel engine, prepared here with the program's
// parallel settings, when the run uses it), the generator and the seeder as the
// checkpoint holds them;
// the result files connected again, cut back to their recorded lengths.
void resumeRun(const Checkpoint& c, Program& prog);

}  // namespace mc
