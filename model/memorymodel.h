// What a run of the parallel engine will hold in memory, estimated from its parameter
// record before anything is allocated: the lattice in the cells its orientations need,
// the section tables of its output steps and the grain statistics' buffers, against the
// three quarters of the machine's memory a run may take. Only arithmetic: the callers
// word the refusals. The figures are those the engine and the analyses allocate.
#pragma once

#include <cstdint>
#include <string>

#include "model/runparams.h"

namespace mc {

// The side of the classic section tables (a box of at most 100 per side uses them).
inline constexpr int32_t kClassicSectionSide = 101;

// The section side a run's tables use: the classic side for a box smaller than it,
// otherwise the largest of NX, NY and NZ.
constexpr int32_t sectionTablesSide(int32_t NX, int32_t NY, int32_t NZ) {
  int32_t largest = NX > NY ? NX : NY;
  largest = largest > NZ ? largest : NZ;
  return largest < kClassicSectionSide ? kClassicSectionSide : largest;
}

// What the section tables are sized for. The sections are planes normal to z (NX x NY),
// y (NX x NZ) and x (NY x NZ): a box of at most the classic side keeps the classic
// fixed 101 x 101 grids; a larger one gets grids of the points of its largest section,
// each section laid out in them with its own stride. `sums` bounds the P + Q extents
// of a section (the table of diameters by extent sum).
struct SectionExtent {
  bool classic = true;
  uint64_t points = static_cast<uint64_t>(kClassicSectionSide) * kClassicSectionSide;
  int32_t sums = 2 * kClassicSectionSide;
  bool operator==(const SectionExtent&) const = default;
};
// The tables of the sections of a box of NX x NY x NZ (its sides at least 1).
constexpr SectionExtent largestSectionExtent(int32_t NX, int32_t NY, int32_t NZ) {
  const uint64_t x = static_cast<uint64_t>(NX), y = static_cast<uint64_t>(NY), z = static_cast<uint64_t>(NZ);
  uint64_t points = x * y;
  points = x * z > points ? x * z : points;
  points = y * z > points ? y * z : points;
  int32_t sums = NX + NY;
  sums = NX + NZ > sums ? NX + NZ : sums;
  sums = NY + NZ > sums ? NY + NZ : sums;
  return {false, points, sums};
}
constexpr SectionExtent sectionTablesExtent(int32_t NX, int32_t NY, int32_t NZ) {
  if (sectionTablesSide(NX, NY, NZ) == kClassicSectionSide) return {};
  return largestSectionExtent(NX, NY, NZ);
}

// The memory the tables of sections of `points` points take, in bytes: six int32
// grids, the per-grain tables of two entries per point (19 int32, 3 float and one byte
// table), the diameter tables (4 int32 and 2 float; `diameterPer` entries a point: two
// in the classic tables, one beyond them) and three float tables of one entry per point.
constexpr uint64_t analysisTablesBytes(uint64_t points, int diameterPer) {
  return points * (6 * 4 + 2 * (19 * 4 + 3 * 4 + 1) + static_cast<uint64_t>(diameterPer) * (4 * 4 + 2 * 4) +
                   3 * 4);
}
constexpr uint64_t analysisTablesBytes(const SectionExtent& e) {
  return analysisTablesBytes(e.points, e.classic ? 2 : 1);
}

// True when a record has output steps (NOUTPUT in 1..NITER): only then does a run
// analyse sections and hold their tables.
bool hasOutputSteps(const RunParams& p);

// Bytes of the parallel engine's lattice of this box: one ghost layer on every side,
// `cellBytes` (1 or 2) a cell.
constexpr uint64_t paddedLatticeBytes(int64_t NX, int64_t NY, int64_t NZ, int cellBytes) {
  return static_cast<uint64_t>((NX + 2) * (NY + 2) * (NZ + 2) * cellBytes);
}

// The bytes a site that the memory check counts for the grain statistics, the most the
// analysis counts for itself before it allocates on a step of tiny grains (the first
// output steps from a random start, 1.6 sites a grain: 29.8 bytes a site): the copy of
// the box and the previous step's labels (4 + 4), the labeller's orientation and first
// site per grain (8 a grain), the packed record of a grain of at most 16 sites (8 a
// grain), the count of sites that selects them (2 a grain) and the copies the next
// step's tracking takes (12 a grain). Coarser steps need far less (some 11 a site for
// grains of 30 sites); a step beyond grainBudgetBytes is skipped rather than exceed it.
inline constexpr uint64_t kGrainBytesPerSite = 32;

// What a parallel run of a record holds. Box sides below 0 count as 0.
struct RunMemory {
  int32_t NX = 0, NY = 0, NZ = 0;
  int cellBytes = 1;     // 2 when NQ > 255
  uint64_t lattice = 0;  // paddedLatticeBytes
  uint64_t tables = 0;   // the section tables; 0 without output steps
  uint64_t grains = 0;   // kGrainBytesPerSite a site of the box
};
RunMemory runMemory(const RunParams& p);

// The memory a run may take: three quarters of the machine's.
constexpr uint64_t allowedRunBytes(uint64_t memoryBytes) { return memoryBytes / 4 * 3; }

// The first part of a run that takes it beyond allowedRunBytes, in the order the check
// weighs them: the lattice alone, then (with `grains`) the lattice, the tables and the
// grain statistics, then the lattice and the tables. kNone when it fits or when
// `memoryBytes` is 0 (not known).
enum class MemoryShortfall { kNone, kLattice, kWithGrains, kWithTables };
MemoryShortfall memoryShortfall(const RunMemory& m, uint64_t memoryBytes, bool grains);

// What the grain statistics may hold, in bytes (the budget of the grain analysis): what
// the check allows them, three quarters of `memoryBytes` less the lattice and the
// section tables; at least kGrainBytesPerSite a site of the box. 0 (no bound) when
// `memoryBytes` is 0 (not known).
uint64_t grainBudgetBytes(const RunParams& p, uint64_t memoryBytes);

// What one of the processes of a run under mpirun has: the CPUs it may use, the memory
// it can have (the smallest of its limits, and what that figure is, for a message), the
// machine it runs on and that machine's available memory, which the processes with one
// machine key share.
struct ProcessResources {
  int cpus = 1;
  uint64_t memoryBytes = 0;  // 0: not known
  std::string memoryWhat;
  uint64_t machine = 0;
  uint64_t machineBytes = 0;  // 0: not known
  std::string machineWhat;
};

// What one process holds of a parallel run on several: its sub-box of sx x sy x sz
// sites with a layer of ghosts on every side (`cellBytes` a cell) and the copy of its
// sites in 32-bit cells that a gather of the box sends.
constexpr uint64_t processShareBytes(int64_t sx, int64_t sy, int64_t sz, int cellBytes) {
  return paddedLatticeBytes(sx, sy, sz, cellBytes) + 4 * static_cast<uint64_t>(sx * sy * sz);
}

// What process 0 holds beside its share when the box is gathered to it: the box in
// 32-bit cells and the pieces it is put together from, 8 bytes a site.
constexpr uint64_t gatheredBoxBytes(int64_t NX, int64_t NY, int64_t NZ) {
  return 8 * static_cast<uint64_t>(NX * NY * NZ);
}

}  // namespace mc
