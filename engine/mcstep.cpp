#include "engine/mcstep.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/attemptnumbers.h"
#include "engine/drawbuffer.h"
#include "engine/pairweight.h"
#include "engine/thresholds.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define MC_HAVE_SSE2 1
#else
#define MC_HAVE_SSE2 0
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define MC_STEP_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define MC_STEP_CLONES
#endif

#define MC_INLINE inline __attribute__((always_inline))

namespace mc {

namespace {

// The 3 x 3 x 3 block around a site: nine rows (di, dj) of four cells starting at
// dk = -1 (the fourth cell is not part of the block). Bit 4 row + (dk + 1) of a mask
// stands for one block cell; the bits of the neighbour-list entries rise in list order.
template <class Cell, bool kVector>
struct Block {
  Cell c[9][4];
  MC_INLINE void load(const Cell* site, const std::array<int32_t, 9>& rowOff) {
    for (int r = 0; r < 9; ++r) std::memcpy(c[r], site - 1 + rowOff[r], sizeof c[r]);
  }
  // The bits of the cells equal to q.
  MC_INLINE uint64_t like(Cell q) const {
    uint64_t m = 0;
    for (int r = 0; r < 9; ++r)
      for (int d = 0; d < 4; ++d)
        if (c[r][d] == q) m |= uint64_t{1} << (4 * r + d);
    return m;
  }
};

#if MC_HAVE_SSE2
inline uint32_t load32(const void* p) {
  uint32_t x;
  std::memcpy(&x, p, 4);
  return x;
}

// Three registers of bytes: rows 0..3, 4..7 and 8.
template <>
struct Block<uint8_t, true> {
  __m128i v0, v1, v2;
  MC_INLINE void load(const uint8_t* site, const std::array<int32_t, 9>& rowOff) {
    uint32_t w[9];
    for (int r = 0; r < 9; ++r) w[r] = load32(site - 1 + rowOff[r]);
    v0 = _mm_setr_epi32(static_cast<int>(w[0]), static_cast<int>(w[1]), static_cast<int>(w[2]),
                        static_cast<int>(w[3]));
    v1 = _mm_setr_epi32(static_cast<int>(w[4]), static_cast<int>(w[5]), static_cast<int>(w[6]),
                        static_cast<int>(w[7]));
    v2 = _mm_cvtsi32_si128(static_cast<int>(w[8]));
  }
  MC_INLINE uint64_t like(uint8_t q) const {
    const __m128i qv = _mm_set1_epi8(static_cast<char>(q));
    const uint64_t m0 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v0, qv)));
    const uint64_t m1 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v1, qv)));
    const uint64_t m2 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v2, qv))) & 0xF;
    return m0 | (m1 << 16) | (m2 << 32);
  }
};

// Five registers of two rows of 16-bit cells; compared lanes are packed to bytes.
template <>
struct Block<uint16_t, true> {
  __m128i v[5];
  MC_INLINE void load(const uint16_t* site, const std::array<int32_t, 9>& rowOff) {
    auto row = [&](int r) {
      return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(site - 1 + rowOff[r]));
    };
    for (int n = 0; n < 4; ++n) v[n] = _mm_unpacklo_epi64(row(2 * n), row(2 * n + 1));
    v[4] = row(8);
  }
  MC_INLINE uint64_t like(uint16_t q) const {
    const __m128i qv = _mm_set1_epi16(static_cast<short>(q));
    __m128i e[5];
    for (int n = 0; n < 5; ++n) e[n] = _mm_cmpeq_epi16(v[n], qv);
    const uint64_t m0 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(e[0], e[1])));
    const uint64_t m1 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(e[2], e[3])));
    const uint64_t m2 =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(e[4], _mm_setzero_si128()))) & 0xF;
    return m0 | (m1 << 16) | (m2 << 32);
  }
};

