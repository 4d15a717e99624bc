#include "engine/mcstep.h"

#include <algorithm>
#include <cstring>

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

// Random numbers drawn ahead in blocks, with the generator state before each one, so
// that the generator can be left exactly after the last number used.
class DrawBuffer {
 public:
  explicit DrawBuffer(Lecuyer& rng) : rng_(rng), gen_(rng) { refill(); }
  float next() {
    if (pos_ == kBlock) refill();
    return value_[pos_++];
  }
  // The generator as if only the numbers handed out had been drawn.
  void finish() { rng_.seed(state_[pos_]); }

 private:
  static constexpr int kBlock = 256;
  void refill() {
    for (int n = 0; n < kBlock; ++n) {
      state_[n] = gen_.state();
      value_[n] = gen_.uniform();
    }
    state_[kBlock] = gen_.state();
    pos_ = 0;
  }
  Lecuyer& rng_;
  Lecuyer gen_;
  int pos_ = 0;
  std::array<float, kBlock> value_;
  std::array<SeedPair, kBlock + 1> state_;
};

// Copies IQ into the padded byte lattice, ghost layers included. False when a value
// does not fit a byte.
bool loadCells(const Lattice& IQ, StepTables& t) {
  int32_t bad = 0;
  for (int32_t k = 0; k <= t.NZ + 1; ++k) {
    const int32_t kk = std::clamp(k, 1, t.NZ);
    for (int32_t j = 0; j <= t.NY + 1; ++j) {
      const int32_t jj = std::clamp(j, 1, t.NY);
      uint8_t* row = t.cells.data() + t.sy * j + t.sz * k;
      const int32_t* src = &IQ.v[Lattice::offset(1, jj, kk)];
      for (int32_t i = 1; i <= t.NX; ++i) {
        bad |= src[i - 1] & ~0xFF;
        row[i] = static_cast<uint8_t>(src[i - 1]);
      }
      row[0] = row[1];
      row[t.NX + 1] = row[t.NX];
    }
  }
  return bad == 0;
}

void storeCells(const StepTables& t, Lattice& IQ) {
  for (int32_t k = 1; k <= t.NZ; ++k)
    for (int32_t j = 1; j <= t.NY; ++j) {
      const uint8_t* row = t.cells.data() + t.sy * j + t.sz * k;
      int32_t* dst = &IQ.v[Lattice::offset(1, j, k)];
      for (int32_t i = 1; i <= t.NX; ++i) dst[i - 1] = row[i];
    }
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
      for (int a = 0; a < nx; ++a) t.cells[xs[a] + t.sy * ys[b] + t.sz * zs[c]] = q;
}

// The 3 x 3 x 3 block around a site: nine rows (dj, dk) of four bytes starting at
// di = -1 (the fourth byte is not part of the block).
struct Block {
#if defined(__SSE2__)
  __m128i v0, v1, v2;
#endif
  uint32_t w[9];
};

inline uint32_t load32(const uint8_t* p) {
  uint32_t x;
  std::memcpy(&x, p, 4);
  return x;
}

