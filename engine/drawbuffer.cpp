#include "engine/drawbuffer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/attemptnumbers.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define MC_HAVE_AVX2_PATH 1
#endif

namespace mc {

namespace {

constexpr uint64_t kM1 = Lecuyer::kM1, kM2 = Lecuyer::kM2;
constexpr int kFill = DrawBuffer::kFill;
// The plain code computes the states as 16 interleaved chains: state n + 16 is state
// n times a^16 modulo m, so the products of one block do not wait on each other.
constexpr int kChains = 16;

constexpr uint64_t powerMod(uint64_t a, uint64_t m, int k) {
  uint64_t r = 1;
  for (int n = 0; n < k; ++n) r = r * a % m;
  return r;
}
constexpr uint64_t kB1 = powerMod(Lecuyer::kA1, kM1, kChains);
constexpr uint64_t kB2 = powerMod(Lecuyer::kA2, kM2, kChains);

inline float uniformOf(int32_t s1, int32_t s2) {
  int32_t z = s1 - s2;
  if (z < 1) z += static_cast<int32_t>(kM1 - 1);
  const float r = static_cast<float>(static_cast<double>(z) * 4.656613e-10);
  return r > Lecuyer::kMaxUniform ? Lecuyer::kMaxUniform : r;
}

// a^k modulo m for k = 0..DrawBuffer::kCapacity: the state k numbers on is a^k times
// the state, so the buffer need not keep a state per number.
template <uint64_t a, uint64_t m>
constexpr std::array<uint32_t, DrawBuffer::kCapacity + 1> kPowers = [] {
  std::array<uint32_t, DrawBuffer::kCapacity + 1> p{};
  uint64_t r = 1;
  for (auto& x : p) {
    x = static_cast<uint32_t>(r);
    r = r * a % m;
  }
  return p;
}();

// The states of the kChains numbers from number `first` on, for the state s before
// number 0.
void chainStates(SeedPair s, int first, int32_t* t1, int32_t* t2) {
  for (int n = 0; n < kChains; ++n) {
    t1[n] = static_cast<int32_t>(kPowers<Lecuyer::kA1, kM1>[first + n + 1] * static_cast<uint64_t>(s.s1) % kM1);
    t2[n] = static_cast<int32_t>(kPowers<Lecuyer::kA2, kM2>[first + n + 1] * static_cast<uint64_t>(s.s2) % kM2);
  }
}

// value[0 .. kFill - 1]: numbers first .. first + kFill - 1 for the state s before
// number 0, in kChains interleaved chains.
void fillPlain(SeedPair s, int first, float* value) {
  int32_t t1[kChains], t2[kChains];
  chainStates(s, first, t1, t2);
  for (int n = 0; n < kFill; ++n) {
    int32_t& a = t1[n % kChains];
    int32_t& b = t2[n % kChains];
    value[n] = uniformOf(a, b);
    a = static_cast<int32_t>(kB1 * static_cast<uint64_t>(a) % kM1);
    b = static_cast<int32_t>(kB2 * static_cast<uint64_t>(b) % kM2);
  }
}

#ifdef MC_HAVE_AVX2_PATH
// The vector code runs kLanes lanes per generator, lane c making the kLaneLength
// numbers from first + kLaneLength c on, one multiplication by the generator's own
// multiplier a at a time. The states are held exactly in doubles: a s < 2^47, so the
// product is exact; the quotient s (a/m), computed within 2^-35 of the true a s / m,
// has a fraction between 1/m and 1 - 1/m (m is prime and s not a multiple of it), so
// its floor is the true quotient q, and a s - q m is exact.
constexpr int kLanes = 16;
constexpr int kLaneLength = kFill / kLanes;

struct Multiplier4 {
  __m256d a, ratio, m;
};

__attribute__((target("avx2,fma"))) inline Multiplier4 multiplierOf(int64_t a, int64_t m) {
  return Multiplier4{_mm256_set1_pd(static_cast<double>(a)),
                     _mm256_set1_pd(static_cast<double>(a) / static_cast<double>(m)),
                     _mm256_set1_pd(static_cast<double>(m))};
}

__attribute__((target("avx2,fma"))) inline __m256d nextState4(__m256d s, const Multiplier4& k) {
  const __m256d q = _mm256_floor_pd(_mm256_mul_pd(s, k.ratio));
  return _mm256_fnmadd_pd(q, k.m, _mm256_mul_pd(s, k.a));
}

// The uniform numbers of four state pairs, as uniformOf.
__attribute__((target("avx2,fma"))) inline __m128 uniforms4(__m256d s1, __m256d s2) {
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d wrap = _mm256_set1_pd(static_cast<double>(kM1 - 1));
  __m256d z = _mm256_sub_pd(s1, s2);
  z = _mm256_add_pd(z, _mm256_and_pd(_mm256_cmp_pd(z, one, _CMP_LT_OQ), wrap));
  const __m128 r = _mm256_cvtpd_ps(_mm256_mul_pd(z, _mm256_set1_pd(4.656613e-10)));
  return _mm_min_ps(r, _mm_set1_ps(Lecuyer::kMaxUniform));
}

// The states before the first number of each lane, as doubles, four lanes a register.
template <uint64_t a, uint64_t m>
__attribute__((target("avx2,fma"))) inline void laneStates(int32_t s, int first, __m256d* lanes) {
  const uint64_t before = kPowers<a, m>[first] * static_cast<uint64_t>(s) % m;
  alignas(32) double x[kLanes];
  for (int c = 0; c < kLanes; ++c)
    x[c] = static_cast<double>(kPowers<a, m>[kLaneLength * c] * before % m);
  for (int g = 0; g < kLanes / 4; ++g) lanes[g] = _mm256_load_pd(x + 4 * g);
}

// As fillPlain. Four numbers of every lane at a time, the eight chains interleaved;
// each lane's four are then stored in a row.
__attribute__((target("avx2,fma"))) void fillAvx2(SeedPair s, int first, float* value) {
  const Multiplier4 k1 = multiplierOf(Lecuyer::kA1, Lecuyer::kM1);
  const Multiplier4 k2 = multiplierOf(Lecuyer::kA2, Lecuyer::kM2);
  __m256d x1[kLanes / 4], x2[kLanes / 4];
  laneStates<Lecuyer::kA1, kM1>(s.s1, first, x1);
  laneStates<Lecuyer::kA2, kM2>(s.s2, first, x2);
  for (int t = 0; t < kLaneLength; t += 4) {
    __m128 r[kLanes / 4][4];
    for (int u = 0; u < 4; ++u)
      for (int g = 0; g < kLanes / 4; ++g) {
        x1[g] = nextState4(x1[g], k1);
        x2[g] = nextState4(x2[g], k2);
        r[g][u] = uniforms4(x1[g], x2[g]);
      }
    for (int g = 0; g < kLanes / 4; ++g) {
      _MM_TRANSPOSE4_PS(r[g][0], r[g][1], r[g][2], r[g][3]);
      for (int l = 0; l < 4; ++l) _mm_storeu_ps(value + kLaneLength * (4 * g + l) + t, r[g][l]);
    }
  }
}

// The values an attempt makes of the numbers value[from .. to - 1] (sites only where
// three numbers are there).
template <bool kAvx2>
inline void deriveRange(const float* value, int from, int to, int len, const AttemptGeometry& g,
                        int32_t* site, int32_t* candidate) {
  const float fNX = static_cast<float>(g.NX), fNY = static_cast<float>(g.NY);
  const float fNZ = static_cast<float>(g.NZ), fNN = static_cast<float>(g.NNEIGH);
  for (int p = from; p < to; ++p) candidate[p] = candidateEntry(fNN, value[p]);
  // The coordinates whose sites have ghost copies, per axis.
  const Boundary b = g.boundary;
  const int32_t xa = ghostSource(b, 0, g.NX), xb = ghostSource(b, g.NX + 1, g.NX);
  const int32_t ya = ghostSource(b, 0, g.NY), yb = ghostSource(b, g.NY + 1, g.NY);
  const int32_t za = ghostSource(b, 0, g.NZ), zb = ghostSource(b, g.NZ + 1, g.NZ);
  const int last = std::min(to, len - 2);
  for (int p = from; p < last; ++p) {
    const int32_t i = siteCoordinate(fNX, value[p]);
    const int32_t j = siteCoordinate(fNY, value[p + 1]);
    const int32_t k = siteCoordinate(fNZ, value[p + 2]);
    const int32_t face = (i == xa) | (i == xb) | (j == ya) | (j == yb) | (k == za) | (k == zb);
    site[p] = 2 * (i + g.sj * j + g.sk * k) + face;
  }
}

__attribute__((target("avx2"))) void deriveAvx2(const float* value, int from, int to, int len,
                                                const AttemptGeometry& g, int32_t* site,
                                                int32_t* candidate) {
  deriveRange<true>(value, from, to, len, g, site, candidate);
}

bool haveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return have;
}
#endif

}  // namespace

