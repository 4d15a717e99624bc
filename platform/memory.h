// The machine's physical memory, for refusing a lattice that would not fit.
#pragma once

#include <cstdint>

namespace mc {

// Bytes of physical memory (0 when the system does not tell).
uint64_t physicalMemoryBytes();

}  // namespace mc
