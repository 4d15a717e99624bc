/*
 * Presents two sources of lattice values, the engine's box or a flat array of grain labels, as
 * readers that fill a run of sites on request. No values are gathered when the FileCells is made;
 * each call reads the source afresh. The readers do not check the range, so first plus the length
 * of out must not exceed sites().
 */
#include "output/filecells.h"

#include <algorithm>

namespace mc {

FileCells cellsOfView(const BoxView& view, int32_t NQ) {
  FileCells c;
  c.NX = view.NX;
  c.NY = view.NY;
  c.NZ = view.NZ;
  c.orientationMax = static_cast<uint32_t>(std::max(0, NQ));
  c.orientation = [view](int64_t first, std::span<uint32_t> out) {
    view.visit([&](const auto& box) {
      const int64_t NX = view.NX, NY = view.NY;
      std::size_t n = 0;
      int64_t s = first;
      while (n < out.size()) {
        // The rest of site s's X row, or what is left to fill.
        const int64_t row = s / NX;
        const auto i0 = static_cast<int32_t>(s - row * NX);
        // Box indices start at 1. With NX = 4 and NY = 3, site 13 lies in row 3 at i0 = 1, so the
        // first cell read is box(2, 1, 2).
        const auto j = static_cast<int32_t>(row % NY) + 1, k = static_cast<int32_t>(row / NY) + 1;
        const auto len = static_cast<int32_t>(std::min<int64_t>(NX - i0, static_cast<int64_t>(out.size() - n)));
        for (int32_t i = 0; i < len; ++i) out[n + static_cast<std::size_t>(i)] = static_cast<uint32_t>(box(i0 + i + 1, j, k));
        n += static_cast<std::size_t>(len);
        s += len;
      }
    });
  };
  return c;
}

FileCells cellsOfLabels(std::span<const int32_t> labels, std::span<const int32_t> orientationOfGrain,
                           int32_t grains, int32_t NX, int32_t NY, int32_t NZ, int32_t NQ) {
  FileCells c;
  c.NX = NX;
  c.NY = NY;
  c.NZ = NZ;
  c.orientationMax = static_cast<uint32_t>(std::max(0, NQ));
  c.grainIdMax = static_cast<uint32_t>(std::max(0, grains));
  // The spans are captured, not their contents, so both arrays must outlive the reader. Labels
  // start at 1 and index directly, hence orientationOfGrain needs grains + 1 entries.
  c.orientation = [labels, orientationOfGrain](int64_t first, std::span<uint32_t> out) {
    const int32_t* l = labels.data() + first;
    for (std::size_t n = 0; n < out.size(); ++n)
      out[n] = static_cast<uint32_t>(orientationOfGrain[static_cast<std::size_t>(l[n])]);
  };
  c.grainId = [labels](int64_t first, std::span<uint32_t> out) {
    const int32_t* l = labels.data() + first;
    for (std::size_t n = 0; n < out.size(); ++n) out[n] = static_cast<uint32_t>(l[n]);
  };
  return c;
}

}  // namespace mc
