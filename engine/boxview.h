// A read-only view of the box of any of the program's lattices (IQ, the exact engine's
// padded copy, the parallel engine's lattice): site (i, j, k), 1-based, is cell
// origin + si i + sj j + sk k of `cells`, in cells of 8, 16 or 32 bits. Every
// measurement, export and checkpoint reads a lattice through it; a hot loop takes the
// typed form once (visit) and reads cells directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/lattice.h"

namespace mc {

enum class CellWidth : uint8_t { k8, k16, k32 };

// The view in cells of one type.
template <class Cell>
struct TypedBox {
  const Cell* cells;
  std::ptrdiff_t origin, si, sj, sk;
  int32_t operator()(int32_t i, int32_t j, int32_t k) const {
    return static_cast<int32_t>(cells[origin + si * i + sj * j + sk * k]);
  }
};

struct BoxView {
  const void* cells = nullptr;
  CellWidth width = CellWidth::k32;
  std::ptrdiff_t origin = 0, si = 0, sj = 0, sk = 0;
  int32_t NX = 0, NY = 0, NZ = 0;

  // f(TypedBox<Cell>) for the cells' type; returns what f returns.
  template <class F>
  decltype(auto) visit(F&& f) const {
    switch (width) {
      case CellWidth::k8: return f(typed<uint8_t>());
      case CellWidth::k16: return f(typed<uint16_t>());
      case CellWidth::k32: break;
    }
    return f(typed<uint32_t>());
  }
  int32_t operator()(int32_t i, int32_t j, int32_t k) const {
    const std::ptrdiff_t n = origin + si * i + sj * j + sk * k;
    switch (width) {
      case CellWidth::k8: return static_cast<const uint8_t*>(cells)[n];
      case CellWidth::k16: return static_cast<const uint16_t*>(cells)[n];
      case CellWidth::k32: break;
    }
    return static_cast<int32_t>(static_cast<const uint32_t*>(cells)[n]);
  }
  // Row (j, k): the sites i = 1..NX into out[0..NX).
  void row(int32_t j, int32_t k, std::span<int32_t> out) const {
    visit([&](const auto& box) {
      for (int32_t i = 1; i <= NX; ++i) out[static_cast<std::size_t>(i - 1)] = box(i, j, k);
    });
  }
  // Plane k: the sites (i, j), i fastest, into out[0..NX NY).
  void plane(int32_t k, std::span<int32_t> out) const {
    for (int32_t j = 1; j <= NY; ++j)
      row(j, k, out.subspan(static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(NX),
                            static_cast<std::size_t>(NX)));
  }

 private:
  template <class Cell>
  TypedBox<Cell> typed() const {
    return {static_cast<const Cell*>(cells), origin, si, sj, sk};
  }
};

// IQ's box of NX x NY x NZ sites.
inline BoxView boxOf(const Lattice& IQ, int32_t NX, int32_t NY, int32_t NZ) {
  const std::ptrdiff_t s = Lattice::kSide;
  return {IQ.v.data(), CellWidth::k32, -(1 + s + s * s), 1, s, s * s, NX, NY, NZ};
}

}  // namespace mc
