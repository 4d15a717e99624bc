#include "engine/boundaryenergy.h"

#include <vector>

#include "engine/runstate.h"

namespace mc {

namespace {

// The bonds from the sites of plane k to their neighbours at the 13 offsets after
// (0, 0, 0) in list order: each pair of neighbours is reached once from one of its ends.
template <class Cell>
int64_t planeBonds(const TypedBox<Cell>& box, int32_t k, int32_t NX, int32_t NY, int32_t NZ, Boundary b,
                   const BondWeights& w) {
  int64_t e = 0;
  for (int n = 14; n <= kMaxNeighbours; ++n) {
    const NeighbourOffset o = kNeighbourOffsets[n];
    const int32_t nk = k + o.dk;
    if (b == Boundary::kClamped && (nk < 1 || nk > NZ)) continue;
    const int32_t kk = neighbourCoord(b, k, o.dk, NZ);
    for (int32_t j = 1; j <= NY; ++j) {
      const int32_t nj = j + o.dj;
      if (b == Boundary::kClamped && (nj < 1 || nj > NY)) continue;
      const int32_t jj = neighbourCoord(b, j, o.dj, NY);
      for (int32_t i = 1; i <= NX; ++i) {
        const int32_t ni = i + o.di;
        if (b == Boundary::kClamped && (ni < 1 || ni > NX)) continue;
        e += w(box(i, j, k), box(neighbourCoord(b, i, o.di, NX), jj, kk));
      }
    }
  }
  return e;
}

}  // namespace

int64_t boundaryEnergy(const BoxView& box, Boundary b, const BondWeights& w, ThreadTeam* team) {
  if (box.NX < 1 || box.NY < 1 || box.NZ < 1) return 0;
  std::vector<int64_t> planes(static_cast<std::size_t>(box.NZ), 0);
  const auto count = [&](int32_t p) {
    box.visit([&](const auto& typed) {
      planes[static_cast<std::size_t>(p)] = planeBonds(typed, p + 1, box.NX, box.NY, box.NZ, b, w);
    });
  };
  if (team)
    team->run(box.NZ, count);
  else
    for (int32_t p = 0; p < box.NZ; ++p) count(p);
  int64_t e = 0;
  for (int64_t x : planes) e += x;
  return e;
}

}  // namespace mc
