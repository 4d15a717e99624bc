// What process 0 of a run under mpirun tells the other processes, which follow its
// engine: one fixed-size message broadcast before every collective the engine makes.
// Invariant: every process sees the same commands in the same order, so the
// collectives of the engine (start, step, measurement, gather) match on every process.
#pragma once

#include <cstdint>
#include <type_traits>

#include <mpi.h>

#include "engine/runstate.h"
#include "model/crystalsettings.h"
#include "model/runparams.h"
#include "parallel/parallelsettings.h"
#include "platform/random.h"

namespace mc {

// kRestore: as kStart, with the box scattered from process 0 in place of the random
// fill (mpi/mpiengine.h).
enum class RunCommandKind : int32_t { kStart, kStep, kMeasure, kGather, kRelease, kEnd, kRestore };

struct RunCommand {
  RunCommandKind kind = RunCommandKind::kEnd;
  // kStart: the box, the site rule's quantities and the engine's settings.
  int32_t NX = 0, NY = 0, NZ = 0, NQ = 0, NNEIGH = 0;
  float MISPAR = 0.0f, DTHETA = 0.0f, BETAJ = 0.0f;
  int32_t IPLANE[6] = {};
  int32_t boundary = 0, threads = 1, blockSide = 0, rounds = 0;
  // kStart, kRestore: the orientation model, texture, particles and their seed, from
  // which every process builds the same orientation table and particle sites (plain
  // values, so the command stays one block of bytes).
  CrystalSettings crystals;
  // kStart, kStep: the seeder's pair; kStep, kMeasure: the step; kEnd: the exit status.
  SeedPair seed;
  int32_t MCSTEP = 0;
  int32_t status = 0;
};
// Broadcast as bytes between processes of the same program.
static_assert(std::is_trivially_copyable_v<RunCommand>);

inline RunCommand commandOf(RunCommandKind kind) {
  RunCommand c;
  c.kind = kind;
  return c;
}

// Collective: process 0's command `c` on every process of `world`.
inline void broadcastCommand(RunCommand& c, MPI_Comm world) {
  MPI_Bcast(&c, static_cast<int>(sizeof c), MPI_BYTE, 0, world);
}

// The part of the record the processes other than 0 need: the box, NQ and the measured
// planes.
inline RunParams paramsOf(const RunCommand& c) {
  RunParams p;
  p.NX = c.NX;
  p.NY = c.NY;
  p.NZ = c.NZ;
  p.NQ = c.NQ;
  for (int n = 0; n < 6; ++n) p.IPLANE[static_cast<std::size_t>(n)] = c.IPLANE[n];
  return p;
}

inline RunState ruleOf(const RunCommand& c) {
  RunState run;
  run.NNEIGH = c.NNEIGH;
  run.MISPAR = c.MISPAR;
  run.DTHETA = c.DTHETA;
  run.BETAJ = c.BETAJ;
  return run;
}

inline ParallelSettings settingsOf(const RunCommand& c) {
  return {static_cast<Boundary>(c.boundary), c.threads, c.blockSide, c.rounds};
}

}  // namespace mc
