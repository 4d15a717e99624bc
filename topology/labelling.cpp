#include "topology/labelling.h"

#include <algorithm>

#include "topology/grindexmax.h"

namespace mc {

void labelFirstPass(const Section& IQSEC, SectionSize size, Section& INDX, int32_t& LABEL,
                    int32_t& LOLD) {
  for (int32_t P = 1; P <= size.NX; ++P) {
    for (int32_t Q = 1; Q <= size.NY; ++Q) {
      if (P == 1 && Q == 1) continue;
      const int32_t iq = IQSEC(P, Q);
      if (Q == 1 || P == 1) {
        // First column or first row: only one neighbour has been visited.
        const int32_t NP = (Q == 1) ? P - 1 : 1;
        const int32_t NQ = (Q == 1) ? 1 : Q - 1;
        if (IQSEC(NP, NQ) != iq) {
          LOLD = LABEL;
          ++LABEL;
          INDX(P, Q) = LABEL;
        } else {
          INDX(P, Q) = INDX(NP, NQ);
        }
        LOLD = LABEL;
      } else if (IQSEC(P, Q - 1) != iq) {
        LOLD = LABEL;
        ++LABEL;
        INDX(P, Q) = LABEL;
        if (IQSEC(P - 1, Q) == iq) {
          const int32_t m = std::min(INDX(P, Q), INDX(P - 1, Q));
          INDX(P, Q) = m;
          INDX(P - 1, Q) = m;
          LABEL = LOLD;
        }
      } else {
        INDX(P, Q) = INDX(P, Q - 1);
        if (IQSEC(P - 1, Q) == iq) {
          // LOLD is deliberately left as it is: LABEL goes back to the value saved when
          // a label was last issued, as the numbering has always done.
          const int32_t m = std::min({INDX(P - 1, Q), INDX(P, Q - 1), INDX(P, Q)});
          INDX(P - 1, Q) = m;
          INDX(P, Q - 1) = m;
          INDX(P, Q) = m;
          LABEL = LOLD;
        }
      }
    }
  }
}

namespace {

// Relaxation step at (P, Q). Visiting the neighbours of equal orientation in turn with
// n = min(n, c), c = min(n, c), and then giving c to all of them, leaves the point and
// those neighbours at the smallest of their labels; that is computed directly.
inline void relaxPoint(const Section& IQSEC, SectionSize size, Section& INDX, int32_t P,
                       int32_t Q) {
  const std::ptrdiff_t S = INDX.side;
  const int32_t* iq = IQSEC.v.data();
  int32_t* in = INDX.v.data();
  const std::ptrdiff_t c = (P - 1) + S * (Q - 1);
  const int32_t o = iq[c];
  if (P > 1 && P < size.NX && Q > 1 && Q < size.NY) {
    const std::ptrdiff_t kOff[8] = {-1 - S, -1, -1 + S, -S, S, 1 - S, 1, 1 + S};
    int32_t m = in[c];
    for (std::ptrdiff_t d : kOff)
      if (iq[c + d] == o) m = std::min(m, in[c + d]);
    in[c] = m;
    for (std::ptrdiff_t d : kOff)
      if (iq[c + d] == o) in[c + d] = m;
    return;
  }
  const int32_t p0 = std::max(P - 1, 1), p1 = std::min(P + 1, size.NX);
  const int32_t q0 = std::max(Q - 1, 1), q1 = std::min(Q + 1, size.NY);
  int32_t m = in[c];
  for (int32_t NP = p0; NP <= p1; ++NP)
    for (int32_t NQ = q0; NQ <= q1; ++NQ)
      if (IQSEC(NP, NQ) == o) m = std::min(m, INDX(NP, NQ));
  // The point itself is among those set: it has its own orientation.
  for (int32_t NP = p0; NP <= p1; ++NP)
    for (int32_t NQ = q0; NQ <= q1; ++NQ)
      if (IQSEC(NP, NQ) == o) INDX(NP, NQ) = m;
}

}  // namespace

void relaxLabels(const Section& IQSEC, SectionSize size, Section& INDX) {
  for (int32_t Q = 1; Q <= size.NY; ++Q)
    for (int32_t P = 1; P <= size.NX; ++P) relaxPoint(IQSEC, size, INDX, P, Q);
  for (int32_t P = 1; P <= size.NX; ++P)
    for (int32_t Q = size.NY; Q >= 1; --Q) relaxPoint(IQSEC, size, INDX, P, Q);
}

void compactLabels(Section& INDX, SectionSize size, int32_t NGRAIN, LabelTable& USED,
                   LabelTable& RENAME) {
  // Every label a section of the grid can hold (a fitted grid: of any shape it takes).
  const auto kFullSection = static_cast<std::ptrdiff_t>(INDX.v.size());
  std::fill(USED.begin() + 1, USED.begin() + 1 + kFullSection, 0);
  for (int32_t P = 1; P <= size.NX; ++P)
    for (int32_t Q = 1; Q <= size.NY; ++Q) USED[INDX(P, Q)] = INDX(P, Q);

  // Each gap L is filled by the next label L+M above it, which leaves a gap at L+M.
  // A label is moved at most once and only downwards, so the renamings can be
  // collected first and applied in a single scan of the section.
  // Labels already moved are the smallest ones above their gaps, so the search for
  // the next label in use can start above the last one moved.
  bool renamed = false;
  int32_t lastMoved = 0;
  bool exhausted = false;
  for (int32_t L = 1; L <= NGRAIN; ++L) RENAME[L] = L;
  for (int32_t L = 1; L <= NGRAIN; ++L) {
    if (USED[L] != 0) continue;
    int32_t M = exhausted ? NGRAIN + 1 : std::max(L, lastMoved) + 1 - L;
    while (M <= NGRAIN && USED[L + M] == 0) ++M;
    if (M <= NGRAIN) {
      lastMoved = L + M;
      RENAME[L + M] = L;
      renamed = true;
    } else {
      exhausted = true;  // no label in use above L, nor above any later gap
    }
    USED[L] = L;
    USED[L + M] = 0;
  }
  if (!renamed) return;
  for (int32_t P = 1; P <= size.NX; ++P)
    for (int32_t Q = 1; Q <= size.NY; ++Q) INDX(P, Q) = RENAME[INDX(P, Q)];
}

int32_t numberGrains(const Section& IQSEC, SectionSize size, Section& INDX, LabelTable& USED,
                     LabelTable& RENAME, int32_t& LABEL, int32_t& LOLD) {
  for (int32_t P = 1; P <= size.NX; ++P)
    for (int32_t Q = 1; Q <= size.NY; ++Q) INDX(P, Q) = 0;
  LABEL = 1;
  INDX(1, 1) = 1;
  labelFirstPass(IQSEC, size, INDX, LABEL, LOLD);
  relaxLabels(IQSEC, size, INDX);
  int32_t NGRAIN = 0;
  GRINDEXMAX(NGRAIN, INDX, size);
  compactLabels(INDX, size, NGRAIN, USED, RENAME);
  GRINDEXMAX(NGRAIN, INDX, size);
  return NGRAIN;
}

}  // namespace mc
