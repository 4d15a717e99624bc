/*
 * Estimates a run's bytes from its record and weighs them against the allowed share of memory.
 * runMemory() gives the three parts; memoryShortfall() compares their sums with the allowance, and
 * grainBudgetBytes() takes what lattice and tables leave over.
 */
#include "model/memorymodel.h"

#include <algorithm>

namespace mc {

RunMemory runMemory(const RunParams& p) {
  RunMemory m;
  const int32_t NQ = integerForm(p.param(kNQ));
  m.NX = std::max(0, integerForm(p.param(kNX)));
  m.NY = std::max(0, integerForm(p.param(kNY)));
  m.NZ = std::max(0, integerForm(p.param(kNZ)));
  // One byte holds 0 to 255, so NQ 256 is the first to need two.
  m.cellBytes = NQ > 255 ? 2 : 1;
  m.lattice = paddedLatticeBytes(m.NX, m.NY, m.NZ, m.cellBytes);
  // Output steps add the section analysis, whose tables a large box sizes by the
  // points of its largest section.
  m.tables = hasOutputSteps(p) ? analysisTablesBytes(sectionTablesExtent(m.NX, m.NY, m.NZ)) : 0;
  // Widened before multiplying: 2048 sites a side make 2^33 sites, beyond 32 bits.
  m.grains = kGrainBytesPerSite * static_cast<uint64_t>(m.NX) * static_cast<uint64_t>(m.NY) *
             static_cast<uint64_t>(m.NZ);
  return m;
}

bool hasOutputSteps(const RunParams& p) {
  const int32_t NITER = integerForm(p.param(kNITER)), NOUTPUT = integerForm(p.param(kNOUTPUT));
  return NOUTPUT >= 1 && NOUTPUT <= NITER;
}

MemoryShortfall memoryShortfall(const RunMemory& m, uint64_t memoryBytes, bool grains) {
  if (memoryBytes == 0) return MemoryShortfall::kNone;
  const uint64_t allowed = allowedRunBytes(memoryBytes);
  if (m.lattice > allowed) return MemoryShortfall::kLattice;
  // Weighed before the tables alone, so with `grains` set kWithTables is not reached.
  if (grains && m.lattice + m.tables + m.grains > allowed) return MemoryShortfall::kWithGrains;
  if (m.lattice + m.tables > allowed) return MemoryShortfall::kWithTables;
  return MemoryShortfall::kNone;
}

uint64_t grainBudgetBytes(const RunParams& p, uint64_t memoryBytes) {
  if (memoryBytes == 0) return 0;
  const RunMemory m = runMemory(p);
  const uint64_t allowed = allowedRunBytes(memoryBytes);
  // The comparison keeps the unsigned subtraction from wrapping below zero.
  return std::max(m.grains, allowed > m.lattice + m.tables ? allowed - m.lattice - m.tables : 0);
}

}  // namespace mc
