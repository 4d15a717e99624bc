/*
 * Turns the neighbour list and the threshold table into the flat tables that the attempts look up;
 * it must run again when NNEIGH, PTAB or a stride changes.
 */
#include "parallel/sectorattempts.h"

namespace mc {

void prepareRows(SiteRule& rule, std::ptrdiff_t px, std::ptrdiff_t py) {
  for (int d = -26; d <= 26; ++d)
    rule.byChange[d + 26] = d <= 0 ? 2147483647 : rule.run.PTAB[d <= 26 ? d : 26];
  rule.lanes8.fill(0);
  rule.lanes16.fill(0);
  for (int dk = -1; dk <= 1; ++dk)
    for (int dj = -1; dj <= 1; ++dj) {
      const int r = (dj + 1) + 3 * (dk + 1);
      rule.rowOff[r] = -1 + px * (dj + py * static_cast<std::ptrdiff_t>(dk));
    }
  for (int n = 1; n <= rule.run.NNEIGH && n <= 26; ++n) {
    const NeighbourOffset o = kNeighbourOffsets[n];
    const int r = (o.dj + 1) + 3 * (o.dk + 1);
    // Entry (1, 0, 0) lies in row 4, so its lane is 4 * 4 + 1 + 1 = 18.
    rule.lanes8[4 * r + o.di + 1] = 1;
    rule.lanes16[4 * r + o.di + 1] = 1;
  }
}

}  // namespace mc
