// A two-dimensional section of the lattice: a grid addressed (P, Q) from 1, P the first
// index (fastest in memory), and the section's extents. A classic run keeps the fixed
// 101 x 101 grid; a run whose box is larger gives the grid (and the per-grain tables) at
// run start the points of its largest section, and each section shapes the grid as its
// own (stride = its P extent), so side * columns <= the points held, always.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mc {

inline constexpr int32_t kSectionSide = 101;
// Per-grain tables hold twice the points of a full section.
inline constexpr int32_t kGrainTable = 2 * kSectionSide * kSectionSide;  // 20402

// Entries of a per-grain table for sections of `side` points per side: `per` entries
// for every point of a full section, and `extra` beyond those.
inline constexpr std::size_t grainTableEntries(int32_t side, int32_t extra = 0, int32_t per = 2) {
  return static_cast<std::size_t>(per) * static_cast<std::size_t>(side) *
             static_cast<std::size_t>(side) +
         static_cast<std::size_t>(extra);
}

// Entries of a per-grain table for sections of P x Q points.
inline constexpr std::size_t grainTableEntries(int32_t P, int32_t Q, int32_t extra, int32_t per) {
  return static_cast<std::size_t>(per) * static_cast<std::size_t>(P) * static_cast<std::size_t>(Q) +
         static_cast<std::size_t>(extra);
}

// `side` is the number of rows P (the stride of a column), `columns` the number of Q. A
// fixed grid keeps its shape; a fitted one holds a number of points and takes the shape
// of each section put into it (fit).
template <class T>
struct Grid2 {
  int32_t side = kSectionSide;
  int32_t columns = kSectionSide;
  bool fitted = false;
  std::vector<T> v = std::vector<T>(static_cast<std::size_t>(kSectionSide) * kSectionSide);
  T& operator()(int32_t P, int32_t Q) { return v[(P - 1) + side * static_cast<std::ptrdiff_t>(Q - 1)]; }
  T operator()(int32_t P, int32_t Q) const {
    return v[(P - 1) + side * static_cast<std::ptrdiff_t>(Q - 1)];
  }
  void fill(const T& x) { std::fill(v.begin(), v.end(), x); }
  // A fixed grid of s x s points, all zero; the same size keeps the storage as it is.
  void resize(int32_t s) { resize(s, s); }
  // A fixed grid of P x Q points, all zero; the same size keeps the storage as it is.
  void resize(int32_t P, int32_t Q) {
    fitted = false;
    if (P == side && Q == columns && v.size() == static_cast<std::size_t>(P) * static_cast<std::size_t>(Q))
      return;
    side = P;
    columns = Q;
    v.assign(static_cast<std::size_t>(P) * static_cast<std::size_t>(Q), T{});
  }
  void sizeFor(int32_t P, int32_t Q) { resize(P, Q); }
  // A fitted grid of `points` points (all zero where the size changes), shaped as one
  // column of them until a section is put in.
  void hold(std::size_t points) {
    fitted = true;
    if (v.size() != points) v.assign(points, T{});
    side = static_cast<int32_t>(points);
    columns = points > 0 ? 1 : 0;
  }
  // Readies the grid for a section of P x Q points: a fitted grid takes that shape, a
  // fixed one keeps its own. False when the section does not fit.
  bool fit(int32_t P, int32_t Q) {
    if (P < 1 || Q < 1) return false;
    if (!fitted) return P <= side && Q <= columns;
    if (static_cast<std::size_t>(P) * static_cast<std::size_t>(Q) > v.size()) return false;
    side = P;
    columns = Q;
    return true;
  }
};

using Section = Grid2<int32_t>;

// A table indexed by grain number (or label) with grainTableEntries(side, kExtra, kPer)
// entries: kGrainTable + kExtra for the classic 101 x 101 section (kPer = 2), or as
// many for the section side chosen at run start. T is never bool (entries are
// addressed as T&).
template <class T, int32_t kExtra = 0, int32_t kPer = 2>
struct GrainTable {
  std::vector<T> v = std::vector<T>(grainTableEntries(kSectionSide, kExtra, kPer));
  T& operator[](std::size_t i) { return v[i]; }
  const T& operator[](std::size_t i) const { return v[i]; }
  std::size_t size() const { return v.size(); }
  T* data() { return v.data(); }
  const T* data() const { return v.data(); }
  T* begin() { return v.data(); }
  T* end() { return v.data() + v.size(); }
  const T* begin() const { return v.data(); }
  const T* end() const { return v.data() + v.size(); }
  void fill(const T& x) { std::fill(v.begin(), v.end(), x); }
  // The table for sections of `side` points per side, all zero; the same size keeps
  // the storage as it is.
  void resize(int32_t side) { resize(side, kPer); }
  // The same with `per` entries a point in place of kPer.
  void resize(int32_t side, int32_t per) { resize(side, side, per); }
  // The table for sections of P x Q points, `per` entries a point.
  void resize(int32_t P, int32_t Q, int32_t per) {
    const std::size_t n = grainTableEntries(P, Q, kExtra, per);
    if (n != v.size()) v.assign(n, T{});
  }
  // The table for sections of P x Q points, kPer entries a point.
  void sizeFor(int32_t P, int32_t Q) { resize(P, Q, kPer); }
  // The table for sections of at most `points` points, `per` entries a point.
  void holdPoints(std::size_t points, int32_t per = kPer) {
    const std::size_t n = static_cast<std::size_t>(per) * points + static_cast<std::size_t>(kExtra);
    if (n != v.size()) v.assign(n, T{});
  }
};

// A section has NX rows P = 1..NX (the outer record loop of its plane file) and NY
// columns Q = 1..NY (the inner loop).
struct SectionSize {
  int32_t NX = 0;
  int32_t NY = 0;
};

}  // namespace mc
