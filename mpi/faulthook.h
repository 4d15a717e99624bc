// A fault planted for the tests of a run under mpirun: the environment variable
// MCGRAIN_TEST_FAULT="RANK:STEP:KIND" makes process RANK, at the STEP-th step the
// engine makes since its start (0: at the start, before the lattice is allocated),
// die by SIGKILL ("kill"), be refused an allocation ("alloc") or throw ("throw").
// Unset or unreadable, it plants nothing; nothing but the tests sets it.
#pragma once

#include <cstdint>
#include <string_view>

namespace mc {

struct FaultHook {
  enum class Kind { kNone, kKill, kAlloc, kThrow };
  Kind kind = Kind::kNone;
  int rank = -1;
  int32_t step = -1;

  // Fires the fault when it is planted for this process and step.
  void fire(int rankNow, int32_t stepNow) const;
};

FaultHook parseFaultHook(std::string_view text);
FaultHook faultHookFromEnvironment();

}  // namespace mc
