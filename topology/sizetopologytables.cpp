#include "topology/sizetopologytables.h"

namespace mc {

void sizeTopologyTables(TopologyTables& t, int32_t side) { sizeTopologyTables(t, side, side); }

void sizeTopologyTables(TopologyTables& t, int32_t P, int32_t Q) {
  t.IQSEC.sizeFor(P, Q);
  t.INDX.sizeFor(P, Q);
  t.USED.sizeFor(P, Q);
  t.RENAME.sizeFor(P, Q);

  PntsingrnTables& p = t.pnts;
  p.IBOUND.sizeFor(P, Q);
  p.MARK.sizeFor(P, Q);
  for (auto* g : {&p.NBND, &p.PB, &p.QB, &p.NPTS, &p.OL, &p.OP, &p.OQ}) g->sizeFor(P, Q);
  p.BFIRST.sizeFor(P, Q);

  NumsidesTables& s = t.sides;
  for (auto* g : {&s.NPTS, &s.ISIDES, &s.NSUM, &s.OUTP, &s.OUTQ, &s.FIRST, &s.CORNP, &s.CORNQ,
                  &s.MET})
    g->sizeFor(P, Q);
  s.SEEN.sizeFor(P, Q);
  s.MEAN.sizeFor(P, Q);

  // The diameter tables are indexed by grain number alone, and a section has at most as
  // many grains as points: beyond the classic section one entry a point will do (a big
  // box's tables are a good part of its memory).
  RbyrbarTables& r = t.rbyr;
  const int32_t per = P > kSectionSide || Q > kSectionSide ? 1 : 2;
  for (auto* g : {&r.RUNP, &r.MAXP, &r.RUNQ, &r.MAXQ}) g->resize(P, Q, per);
  r.SNUM.resize(P, Q, per);
  r.DGRAIN.resize(P, Q, per);

  t.lens.PERIM.sizeFor(P, Q);
  t.RATIO.sizeFor(P, Q);
  const std::size_t sums = static_cast<std::size_t>(P) + static_cast<std::size_t>(Q) + 1;
  if (t.RATIO_OF_SUM.size() != sums) t.RATIO_OF_SUM.assign(sums, 0.0f);
}

}  // namespace mc
