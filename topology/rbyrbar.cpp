/*
 * Turns a labelled section into grain diameters and writes them, with side counts and ratios to
 * the mean size, to two record files. RBYRBAR first loads SNUM from the side file, then has
 * grainDiameters fill DGRAIN from the longest runs, and only then writes, since the records draw
 * on both tables.
 */
#include "topology/rbyrbar.h"

#include <stdexcept>
#include <string>

#include "model/units.h"
#include "platform/freeform.h"
#include "topology/workfile.h"

namespace mc {

void grainDiameters(const Section& INDX, int32_t NGRAIN, SectionSize size, float DX,
                    RbyrbarTables& t) {
  const int32_t NX = size.NX, NY = size.NY;
  const int32_t cap = static_cast<int32_t>(t.MAXP.size());
  if (NGRAIN > cap)
    throw std::out_of_range("RBYRBAR: " + std::to_string(NGRAIN) + " grains do not fit");
  for (int32_t P = 1; P <= NX; ++P)
    for (int32_t Q = 1; Q <= NY; ++Q) {
      const int32_t L = INDX(P, Q);
      // Every label is checked here once, so the run loops below can index the tables unchecked.
      if (L < 1 || L > cap)
        throw std::out_of_range("RBYRBAR: label " + std::to_string(L) + " outside the tables");
      // A single point is already a run of 1, which is why the loops below start at the second
      // point of a line.
      t.RUNP[L - 1] = t.MAXP[L - 1] = t.RUNQ[L - 1] = t.MAXQ[L - 1] = 1;
    }

  // Runs along P, line by line of constant Q.
  for (int32_t Q = 1; Q <= NY; ++Q) {
    for (int32_t P = 2; P <= NX; ++P) {
      const int32_t L = INDX(P, Q) - 1;
      if (INDX(P - 1, Q) - 1 == L) ++t.RUNP[L];
      if (t.RUNP[L] > t.MAXP[L]) t.MAXP[L] = t.RUNP[L];
    }
    // Resets just the labels met on this line, so the cost follows the line length and not the
    // table size.
    for (int32_t P = 1; P <= NX; ++P) t.RUNP[INDX(P, Q) - 1] = 1;
  }
  // Runs along Q, line by line of constant P.
  for (int32_t P = 1; P <= NX; ++P) {
    for (int32_t Q = 2; Q <= NY; ++Q) {
      const int32_t L = INDX(P, Q) - 1;
      if (INDX(P, Q - 1) - 1 == L) ++t.RUNQ[L];
      if (t.RUNQ[L] > t.MAXQ[L]) t.MAXQ[L] = t.RUNQ[L];
    }
    for (int32_t Q = 1; Q <= NY; ++Q) t.RUNQ[INDX(P, Q) - 1] = 1;
  }

  for (int32_t G = 1; G <= NGRAIN; ++G) {
    const float extent = static_cast<float>(t.MAXQ[G - 1] + t.MAXP[G - 1]);
    // Half the sum is the mean of the two runs in points: MAXP = 6, MAXQ = 4 and DX = 1.0E-6 give
    // 5 points, or 5 micrometres.
    t.DGRAIN[G - 1] = extent * 0.5f * DX * 1.0E6f;
  }
}

void writeDiameterRecords(int32_t NGRAIN, float DAVG, const RbyrbarTables& t, Channel& rbyr,
                          Channel& avgedg) {
  Record rec;
  for (int32_t G = 1; G <= NGRAIN; ++G) {
    const float D = t.DGRAIN[G - 1];
    rbyr.write(rec.clear().integer(G).real(D).real(D / DAVG));
    avgedg.write(rec.clear().integer(G).real(t.SNUM[G - 1]).real(D));
  }
}

void RBYRBAR(const Section& INDX, int32_t NGRAIN, int32_t /*MCSTEP*/, SectionSize size,
             float DX, float DAVG, RbyrbarTables& t, Files& files) {
  WorkUnits units(files, {unit::kSide, unit::kRbyr, unit::kAvgEdg});
  RecordScanner side(connectFromStart(files, unit::kSide, kSideFile));
  Channel& rbyr = connectFromStart(files, unit::kRbyr, kRbyrFile);
  Channel& avgedg = connectFromStart(files, unit::kAvgEdg, kAvgEdgFile);
  if (NGRAIN > static_cast<int32_t>(t.SNUM.size()))
    throw std::out_of_range("RBYRBAR: " + std::to_string(NGRAIN) + " grains do not fit");

  for (int32_t G = 1; G <= NGRAIN; ++G) {
    side.next("the number of sides of grain", G);
    // Read only to step past it: records are matched to grains by position, so they must come in
    // the order 1..NGRAIN.
    side.integer("the grain number");
    t.SNUM[G - 1] = side.real("the number of sides");
  }
  grainDiameters(INDX, NGRAIN, size, DX, t);

  writeDiameterRecords(NGRAIN, DAVG, t, rbyr, avgedg);
  units.close();
}

}  // namespace mc
