#include "engine/mcstep.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/drawbuffer.h"
#include "engine/neighbours.h"
#include "engine/pairweight.h"
#include "engine/siteenergy.h"
#include "engine/thresholds.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mc {

namespace {

constexpr float kCandidateFactor = 0.999999f;

int32_t siteIndex(float N, float r) { return static_cast<int32_t>(N * r + 1.0f); }

int32_t candidateIndex(float NNEIGH, float r) {
  return static_cast<int32_t>(NNEIGH * r * kCandidateFactor + 1.0f);
}

// The byte lattice runs k fastest, IQ i fastest: the copy is a transpose of every
// (k, i) plane. Blocks of 4 values of i by 16 of k are transposed in vector registers,
// j running innermost so that the 16 lines of IQ and the 4 of the byte lattice in use
// each move on slowly through their pages; where a block would leave the box, value
// by value.
constexpr std::size_t kPlane = static_cast<std::size_t>(Lattice::kSide) * Lattice::kSide;

#if defined(__SSE2__)
// 4 x 4 transpose of 32-bit lanes.
inline void transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpacklo_epi32(c, d);
  const __m128i t2 = _mm_unpackhi_epi32(a, b), t3 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(t0, t1);
  b = _mm_unpackhi_epi64(t0, t1);
  c = _mm_unpacklo_epi64(t2, t3);
  d = _mm_unpackhi_epi64(t2, t3);
}
#endif

// The sites i0 <= i < i1, k0 <= k < k1 of every j, one by one; returns the bits of
// the values above a byte.
int32_t loadRest(const Lattice& IQ, StepTables& t, int32_t i0, int32_t i1, int32_t k0,
                 int32_t k1) {
  int32_t bad = 0;
  for (int32_t i = i0; i < i1; ++i)
    for (int32_t j = 1; j <= t.NY; ++j) {
      const int32_t* src = &IQ.v[Lattice::offset(i, j, 1)];
      uint8_t* dst = t.cells.data() + t.si * i + t.sj * j;
      for (int32_t k = k0; k < k1; ++k) {
        const int32_t q = src[kPlane * static_cast<std::size_t>(k - 1)];
        bad |= q & ~0xFF;
        dst[k] = static_cast<uint8_t>(q);
      }
    }
  return bad;
}

void storeRest(const StepTables& t, Lattice& IQ, int32_t i0, int32_t i1, int32_t k0,
               int32_t k1) {
  for (int32_t i = i0; i < i1; ++i)
    for (int32_t j = 1; j <= t.NY; ++j) {
      const uint8_t* src = t.cells.data() + t.si * i + t.sj * j;
      int32_t* dst = &IQ.v[Lattice::offset(i, j, 1)];
      for (int32_t k = k0; k < k1; ++k) dst[kPlane * static_cast<std::size_t>(k - 1)] = src[k];
    }
}

// Copies IQ into the padded byte lattice, ghost layers included. False when a value
// does not fit a byte.
bool loadCells(const Lattice& IQ, StepTables& t) {
  int32_t bad = 0;
  int32_t iEnd = 1, kEnd = 1;
#if defined(__SSE2__)
  iEnd = 1 + t.NX / 4 * 4;
  kEnd = 1 + t.NZ / 16 * 16;
  __m128i badv = _mm_setzero_si128();
  const __m128i high = _mm_set1_epi32(~0xFF);
  for (int32_t i = 1; i < iEnd; i += 4)
    for (int32_t k = 1; k < kEnd; k += 16) {
      const int32_t* src = &IQ.v[Lattice::offset(i, 1, k)];
      uint8_t* dst = t.cells.data() + t.si * i + t.sj + k;
      for (int32_t j = 1; j <= t.NY; ++j, src += Lattice::kSide, dst += t.sj) {
        __m128i r[16];
        for (int m = 0; m < 16; ++m) {
          r[m] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + kPlane * static_cast<std::size_t>(m)));
          badv = _mm_or_si128(badv, _mm_and_si128(r[m], high));
        }
        for (int g = 0; g < 16; g += 4) transpose4(r[g], r[g + 1], r[g + 2], r[g + 3]);
        // r[g + m] now holds site i + m at k + g .. k + g + 3.
        for (int m = 0; m < 4; ++m) {
          const __m128i lo = _mm_packs_epi32(r[m], r[4 + m]);
          const __m128i hi = _mm_packs_epi32(r[8 + m], r[12 + m]);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + t.si * m), _mm_packus_epi16(lo, hi));
        }
      }
    }
  bad |= _mm_movemask_epi8(_mm_cmpeq_epi32(badv, _mm_setzero_si128())) != 0xFFFF;