// Nine registers of one row of 32-bit cells each.
template <>
struct Block<uint32_t, true> {
  __m128i v[9];
  MC_INLINE void load(const uint32_t* site, const std::array<int32_t, 9>& rowOff) {
    for (int r = 0; r < 9; ++r)
      v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(site - 1 + rowOff[r]));
  }
  MC_INLINE uint64_t like(uint32_t q) const {
    const __m128i qv = _mm_set1_epi32(static_cast<int>(q));
    __m128i e[9];
    for (int r = 0; r < 9; ++r) e[r] = _mm_cmpeq_epi32(v[r], qv);
    const __m128i zero = _mm_setzero_si128();
    const __m128i a0 = _mm_packs_epi32(e[0], e[1]), a1 = _mm_packs_epi32(e[2], e[3]);
    const __m128i a2 = _mm_packs_epi32(e[4], e[5]), a3 = _mm_packs_epi32(e[6], e[7]);
    const __m128i a4 = _mm_packs_epi32(e[8], zero);
    const uint64_t m0 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a0, a1)));
    const uint64_t m1 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a2, a3)));
    const uint64_t m2 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a4, zero))) & 0xF;
    return m0 | (m1 << 16) | (m2 << 32);
  }
};
#endif

// Bits of the cells whose folded distance to q is 1..T: d = |v - q| with d <= T or
// d >= NQ - T (the fold of d is min(d, NQ - d)), d not 0.
template <class Cell, bool kVector>
MC_INLINE uint64_t fracMask(const Block<Cell, kVector>& b, Cell q, const StepTables& t) {
#if MC_HAVE_SSE2
  if constexpr (kVector && sizeof(Cell) == 1) {
    const __m128i qv = _mm_set1_epi8(static_cast<char>(q));
    const __m128i nq = _mm_set1_epi8(static_cast<char>(t.NQ));
    const __m128i lim = _mm_set1_epi8(static_cast<char>(t.fracLimit));
    const __m128i zero = _mm_setzero_si128();
    auto one = [&](__m128i v) {
      const __m128i d = _mm_or_si128(_mm_subs_epu8(v, qv), _mm_subs_epu8(qv, v));
      const __m128i fold = _mm_min_epu8(d, _mm_subs_epu8(nq, d));
      const __m128i in = _mm_cmpeq_epi8(_mm_min_epu8(fold, lim), fold);
      const __m128i same = _mm_cmpeq_epi8(d, zero);
      return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(same, in))));
    };
    return one(b.v0) | (one(b.v1) << 16) | ((one(b.v2) & 0xF) << 32);
  } else if constexpr (kVector && sizeof(Cell) == 2) {
    const __m128i qv = _mm_set1_epi16(static_cast<short>(q));
    const __m128i lim = _mm_set1_epi16(static_cast<short>(t.fracLimit));
    const __m128i far = _mm_set1_epi16(static_cast<short>(t.NQ - t.fracLimit));
    const __m128i zero = _mm_setzero_si128();
    __m128i e[5];
    for (int n = 0; n < 5; ++n) {
      const __m128i d = _mm_or_si128(_mm_subs_epu16(b.v[n], qv), _mm_subs_epu16(qv, b.v[n]));
      const __m128i in = _mm_or_si128(_mm_cmpeq_epi16(_mm_subs_epu16(d, lim), zero),
                                      _mm_cmpeq_epi16(_mm_subs_epu16(far, d), zero));
      e[n] = _mm_andnot_si128(_mm_cmpeq_epi16(d, zero), in);
    }
    const uint64_t m0 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(e[0], e[1])));
    const uint64_t m1 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(e[2], e[3])));
    const uint64_t m2 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(e[4], zero))) & 0xF;
    return m0 | (m1 << 16) | (m2 << 32);
  } else
#endif
  {
    uint64_t m = 0;
    for (int r = 0; r < 9; ++r)
      for (int d = 0; d < 4; ++d) {
        const int32_t v = static_cast<int32_t>(b.c[r][d]);
        const int32_t dist = v > q ? v - q : q - v;
        if (dist != 0 && (dist <= t.fracLimit || dist >= t.NQ - t.fracLimit)) m |= uint64_t{1} << (4 * r + d);
      }
    return m;
  }
}

