/*
 * Counts unlike neighbours of a box by the angle between them. DisorientationClasses turns two
 * orientations into a class, from a table when NQ is small enough; misorientationCounts walks the
 * box with three plane buffers and asks it for each pair that counts, and lowAngleFraction sums
 * the result up.
 */
#include "output/misorientationcounts.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace mc {

namespace {

// Cuts to whole degrees, so 14.9 is class 14; the clamp puts 180 into class 179.
int classOf(double degrees) { return std::clamp(static_cast<int>(degrees), 0, 179); }

}  // namespace

DisorientationClasses::DisorientationClasses(const CrystalWeights& w)
    : w_(w), stride_(static_cast<std::size_t>(w.NQ()) + 1) {
  // Above the limit the table stays empty, which tells operator() to compute the angle at each
  // call.
  if (w.NQ() > kCrystalTableNQ) return;
  table_.assign(stride_ * stride_, 0);
  // Row and column 0 stay unused, so orientations index the table directly.
  for (int32_t a = 1; a <= w.NQ(); ++a)
    for (int32_t b = a + 1; b <= w.NQ(); ++b)
      table_[a * stride_ + b] = table_[b * stride_ + a] = static_cast<uint8_t>(classOf(w.disorientation(a, b)));
}

int DisorientationClasses::operator()(int32_t a, int32_t b) const {
  if (!table_.empty()) return table_[static_cast<std::size_t>(a) * stride_ + static_cast<std::size_t>(b)];
  return classOf(w_.disorientation(a, b));
}

std::vector<int64_t> misorientationCounts(const BoxView& box, Boundary b, const DisorientationClasses& classes) {
  std::vector<int64_t> counts(180, 0);
  const int32_t NX = box.NX, NY = box.NY, NZ = box.NZ;
  if (NX < 1 || NY < 1 || NZ < 1) return counts;
  const bool periodic = b == Boundary::kPeriodic;
  const std::size_t plane = static_cast<std::size_t>(NX) * static_cast<std::size_t>(NY);
  std::vector<int32_t> first(plane), here(plane), next(plane);
  auto pair = [&](int32_t a, int32_t c) {
    if (a != c && a != 0 && c != 0) ++counts[static_cast<std::size_t>(classes(a, c))];
  };
  box.plane(1, first);
  here = first;
  for (int32_t k = 1; k <= NZ; ++k) {
    for (int32_t j = 0; j < NY; ++j)
      for (int32_t i = 0; i < NX; ++i) {
        const int32_t q = here[static_cast<std::size_t>(j) * NX + i];
        // Looking ahead along each axis meets every shared face once. The wrap needs more than one
        // site, or a site would pair with itself.
        if (i + 1 < NX) pair(q, here[static_cast<std::size_t>(j) * NX + i + 1]);
        else if (periodic && NX > 1) pair(q, here[static_cast<std::size_t>(j) * NX]);
        if (j + 1 < NY) pair(q, here[static_cast<std::size_t>(j + 1) * NX + i]);
        else if (periodic && NY > 1) pair(q, here[static_cast<std::size_t>(i)]);
      }
    const bool last = k == NZ;
    if (last && !(periodic && NZ > 1)) break;
    // The first plane, kept from the start, follows the last one on a periodic box.
    if (last)
      next = first;
    else
      box.plane(k + 1, next);
    for (std::size_t s = 0; s < plane; ++s) pair(here[s], next[s]);
    std::swap(here, next);
  }
  return counts;
}

double lowAngleFraction(const std::vector<int64_t>& counts) {
  int64_t low = 0, total = 0;
  for (std::size_t c = 0; c < counts.size(); ++c) {
    total += counts[c];
    if (c < static_cast<std::size_t>(kLowAngleClasses)) low += counts[c];
  }
  return total > 0 ? static_cast<double>(low) / static_cast<double>(total) : std::nan("");
}

}  // namespace mc
