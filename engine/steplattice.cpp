#include "engine/steplattice.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mc {

namespace {

// The copy is a transpose of every (k, i) plane: IQ runs i fastest, the step lattice k.
// Blocks of 4 values of i by 16 of k are moved with j running innermost, so that the 16
// lines of IQ and the 4 of the step lattice in use each move on slowly through their
// pages; where a block would leave the box, value by value.
constexpr std::size_t kPlane = static_cast<std::size_t>(Lattice::kSide) * Lattice::kSide;
constexpr int32_t kBlockI = 4, kBlockK = 16;

// True when q is one of 1..top (a 32-bit cell holds any value, bit for bit).
template <class Cell>
inline bool fits(int32_t q, int32_t top) {
  if constexpr (sizeof(Cell) == 4) return true;
  return q >= 1 && q <= top;
}

// The sites i0 <= i < i1, k0 <= k < k1 of every j, in blocks where whole ones fit;
// false when a value does not fit the cells.
template <class Cell>
bool loadPlain(const Lattice& IQ, StepLattice& L, int32_t top, int32_t i0, int32_t i1, int32_t k0,
               int32_t k1) {
  Cell* cells = L.cells<Cell>();
  bool ok = true;
  for (int32_t ib = i0; ib < i1; ib += kBlockI)
    for (int32_t kb = k0; kb < k1; kb += kBlockK) {
      const int32_t ie = ib + kBlockI < i1 ? ib + kBlockI : i1;
      const int32_t ke = kb + kBlockK < k1 ? kb + kBlockK : k1;
      for (int32_t j = 1; j <= L.NY; ++j)
        for (int32_t i = ib; i < ie; ++i) {
          const int32_t* src = &IQ.v[Lattice::offset(i, j, 1)];
          Cell* dst = cells + L.index(i, j, 0);
          for (int32_t k = kb; k < ke; ++k) {
            const int32_t q = src[kPlane * static_cast<std::size_t>(k - 1)];
            ok &= fits<Cell>(q, top);
            dst[k] = static_cast<Cell>(q);
          }
        }
    }
  return ok;
}

template <class Cell>
void storePlain(const StepLattice& L, const Cell* cells, Lattice& IQ, int32_t i0, int32_t i1,
                int32_t k0, int32_t k1) {
  for (int32_t ib = i0; ib < i1; ib += kBlockI)
    for (int32_t kb = k0; kb < k1; kb += kBlockK) {
      const int32_t ie = ib + kBlockI < i1 ? ib + kBlockI : i1;
      const int32_t ke = kb + kBlockK < k1 ? kb + kBlockK : k1;
      for (int32_t j = 1; j <= L.NY; ++j)
        for (int32_t i = ib; i < ie; ++i) {
          const Cell* src = cells + L.index(i, j, 0);
          int32_t* dst = &IQ.v[Lattice::offset(i, j, 1)];
          for (int32_t k = kb; k < ke; ++k)
            dst[kPlane * static_cast<std::size_t>(k - 1)] = static_cast<int32_t>(src[k]);
        }
    }
}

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

// Whole 4 x 16 blocks of byte cells, transposed in vector registers; false when a
// value lies outside 1..top.
bool loadBytesVector(const Lattice& IQ, StepLattice& L, int32_t top, int32_t iEnd, int32_t kEnd) {
  __m128i bad = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi32(1), topv = _mm_set1_epi32(top);
  for (int32_t i = 1; i < iEnd; i += 4)
    for (int32_t k = 1; k < kEnd; k += 16) {
      const int32_t* src = &IQ.v[Lattice::offset(i, 1, k)];
      uint8_t* dst = L.c8.data() + L.index(i, 1, k);
      for (int32_t j = 1; j <= L.NY; ++j, src += Lattice::kSide, dst += L.sj) {
        __m128i r[16];
        for (int m = 0; m < 16; ++m) {
          r[m] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + kPlane * static_cast<std::size_t>(m)));
          bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmplt_epi32(r[m], one), _mm_cmpgt_epi32(r[m], topv)));
        }
        for (int g = 0; g < 16; g += 4) transpose4(r[g], r[g + 1], r[g + 2], r[g + 3]);
        // r[g + m] now holds site i + m at k + g .. k + g + 3.
        for (int m = 0; m < 4; ++m) {
          const __m128i lo = _mm_packs_epi32(r[m], r[4 + m]);
          const __m128i hi = _mm_packs_epi32(r[8 + m], r[12 + m]);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + L.si * m), _mm_packus_epi16(lo, hi));
        }
      }
    }
  return _mm_movemask_epi8(_mm_cmpeq_epi32(bad, _mm_setzero_si128())) == 0xFFFF;
}