// With T = 1: the cells at folded distance 1 from q, that is q + 1 and q - 1 taken
// round 1..NQ (NQ >= 2; with NQ = 2 both are the other orientation).
template <class Cell, bool kVector>
MC_INLINE uint64_t fracMaskOne(const Block<Cell, kVector>& b, Cell q, const StepTables& t) {
  const int32_t up = q % t.NQ + 1, down = q == 1 ? t.NQ : q - 1;
#if MC_HAVE_SSE2
  if constexpr (kVector && sizeof(Cell) == 1) {
    const __m128i uv = _mm_set1_epi8(static_cast<char>(up)), dv = _mm_set1_epi8(static_cast<char>(down));
    auto mask = [&](__m128i v) {
      const __m128i in = _mm_or_si128(_mm_cmpeq_epi8(v, uv), _mm_cmpeq_epi8(v, dv));
      return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(in)));
    };
    return mask(b.v0) | (mask(b.v1) << 16) | ((mask(b.v2) & 0xF) << 32);
  } else
#endif
  {
    return b.like(static_cast<Cell>(up)) | b.like(static_cast<Cell>(down));
  }
}

// The cell of a site's block that mask bit `bit` stands for, read from the lattice.
template <class Cell>
MC_INLINE Cell blockCellAt(const Cell* site, const std::array<int32_t, 9>& rowOff, int bit) {
  return site[rowOff[bit >> 2] - 1 + (bit & 3)];
}

// The site energy with q over the entries in `unlike` (the unlike ones among 1..NNEIGH)
// in list order, where `frac` are those of them weighing other than exactly 1. Up to
// the first of `frac` every term is 1, so that part of the sum is the whole number of
// unlike entries before it, exactly; the rest is summed term by term.
template <class Cell, class Weights>
MC_INLINE float energyFrom(const Cell* site, const std::array<int32_t, 9>& rowOff, const Weights& w,
                           Cell q, uint64_t unlike, uint64_t frac) {
  if (frac == 0) return static_cast<float>(__builtin_popcountll(unlike));
  const uint64_t first = frac & (~frac + 1);
  float e = static_cast<float>(__builtin_popcountll(unlike & (first - 1)));
  for (uint64_t bits = unlike & ~(first - 1); bits; bits &= bits - 1)
    e += w(q, blockCellAt(site, rowOff, __builtin_ctzll(bits)));
  return e;
}

// The sum of the fractional weights of an energy, in double (exact for these few
// terms of 24 bits).
template <class Cell, class Weights>
MC_INLINE double fracSum(const Cell* site, const std::array<int32_t, 9>& rowOff, const Weights& w,
                         Cell q, uint64_t frac) {
  double s = 0.0;
  for (uint64_t f = frac; f; f &= f - 1)
    s += static_cast<double>(w(q, blockCellAt(site, rowOff, __builtin_ctzll(f))));
  return s;
}

// Pair weights of two cells: from the signed table (bytes), the table by distance
// (16 bits) or computed (32 bits). Equal cells weigh 0.
struct ByteWeights {
  const float* Wsigned;
  MC_INLINE float operator()(uint8_t q, uint8_t v) const {
    return Wsigned[255 + static_cast<int32_t>(v) - static_cast<int32_t>(q)];
  }
};
struct WideWeights {
  const float* W;
  MC_INLINE float operator()(uint16_t q, uint16_t v) const {
    const int32_t d = static_cast<int32_t>(v) - static_cast<int32_t>(q);
    return W[d < 0 ? -d : d];
  }
};
struct ComputedWeights {
  float MISPAR, DTHETA;
  MC_INLINE float operator()(uint32_t q, uint32_t v) const {
    return pairWeight(static_cast<int32_t>(q), static_cast<int32_t>(v), MISPAR, DTHETA);
  }
};