inline void loadBlock(const uint8_t* site, const StepTables& t, Block& b) {
  for (int r = 0; r < 9; ++r) b.w[r] = load32(site - 1 + t.rowOff[r]);
#if defined(__SSE2__)
  b.v0 = _mm_setr_epi32(static_cast<int>(b.w[0]), static_cast<int>(b.w[1]),
                        static_cast<int>(b.w[2]), static_cast<int>(b.w[3]));
  b.v1 = _mm_setr_epi32(static_cast<int>(b.w[4]), static_cast<int>(b.w[5]),
                        static_cast<int>(b.w[6]), static_cast<int>(b.w[7]));
  b.v2 = _mm_cvtsi32_si128(static_cast<int>(b.w[8]));
#endif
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

// Site energy with orientation q over the entries in `unlike`, summed in list order:
// di outermost, then the rows (dj, dk) in order.
inline float orderedEnergy(const uint8_t* site, const StepTables& t, uint8_t q, uint64_t unlike) {
  float e = 0.0f;
  for (int d = 0; d < 3; ++d) {
    uint64_t bits = (unlike >> d) & 0x111111111ull;
    while (bits) {
      const int r = __builtin_ctzll(bits) >> 2;
      bits &= bits - 1;
      const uint8_t v = site[t.rowOff[r] + d - 1];
      e += t.W[v > q ? v - q : q - v];
    }
  }
  return e;
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define MC_STEP_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define MC_STEP_CLONES
#endif

MC_STEP_CLONES
int64_t byteStep(RunState& run, DrawBuffer& draws, StepTables& t) {
  const float fNX = static_cast<float>(t.NX), fNY = static_cast<float>(t.NY);
  const float fNZ = static_cast<float>(t.NZ), fNN = static_cast<float>(run.NNEIGH);
  const uint64_t allowed = t.allowed;
  const bool weighted = t.weighted, band = t.bandFrac;
  uint8_t* cells = t.cells.data();
  int64_t succ = 0;
  Block b;
  for (int32_t a = 0; a < run.NSITES; ++a) {
    const int32_t i = siteIndex(fNX, draws.next());
    const int32_t j = siteIndex(fNY, draws.next());
    const int32_t k = siteIndex(fNZ, draws.next());
    const int32_t n = candidateIndex(fNN, draws.next());
    uint8_t* site = cells + i + t.sy * j + t.sz * k;
    const uint8_t q0 = *site;
    const uint8_t qc = site[t.off[n]];
    if (qc == q0) {  // no change, DELE = 0: counted
      ++succ;
      continue;
    }
    loadBlock(site, t, b);
    const uint64_t like0 = likeMask(b, q0) & allowed;
    const uint64_t likec = likeMask(b, qc) & allowed;
    bool accept;
    if (!weighted ||
        (band && ((fracMask(b, q0, t) | fracMask(b, qc, t)) & allowed) == 0)) {
      // Every unlike pair weighs exactly 1: the energies are counts of unlike entries.
      const int32_t dele = __builtin_popcountll(like0) - __builtin_popcountll(likec);
      accept = dele <= 0 || acceptanceNumber(draws.next()) <= run.PTAB[dele];
    } else {
      const float EOLD = orderedEnergy(site, t, q0, allowed & ~like0);
      const float ENEW = orderedEnergy(site, t, qc, allowed & ~likec);
      const float DELE = ENEW - EOLD;
      accept = DELE <= 0.0f ||
               acceptanceNumber(draws.next()) <= uphillThreshold(DELE, run);
    }
    if (accept) {
      ++succ;
      if (i == 1 || i == t.NX || j == 1 || j == t.NY || k == 1 || k == t.NZ)
        setBoundarySite(t, i, j, k, qc);
      else
        *site = qc;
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
    const int32_t i = siteIndex(fNX, draws.next());
    const int32_t j = siteIndex(fNY, draws.next());
    const int32_t k = siteIndex(fNZ, draws.next());
    neighbourList(i, j, k, t.NX, t.NY, t.NZ, run.NBI, run.NBJ, run.NBK);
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
  t.sy = t.NX + 2;
  t.sz = t.sy * (t.NY + 2);
  t.cells.assign(static_cast<std::size_t>(t.sz) * static_cast<std::size_t>(t.NZ + 2) + 8, 0);
  t.allowed = 0;
  for (int n = 1; n <= 26; ++n) {
    const NeighbourOffset o = kNeighbourOffsets[n];
    t.off[n] = o.di + t.sy * o.dj + t.sz * o.dk;
    const int row = 3 * (o.dj + 1) + (o.dk + 1);
    if (n <= run.NNEIGH) t.allowed |= uint64_t{1} << (4 * row + (o.di + 1));
  }
  for (int row = 0; row < 9; ++row) t.rowOff[row] = t.sy * (row / 3 - 1) + t.sz * (row % 3 - 1);
  t.bytes = t.NQ >= 1 && t.NQ <= 255;
  t.weighted = !(run.MISPAR < kMisparOff);
  t.W.fill(0.0f);
  t.bandFrac = false;
  t.fracLimit = 0;
  if (t.bytes) {
    for (int32_t d = 1; d < t.NQ; ++d) t.W[d] = pairWeight(1, 1 + d, run.MISPAR, run.DTHETA);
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
  DrawBuffer draws(rng);
  if (t.bytes && loadCells(IQ, t)) {
    run.NSUCC += byteStep(run, draws, t);
    storeCells(t, IQ);
  } else {
    run.NSUCC += plainStep(t, run, draws, IQ);
  }
  draws.finish();
}

}  // namespace mc