#endif
  bad |= loadRest(IQ, t, 1, iEnd, kEnd, t.NZ + 1);
  bad |= loadRest(IQ, t, iEnd, t.NX + 1, 1, t.NZ + 1);
  if (bad != 0) return false;
  const std::size_t row = static_cast<std::size_t>(t.NZ + 2);
  auto line = [&](int32_t i, int32_t j) { return t.cells.data() + t.si * i + t.sj * j; };
  for (int32_t i = 1; i <= t.NX; ++i)
    for (int32_t j = 1; j <= t.NY; ++j) {
      uint8_t* r = line(i, j);
      r[0] = r[1];
      r[t.NZ + 1] = r[t.NZ];
    }
  for (int32_t j = 1; j <= t.NY; ++j) {
    std::memcpy(line(0, j), line(1, j), row);
    std::memcpy(line(t.NX + 1, j), line(t.NX, j), row);
  }
  for (int32_t i = 0; i <= t.NX + 1; ++i) {
    std::memcpy(line(i, 0), line(i, 1), row);
    std::memcpy(line(i, t.NY + 1), line(i, t.NY), row);
  }
  return true;
}

void storeCells(const StepTables& t, Lattice& IQ) {
  int32_t iEnd = 1, kEnd = 1;
#if defined(__SSE2__)
  iEnd = 1 + t.NX / 4 * 4;
  kEnd = 1 + t.NZ / 16 * 16;
  const __m128i zero = _mm_setzero_si128();
  for (int32_t i = 1; i < iEnd; i += 4)
    for (int32_t k = 1; k < kEnd; k += 16) {
      const uint8_t* src = t.cells.data() + t.si * i + t.sj + k;
      int32_t* dst = &IQ.v[Lattice::offset(i, 1, k)];
      for (int32_t j = 1; j <= t.NY; ++j, src += t.sj, dst += Lattice::kSide) {
        __m128i r[16];
        for (int m = 0; m < 4; ++m) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + t.si * m));
          const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
          r[m] = _mm_unpacklo_epi16(lo, zero);
          r[4 + m] = _mm_unpackhi_epi16(lo, zero);
          r[8 + m] = _mm_unpacklo_epi16(hi, zero);
          r[12 + m] = _mm_unpackhi_epi16(hi, zero);
        }
        // r[g + m]: site i + m at k + g .. k + g + 3; transposed, r[g + m] is k + g + m.
        for (int g = 0; g < 16; g += 4) transpose4(r[g], r[g + 1], r[g + 2], r[g + 3]);
        for (int m = 0; m < 16; ++m)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + kPlane * static_cast<std::size_t>(m)), r[m]);
      }
    }
#endif
  storeRest(t, IQ, 1, iEnd, kEnd, t.NZ + 1);
  storeRest(t, IQ, iEnd, t.NX + 1, 1, t.NZ + 1);
}

// A changed face site also changes its copies in the ghost layers.
void setBoundarySite(StepTables& t, int32_t i, int32_t j, int32_t k, uint8_t q) {
  int32_t xs[3], ys[3], zs[3];
  int nx = 0, ny = 0, nz = 0;
  xs[nx++] = i;
  if (i == 1) xs[nx++] = 0;
  if (i == t.NX) xs[nx++] = t.NX + 1;
  ys[ny++] = j;
  if (j == 1) ys[ny++] = 0;
  if (j == t.NY) ys[ny++] = t.NY + 1;
  zs[nz++] = k;
  if (k == 1) zs[nz++] = 0;
  if (k == t.NZ) zs[nz++] = t.NZ + 1;
  for (int c = 0; c < nz; ++c)
    for (int b = 0; b < ny; ++b)
      for (int a = 0; a < nx; ++a) t.cells[t.si * xs[a] + t.sj * ys[b] + zs[c]] = q;
}