namespace {

bool vectorPath(DrawPath path) {
#ifdef MC_HAVE_AVX2_PATH
  return path == DrawPath::Best && haveAvx2();
#else
  (void)path;
  return false;
#endif
}

}  // namespace

DrawBuffer::DrawBuffer(const Lecuyer& rng, const AttemptGeometry& g, DrawPath path)
    : vector_(vectorPath(path)), derived_(true), g_(g) {
  base_ = rng.state();
  fill();
}

void DrawBuffer::derive(int from, int to) {
#ifdef MC_HAVE_AVX2_PATH
  if (vector_) {
    deriveAvx2(value_.data(), from, to, len_, g_, site_.data(), candidate_.data());
    return;
  }
#endif
  deriveRange<false>(value_.data(), from, to, len_, g_, site_.data(), candidate_.data());
}

DrawBuffer::DrawBuffer(const Lecuyer& rng, DrawPath path) : vector_(vectorPath(path)) {
  base_ = rng.state();
  fill();
}

SeedPair DrawBuffer::state() const {
  const uint64_t s1 = kPowers<Lecuyer::kA1, kM1>[pos_] * static_cast<uint64_t>(base_.s1) % kM1;
  const uint64_t s2 = kPowers<Lecuyer::kA2, kM2>[pos_] * static_cast<uint64_t>(base_.s2) % kM2;
  return {static_cast<int32_t>(s1), static_cast<int32_t>(s2)};
}

void DrawBuffer::fill() {
  const int rest = len_ - pos_;
  base_ = state();
  std::memmove(value_.data(), value_.data() + pos_, sizeof(float) * rest);
  if (derived_) {
    std::memmove(site_.data(), site_.data() + pos_, sizeof(int32_t) * rest);
    std::memmove(candidate_.data(), candidate_.data() + pos_, sizeof(int32_t) * rest);
  }
  pos_ = 0;
  // New numbers rest .. rest + kFill - 1; rest is below kAhead.
#ifdef MC_HAVE_AVX2_PATH
  if (vector_)
    fillAvx2(base_, rest, value_.data() + rest);
  else
#endif
    fillPlain(base_, rest, value_.data() + rest);
  len_ = rest + kFill;
  // The last two sites of the old numbers waited for the numbers after them.
  if (derived_) derive(std::max(rest - 2, 0), len_);
}

}  // namespace mc
