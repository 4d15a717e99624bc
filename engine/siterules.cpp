#include "engine/siterules.h"

namespace mc {

SiteGeometry siteGeometry(int32_t si, int32_t sj, int32_t sk, int32_t NNEIGH) {
  SiteGeometry g;
  g.nneigh = NNEIGH;
  const std::array<int32_t, 3> stride{si, sj, sk};
  // The contiguous axis gives a row's lanes; the other two, in order, its row number.
  int fast = 2;
  for (int a = 0; a < 3; ++a)
    if (stride[a] == 1) fast = a;
  std::array<int, 2> slow{};
  for (int a = 0, s = 0; a < 3; ++a)
    if (a != fast) slow[s++] = a;
  g.bitsInListOrder = fast == 2;
  for (int row = 0; row < 9; ++row)
    g.rowOff[row] = stride[slow[0]] * (row / 3 - 1) + stride[slow[1]] * (row % 3 - 1);
  for (int n = 1; n <= 26; ++n) {
    const NeighbourOffset o = kNeighbourOffsets[n];
    const std::array<int, 3> d{o.di, o.dj, o.dk};
    g.off[n] = si * d[0] + sj * d[1] + sk * d[2];
    const int row = 3 * (d[slow[0]] + 1) + (d[slow[1]] + 1);
    if (n <= NNEIGH) g.allowed |= uint64_t{1} << (4 * row + (d[fast] + 1));
  }
  return g;
}

void prepareSiteRule(int32_t NQ, const RunState& run, SiteRuleTables& t, BondWeights& bonds) {
  t.NQ = NQ;
  t.run = run;
  bonds = makeBondWeights(NQ, runPairWeight(t));
  fillThresholds(t.run);
  for (int k = 0; k <= 1 << kBelowGridShift; ++k)
    t.belowGrid[static_cast<std::size_t>(k)] =
        uphillThreshold(static_cast<float>(k) / static_cast<float>(1 << kBelowGridShift), t.run);
  for (int d = -26; d <= 26; ++d)
    t.byChange[static_cast<std::size_t>(d + 26)] = d <= 0 ? kAlwaysMet : t.run.PTAB[static_cast<std::size_t>(d)];
  t.weighted = !(run.MISPAR < kMisparOff);
  t.Wsigned.fill(0.0f);
  t.Wwide.clear();
  t.bandFrac = false;
  t.fracLimit = 0;
  t.oneFrac.fill(0);
  t.withUnits = false;
  t.unitKeysBySign.clear();
  if (!t.weighted || NQ < 1 || NQ > 65535) return;
  // The weight of each distance d = |a - b|, 1..NQ - 1.
  std::vector<float>& W = t.Wwide;
  W.assign(static_cast<std::size_t>(NQ), 0.0f);
  for (int32_t d = 1; d < NQ; ++d) W[static_cast<std::size_t>(d)] = pairWeight(1, 1 + d, run.MISPAR, run.DTHETA);
  if (NQ <= 255)
    for (int32_t d = 1; d < NQ; ++d)
      t.Wsigned[static_cast<std::size_t>(255 + d)] = t.Wsigned[static_cast<std::size_t>(255 - d)] =
          W[static_cast<std::size_t>(d)];
  // Weights other than exactly 1 must sit at the folded distances 1..T for the
  // counting shortcut; otherwise every energy is summed.
  int32_t limit = 0;
  for (int32_t d = 1; d < NQ; ++d)
    if (W[static_cast<std::size_t>(d)] != 1.0f) limit = std::max(limit, std::min(d, NQ - d));
  bool band = true;
  for (int32_t d = 1; d < NQ && band; ++d)
    band = (W[static_cast<std::size_t>(d)] != 1.0f) == (std::min(d, NQ - d) <= limit);
  t.bandFrac = band;
  t.fracLimit = limit;
  // The units beside the weights, where the bookkeeping's weights go by |a - b| too.
  // Crystal weights and particle bonds do not go by |a - b|.
  if (!t.crystals && !t.particles && bonds.weighted && bonds.NQ == NQ &&
      bonds.byDistance.size() == static_cast<std::size_t>(NQ)) {
    t.withUnits = true;
    t.unitKeysBySign.assign(2 * static_cast<std::size_t>(NQ) + 1, 0);
    for (int32_t d = 1; d < NQ; ++d) {
      const auto at = static_cast<std::size_t>(d);
      const bool frac = W[at] != 0.0f && W[at] != 1.0f;
      const UnitKey key = static_cast<uint32_t>(bonds.byDistance[at]) | (UnitKey{frac} << kFracCountShift);
      t.unitKeysBySign[static_cast<std::size_t>(NQ + d)] = t.unitKeysBySign[static_cast<std::size_t>(NQ - d)] = key;
    }
  }
  if (limit == 1) {
    const double w = static_cast<double>(W[1]);
    for (int any = 0; any < 2; ++any)
      for (int D = -26; D <= 26; ++D)
        for (int F = -26; F <= 26; ++F) {
          const double exact = static_cast<double>(D) - static_cast<double>(F) * (1.0 - w);
          t.oneFrac[static_cast<std::size_t>(any * kDF * kDF + (D + 26) * kDF + (F + 26))] =
              decisionOf(exact, any != 0, run.NNEIGH);
        }
  }
}

}  // namespace mc
