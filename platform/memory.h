// The memory a run can really have, for refusing a lattice that would not fit: the
// smallest of the memory the system has available, what the process's control group
// still allows and what its address-space limit leaves, with the name of the one that
// binds, so that a refusal can say which limit it met.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mc {

// Bytes of physical memory (0 when the system does not tell).
uint64_t physicalMemoryBytes();

// A figure of memory and what it is, worded for a message: "available memory
// (MemAvailable)", "memory left below the cgroup's limit (memory.max)", "address
// space left below the limit (RLIMIT_AS)". bytes 0: nothing is known.
struct MemoryLimit {
  uint64_t bytes = 0;
  std::string what;
};

// What the process may still take beside what it holds, as the parts are read:
// `meminfo` the text of /proc/meminfo, `cgroupLeft` the room below the cgroup's limit
// and `addressLeft` that below RLIMIT_AS (UINT64_MAX each when there is no limit). The
// smallest of them; physical memory when MemAvailable is missing. bytes 0 when none is
// known.
MemoryLimit smallestMemoryLimit(std::string_view meminfo, uint64_t cgroupLeft, uint64_t addressLeft);

// smallestMemoryLimit of this process, read from /proc, the cgroup's files (version 2's
// memory.max and memory.current, or version 1's limit_in_bytes and usage_in_bytes, the
// group and each above it) and getrlimit.
MemoryLimit usableMemory();

}  // namespace mc
