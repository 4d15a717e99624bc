/*
 * Counts each grain's sides and corners by walking its outline points and looking at their four
 * direct neighbours in INDX. Outlines are first loaded into the tables, from files or from memory,
 * and numsidesPasses then runs two passes over them. The second pass averages the side counts of a
 * grain's neighbours, so it can start only when the first has finished every label. Both passes
 * share the SEEN marks and the MET list, which must be empty again between grains.
 */
#include "topology/numsides.h"

#include <filesystem>
#include <stdexcept>
#include <string>

#include "model/units.h"
#include "platform/freeform.h"
#include "topology/workfile.h"

namespace mc {

namespace {

int32_t checkedLabel(int32_t M, const NumsidesTables& t) {
  // Labels index the tables directly at [M - 1], so the range is tested before any access.
  if (M < 1 || static_cast<std::size_t>(M) > t.SEEN.size())
    throw std::out_of_range("section label " + std::to_string(M) + " outside 1.." +
                            std::to_string(t.SEEN.size()));
  return M;
}

// Clears the SEEN marks the last grain made.
void forgetMet(NumsidesTables& t) {
  // Undoing only the recorded marks costs as much as the grain had neighbours, not a sweep of the
  // whole table for every grain.
  for (int32_t i = 0; i < t.NMET; ++i) t.SEEN[t.MET[i] - 1] = false;
  t.NMET = 0;
}

// Marks M as met; true if it was not met before and is not the point's own label.
bool meet(int32_t M, int32_t own, NumsidesTables& t) {
  checkedLabel(M, t);
  if (t.SEEN[M - 1] || M == own) return false;
  t.SEEN[M - 1] = true;
  // MET cannot overflow: a label is appended only when its SEEN mark is newly set, so it appears
  // at most once.
  t.MET[t.NMET++] = M;
  return true;
}

}  // namespace

void clearSeen(NumsidesTables& t) {
  // Marks and list are reset together, because forgetMet can only undo marks that MET still
  // records.
  t.SEEN.fill(false);
  t.NMET = 0;
}

int32_t numsidesFirstPass(int32_t L, const Section& INDX, SectionSize size, NumsidesTables& t) {
  checkedLabel(L, t);
  const int32_t first = t.FIRST[L - 1], n = t.NPTS[L - 1];
  // Usually nothing is left to clear here, but a call that threw on a bad label leaves its marks
  // behind, and they would hide neighbours of this grain.
  forgetMet(t);
  int32_t sides = 0;
  int32_t nc = 0;
  // One flag per section edge, so an edge adds one side however many outline points lie on it.
  bool right = false, left = false, top = false, bottom = false;
  const int32_t NX = size.NX, NY = size.NY;
  for (int32_t k = first; k < first + n; ++k) {
    const int32_t P = t.OUTP[k], Q = t.OUTQ[k];
    const int32_t own = INDX(P, Q);
    const auto neighbour = [&](int32_t M) {
      // A corner is the outline point where a neighbour is first met. A point that meets two new
      // labels is stored twice, which adds zero length in LENSIDES.
      if (meet(M, own, t)) {
        ++sides;
        t.CORNP[nc] = P;
        t.CORNQ[nc] = Q;
        ++nc;
      }
    };
    // The order P+1, P-1, Q+1, Q-1 decides the order of the corners, and so the polyline that
    // LENSIDES measures. Edges count as sides but give no corner: a one-point grain at (1,1) with
    // two different neighbours, in a section larger than one point each way, has 4 sides and 2
    // corners.
    if (P + 1 <= NX) neighbour(INDX(P + 1, Q));
    if (!right && P == NX) { ++sides; right = true; }
    if (P - 1 > 0) neighbour(INDX(P - 1, Q));
    if (!left && P == 1) { ++sides; left = true; }
    if (Q + 1 <= NY) neighbour(INDX(P, Q + 1));
    if (!top && Q == NY) { ++sides; top = true; }
    if (Q - 1 > 0) neighbour(INDX(P, Q - 1));
    if (!bottom && Q == 1) { ++sides; bottom = true; }
  }
  forgetMet(t);
  t.ISIDES[L - 1] = sides;
  return nc;
}

float numsidesNeighbourMean(int32_t L, const Section& INDX, SectionSize size,
                            NumsidesTables& t) {
  checkedLabel(L, t);
  const int32_t first = t.FIRST[L - 1], n = t.NPTS[L - 1];
  forgetMet(t);
  // The sum starts at 1, not 0: two neighbours with 4 and 6 sides give 11 and a mean of 5.5.
  int32_t NSUM = 1;
  int32_t NNEIB = 0;
  const int32_t NX = size.NX, NY = size.NY;
  for (int32_t k = first; k < first + n; ++k) {
    const int32_t P = t.OUTP[k], Q = t.OUTQ[k];
    const int32_t own = INDX(P, Q);
    const auto neighbour = [&](int32_t M) {
      if (meet(M, own, t)) {
        // M may be a higher label than L, which is why ISIDES must already be complete for the
        // whole section.
        NSUM += t.ISIDES[M - 1];
        ++NNEIB;
      }
    };
    if (P + 1 <= NX) neighbour(INDX(P + 1, Q));
    if (P - 1 > 0) neighbour(INDX(P - 1, Q));
    if (Q + 1 <= NY) neighbour(INDX(P, Q + 1));
    if (Q - 1 > 0) neighbour(INDX(P, Q - 1));
  }
  forgetMet(t);
  // A grain that fills the section meets no neighbour; the divisor of 1 then gives a mean of 1.
  if (NNEIB == 0) NNEIB = 1;
  t.NSUM[L - 1] = NSUM;
  const float mean = static_cast<float>(NSUM) / static_cast<float>(NNEIB);
  t.MEAN[L - 1] = mean;
  return mean;
}

void loadOutlines(int32_t NGRAIN, std::span<const int32_t> NPTS, std::span<const int32_t> OP,
                  std::span<const int32_t> OQ, SectionSize size, NumsidesTables& t) {
  if (NGRAIN < 0 || static_cast<std::size_t>(NGRAIN) > NPTS.size() ||
      static_cast<std::size_t>(NGRAIN) > t.NPTS.size())
    throw std::out_of_range("no point count for some label");
  std::size_t at = 0;
  for (int32_t L = 1; L <= NGRAIN; ++L) {
    const int32_t n = NPTS[L - 1];
    // The test for a negative n must come first, since adding it to the unsigned position would
    // wrap. A count of 0 is accepted and gives an empty outline.
    if (n < 0 || at + n > OP.size() || at + n > OQ.size() || at + n > t.OUTP.size())
      throw std::out_of_range("outline of label " + std::to_string(L) + " does not fit");
    // Outlines are packed without gaps: counts 3 and 2 give FIRST values 0 and 3.
    t.FIRST[L - 1] = static_cast<int32_t>(at);
    t.NPTS[L - 1] = n;
    for (int32_t k = 0; k < n; ++k, ++at) {
      if (OP[at] < 1 || OP[at] > size.NX || OQ[at] < 1 || OQ[at] > size.NY)
        throw std::out_of_range("outline point outside the section");
      t.OUTP[at] = OP[at];
      t.OUTQ[at] = OQ[at];
    }
  }
}

int32_t numsidesInMemory(int32_t NGRAIN, std::span<const int32_t> NPTS,
                         std::span<const int32_t> OP, std::span<const int32_t> OQ,
                         const Section& INDX, SectionSize size, NumsidesTables& t,
                         std::span<CornerRecord> corners) {
  loadOutlines(NGRAIN, NPTS, OP, OQ, size, t);
  int32_t NCORN = 0;
  numsidesPasses(
      NGRAIN, INDX, size, t,
      [&](int32_t L, int32_t P, int32_t Q) {
        // Tested before the write, so a list of exactly NCORN entries is enough; records stored
        // before a failure stay in it.
        if (static_cast<std::size_t>(NCORN) >= corners.size())
          throw std::out_of_range("corner list full");
        corners[NCORN++] = {L, P, Q};
      },
      [](int32_t, int32_t) {}, [] {}, [](int32_t, float) {});
  return NCORN;
}

namespace {

// Reads the outlines of labels 1..NGRAIN into the tables: for each label its record of
// nogrns.dat, then that many records of grnnum.dat. The label fields are read and not
// used. Both files are read once; the two passes then work on the tables.
void readOutlines(RecordScanner& nogrns, RecordScanner& grnnum, int32_t NGRAIN,
                  SectionSize size, NumsidesTables& t) {
  int32_t at = 0;
  for (int32_t L = 1; L <= NGRAIN; ++L) {
    nogrns.next("the point count of grain", L);
    nogrns.integer("the grain number");
    const int32_t n = nogrns.integer("the number of outline points");
    // Comparing n with the room left, rather than adding it to at, keeps a huge count in the file
    // from overflowing.
    if (n < 0 || n > static_cast<int32_t>(t.OUTP.size()) - at)
      throw IoError(std::string(kNoGrnsFile),
                    "record " + std::to_string(nogrns.recordNumber()) + ": " +
                        std::to_string(n) + " outline points do not fit a section");
    t.FIRST[L - 1] = at;
    t.NPTS[L - 1] = n;
    for (int32_t k = 0; k < n; ++k, ++at) {
      grnnum.next("an outline point of grain", L);
      grnnum.integer("the grain number");
      const int32_t P = grnnum.integer("P");
      const int32_t Q = grnnum.integer("Q");
      // The passes use these coordinates to index INDX without testing them again.
      if (P < 1 || P > size.NX || Q < 1 || Q > size.NY)
        throw IoError(std::string(kGrnNumFile),
                      "record " + std::to_string(grnnum.recordNumber()) + ": point (" +
                          std::to_string(P) + "," + std::to_string(Q) +
                          ") lies outside the section");
      t.OUTP[at] = P;
      t.OUTQ[at] = Q;
    }
  }
}

}  // namespace

void NUMSIDES(int32_t NGRAIN, int32_t /*MCSTEP*/, const Section& INDX, int32_t& NCORN,
              SectionSize size, NumsidesTables& t, Files& files) {
  WorkUnits units(files, {unit::kGrnNum, unit::kSide, unit::kNoGrns, unit::kCorners,
                          unit::kAveNeig});
  RecordScanner grnnum(connectFromStart(files, unit::kGrnNum, kGrnNumFile));
  Channel& side = connectFromStart(files, unit::kSide, kSideFile);
  RecordScanner nogrns(connectFromStart(files, unit::kNoGrns, kNoGrnsFile));
  Channel& corners = connectFromStart(files, unit::kCorners, kCornersFile);
  Channel& aveneig = connectFromStart(files, unit::kAveNeig, kAveNeigFile);
  // Reset before the outlines are read, so the caller sees 0 if that fails.
  NCORN = 0;
  // readOutlines stores by label without testing it, so the number of labels is limited here.
  if (NGRAIN > static_cast<int32_t>(t.NPTS.size()))
    throw std::out_of_range("NUMSIDES: " + std::to_string(NGRAIN) + " grains do not fit");
  readOutlines(nogrns, grnnum, NGRAIN, size, t);

  Record rec;
  // Corners are written label by label, which gives LENSIDES the adjacent records it needs. The
  // callbacks share one Record, and each clears it before use.
  numsidesPasses(
      NGRAIN, INDX, size, t,
      [&](int32_t L, int32_t P, int32_t Q) {
        corners.write(rec.clear().integer(L).integer(P).integer(Q));
        ++NCORN;
      },
      [&](int32_t L, int32_t sides) { side.write(rec.clear().integer(L).integer(sides)); },
      [&] {
        // A section without corners leaves corners.dat empty, not with the records of
        // the section before: the file holds exactly the records of this call.
        corners.endFile();
        // The second pass writes only to aveneig.dat, so both files are complete at this point.
        files.close(unit::kSide);
        files.close(unit::kCorners);
      },
      [&](int32_t L, float mean) {
        aveneig.write(rec.clear().integer(L).integer(t.ISIDES[L - 1]).real(mean));
      });
  units.close();
}

}  // namespace mc
