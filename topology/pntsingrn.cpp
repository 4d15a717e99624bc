#include "topology/pntsingrn.h"

#include <algorithm>

#include "model/units.h"
#include "platform/freeform.h"
#include "topology/workfile.h"

namespace mc {

void findBoundaryPoints(const Section& INDX, int32_t NGRAIN, SectionSize size,
                        PntsingrnTables& t) {
  const int32_t NX = size.NX, NY = size.NY;
  // A point is a boundary point when one of its eight neighbours has another label,
  // and every point on the edge of the section is one.
  const std::ptrdiff_t S = INDX.side;
  const std::ptrdiff_t kOff[8] = {-1 - S, -1, -1 + S, -S, S, 1 - S, 1, 1 + S};
  const int32_t* in = INDX.v.data();
  for (int32_t P = 1; P <= NX; ++P) {
    for (int32_t Q = 1; Q <= NY; ++Q) {
      const std::ptrdiff_t c = (P - 1) + S * (Q - 1);
      const int32_t L = in[c];
      bool boundary = P == 1 || P == NX || Q == 1 || Q == NY;
      for (int i = 0; i < 8 && !boundary; ++i) boundary = in[c + kOff[i]] != L;
      t.IBOUND(P, Q) = boundary ? L : 0;
    }
  }

  std::fill(t.NBND.begin(), t.NBND.end(), 0);
  for (int32_t P = 1; P <= NX; ++P)
    for (int32_t Q = 1; Q <= NY; ++Q)
      if (t.IBOUND(P, Q) != 0) ++t.NBND[t.IBOUND(P, Q)];

  // Lists in label order, P ascending and Q ascending within a label: a counting sort
  // over one scan of the section in P-major order.
  int32_t next = 0;
  for (int32_t L = 1; L <= NGRAIN; ++L) {
    t.BFIRST[L] = next;
    next += t.NBND[L];
  }
  t.NBREC = next;
  for (int32_t P = 1; P <= NX; ++P)
    for (int32_t Q = 1; Q <= NY; ++Q) {
      const int32_t L = t.IBOUND(P, Q);
      if (L == 0) continue;
      const int32_t k = t.BFIRST[L]++;
      t.PB[k] = P;
      t.QB[k] = Q;
    }
  for (int32_t L = 1; L <= NGRAIN; ++L) t.BFIRST[L] -= t.NBND[L];
}

namespace {

class Tracer {
 public:
  Tracer(const Section& INDX, SectionSize size, PntsingrnTables& t)
      : INDX_(INDX), NX_(size.NX), NY_(size.NY), t_(t) {}

  void trace(int32_t L) {
    L_ = L;
    const int32_t first = t_.BFIRST[L], n = t_.NBND[L];
    for (int32_t k = first; k < first + n; ++k) t_.MARK(t_.PB[k], t_.QB[k]) = 2;
    Pc_ = t_.PB[first];
    Qc_ = t_.QB[first];
    place(Pc_, Qc_);
    // A cycle that places nothing leaves the state as it was, so every later cycle
    // would place nothing either: the remaining cycles can be left out.
    for (int32_t cycle = 0; cycle < n; ++cycle)
      if (!cycleStep()) break;
    for (int32_t k = first; k < first + n; ++k) t_.MARK(t_.PB[k], t_.QB[k]) = 0;
  }

 private:
  int32_t mark(int32_t P, int32_t Q) const {
    return (P >= 1 && P <= NX_ && Q >= 1 && Q <= NY_) ? t_.MARK(P, Q) : 0;
  }

  void place(int32_t P, int32_t Q) {
    t_.OL[t_.NOREC] = L_;
    t_.OP[t_.NOREC] = P;
    t_.OQ[t_.NOREC] = Q;
    ++t_.NOREC;
    ++t_.NPTS[L_];
    t_.MARK(P, Q) = 1;
    placed_ = true;
  }

  void moveTo(int32_t P, int32_t Q) {
    place(P, Q);
    Pc_ = P;
    Qc_ = Q;
  }

