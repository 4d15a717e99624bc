// PNTSINGRN: the boundary points of every grain of a labelled section and their
// outlines, written to the working files boundgrns.dat, grnnum.dat and nogrns.dat.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/files.h"
#include "topology/section.h"
#include "topology/workfile.h"

namespace mc {

struct PntsingrnTables {
  Section IBOUND;
  Section MARK;  // all zero between grains and between calls
  GrainTable<int32_t> NBND;
  // The boundary points of all grains in the order of boundgrns.dat (label, then P,
  // then Q); label L's points are entries BFIRST(L) .. BFIRST(L) + NBND(L) - 1.
  GrainTable<int32_t> PB;
  GrainTable<int32_t> QB;
  GrainTable<int32_t, 1> BFIRST;
  int32_t NBREC = 0;  // number of boundary records
  GrainTable<int32_t> NPTS;
  // The outline points of all grains in the order of grnnum.dat.
  GrainTable<int32_t> OL;
  GrainTable<int32_t> OP;
  GrainTable<int32_t> OQ;
  int32_t NOREC = 0;  // number of outline records
};

// Boundary map IBOUND, counts NBND and the boundary lists PB, QB, BFIRST.
void findBoundaryPoints(const Section& INDX, int32_t NGRAIN, SectionSize size,
                        PntsingrnTables& t);

// Traces every grain's outline from its boundary list into OL, OP, OQ and NPTS.
// Needs findBoundaryPoints first; leaves MARK all zero.
void traceOutlines(const Section& INDX, int32_t NGRAIN, SectionSize size, PntsingrnTables& t);

// The records of boundgrns.dat, grnnum.dat and nogrns.dat from the tables both steps
// filled, to the three channels.
void writeOutlineRecords(int32_t NGRAIN, const PntsingrnTables& t, Channel& bound, Channel& grn,
                         Channel& nog);

// Both steps, then the three working files from their beginning. MCSTEP is not used.
void PNTSINGRN(const Section& INDX, int32_t NGRAIN, int32_t MCSTEP, SectionSize size,
               PntsingrnTables& t, Files& files);

}  // namespace mc