// Thresholds of uphill changes below one bond, a function of DELE alone: the last
// few are remembered, since a step meets the same few values again and again.
struct SubBondThresholds {
  std::array<uint32_t, 256> key;  // float bits of DELE in (0, 1); 0 is never one
  std::array<int32_t, 256> value;
  SubBondThresholds() {
    key.fill(0);
    value.fill(0);
  }
  int32_t operator()(float DELE, const RunState& run) {
    uint32_t bits;
    std::memcpy(&bits, &DELE, 4);
    const uint32_t slot = (bits * 2654435761u) >> 24;
    if (key[slot] != bits) {
      key[slot] = bits;
      value[slot] = uphillThreshold(DELE, run);
    }
    return value[slot];
  }
};

// What the decision rule makes of an attempt whose candidate differs from q0:
// downhill (accepted without a further number) or uphill, accepted when the next
// number's acceptance number is at most `threshold`.
struct Decision {
  bool uphill;
  int32_t threshold;
};

// The Metropolis decision on an energy change summed in 32-bit reals.
struct SummedRule {
  const std::array<int32_t, 27>* PTAB;
  int32_t nneigh;
  SubBondThresholds* sub;
  const RunState* run;
  MC_INLINE Decision operator()(float DELE) const {
    if (DELE <= 0.0f) return {false, 0};
    if (DELE >= 1.0f) return {true, (*PTAB)[std::min(static_cast<int32_t>(DELE), nneigh)]};
    return {true, (*sub)(DELE, *run)};
  }
};

// The skeleton every loop shares: the attempts on the numbers at hand, the position
// kept in a register. A like candidate (from a like neighbour, or the site itself on
// a face) is a counted attempt that changes nothing; every other attempt is decided
// by the rule, and an accepted one is written at once (on a face, with its ghost
// copies).
template <class Cell, class Rule>
MC_INLINE int64_t attempts(RunState& run, DrawBuffer& draws, StepTables& t, Rule& rule) {
  const std::array<int32_t, 27> off = t.off;
  StepLattice& L = t.lattice;
  Cell* const cells = L.cells<Cell>();
  const int32_t total = run.NSITES;
  int64_t succ = 0;
  int32_t a = 0;
  while (a < total) {
    draws.ensureAhead();
    const int32_t* S = draws.sites();
    const int32_t* C = draws.candidates();
    const float* V = draws.values();
    const int avail = draws.available() - DrawBuffer::kAhead;
    int p = 0;
    for (; a < total && p <= avail; ++a) {
      const int32_t code = S[p];
      const int32_t n = C[p + 3];
      // The next attempt starts after this one's four numbers, or five when this one
      // is uphill: ask early for the lines of both possible sites and of the
      // candidates they would read.
      __builtin_prefetch(cells + (S[p + 4] >> 1));
      __builtin_prefetch(cells + (S[p + 5] >> 1));
      __builtin_prefetch(cells + (S[p + 4] >> 1) + off[C[p + 7]]);
      __builtin_prefetch(cells + (S[p + 5] >> 1) + off[C[p + 8]]);
      Cell* site = cells + (code >> 1);
      const Cell q0 = *site;
      const Cell qc = site[off[n]];
      if (qc == q0) {
        ++succ;
        p += 4;
        continue;
      }
      const Decision d = rule(site, q0, qc);
      bool accept = true;
      if (d.uphill) {
        accept = acceptanceNumber(V[p + 4]) <= d.threshold;
        p += 5;
      } else {
        p += 4;
      }
      succ += accept;
      if ((code & 1) == 0) {
        *site = accept ? qc : q0;
      } else if (accept) {
        const int32_t index = code >> 1;
        const int32_t i = index / L.si, j = (index - i * L.si) / L.sj;
        setBoundarySite<Cell>(L, i, j, index - i * L.si - j * L.sj, qc);
      }
    }
    draws.skip(p);
  }
  return succ;
}

// The plain Potts model (every unlike pair weighs 1): the energies are counts of
// unlike entries, so the change is the like entries of q0 less those of qc.
template <class Cell, bool kVector>
struct PottsRule {
  std::array<int32_t, 9> rowOff;
  uint64_t allowed;
  std::array<int32_t, 27> PTAB;
  MC_INLINE Decision operator()(const Cell* site, Cell q0, Cell qc) const {
    Block<Cell, kVector> b;
    b.load(site, rowOff);
    const int32_t dele = __builtin_popcountll(b.like(q0) & allowed) -
                         __builtin_popcountll(b.like(qc) & allowed);
    return {dele > 0, PTAB[dele > 0 ? dele : 0]};
  }
};

