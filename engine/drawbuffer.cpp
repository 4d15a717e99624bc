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

// The states 1..kChains numbers after s.
void firstStates(SeedPair s, int32_t* t1, int32_t* t2) {
  uint64_t x1 = static_cast<uint32_t>(s.s1), x2 = static_cast<uint32_t>(s.s2);
  for (int n = 0; n < kChains; ++n) {
    x1 = Lecuyer::kA1 * x1 % kM1;
    x2 = Lecuyer::kA2 * x2 % kM2;
    t1[n] = static_cast<int32_t>(x1);
    t2[n] = static_cast<int32_t>(x2);
  }
}

// value[0..count - 1] from the states t1, t2 of the next kChains numbers, which are
// left as the states of the kChains numbers after them; count is a multiple of kChains.
void fillPlain(int32_t* t1, int32_t* t2, float* value, int count) {
  for (int n = 0; n < count; ++n) {
    int32_t& a = t1[n % kChains];
    int32_t& b = t2[n % kChains];
    value[n] = uniformOf(a, b);
    a = static_cast<int32_t>(kB1 * static_cast<uint64_t>(a) % kM1);
    b = static_cast<int32_t>(kB2 * static_cast<uint64_t>(b) % kM2);
  }
}

#ifdef MC_HAVE_AVX2_PATH
// b x s mod m on eight 32-bit lanes (m = 2^31 - c): the products of the even and the
// odd lanes, their high parts folded down twice (2^31 is c modulo m), joined again
// and finished by one subtraction where the value reaches m.
struct Modulus8 {
  __m256i b, c, m;
};

__attribute__((target("avx2"))) inline __m256i fold2(__m256i x, __m256i c) {
  const __m256i low = _mm256_set1_epi64x(0x7FFFFFFF);
  x = _mm256_add_epi64(_mm256_and_si256(x, low), _mm256_mul_epu32(c, _mm256_srli_epi64(x, 31)));
  return _mm256_add_epi64(_mm256_and_si256(x, low), _mm256_mul_epu32(c, _mm256_srli_epi64(x, 31)));
}

__attribute__((target("avx2"))) inline __m256i mulMod8(__m256i s, const Modulus8& k) {
  const __m256i even = fold2(_mm256_mul_epu32(k.b, s), k.c);
  const __m256i odd = fold2(_mm256_mul_epu32(k.b, _mm256_srli_epi64(s, 32)), k.c);
  // Both are below 2^32 and below 2m.
  const __m256i x = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
  return _mm256_min_epu32(x, _mm256_sub_epi32(x, k.m));
}

// The uniform numbers of eight state pairs, as uniformOf.
__attribute__((target("avx2"))) inline void uniforms8(__m256i s1, __m256i s2, float* out) {
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i wrap = _mm256_set1_epi32(static_cast<int32_t>(kM1 - 1));
  const __m256d scale = _mm256_set1_pd(4.656613e-10);
  const __m256 cap = _mm256_set1_ps(Lecuyer::kMaxUniform);
  __m256i z = _mm256_sub_epi32(s1, s2);
  z = _mm256_add_epi32(z, _mm256_and_si256(_mm256_cmpgt_epi32(one, z), wrap));
  const __m128 lo = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(z)), scale));
  const __m128 hi = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(z, 1)), scale));
  _mm256_storeu_ps(out, _mm256_min_ps(_mm256_set_m128(hi, lo), cap));
}

__attribute__((target("avx2"))) inline Modulus8 modulusOf(uint64_t b, uint64_t m) {
  return Modulus8{_mm256_set1_epi64x(static_cast<int64_t>(b)),
                  _mm256_set1_epi64x(static_cast<int64_t>((uint64_t{1} << 31) - m)),
                  _mm256_set1_epi32(static_cast<int32_t>(m))};
}
__attribute__((target("avx2"))) inline __m256i load(const int32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline void store(int32_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// As fillPlain; the sixteen chains of each generator stay in two registers.
__attribute__((target("avx2"))) void fillAvx2(int32_t* t1, int32_t* t2, float* value,
                                              int count) {
  const Modulus8 k1 = modulusOf(kB1, kM1), k2 = modulusOf(kB2, kM2);
  __m256i a0 = load(t1), a1 = load(t1 + 8), b0 = load(t2), b1 = load(t2 + 8);
  for (int n = 0; n < count; n += kChains) {
    uniforms8(a0, b0, value + n);
    uniforms8(a1, b1, value + n + 8);
    a0 = mulMod8(a0, k1);
    a1 = mulMod8(a1, k1);
    b0 = mulMod8(b0, k2);
    b1 = mulMod8(b1, k2);
  }
  store(t1, a0);
  store(t1 + 8, a1);
  store(t2, b0);
  store(t2 + 8, b1);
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
  base_ = rng.state();
  firstStates(base_, tail1_.data(), tail2_.data());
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
  firstStates(base_, tail1_.data(), tail2_.data());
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
  // New numbers rest .. rest + count - 1, count a multiple of kChains; the tails hold
  // the states of the numbers from rest on.
  const int count = (kCapacity - rest) / kChains * kChains;
#ifdef MC_HAVE_AVX2_PATH
  if (vector_)
    fillAvx2(tail1_.data(), tail2_.data(), value_.data() + rest, count);
  else
#endif
    fillPlain(tail1_.data(), tail2_.data(), value_.data() + rest, count);
  len_ = rest + count;
  // The last two sites of the old numbers waited for the numbers after them.
  if (derived_) derive(std::max(rest - 2, 0), len_);
}

}  // namespace mc
