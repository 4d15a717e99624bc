// GRNSIZ: the mean grain size DAVG (micrometres) by linear intercepts on the six
// lattice planes, measured after every Monte Carlo step, with one line appended to the
// mean grain size file and, at steps 40 and 200, the intercept traces of two planes.
#pragma once

#include <cstdint>
#include <functional>

#include "model/runparams.h"
#include "engine/boxview.h"
#include "platform/files.h"

namespace mc {

// One trace record: step, line position, running sum of intercept lengths, count.
struct TraceRecord {
  int32_t MCSTEP, position;
  float sum;
  int32_t count;
};

// A sink for the trace records (first file = plane 5 direction A, second = plane 6
// direction B); may be empty.
struct TraceSink {
  virtual ~TraceSink() = default;
  virtual void record(int which, const TraceRecord& r) = 0;
};

// The six measured planes in measuring order: the plane where axis `fixed` (0 X, 1 Y,
// 2 Z) is at IPLANE(iplane), with direction A (lines along alongA, one at every other
// position 1, 3, 5, ... of acrossA) and direction B likewise.
struct InterceptPlane {
  int fixed, iplane, alongA, acrossA, alongB, acrossB;
};
inline constexpr InterceptPlane kInterceptPlanes[6] = {
    {1, 2, 0, 2, 2, 0}, {2, 3, 0, 1, 1, 0}, {0, 1, 2, 1, 1, 2},
    {1, 5, 0, 2, 2, 0}, {2, 6, 0, 1, 1, 0}, {0, 4, 2, 1, 1, 2}};

// The number of intercepts of the line at position pos of direction (0: A, 1: B) of
// plane n (0..5): one more than the changes of orientation along it.
using InterceptCount = std::function<int32_t(int n, int direction, int32_t pos)>;

// The measurement from the lines' intercept counts alone (measured elsewhere, for
// instance piecewise on several processes): returns DAVG, the same as meanGrainSize on
// a lattice with those counts.
float meanGrainSizeOfCounts(const RunParams& p, const InterceptCount& count, int32_t MCSTEP, TraceSink* trace);

// The measurement on the lattice alone: returns DAVG. The lattice may be IQ, the
// exact engine's copy of it (which is the lattice while a run's steps go on) or the
// parallel engine's.
float meanGrainSize(const RunParams& p, const BoxView& box, int32_t MCSTEP, TraceSink* trace);

// The routine: measures, replaces DAVG and writes the mean grain size line (FNAME(9))
// and the trace records (units 1005 and 1006) to `files`.
void GRNSIZ(int32_t& MCSTEP, const RunParams& p, const BoxView& box, float& DAVG, Files& files);

// The same with DAVG from `measure` (given the trace sink), for a lattice that is not
// read here as a whole (one shared by processes).
void GRNSIZOf(int32_t MCSTEP, const RunParams& p, float& DAVG, Files& files,
              const std::function<float(TraceSink*)>& measure);

}  // namespace mc