// Misorientation weighting where the weights other than 1 sit at the folded distances
// 1..T (byte cells). The change is first taken exactly (in double, from counts and the
// few fractional weights); it decides the outcome as it stands unless it lies near 0,
// below one bond or near a whole number of bonds with some fractional weight present.
// Only there, a few attempts in a hundred, are both energies summed in list order in
// 32-bit reals as the model reads.
//
// How an exactly known change is decided: 0 downhill (accepted), 1..NNEIGH uphill
// with that threshold entry, kSum the 32-bit sums decide.
constexpr int8_t kSum = 127;

// How far the exact energy change may lie from the one summed in 32-bit reals: each
// sum has at most 26 terms of at most 1 and partial sums below 32, so it is off by at
// most 26 x 2^-20, and the difference by twice that plus 2^-20 (about 5.2e-5).
constexpr double kSumSlack = 1e-3;

inline int8_t decisionOf(double exact, bool anyFrac, int32_t nneigh) {
  if (exact <= -kSumSlack) return 0;
  if (!anyFrac) return exact > 0.0 ? static_cast<int8_t>(std::min(static_cast<int32_t>(exact), nneigh)) : 0;
  const double part = exact - std::floor(exact);
  if (exact >= 1.0 && part >= kSumSlack && part <= 1.0 - kSumSlack)
    return static_cast<int8_t>(std::min(static_cast<int32_t>(exact), nneigh));
  return kSum;
}

// With T = 1 every fractional weight is the same one, w: the exact change is
// D - F (1 - w), D the unlike entries with qc less those with q0, F the same for the
// fractional ones, so its decision is a table of D and F (and whether any fractional
// weight is present at all).
constexpr int kDF = 53;  // D and F in -26..26
using DecisionTable = std::array<int8_t, 2 * kDF * kDF>;

void fillDecisions(DecisionTable& table, double w, int32_t nneigh) {
  for (int any = 0; any < 2; ++any)
    for (int D = -26; D <= 26; ++D)
      for (int F = -26; F <= 26; ++F) {
        const double exact = static_cast<double>(D) - static_cast<double>(F) * (1.0 - w);
        table[static_cast<std::size_t>(any * kDF * kDF + (D + 26) * kDF + (F + 26))] =
            decisionOf(exact, any != 0, nneigh);
      }
}

template <class Cell, bool kOneFrac, bool kVector, class Weights>
struct BandRule {
  const StepTables* t;
  Weights w;
  std::array<int32_t, 9> rowOff;
  uint64_t allowed;
  std::array<int32_t, 27> PTAB;
  int32_t nneigh;
  const DecisionTable* table;
  SummedRule summed;
  MC_INLINE Decision operator()(const Cell* site, Cell q0, Cell qc) const {
    Block<Cell, kVector> b;
    b.load(site, rowOff);
    const uint64_t like0 = b.like(q0) & allowed;
    const uint64_t likec = b.like(qc) & allowed;
    const uint64_t frac0 = (kOneFrac ? fracMaskOne(b, q0, *t) : fracMask(b, q0, *t)) & allowed;
    const uint64_t fracc = (kOneFrac ? fracMaskOne(b, qc, *t) : fracMask(b, qc, *t)) & allowed;
    const bool anyFrac = (frac0 | fracc) != 0;
    int8_t decision;
    if (kOneFrac) {
      const int32_t D = __builtin_popcountll(like0) - __builtin_popcountll(likec);
      const int32_t F = __builtin_popcountll(fracc) - __builtin_popcountll(frac0);
      decision = (*table)[static_cast<std::size_t>((anyFrac ? kDF * kDF : 0) + (D + 26) * kDF + F + 26)];
    } else {
      // Exact: at most 26 weights of 24 bits below 32.
      const int32_t f0 = __builtin_popcountll(frac0), fc = __builtin_popcountll(fracc);
      const double exact =
          (static_cast<double>(__builtin_popcountll(allowed & ~likec) - fc) + fracSum(site, rowOff, w, qc, fracc)) -
          (static_cast<double>(__builtin_popcountll(allowed & ~like0) - f0) + fracSum(site, rowOff, w, q0, frac0));
      decision = decisionOf(exact, anyFrac, nneigh);
    }
    if (__builtin_expect(decision != kSum, 1)) return {decision > 0, PTAB[decision]};
    const float EOLD = energyFrom(site, rowOff, w, q0, allowed & ~like0, frac0);
    const float ENEW = energyFrom(site, rowOff, w, qc, allowed & ~likec, fracc);
    return summed(ENEW - EOLD);
  }
};

