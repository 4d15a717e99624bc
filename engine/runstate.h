// The state of one simulation run: the quantities derived from the run parameters at
// run start, the counters of the run and the per-attempt neighbour list. Arrays that
// the program counts from 1 keep an unused entry 0.
#pragma once

#include <array>
#include <cstdint>

namespace mc {

// Neighbour offsets (di, dj, dk) of list entry n = 1..26: di outermost, dk innermost,
// (0, 0, 0) left out. Entry 0 is unused.
inline constexpr int kMaxNeighbours = 26;
// A table over the neighbour-list entries 1..26 (entry 0 unused).
using NeighbourTable = std::array<int32_t, kMaxNeighbours + 1>;

struct NeighbourOffset {
  int8_t di, dj, dk;
};
inline constexpr std::array<NeighbourOffset, kMaxNeighbours + 1> kNeighbourOffsets = [] {
  std::array<NeighbourOffset, kMaxNeighbours + 1> t{};
  int n = 1;
  for (int di = -1; di <= 1; ++di)
    for (int dj = -1; dj <= 1; ++dj)
      for (int dk = -1; dk <= 1; ++dk)
        if (di != 0 || dj != 0 || dk != 0)
          t[n++] = {static_cast<int8_t>(di), static_cast<int8_t>(dj), static_cast<int8_t>(dk)};
  return t;
}();

struct RunState {
  int32_t NNEIGH = 0;
  float MISPAR = 0.0f;
  float DTHETA = 0.0f;
  float EBOND = 0.0f;
  float BETAJ = 0.0f;
  int32_t NSITES = 0;
  int64_t NSUCC = 0;  // a long run at the largest box passes the 32-bit range
  int32_t NOUT = 0;
  int32_t MCSTEP = 0;
  bool stopped = false;  // the run ended on a request before its last step
  int32_t NSTART = 1;
  int32_t ITIME0 = 0;
  NeighbourTable NBI{}, NBJ{}, NBK{};
  NeighbourTable PTAB{};
};

}  // namespace mc
