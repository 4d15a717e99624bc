#include "topology/sizetopologytables.h"

namespace mc {

namespace {

// The per-grain tables for sections of at most `points` points; `per` entries a point
// in the diameter tables, indexed by grain number alone.
void sizeGrainTables(TopologyTables& t, std::size_t points, int32_t per) {
  t.USED.holdPoints(points);
  t.RENAME.holdPoints(points);

  PntsingrnTables& p = t.pnts;
  for (auto* g : {&p.NBND, &p.PB, &p.QB, &p.NPTS, &p.OL, &p.OP, &p.OQ}) g->holdPoints(points);
  p.BFIRST.holdPoints(points);

  NumsidesTables& s = t.sides;
  for (auto* g : {&s.NPTS, &s.ISIDES, &s.NSUM, &s.OUTP, &s.OUTQ, &s.FIRST, &s.CORNP, &s.CORNQ,
                  &s.MET})
    g->holdPoints(points);
  s.SEEN.holdPoints(points);
  s.MEAN.holdPoints(points);

  RbyrbarTables& r = t.rbyr;
  for (auto* g : {&r.RUNP, &r.MAXP, &r.RUNQ, &r.MAXQ}) g->holdPoints(points, per);
  r.SNUM.holdPoints(points, per);
  r.DGRAIN.holdPoints(points, per);

  t.lens.PERIM.holdPoints(points);
  t.RATIO.holdPoints(points);
}

void sizeSums(TopologyTables& t, int32_t sums) {
  const std::size_t n = static_cast<std::size_t>(sums) + 1;
  if (t.RATIO_OF_SUM.size() != n) t.RATIO_OF_SUM.assign(n, 0.0f);
}

}  // namespace

void sizeTopologyTables(TopologyTables& t, int32_t side) {
  for (Section* g : {&t.IQSEC, &t.INDX, &t.pnts.IBOUND, &t.pnts.MARK}) g->resize(side, side);
  // A section has at most as many grains as points: beyond the classic section one
  // diameter entry a point will do.
  sizeGrainTables(t, static_cast<std::size_t>(side) * static_cast<std::size_t>(side),
                  side > kSectionSide ? 1 : 2);
  sizeSums(t, 2 * side);
}

void fitTopologyTables(TopologyTables& t, std::size_t points, int32_t sums) {
  for (Section* g : {&t.IQSEC, &t.INDX, &t.pnts.IBOUND, &t.pnts.MARK}) g->hold(points);
  // The diameter tables of a big box are a good part of its memory: one entry a point.
  sizeGrainTables(t, points, 1);
  sizeSums(t, sums);
}

bool shapeSectionTables(TopologyTables& t) {
  for (Section* g : {&t.IQSEC, &t.INDX, &t.pnts.IBOUND, &t.pnts.MARK})
    if (!g->fit(t.size.NX, t.size.NY)) return false;
  return true;
}

}  // namespace mc
