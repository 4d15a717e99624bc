// The 3 x 3 x 3 block around a site of a padded lattice, read as nine rows of four
// cells along the lattice's contiguous axis (from one cell before the site's row
// position), and masks of its cells: bit 4 row + lane stands for one block cell. The
// vector forms give the same masks as the plain ones.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define MC_HAVE_SSE2 1
#else
#define MC_HAVE_SSE2 0
#endif

#define MC_INLINE inline __attribute__((always_inline))

// An engine's loop made twice, for the processor's wider instructions (popcnt among
// them) and plainly, the better one chosen at load time; the results are the same.
// Not under the sanitizers, whose runtime starts after the choice is made.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define MC_STEP_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define MC_STEP_CLONES
#endif

namespace mc {

// Nine rows of four cells, row r starting one cell before the site's position at
// rowOff[r] (the fourth cell is not part of the block).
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
MC_INLINE uint64_t fracMask(const Block<Cell, kVector>& b, Cell q, int32_t NQ, int32_t fracLimit) {
#if MC_HAVE_SSE2
  if constexpr (kVector && sizeof(Cell) == 1) {
    const __m128i qv = _mm_set1_epi8(static_cast<char>(q));
    const __m128i nq = _mm_set1_epi8(static_cast<char>(NQ));
    const __m128i lim = _mm_set1_epi8(static_cast<char>(fracLimit));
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
    const __m128i lim = _mm_set1_epi16(static_cast<short>(fracLimit));
    const __m128i far = _mm_set1_epi16(static_cast<short>(NQ - fracLimit));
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
        if (dist != 0 && (dist <= fracLimit || dist >= NQ - fracLimit)) m |= uint64_t{1} << (4 * r + d);
      }
    return m;
  }
}

// With T = 1: the cells at folded distance 1 from q, that is q + 1 and q - 1 taken
// round 1..NQ (NQ >= 2; with NQ = 2 both are the other orientation).
template <class Cell, bool kVector>
MC_INLINE uint64_t fracMaskOne(const Block<Cell, kVector>& b, Cell q, int32_t NQ) {
  const int32_t up = q == NQ ? 1 : q + 1, down = q == 1 ? NQ : q - 1;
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

}  // namespace mc