void storeBytesVector(const StepLattice& L, Lattice& IQ, int32_t iEnd, int32_t kEnd) {
  const __m128i zero = _mm_setzero_si128();
  for (int32_t i = 1; i < iEnd; i += 4)
    for (int32_t k = 1; k < kEnd; k += 16) {
      const uint8_t* src = L.c8.data() + L.index(i, 1, k);
      int32_t* dst = &IQ.v[Lattice::offset(i, 1, k)];
      for (int32_t j = 1; j <= L.NY; ++j, src += L.sj, dst += Lattice::kSide) {
        __m128i r[16];
        for (int m = 0; m < 4; ++m) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + L.si * m));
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
}
#endif

// The ghost layers, from the box: first the two k layers of every box line, then the
// i layers (whole lines, k ghosts included), then the j layers (whole i range), so
// that edges and corners come out right.
template <class Cell>
void fillGhosts(StepLattice& L) {
  Cell* cells = L.cells<Cell>();
  const Boundary b = L.boundary;
  const std::size_t row = static_cast<std::size_t>(L.NZ + 2) * sizeof(Cell);
  auto line = [&](int32_t i, int32_t j) { return cells + L.index(i, j, 0); };
  const int32_t k0 = ghostSource(b, 0, L.NZ), k1 = ghostSource(b, L.NZ + 1, L.NZ);
  for (int32_t i = 1; i <= L.NX; ++i)
    for (int32_t j = 1; j <= L.NY; ++j) {
      Cell* r = line(i, j);
      r[0] = r[k0];
      r[L.NZ + 1] = r[k1];
    }
  const int32_t i0 = ghostSource(b, 0, L.NX), i1 = ghostSource(b, L.NX + 1, L.NX);
  for (int32_t j = 1; j <= L.NY; ++j) {
    std::memcpy(line(0, j), line(i0, j), row);
    std::memcpy(line(L.NX + 1, j), line(i1, j), row);
  }
  const int32_t j0 = ghostSource(b, 0, L.NY), j1 = ghostSource(b, L.NY + 1, L.NY);
  for (int32_t i = 0; i <= L.NX + 1; ++i) {
    std::memcpy(line(i, 0), line(i, j0), row);
    std::memcpy(line(i, L.NY + 1), line(i, j1), row);
  }
}

template <class Cell>
bool loadAs(const Lattice& IQ, StepLattice& L, int32_t top, std::vector<Cell>& v) {
  v.assign(static_cast<std::size_t>(L.si) * static_cast<std::size_t>(L.NX + 2) + 16, 0);
  int32_t iEnd = 1, kEnd = 1;
  bool ok = true;
#if defined(__SSE2__)
  if constexpr (sizeof(Cell) == 1) {
    if (!L.portable) {
      iEnd = 1 + L.NX / 4 * 4;
      kEnd = 1 + L.NZ / 16 * 16;
      ok = loadBytesVector(IQ, L, top, iEnd, kEnd);
    }
  }
#endif
  ok = loadPlain<Cell>(IQ, L, top, 1, iEnd, kEnd, L.NZ + 1) && ok;
  ok = loadPlain<Cell>(IQ, L, top, iEnd, L.NX + 1, 1, L.NZ + 1) && ok;
  if (ok) fillGhosts<Cell>(L);
  return ok;
}

}  // namespace

