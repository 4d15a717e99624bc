#include "runner/planesection.h"

namespace mc {

SectionSize sectionOfPlane(const RunParams& p, const LatticeView& IQ, int32_t KPLANE,
                           Section& IQSEC) {
  // Slots 10..12 hold the X, Y and Z planes at IPLANE(1..3), slots 13..15 those at
  // IPLANE(4..6).
  const int32_t axis = (KPLANE - 10) % 3;  // 0: X, 1: Y, 2: Z
  const int32_t at = p.iplane(KPLANE - 9);
  SectionSize size;
  switch (axis) {
    case 0:  // an X plane: P = j, Q = k
      size = {p.NY, p.NZ};
      for (int32_t P = 1; P <= size.NX; ++P)
        for (int32_t Q = 1; Q <= size.NY; ++Q) IQSEC(P, Q) = IQ(at, P, Q);
      break;
    case 1:  // a Y plane: P = i, Q = k
      size = {p.NX, p.NZ};
      for (int32_t P = 1; P <= size.NX; ++P)
        for (int32_t Q = 1; Q <= size.NY; ++Q) IQSEC(P, Q) = IQ(P, at, Q);
      break;
    default:  // a Z plane: P = i, Q = j
      size = {p.NX, p.NY};
      for (int32_t P = 1; P <= size.NX; ++P)
        for (int32_t Q = 1; Q <= size.NY; ++Q) IQSEC(P, Q) = IQ(P, Q, at);
      break;
  }
  return size;
}

}  // namespace mc