// Misorientation weighting in any pattern: both energies summed in list order. A like
// entry adds the weight 0, which leaves a sum unchanged, so every entry is added and
// the loop has no branches; the two sums are independent chains.
template <class Cell, class Weights>
struct SummedEnergiesRule {
  std::array<int32_t, 27> off;
  int32_t nneigh;
  Weights w;
  SummedRule summed;
  MC_INLINE Decision operator()(const Cell* site, Cell q0, Cell qc) const {
    float e0 = 0.0f, ec = 0.0f;
    for (int n = 1; n <= nneigh; ++n) {
      const Cell v = site[off[n]];
      e0 += w(q0, v);
      ec += w(qc, v);
    }
    return summed(ec - e0);
  }
};

template <class Cell, bool kVector>
MC_STEP_CLONES int64_t pottsStep(RunState& run, DrawBuffer& draws, StepTables& t) {
  PottsRule<Cell, kVector> rule{t.rowOff, t.allowed, run.PTAB};
  return attempts<Cell>(run, draws, t, rule);
}

template <class Cell, bool kOneFrac, bool kVector, class Weights>
MC_STEP_CLONES int64_t bandStep(RunState& run, DrawBuffer& draws, StepTables& t, Weights w) {
  DecisionTable table;
  if (kOneFrac) fillDecisions(table, static_cast<double>(w(1, 2)), run.NNEIGH);
  SubBondThresholds sub;
  BandRule<Cell, kOneFrac, kVector, Weights> rule{&t, w, t.rowOff, t.allowed, run.PTAB, run.NNEIGH, &table,
                                                  SummedRule{&run.PTAB, run.NNEIGH, &sub, &run}};
  return attempts<Cell>(run, draws, t, rule);
}

template <class Cell, class Weights>
MC_STEP_CLONES int64_t summedStep(RunState& run, DrawBuffer& draws, StepTables& t, Weights w) {
  SubBondThresholds sub;
  SummedEnergiesRule<Cell, Weights> rule{t.off, run.NNEIGH, w,
                                         SummedRule{&run.PTAB, run.NNEIGH, &sub, &run}};
  return attempts<Cell>(run, draws, t, rule);
}

template <bool kVector>
int64_t stepOn(RunState& run, DrawBuffer& draws, StepTables& t) {
  switch (t.lattice.width) {
    case CellWidth::k8: {
      if (!t.weighted) return pottsStep<uint8_t, kVector>(run, draws, t);
      const ByteWeights w{t.Wsigned.data()};
      if (t.bandFrac)
        return t.fracLimit == 1 ? bandStep<uint8_t, true, kVector>(run, draws, t, w)
                                : bandStep<uint8_t, false, kVector>(run, draws, t, w);
      return summedStep<uint8_t>(run, draws, t, w);
    }
    case CellWidth::k16: {
      if (!t.weighted) return pottsStep<uint16_t, kVector>(run, draws, t);
      const WideWeights w{t.Wwide.data()};
      if (t.bandFrac)
        return t.fracLimit == 1 ? bandStep<uint16_t, true, kVector>(run, draws, t, w)
                                : bandStep<uint16_t, false, kVector>(run, draws, t, w);
      return summedStep<uint16_t>(run, draws, t, w);
    }
    case CellWidth::k32:
      if (!t.weighted) return pottsStep<uint32_t, kVector>(run, draws, t);
      return summedStep<uint32_t>(run, draws, t, ComputedWeights{run.MISPAR, run.DTHETA});
  }
  return 0;
}

}  // namespace

