#include "topology/sizetopologytables.h"

namespace mc {

void sizeTopologyTables(TopologyTables& t, int32_t side) {
  t.IQSEC.resize(side);
  t.INDX.resize(side);
  t.USED.resize(side);
  t.RENAME.resize(side);

  PntsingrnTables& p = t.pnts;
  p.IBOUND.resize(side);
  p.MARK.resize(side);
  for (auto* g : {&p.NBND, &p.PB, &p.QB, &p.NPTS, &p.OL, &p.OP, &p.OQ}) g->resize(side);
  p.BFIRST.resize(side);

  NumsidesTables& s = t.sides;
  for (auto* g : {&s.NPTS, &s.ISIDES, &s.NSUM, &s.OUTP, &s.OUTQ, &s.FIRST, &s.CORNP, &s.CORNQ,
                  &s.MET})
    g->resize(side);
  s.SEEN.resize(side);
  s.MEAN.resize(side);

  // The diameter tables are indexed by grain number alone, and a section has at most as
  // many grains as points: beyond the classic section one entry a point will do (a big
  // box's tables are a good part of its memory).
  RbyrbarTables& r = t.rbyr;
  const int32_t per = side > kSectionSide ? 1 : 2;
  for (auto* g : {&r.RUNP, &r.MAXP, &r.RUNQ, &r.MAXQ}) g->resize(side, per);
  r.SNUM.resize(side, per);
  r.DGRAIN.resize(side, per);

  t.lens.PERIM.resize(side);
  t.RATIO.resize(side);
  const std::size_t sums = 2 * static_cast<std::size_t>(side) + 1;
  if (t.RATIO_OF_SUM.size() != sums) t.RATIO_OF_SUM.assign(sums, 0.0f);
}

}  // namespace mc