BoxView boxOf(const StepLattice& L) {
  const void* cells = L.width == CellWidth::k8    ? static_cast<const void*>(L.c8.data())
                      : L.width == CellWidth::k16 ? static_cast<const void*>(L.c16.data())
                                                  : static_cast<const void*>(L.c32.data());
  return {cells, L.width, 0, L.si, L.sj, 1, L.NX, L.NY, L.NZ};
}

CellWidth widthFor(int32_t NQ) {
  return NQ <= 255 ? CellWidth::k8 : NQ <= 65535 ? CellWidth::k16 : CellWidth::k32;
}

void shapeStepLattice(StepLattice& L, int32_t NX, int32_t NY, int32_t NZ, Boundary b) {
  L.NX = NX;
  L.NY = NY;
  L.NZ = NZ;
  L.boundary = b;
  L.sj = NZ + 2;
  L.si = L.sj * (NY + 2);
}

void loadStepLattice(const Lattice& IQ, int32_t NQ, StepLattice& L) {
  // A value outside 1..NQ (never one of a run) sends the copy to 32-bit cells, which
  // hold any value.
  const CellWidth width = widthFor(NQ);
  L.c8.clear();
  L.c16.clear();
  L.c32.clear();
  if (width == CellWidth::k8 && loadAs<uint8_t>(IQ, L, NQ, L.c8)) {
    L.width = CellWidth::k8;
    return;
  }
  L.c8.clear();
  if (width == CellWidth::k16 && loadAs<uint16_t>(IQ, L, NQ, L.c16)) {
    L.width = CellWidth::k16;
    return;
  }
  L.c16.clear();
  loadAs<uint32_t>(IQ, L, NQ, L.c32);
  L.width = CellWidth::k32;
}

void storeStepLattice(const StepLattice& L, Lattice& IQ) {
  switch (L.width) {
    case CellWidth::k8: {
      int32_t iEnd = 1, kEnd = 1;
#if defined(__SSE2__)
      if (!L.portable) {
        iEnd = 1 + L.NX / 4 * 4;
        kEnd = 1 + L.NZ / 16 * 16;
        storeBytesVector(L, IQ, iEnd, kEnd);
      }
#endif
      storePlain(L, L.c8.data(), IQ, 1, iEnd, kEnd, L.NZ + 1);
      storePlain(L, L.c8.data(), IQ, iEnd, L.NX + 1, 1, L.NZ + 1);
      break;
    }
    case CellWidth::k16:
      storePlain(L, L.c16.data(), IQ, 1, L.NX + 1, 1, L.NZ + 1);
      break;
    case CellWidth::k32:
      storePlain(L, L.c32.data(), IQ, 1, L.NX + 1, 1, L.NZ + 1);
      break;
  }
}

template <class Cell>
void setBoundarySite(StepLattice& L, int32_t i, int32_t j, int32_t k, Cell q) {
  int32_t xs[3], ys[3], zs[3];
  const int nx = ghostImages(L.boundary, i, L.NX, xs);
  const int ny = ghostImages(L.boundary, j, L.NY, ys);
  const int nz = ghostImages(L.boundary, k, L.NZ, zs);
  Cell* cells = L.cells<Cell>();
  for (int c = 0; c < nz; ++c)
    for (int b = 0; b < ny; ++b)
      for (int a = 0; a < nx; ++a) cells[L.index(xs[a], ys[b], zs[c])] = q;
}

template void setBoundarySite<uint8_t>(StepLattice&, int32_t, int32_t, int32_t, uint8_t);
template void setBoundarySite<uint16_t>(StepLattice&, int32_t, int32_t, int32_t, uint16_t);
template void setBoundarySite<uint32_t>(StepLattice&, int32_t, int32_t, int32_t, uint32_t);

}  // namespace mc
