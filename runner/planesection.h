// The section of a plane file taken straight from the lattice: the orientations
// writeSnapshots puts into plane file FNAME(KPLANE), as readPlaneFile reads them back
// (P the outer record loop, Q the inner one), without the round trip through the file.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/lattice.h"
#include "engine/boxview.h"
#include "model/runparams.h"
#include "topology/section.h"

namespace mc {

// IQSEC takes the shape of the section (a fixed grid keeps its own); one that does
// not fit is refused.
inline void fitSection(Section& IQSEC, SectionSize size) {
  if (!IQSEC.fit(size.NX, size.NY))
    throw std::out_of_range("a section of " + std::to_string(size.NX) + " x " + std::to_string(size.NY) +
                            " points does not fit the section tables");
}

// KPLANE is a plane file's slot (10..15); IQSEC must hold the box's sections. `Sites` is
// the classic lattice IQ or a view of the engine's.
template <class Sites>
SectionSize sectionOfPlane(const RunParams& p, const Sites& IQ, int32_t KPLANE, Section& IQSEC) {
  // Slots 10..12 hold the X, Y and Z planes at IPLANE(1..3), slots 13..15 those at
  // IPLANE(4..6).
  const int32_t axis = (KPLANE - 10) % 3;  // 0: X, 1: Y, 2: Z
  const int32_t at = p.iplane(KPLANE - 9);
  SectionSize size;
  switch (axis) {
    case 0:  // an X plane: P = j, Q = k
      size = {p.NY, p.NZ};
      fitSection(IQSEC, size);
      for (int32_t Q = 1; Q <= size.NY; ++Q)
        for (int32_t P = 1; P <= size.NX; ++P) IQSEC(P, Q) = IQ(at, P, Q);
      break;
    case 1:  // a Y plane: P = i, Q = k
      size = {p.NX, p.NZ};
      fitSection(IQSEC, size);
      for (int32_t Q = 1; Q <= size.NY; ++Q)
        for (int32_t P = 1; P <= size.NX; ++P) IQSEC(P, Q) = IQ(P, at, Q);
      break;
    default:  // a Z plane: P = i, Q = j
      size = {p.NX, p.NY};
      fitSection(IQSEC, size);
      for (int32_t Q = 1; Q <= size.NY; ++Q)
        for (int32_t P = 1; P <= size.NX; ++P) IQSEC(P, Q) = IQ(P, Q, at);
      break;
  }
  return size;
}

}  // namespace mc
