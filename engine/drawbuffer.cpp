#include "engine/drawbuffer.h"

#include <algorithm>
#include <cstring>

#include "engine/attemptnumbers.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define MC_HAVE_AVX2_PATH 1
#endif

namespace mc {

namespace {

constexpr uint64_t kM1 = Lecuyer::kM1, kM2 = Lecuyer::kM2;
// The states are computed as 16 interleaved chains: state n + 16 is state n times
// a^16 modulo m, so the products of one block do not wait on each other.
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

// s[1..kChains] from s[0] one step at a time.
void firstStates(int32_t* s1, int32_t* s2) {
  for (int n = 1; n <= kChains; ++n) {
    s1[n] = static_cast<int32_t>(Lecuyer::kA1 * static_cast<uint64_t>(s1[n - 1]) % kM1);
    s2[n] = static_cast<int32_t>(Lecuyer::kA2 * static_cast<uint64_t>(s2[n - 1]) % kM2);
  }
}

// Given s[0..kChains], computes s[kChains + 1..count] and value[0..count - 1].
void fillPlain(int32_t* s1, int32_t* s2, float* value, int count) {
  for (int n = kChains + 1; n <= count; ++n) {
    s1[n] = static_cast<int32_t>(kB1 * static_cast<uint64_t>(s1[n - kChains]) % kM1);
    s2[n] = static_cast<int32_t>(kB2 * static_cast<uint64_t>(s2[n - kChains]) % kM2);
  }
  for (int n = 0; n < count; ++n) value[n] = uniformOf(s1[n + 1], s2[n + 1]);
}

#ifdef MC_HAVE_AVX2_PATH
// b x s mod m on four lanes (m = 2^31 - c): the high part folds down twice, since 2^31
// is c modulo m, and one subtraction finishes.
__attribute__((target("avx2"))) inline __m128i mulMod4(__m128i s, __m256i b, __m256i c,
                                                       __m256i mMinus1, __m256i m) {
  const __m256i low = _mm256_set1_epi64x(0x7FFFFFFF);
  __m256i x = _mm256_mul_epu32(b, _mm256_cvtepu32_epi64(s));
  x = _mm256_add_epi64(_mm256_and_si256(x, low), _mm256_mul_epu32(c, _mm256_srli_epi64(x, 31)));
  x = _mm256_add_epi64(_mm256_and_si256(x, low), _mm256_mul_epu32(c, _mm256_srli_epi64(x, 31)));
  x = _mm256_sub_epi64(x, _mm256_and_si256(_mm256_cmpgt_epi64(x, mMinus1), m));
  return _mm256_castsi256_si128(
      _mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)));
}

// As fillPlain; count - kChains must be a multiple of 4.
__attribute__((target("avx2"))) void fillAvx2(int32_t* s1, int32_t* s2, float* value,
                                              int count) {
  const __m256i b1 = _mm256_set1_epi64x(static_cast<int64_t>(kB1));
  const __m256i b2 = _mm256_set1_epi64x(static_cast<int64_t>(kB2));
  const __m256i c1 = _mm256_set1_epi64x(static_cast<int64_t>((uint64_t{1} << 31) - kM1));
  const __m256i c2 = _mm256_set1_epi64x(static_cast<int64_t>((uint64_t{1} << 31) - kM2));
  const __m256i m1 = _mm256_set1_epi64x(static_cast<int64_t>(kM1));
  const __m256i m2 = _mm256_set1_epi64x(static_cast<int64_t>(kM2));
  const __m256i m1m = _mm256_set1_epi64x(static_cast<int64_t>(kM1 - 1));
  const __m256i m2m = _mm256_set1_epi64x(static_cast<int64_t>(kM2 - 1));
  for (int n = kChains + 1; n <= count; n += 4) {
    auto* d1 = reinterpret_cast<__m128i*>(s1 + n);
    auto* d2 = reinterpret_cast<__m128i*>(s2 + n);
    _mm_storeu_si128(d1, mulMod4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + n - kChains)),
                                 b1, c1, m1m, m1));
    _mm_storeu_si128(d2, mulMod4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s2 + n - kChains)),
                                 b2, c2, m2m, m2));
  }
  const __m128i one = _mm_set1_epi32(1);
  const __m128i wrap = _mm_set1_epi32(static_cast<int32_t>(kM1 - 1));
  const __m256d scale = _mm256_set1_pd(4.656613e-10);
  const __m128 cap = _mm_set1_ps(Lecuyer::kMaxUniform);
  int n = 0;
  for (; n + 4 <= count; n += 4) {
    __m128i z = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + n + 1)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(s2 + n + 1)));
    z = _mm_add_epi32(z, _mm_and_si128(_mm_cmpgt_epi32(one, z), wrap));
    const __m128 r = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(z), scale));
    _mm_storeu_ps(value + n, _mm_min_ps(r, cap));
  }
  for (; n < count; ++n) value[n] = uniformOf(s1[n + 1], s2[n + 1]);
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
    site[p] = 2 * (g.si * i + g.sj * j + k) + face;
  }
}

__attribute__((target("avx2"))) void deriveAvx2(const float* value, int from, int to, int len,
                                                const AttemptGeometry& g, int32_t* site,
                                                int32_t* candidate) {
  deriveRange<true>(value, from, to, len, g, site, candidate);
}

bool haveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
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
  s1_[0] = rng.state().s1;
  s2_[0] = rng.state().s2;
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
  s1_[0] = rng.state().s1;
  s2_[0] = rng.state().s2;
  fill();
}

void DrawBuffer::fill() {
  const int rest = len_ - pos_;
  std::memmove(value_.data(), value_.data() + pos_, sizeof(float) * rest);
  if (derived_) {
    std::memmove(site_.data(), site_.data() + pos_, sizeof(int32_t) * rest);
    std::memmove(candidate_.data(), candidate_.data() + pos_, sizeof(int32_t) * rest);
  }
  std::memmove(s1_.data(), s1_.data() + pos_, sizeof(int32_t) * (rest + 1));
  std::memmove(s2_.data(), s2_.data() + pos_, sizeof(int32_t) * (rest + 1));
  pos_ = 0;
  // New numbers rest .. rest + count - 1, count - kChains a multiple of 4.
  const int count = kChains + (kCapacity - rest - kChains) / 4 * 4;
  int32_t* s1 = s1_.data() + rest;
  int32_t* s2 = s2_.data() + rest;
  firstStates(s1, s2);
#ifdef MC_HAVE_AVX2_PATH
  if (vector_)
    fillAvx2(s1, s2, value_.data() + rest, count);
  else
#endif
    fillPlain(s1, s2, value_.data() + rest, count);
  len_ = rest + count;
  // The last two sites of the old numbers waited for the numbers after them.
  if (derived_) derive(std::max(rest - 2, 0), len_);
}

}  // namespace mc
