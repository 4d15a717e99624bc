// AVERAGES: the statistics of one output step. Has the six plane sections analysed,
// tallies their D/Davg ratios and numbers of sides, and appends the means over the six
// sections to the perimeter, grain size distribution and number-of-sides files.
// averagesWith() is the same step with the section analysis given by the caller. A run
// uses averagesOfSections() (the analyses hand on their results in memory); AVERAGES,
// averagesWith and the working-file readers stay as the file path the tests compare it
// with, file for file.
#pragma once

#include <array>
#include <cstdint>

#include "model/fileslots.h"
#include "model/runparams.h"
#include "model/units.h"
#include "platform/files.h"
#include "platform/textwindow.h"
#include "statistics/averagesides.h"
#include "statistics/gridzonewriter.h"
#include "topology/analysesection.h"
#include "topology/indexfiles.h"
#include "topology/topology.h"

namespace mc {

// Upper bounds (and printed labels) of the D/Davg classes; the last class holds the
// ratios above 3.2 and is labelled 3.4.
inline constexpr std::size_t kSizeClasses = 17;
using SizeClasses = std::array<float, kSizeClasses>;

// The sections analysed at every output step, one per plane file.
inline constexpr int32_t kSections = slot::kPlanes;

inline constexpr SizeClasses kDCUT = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.2f,
                                                1.4f, 1.6f, 1.8f, 2.0f, 2.2f, 2.4f,
                                                2.6f, 2.8f, 3.0f, 3.2f, 3.4f};

struct AnalysisTables {
  TopologyTables topology;
  AveragesidesTables sides;
  GrainTable<float, 0, 1> DRATIO;
  SizeClasses GSFREQ{};
  SizeClasses table{};
  SideClasses SDFREQ{};
  SideClasses SLABEL{};
  float PERSUM = 0.0f;
  // The section whose grid index zone is being written beside the analysis.
  GridZoneCopy gridCopy;
};

struct AnalysisIO {
  const RunParams& params;
  Files& files;
  TextWindow& window;
  // The grid index zones written on a thread of their own while the next section is
  // analysed; false: each at once, on the calling thread (a run held to one thread).
  bool zonesBeside = true;
};

void AVERAGES(const int32_t& MCSTEP, int32_t& NSTART, float DAVG, AnalysisIO& io,
              AnalysisTables& t);

// The pieces of an output step, in the order AVERAGES uses them.

// An empty line, then the column header for the section lines of TOPOLOGY.
void writeAnalysisHeader(TextWindow& window);
// Connects the perimeter (FNAME 5), grain size distribution (FNAME 16) and
// number-of-sides (FNAME 6) files; a file already connected keeps its position.
void connectResultFiles(const RunParams& params, Files& files);
// NOUTPUT, the integer part of PARAM(9).
int32_t outputInterval(const RunParams& params);
// The first step s >= NSTART divisible by NOUTPUT; with NOUTPUT < 1 there is none and
// the result lies beyond any MCSTEP.
int64_t firstAnalysisStep(int32_t NSTART, int32_t NOUTPUT);
// PERSUM, GSFREQ and SDFREQ back to 0.
void startAnalysis(AnalysisTables& t);
// One analysed section's working files: perim.dat into PERSUM, rbyr.dat's ratios
// tallied into GSFREQ, side.dat's numbers of sides into SDFREQ (AVERAGESIDES).
void addSection(int32_t NGRAIN, Files& files, AnalysisTables& t);
// The first value of perim.dat.
float readPerimeter(Files& files);
// The third values of the first NGRAIN records of rbyr.dat into DRATIO.
void readRatios(int32_t NGRAIN, Files& files, AnalysisTables& t);
// DRATIO(1..NGRAIN) against DCUT, the counts added to GSFREQ.
void tallyRatios(int32_t NGRAIN, AnalysisTables& t);
// One section analysed in memory (analyseSection) into PERSUM, GSFREQ and SDFREQ: the
// same values addSection takes from its working files.
void addSectionResults(const TopologyTables& section, AnalysisTables& t);
// Appends the means over six sections to the three result files.
void writeResults(int32_t MCSTEP, const RunParams& params, Files& files,
                  const AnalysisTables& t);

// An output step with `analyse(KPLANE, NGRAIN)` standing for TOPOLOGY: it must leave
// perim.dat, rbyr.dat and side.dat of section KPLANE behind and set NGRAIN.
template <class Analyse>
void averagesWith(int32_t MCSTEP, int32_t& NSTART, AnalysisIO& io, AnalysisTables& t,
                  Analyse&& analyse) {
  writeAnalysisHeader(io.window);
  connectResultFiles(io.params, io.files);
  const int32_t NOUTPUT = outputInterval(io.params);
  for (int64_t s = firstAnalysisStep(NSTART, NOUTPUT); s <= MCSTEP; s += NOUTPUT) {
    startAnalysis(t);
    for (int32_t KPLANE = slot::kPlaneFirst; KPLANE <= slot::kPlaneLast; ++KPLANE) {
      int32_t NGRAIN = 0;
      analyse(KPLANE, NGRAIN);
      addSection(NGRAIN, io.files, t);
    }
    writeResults(MCSTEP, io.params, io.files, t);
  }
  NSTART = MCSTEP + 1;
}

// An output step whose sections are analysed in memory: `section(KPLANE, tables)` puts
// the section of plane file FNAME(KPLANE) into tables.IQSEC and tables.size (read back
// from the file, or taken from the lattice the file was written from). Every file ends
// as AVERAGES with TOPOLOGY leaves it: the grid index zones and window lines of all six
// sections, and the working files of the last one, which replaces those before it.
template <class SectionSource>
void averagesOfSections(int32_t MCSTEP, int32_t& NSTART, float DAVG, AnalysisIO& io,
                        AnalysisTables& t, SectionSource&& section) {
  writeAnalysisHeader(io.window);
  connectResultFiles(io.params, io.files);
  const int32_t NOUTPUT = outputInterval(io.params);
  TopologyTables& tt = t.topology;
  for (int64_t s = firstAnalysisStep(NSTART, NOUTPUT); s <= MCSTEP; s += NOUTPUT) {
    startAnalysis(t);
    GridZoneWriter zones(t.gridCopy, io.zonesBeside);
    // Both index files stay connected, so every section appends to them; a section's
    // grid zone is written while the next one is analysed. Only the last section writes
    // the files that every section rewrites.
    Channel& grid = io.files.connect(unit::kGridIndex, io.params.fname(slot::kGridIndex));
    Channel& printable = io.files.connect(unit::kIndexOut, kIndexOutFile);
    for (int32_t KPLANE = slot::kPlaneFirst; KPLANE <= slot::kPlaneLast; ++KPLANE) {
      section(KPLANE, tt);
      int32_t NGRAIN = 0;
      if (KPLANE == slot::kPlaneLast) {
        SectionFiles out(io.files);
        analyseSection(MCSTEP, NGRAIN, DAVG, io.params, tt, &out);
        out.close();
      } else {
        analyseSection(MCSTEP, NGRAIN, DAVG, io.params, tt, nullptr);
      }
      zones.add(grid, MCSTEP == 1, tt.size, tt.IQSEC, tt.INDX);
      writeSectionIndex(MCSTEP, NGRAIN, io.params, tt, nullptr, printable, io.window);
      addSectionResults(tt, t);
    }
    zones.finish();
    // The index files stay open for the whole program; what an output step wrote to
    // them is on disk when it ends.
    grid.flush();
    printable.flush();
    writeResults(MCSTEP, io.params, io.files, t);
  }
  NSTART = MCSTEP + 1;
}

}  // namespace mc