// The 3 x 3 x 3 block around a site: nine rows (di, dj) of four bytes starting at
// dk = -1 (the fourth byte is not part of the block). Bit 4 row + (dk + 1) of a mask
// stands for one block byte; the bits of the neighbour-list entries rise in list
// order.
struct Block {
#if defined(__SSE2__)
  __m128i v0, v1, v2;
#endif
  uint32_t w[9];
  void pack() {
#if defined(__SSE2__)
    v0 = _mm_setr_epi32(static_cast<int>(w[0]), static_cast<int>(w[1]), static_cast<int>(w[2]),
                        static_cast<int>(w[3]));
    v1 = _mm_setr_epi32(static_cast<int>(w[4]), static_cast<int>(w[5]), static_cast<int>(w[6]),
                        static_cast<int>(w[7]));
    v2 = _mm_cvtsi32_si128(static_cast<int>(w[8]));
#endif
  }
};

inline uint32_t load32(const uint8_t* p) {
  uint32_t x;
  std::memcpy(&x, p, 4);
  return x;
}

// Bit 4 row + byte of every block byte equal to q.
inline uint64_t likeMask(const Block& b, uint8_t q) {
#if defined(__SSE2__)
  const __m128i qv = _mm_set1_epi8(static_cast<char>(q));
  const uint64_t m0 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b.v0, qv)));
  const uint64_t m1 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b.v1, qv)));
  const uint64_t m2 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b.v2, qv))) & 0xF;
  return m0 | (m1 << 16) | (m2 << 32);
#else
  uint64_t m = 0;
  for (int r = 0; r < 9; ++r)
    for (int d = 0; d < 4; ++d)
      if (((b.w[r] >> (8 * d)) & 0xFF) == q) m |= uint64_t{1} << (4 * r + d);
  return m;
#endif
}

// Bit 4 row + byte of every block byte whose folded distance to q is 1..T.
inline uint64_t fracMask(const Block& b, uint8_t q, const StepTables& t) {
#if defined(__SSE2__)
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
#else
  uint64_t m = 0;
  for (int r = 0; r < 9; ++r)
    for (int d = 0; d < 4; ++d) {
      const int v = static_cast<int>((b.w[r] >> (8 * d)) & 0xFF);
      const int dist = v > q ? v - q : q - v;
      const int fold = std::min(dist, std::max(t.NQ - dist, 0));
      if (dist != 0 && fold <= t.fracLimit) m |= uint64_t{1} << (4 * r + d);
    }
  return m;
#endif
}

// The byte of a site's block that mask bit `bit` stands for, read from the lattice.
inline uint8_t blockByteAt(const uint8_t* site, const std::array<int32_t, 9>& rowOff, int bit) {
  return site[rowOff[bit >> 2] - 1 + (bit & 3)];
}

// The site energy with q over the entries in `unlike` (the unlike ones among 1..NNEIGH)
// in list order, where `frac` are those of them weighing other than exactly 1. Up to
// the first of `frac` every term is 1, so that part of the sum is the whole number of
// unlike entries before it, exactly; the rest is summed term by term.
inline float energyFrom(const uint8_t* site, const std::array<int32_t, 9>& rowOff,
                        const StepTables& t, uint8_t q, uint64_t unlike, uint64_t frac) {
  if (frac == 0) return static_cast<float>(__builtin_popcountll(unlike));
  const uint64_t first = frac & (~frac + 1);
  float e = static_cast<float>(__builtin_popcountll(unlike & (first - 1)));
  const float* w = t.Wsigned.data() + 255 - q;
  for (uint64_t bits = unlike & ~(first - 1); bits; bits &= bits - 1)
    e += w[blockByteAt(site, rowOff, __builtin_ctzll(bits))];
  return e;
}

