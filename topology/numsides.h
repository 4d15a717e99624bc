// NUMSIDES: sides, corners and neighbours of every grain along its outline; writes
// side.dat, corners.dat and the result file aveneig.dat, and counts the corner records.
// The counting works grain by grain on an outline held in memory; NUMSIDES itself reads
// the outlines from grnnum.dat and nogrns.dat and writes the files.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/files.h"
#include "topology/section.h"

namespace mc {

// Tables are indexed by label L at [L - 1], the outline and corner tables from 0.
struct NumsidesTables {
  GrainTable<int32_t> NPTS;
  GrainTable<int32_t> ISIDES;
  GrainTable<int32_t> NSUM;
  GrainTable<uint8_t> SEEN;  // 0 or 1
  // The outlines of the section, one after the other in label order: label L's points
  // are entries FIRST(L) .. FIRST(L) + NPTS(L) - 1. An outline holds each point of the
  // section at most once, so all of them fit.
  GrainTable<int32_t> OUTP;
  GrainTable<int32_t> OUTQ;
  GrainTable<int32_t> FIRST;
  // Corners of the grain being processed, in outline order. A grain meets every other
  // label at most once, so it has fewer corners than there are labels.
  GrainTable<int32_t> CORNP;
  GrainTable<int32_t> CORNQ;
  // Labels marked in SEEN for the grain in hand, so that only those are cleared again.
  GrainTable<int32_t> MET;
  int32_t NMET = 0;
  // Mean number of sides of the neighbours, per label, from the second pass.
  GrainTable<float> MEAN;
};

void NUMSIDES(int32_t NGRAIN, int32_t MCSTEP, const Section& INDX, int32_t& NCORN,
              SectionSize size, NumsidesTables& t, Files& files);

// Clears SEEN over the whole table; the per-grain passes leave it clear again.
void clearSeen(NumsidesTables& t);

// First pass for grain L, whose outline is in OUTP/OUTQ from FIRST(L), NPTS(L) points:
// sets ISIDES(L) (distinct neighbours met plus edges touched) and returns the number of
// corners, stored in CORNP/CORNQ[0..]. A label outside the table raises
// std::out_of_range.
int32_t numsidesFirstPass(int32_t L, const Section& INDX, SectionSize size, NumsidesTables& t);

// Second pass for grain L: NSUM(L) = 1 + the sides of its distinct neighbours, and the
// mean NSUM(L) / NNEIB with NNEIB at least 1; also stored in MEAN(L).
float numsidesNeighbourMean(int32_t L, const Section& INDX, SectionSize size,
                            NumsidesTables& t);

// Both passes over the outlines stored in the tables. The first pass gives each
// grain's corners to `corner(L, P, Q)` and then its number of sides to `sides(L, n)`;
// `between()` runs after it; the second gives each grain's mean number of sides of its
// neighbours to `neighbours(L, mean)`.
template <class Corner, class Sides, class Between, class Neighbours>
void numsidesPasses(int32_t NGRAIN, const Section& INDX, SectionSize size, NumsidesTables& t,
                    Corner&& corner, Sides&& sides, Between&& between, Neighbours&& neighbours) {
  clearSeen(t);
  for (int32_t L = 1; L <= NGRAIN; ++L) {
    const int32_t nc = numsidesFirstPass(L, INDX, size, t);
    for (int32_t c = 0; c < nc; ++c) corner(L, t.CORNP[c], t.CORNQ[c]);
    sides(L, t.ISIDES[L - 1]);
  }
  between();
  for (int32_t L = 1; L <= NGRAIN; ++L) neighbours(L, numsidesNeighbourMean(L, INDX, size, t));
}

// The outlines of labels 1..NGRAIN into OUTP/OUTQ, FIRST and NPTS of the tables:
// NPTS(L) points for each, one outline after the other in label order in OP/OQ.
// Raises std::out_of_range when they do not fit or a point lies outside the section.
void loadOutlines(int32_t NGRAIN, std::span<const int32_t> NPTS, std::span<const int32_t> OP,
                  std::span<const int32_t> OQ, SectionSize size, NumsidesTables& t);

struct CornerRecord {
  int32_t L = 0, P = 0, Q = 0;
  bool operator==(const CornerRecord&) const = default;
};

// Both passes over outlines held in memory: NPTS(L) points for L = 1..NGRAIN, one
// outline after the other in label order in OP/OQ. Fills ISIDES, NSUM and MEAN, writes
// the corner records to `corners` and returns their number, NCORN. Raises
// std::out_of_range when the outlines or the corner list do not fit.
int32_t numsidesInMemory(int32_t NGRAIN, std::span<const int32_t> NPTS,
                         std::span<const int32_t> OP, std::span<const int32_t> OQ,
                         const Section& INDX, SectionSize size, NumsidesTables& t,
                         std::span<CornerRecord> corners);

}  // namespace mc
