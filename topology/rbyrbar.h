// RBYRBAR: every grain's diameter from its longest runs along P and Q, and its ratio
// to the mean grain size; writes rbyr.dat and the result file avgedg.dat.
// grainDiameters() is the measurement on the section alone.
#pragma once

#include <array>
#include <cstdint>

#include "platform/files.h"
#include "topology/section.h"

namespace mc {

// Tables are indexed by grain number G at [G - 1].
struct RbyrbarTables {
  GrainTable<float> SNUM;
  GrainTable<int32_t> RUNP;
  GrainTable<int32_t> MAXP;
  GrainTable<int32_t> RUNQ;
  GrainTable<int32_t> MAXQ;
  GrainTable<float> DGRAIN;
};

void RBYRBAR(const Section& INDX, int32_t NGRAIN, int32_t MCSTEP, SectionSize size, float DX,
             float DAVG, RbyrbarTables& t, Files& files);

// MAXP, MAXQ of every grain on the section and DGRAIN(G) for G = 1..NGRAIN in
// micrometres. A run counter is reset only at the end of a line, so a grain that crosses
// a line in k pieces of n points in all reaches n - k + 1 on it. A label outside the
// tables raises std::out_of_range.
// The records of rbyr.dat (G, D, D / DAVG) and avgedg.dat (G, SNUM, D) for grains
// 1..NGRAIN, from SNUM and DGRAIN.
void writeDiameterRecords(int32_t NGRAIN, float DAVG, const RbyrbarTables& t, Channel& rbyr,
                          Channel& avgedg);

void grainDiameters(const Section& INDX, int32_t NGRAIN, SectionSize size, float DX,
                    RbyrbarTables& t);

}  // namespace mc