// The sum of the fractional weights of an energy, in double (exact for these few
// terms of 24 bits).
inline double fracSum(const uint8_t* site, const std::array<int32_t, 9>& rowOff,
                      const StepTables& t, uint8_t q, uint64_t frac) {
  const float* w = t.Wsigned.data() + 255 - q;
  double s = 0.0;
  for (uint64_t f = frac; f; f &= f - 1)
    s += static_cast<double>(w[blockByteAt(site, rowOff, __builtin_ctzll(f))]);
  return s;
}

// With T = 1: the block bytes at folded distance 1 from q, that is at distance 1 or
// NQ - 1 (NQ >= 2).
inline uint64_t fracMaskOne(const Block& b, uint8_t q, const StepTables& t) {
#if defined(__SSE2__)
  const __m128i qv = _mm_set1_epi8(static_cast<char>(q));
  const __m128i one = _mm_set1_epi8(1);
  const __m128i far = _mm_set1_epi8(static_cast<char>(t.NQ - 1));
  auto mask = [&](__m128i v) {
    const __m128i d = _mm_or_si128(_mm_subs_epu8(v, qv), _mm_subs_epu8(qv, v));
    const __m128i in = _mm_or_si128(_mm_cmpeq_epi8(d, one), _mm_cmpeq_epi8(d, far));
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(in)));
  };
  return mask(b.v0) | (mask(b.v1) << 16) | ((mask(b.v2) & 0xF) << 32);
#else
  return fracMask(b, q, t);
#endif
}

// How far the exact energy change may lie from the one summed in 32-bit reals: each
// sum has at most 26 terms of at most 1 and partial sums below 32, so it is off by at
// most 26 x 2^-20, and the difference by twice that plus 2^-20 (about 5.2e-5).
constexpr double kSumSlack = 1e-3;