  // One tracing cycle; true if it placed a point. MARK = 2 means: in the grain's
  // boundary list and not yet placed. Of two candidates the one earlier in the list
  // (smaller P, then smaller Q) is taken.
  bool cycleStep() {
    placed_ = false;
    // Forward step: (Pc, Qc+1) comes before (Pc+1, Qc) in the list.
    if (mark(Pc_, Qc_ + 1) == 2) {
      moveTo(Pc_, Qc_ + 1);
      return true;
    }
    if (mark(Pc_ + 1, Qc_) == 2) {
      moveTo(Pc_ + 1, Qc_);
      return true;
    }
    // Backward step: (Pc-1, Qc) comes before (Pc, Qc-1).
    if (mark(Pc_ - 1, Qc_) == 2) {
      moveTo(Pc_ - 1, Qc_);
      return true;
    }
    if (mark(Pc_, Qc_ - 1) == 2) {
      moveTo(Pc_, Qc_ - 1);
      return true;
    }
    // Diagonal search 1: the column to the right, downwards past placed points.
    {
      const int32_t P = Pc_, Q0 = Qc_;
      for (int32_t Qs = Q0 - 1; Qs >= 1 && P + 1 <= NX_; --Qs) {
        if (t_.MARK(P + 1, Qs) == 2) {
          moveTo(P + 1, Qs);
          break;
        }
        if (t_.MARK(P, Qs) != 1) break;
      }
    }
    // Diagonal search 2: the column to the left, upwards, from the current point now.
    {
      const int32_t P = Pc_, Q0 = Qc_;
      for (int32_t Qs = Q0 + 1; P - 1 >= 1 && Qs <= NY_; ++Qs) {
        if (t_.MARK(P - 1, Qs) == 2) {
          moveTo(P - 1, Qs);
          break;
        }
        if (t_.MARK(P, Qs) != 1) break;
      }
    }
    if (Qc_ >= 2) {
      // Diagonal search 3: the row below, leftwards.
      const int32_t P0 = Pc_, Q = Qc_;
      for (int32_t Ps = P0 - 1; Ps >= 1; --Ps) {
        if (t_.MARK(Ps, Q - 1) == 2) {
          moveTo(Ps, Q - 1);
          break;
        }
        if (t_.MARK(Ps, Q) != 1) break;
      }
    } else if (Pc_ >= 2) {
      // First-row walk back towards P = 1: steps over a single placed point, places
      // points of the grain without moving the current point.
      int32_t Ps = Pc_ - 1;
      for (;;) {
        if (t_.MARK(Ps, 1) == 1) {
          --Ps;
          if (Ps == 0) break;
        }
        if (t_.MARK(Ps, 1) == 1 || INDX_(Ps, 1) != L_) break;
        place(Ps, 1);
        --Ps;
        if (Ps == 0) break;
      }
    }
    return placed_;
  }

  const Section& INDX_;
  const int32_t NX_, NY_;
  PntsingrnTables& t_;
  int32_t L_ = 0, Pc_ = 0, Qc_ = 0;
  bool placed_ = false;
};

}  // namespace

void traceOutlines(const Section& INDX, int32_t NGRAIN, SectionSize size, PntsingrnTables& t) {
  std::fill(t.NPTS.begin(), t.NPTS.end(), 0);
  t.NOREC = 0;
  Tracer tracer(INDX, size, t);
  for (int32_t L = 1; L <= NGRAIN; ++L)
    if (t.NBND[L] > 0) tracer.trace(L);
}

void writeOutlineRecords(int32_t NGRAIN, const PntsingrnTables& t, Channel& bound, Channel& grn,
                         Channel& nog) {
  Record rec;
  // The boundary lists are kept in memory for the tracing; the file holds them too.
  for (int32_t L = 1; L <= NGRAIN; ++L)
    for (int32_t k = t.BFIRST[L]; k < t.BFIRST[L] + t.NBND[L]; ++k)
      bound.write(rec.clear().integer(L).integer(t.PB[k]).integer(t.QB[k]));
  for (int32_t k = 0; k < t.NOREC; ++k)
    grn.write(rec.clear().integer(t.OL[k]).integer(t.OP[k]).integer(t.OQ[k]));
  for (int32_t L = 1; L <= NGRAIN; ++L) nog.write(rec.clear().integer(L).integer(t.NPTS[L]));
}

void PNTSINGRN(const Section& INDX, int32_t NGRAIN, int32_t /*MCSTEP*/, SectionSize size,
               PntsingrnTables& t, Files& files) {
  findBoundaryPoints(INDX, NGRAIN, size, t);
  traceOutlines(INDX, NGRAIN, size, t);

  WorkUnits units(files, {unit::kBoundGrns, unit::kGrnNum, unit::kNoGrns});
  Channel& bound = files.connect(unit::kBoundGrns, kBoundGrnsFile);
  Channel& grn = files.connect(unit::kGrnNum, kGrnNumFile);
  Channel& nog = files.connect(unit::kNoGrns, kNoGrnsFile);
  bound.rewind();
  grn.rewind();
  nog.rewind();
  writeOutlineRecords(NGRAIN, t, bound, grn, nog);
  units.close();
}

}  // namespace mc