void prepareStep(const RunParams& p, RunState& run, StepTables& t, Boundary boundary) {
  fillThresholds(run);
  t.NQ = p.NQ;
  shapeStepLattice(t.lattice, p.NX, p.NY, p.NZ, boundary);
  const StepLattice& L = t.lattice;
  t.allowed = 0;
  for (int n = 1; n <= 26; ++n) {
    const NeighbourOffset o = kNeighbourOffsets[n];
    t.off[n] = L.si * o.di + L.sj * o.dj + o.dk;
    const int row = 3 * (o.di + 1) + (o.dj + 1);
    if (n <= run.NNEIGH) t.allowed |= uint64_t{1} << (4 * row + (o.dk + 1));
  }
  for (int row = 0; row < 9; ++row) t.rowOff[row] = L.si * (row / 3 - 1) + L.sj * (row % 3 - 1);
  t.weighted = !(run.MISPAR < kMisparOff);
  t.W.fill(0.0f);
  t.Wsigned.fill(0.0f);
  t.Wwide.clear();
  t.bandFrac = false;
  t.fracLimit = 0;
  if (!t.weighted) return;
  const CellWidth width = widthFor(t.NQ);
  if (width == CellWidth::k32) return;
  // The weight of each distance d = |a - b|, 1..NQ - 1.
  std::vector<float>& W = t.Wwide;
  W.assign(static_cast<std::size_t>(t.NQ), 0.0f);
  for (int32_t d = 1; d < t.NQ; ++d) W[static_cast<std::size_t>(d)] = pairWeight(1, 1 + d, run.MISPAR, run.DTHETA);
  if (width == CellWidth::k8) {
    for (int32_t d = 1; d < t.NQ; ++d) {
      t.W[d] = W[static_cast<std::size_t>(d)];
      t.Wsigned[255 + d] = t.Wsigned[255 - d] = t.W[d];
    }
  }
  // Weights other than exactly 1 must sit at the folded distances 1..T for the
  // counting shortcut; otherwise every energy is summed.
  int32_t limit = 0;
  for (int32_t d = 1; d < t.NQ; ++d)
    if (W[static_cast<std::size_t>(d)] != 1.0f) limit = std::max(limit, std::min(d, t.NQ - d));
  bool band = true;
  for (int32_t d = 1; d < t.NQ && band; ++d)
    band = (W[static_cast<std::size_t>(d)] != 1.0f) == (std::min(d, t.NQ - d) <= limit);
  t.bandFrac = band;
  t.fracLimit = limit;
}

void loadStep(const Lattice& IQ, StepTables& t) {
  t.lattice.portable = t.portable;
  loadStepLattice(IQ, t.NQ, t.lattice);
}

void storeStep(const StepTables& t, Lattice& IQ) { storeStepLattice(t.lattice, IQ); }

void monteCarloStepOnCopy(RunState& run, Lecuyer& rng, StepTables& t) {
  const StepLattice& L = t.lattice;
  const AttemptGeometry g{L.NX, L.NY, L.NZ, run.NNEIGH, L.si, L.sj, L.boundary};
  auto draws = std::make_unique<DrawBuffer>(rng, g, t.portable ? DrawPath::Plain : DrawPath::Best);
  run.NSUCC += t.portable ? stepOn<false>(run, *draws, t) : stepOn<MC_HAVE_SSE2 != 0>(run, *draws, t);
  rng.seed(draws->state());
}

void monteCarloStep(RunState& run, Lecuyer& rng, Lattice& IQ, StepTables& t) {
  loadStep(IQ, t);
  monteCarloStepOnCopy(run, rng, t);
  storeStep(t, IQ);
}

}  // namespace mc