// Both site energies, with q0 and with qc, summed in list order. A like entry adds
// the weight 0, which leaves a sum unchanged, so every entry is added and the loop has
// no branches; the two sums are independent chains.
inline void orderedEnergies(const uint8_t* site, const StepTables& t, int32_t nneigh,
                            uint8_t q0, uint8_t qc, float& EOLD, float& ENEW) {
  const float* w0 = t.Wsigned.data() + 255 - q0;
  const float* wc = t.Wsigned.data() + 255 - qc;
  float e0 = 0.0f, ec = 0.0f;
  for (int n = 1; n <= nneigh; ++n) {
    const uint8_t v = site[t.off[n]];
    e0 += w0[v];
    ec += wc[v];
  }
  EOLD = e0;
  ENEW = ec;
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define MC_STEP_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define MC_STEP_CLONES
#endif


// A changed site: a face site also changes its copies in the ghost layers.
inline void setSite(StepTables& t, uint8_t* cells, int32_t code, uint8_t q) {
  const int32_t index = code >> 1;
  if ((code & 1) == 0) {
    cells[index] = q;
    return;
  }
  const int32_t i = index / t.si, j = (index - i * t.si) / t.sj;
  setBoundarySite(t, i, j, index - i * t.si - j * t.sj, q);
}


// The plain Potts model (every unlike pair weighs 1): the energies are counts of
// unlike entries.
MC_STEP_CLONES
int64_t pottsStep(RunState& run, DrawBuffer& draws, StepTables& t) {
  const uint64_t allowed = t.allowed;
  const std::array<int32_t, 27> off = t.off;
  const std::array<int32_t, 9> rowOff = t.rowOff;
  const std::array<int32_t, 27> PTAB = run.PTAB;
  const int32_t attempts = run.NSITES;
  uint8_t* const cells = t.cells.data();
  int64_t succ = 0;
  Block b;
  int32_t a = 0;
  while (a < attempts) {
    // A run of attempts on the numbers at hand, the position kept in a register.
    draws.ensureAhead();
    const int32_t* S = draws.sites();
    const int32_t* C = draws.candidates();
    const int32_t* A = draws.acceptances();
    const int avail = draws.available() - DrawBuffer::kAhead;
    int p = 0;
    for (; a < attempts && p <= avail; ++a) {
      const int32_t code = S[p];
      const int32_t n = C[p + 3];
      // The next attempt starts after this one's four numbers, or five when this one
      // is uphill: ask early for the lines of both possible sites.
      __builtin_prefetch(cells + (S[p + 4] >> 1));
      __builtin_prefetch(cells + (S[p + 5] >> 1));
      uint8_t* site = cells + (code >> 1);
      const uint8_t q0 = *site;
      const uint8_t qc = site[off[n]];
      // A candidate equal to q0 needs no test of its own: both masks are then equal,
      // the change is 0 and the attempt is counted and rewrites the site with its own
      // value. Half the attempts of a young structure are such, in no order a branch
      // could learn, and the masks cost less than the missed branches.
      for (int r = 0; r < 9; ++r) b.w[r] = load32(site - 1 + rowOff[r]);
      b.pack();
      const int32_t dele = __builtin_popcountll(likeMask(b, q0) & allowed) -
                           __builtin_popcountll(likeMask(b, qc) & allowed);
      bool accept = true;
      if (dele > 0) {
        accept = A[p + 4] <= PTAB[dele];
        p += 5;
      } else {
        p += 4;
      }
      succ += accept;
      if ((code & 1) == 0)
        *site = accept ? qc : q0;
      else if (accept)
        setSite(t, cells, code, qc);
    }
    draws.skip(p);
  }
  return succ;
}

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

// The Metropolis decision on an energy change summed in 32-bit reals.
inline bool acceptSummed(float DELE, int32_t s, const std::array<int32_t, 27>& PTAB,
                         int32_t nneigh, SubBondThresholds& sub, const RunState& run) {
  if (DELE >= 1.0f) return s <= PTAB[std::min(static_cast<int32_t>(DELE), nneigh)];
  return s <= sub(DELE, run);
}

// With misorientation weighting where the weights other than 1 sit at the folded
// distances 1..T. The change is first taken exactly (in double, from counts and the
// few fractional weights); it decides the outcome as it stands unless it lies near 0,
// below one bond or near a whole number of bonds with some fractional weight present.
// Only there, a few attempts in a hundred, are both energies summed in list order in
// 32-bit reals as the model reads.
//
// How an exactly known change is decided: 0 downhill (accepted), 1..NNEIGH uphill
// with that threshold entry, kSum the 32-bit sums decide.
constexpr int8_t kSum = 127;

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

template <bool kOneFrac>
MC_STEP_CLONES int64_t bandStep(RunState& run, DrawBuffer& draws, StepTables& t) {
  const uint64_t allowed = t.allowed;
  const std::array<int32_t, 27> off = t.off;
  const std::array<int32_t, 9> rowOff = t.rowOff;
  const std::array<int32_t, 27> PTAB = run.PTAB;
  const int32_t attempts = run.NSITES;
  const int32_t nneigh = run.NNEIGH;
  DecisionTable table;
  if (kOneFrac) fillDecisions(table, static_cast<double>(t.W[1]), nneigh);
  uint8_t* const cells = t.cells.data();
  int64_t succ = 0;
  SubBondThresholds sub;
  Block b;
  int32_t a = 0;
  while (a < attempts) {
    draws.ensureAhead();
    const int32_t* S = draws.sites();
    const int32_t* C = draws.candidates();
    const int32_t* A = draws.acceptances();
    const int avail = draws.available() - DrawBuffer::kAhead;
    int p = 0;
    for (; a < attempts && p <= avail; ++a) {
      const int32_t code = S[p];
      const int32_t n = C[p + 3];
      __builtin_prefetch(cells + (S[p + 4] >> 1));
      __builtin_prefetch(cells + (S[p + 5] >> 1));
      uint8_t* site = cells + (code >> 1);
      const uint8_t q0 = *site;
      const uint8_t qc = site[off[n]];
      // Here, unlike the plain model, the four masks cost more than the missed branch.
      if (qc == q0) {
        p += 4;
        ++succ;
        continue;
      }
      for (int r = 0; r < 9; ++r) b.w[r] = load32(site - 1 + rowOff[r]);
      b.pack();
      const uint64_t like0 = likeMask(b, q0) & allowed;
      const uint64_t likec = likeMask(b, qc) & allowed;
      const uint64_t frac0 = (kOneFrac ? fracMaskOne(b, q0, t) : fracMask(b, q0, t)) & allowed;
      const uint64_t fracc = (kOneFrac ? fracMaskOne(b, qc, t) : fracMask(b, qc, t)) & allowed;
      const bool anyFrac = (frac0 | fracc) != 0;
      int8_t decision;
      if (kOneFrac) {
        const int32_t D = __builtin_popcountll(like0) - __builtin_popcountll(likec);
        const int32_t F = __builtin_popcountll(fracc) - __builtin_popcountll(frac0);
        decision = table[static_cast<std::size_t>((anyFrac ? kDF * kDF : 0) + (D + 26) * kDF + F + 26)];
      } else {
        // Exact: at most 26 weights of 24 bits below 32.
        const int32_t f0 = __builtin_popcountll(frac0), fc = __builtin_popcountll(fracc);
        const double exact =
            (static_cast<double>(__builtin_popcountll(allowed & ~likec) - fc) + fracSum(site, rowOff, t, qc, fracc)) -
            (static_cast<double>(__builtin_popcountll(allowed & ~like0) - f0) + fracSum(site, rowOff, t, q0, frac0));
        decision = decisionOf(exact, anyFrac, nneigh);
      }
      bool accept = true;
      if (__builtin_expect(decision != kSum, 1)) {
        if (decision > 0) {
          accept = A[p + 4] <= PTAB[decision];
          p += 5;
        } else {
          p += 4;
        }
      } else {
        const float EOLD = energyFrom(site, rowOff, t, q0, allowed & ~like0, frac0);
        const float ENEW = energyFrom(site, rowOff, t, qc, allowed & ~likec, fracc);
        const float DELE = ENEW - EOLD;
        if (!(DELE <= 0.0f)) {
          accept = acceptSummed(DELE, A[p + 4], PTAB, nneigh, sub, run);
          p += 5;
        } else {
          p += 4;
        }
      }
      succ += accept;
      if ((code & 1) == 0)
        *site = accept ? qc : q0;
      else if (accept)
        setSite(t, cells, code, qc);
    }
    draws.skip(p);
  }
  return succ;
}

// With misorientation weighting in any other pattern: both energies summed in list
// order for every attempt with a candidate other than q0.
MC_STEP_CLONES
int64_t summedStep(RunState& run, DrawBuffer& draws, StepTables& t) {
  const std::array<int32_t, 27> off = t.off;
  const std::array<int32_t, 27> PTAB = run.PTAB;
  const int32_t attempts = run.NSITES;
  const int32_t nneigh = run.NNEIGH;
  uint8_t* const cells = t.cells.data();
  int64_t succ = 0;
  SubBondThresholds sub;
  for (int32_t a = 0; a < attempts; ++a) {
    draws.ensureAhead();
    const int32_t code = draws.site(0);
    const int32_t n = draws.candidate(3);
    uint8_t* site = cells + (code >> 1);
    const uint8_t q0 = *site;
    const uint8_t qc = site[off[n]];
    if (qc == q0) {
      draws.skip(4);
      ++succ;
      continue;
    }
    float EOLD, ENEW;
    orderedEnergies(site, t, nneigh, q0, qc, EOLD, ENEW);
    const float DELE = ENEW - EOLD;
    bool accept = true;
    if (!(DELE <= 0.0f)) {
      accept = acceptSummed(DELE, draws.acceptance(4), PTAB, nneigh, sub, run);
      draws.skip(5);
    } else {
      draws.skip(4);
    }
    if (accept) {
      ++succ;
      setSite(t, cells, code, qc);
    }
  }
  return succ;
}

// Any lattice: the neighbour list and the energies as they stand, on IQ itself.
int64_t plainStep(const StepTables& t, RunState& run, DrawBuffer& draws, Lattice& IQ) {
  const float fNX = static_cast<float>(t.NX), fNY = static_cast<float>(t.NY);
  const float fNZ = static_cast<float>(t.NZ), fNN = static_cast<float>(run.NNEIGH);
  int64_t succ = 0;
  for (int32_t a = 0; a < run.NSITES; ++a) {
    draws.ensureAhead();
    const int32_t i = siteIndex(fNX, draws.next());
    const int32_t j = siteIndex(fNY, draws.next());
    const int32_t k = siteIndex(fNZ, draws.next());
    neighbourList(i, j, k, t.NX, t.NY, t.NZ, Boundary::kClamped, run.NBI, run.NBJ, run.NBK);
    const int32_t q0 = IQ(i, j, k);
    const float EOLD = siteEnergy(IQ, q0, run.NNEIGH, run.MISPAR, run.DTHETA, run.NBI,
                                  run.NBJ, run.NBK);
    const int32_t n = candidateIndex(fNN, draws.next());
    const int32_t qc = IQ(run.NBI[n], run.NBJ[n], run.NBK[n]);
    const float ENEW = siteEnergy(IQ, qc, run.NNEIGH, run.MISPAR, run.DTHETA, run.NBI,
                                  run.NBJ, run.NBK);
    const float DELE = ENEW - EOLD;
    if (DELE <= 0.0f || acceptanceNumber(draws.next()) <= uphillThreshold(DELE, run)) {
      IQ(i, j, k) = qc;
      ++succ;
    }
  }
  return succ;
}

}  // namespace

void prepareStep(const RunParams& p, RunState& run, StepTables& t) {
  fillThresholds(run);
  t.NX = p.NX;
  t.NY = p.NY;
  t.NZ = p.NZ;
  t.NQ = p.NQ;
  t.sj = t.NZ + 2;
  t.si = t.sj * (t.NY + 2);
  t.cells.assign(static_cast<std::size_t>(t.si) * static_cast<std::size_t>(t.NX + 2) + 8, 0);
  t.allowed = 0;
  for (int n = 1; n <= 26; ++n) {
    const NeighbourOffset o = kNeighbourOffsets[n];
    t.off[n] = t.si * o.di + t.sj * o.dj + o.dk;
    const int row = 3 * (o.di + 1) + (o.dj + 1);
    if (n <= run.NNEIGH) t.allowed |= uint64_t{1} << (4 * row + (o.dk + 1));
  }
  for (int row = 0; row < 9; ++row) t.rowOff[row] = t.si * (row / 3 - 1) + t.sj * (row % 3 - 1);
  t.bytes = t.NQ >= 1 && t.NQ <= 255;
  t.weighted = !(run.MISPAR < kMisparOff);
  t.W.fill(0.0f);
  t.Wsigned.fill(0.0f);
  t.bandFrac = false;
  t.fracLimit = 0;
  if (t.bytes) {
    for (int32_t d = 1; d < t.NQ; ++d) {
      t.W[d] = pairWeight(1, 1 + d, run.MISPAR, run.DTHETA);
      t.Wsigned[255 + d] = t.Wsigned[255 - d] = t.W[d];
    }
    // Weights other than exactly 1 must sit at the folded distances 1..T for the
    // counting shortcut; otherwise every energy is summed.
    int32_t limit = 0;
    for (int32_t d = 1; d < t.NQ; ++d)
      if (t.W[d] != 1.0f) limit = std::max(limit, std::min(d, t.NQ - d));
    bool band = true;
    for (int32_t d = 1; d < t.NQ; ++d)
      band = band && ((t.W[d] != 1.0f) == (std::min(d, t.NQ - d) <= limit));
    t.bandFrac = band;
    t.fracLimit = static_cast<uint8_t>(limit);
  }
}

void monteCarloStep(RunState& run, Lecuyer& rng, Lattice& IQ, StepTables& t) {
  std::unique_ptr<DrawBuffer> draws;
  if (t.bytes && loadCells(IQ, t)) {
    const AttemptGeometry g{t.NX, t.NY, t.NZ, run.NNEIGH, t.si, t.sj};
    draws = std::make_unique<DrawBuffer>(rng, g);
    run.NSUCC += !t.weighted ? pottsStep(run, *draws, t)
                 : t.bandFrac ? (t.fracLimit == 1 ? bandStep<true>(run, *draws, t)
                                                : bandStep<false>(run, *draws, t))
                              : summedStep(run, *draws, t);
    storeCells(t, IQ);
  } else {
    draws = std::make_unique<DrawBuffer>(rng);
    run.NSUCC += plainStep(t, run, *draws, IQ);
  }
  rng.seed(draws->state());
}

}  // namespace mc
