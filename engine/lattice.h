// The lattice IQ: orientation numbers of a simple cubic box of at most 100 x 100 x 100
// sites, stored in a 101 x 101 x 101 array addressed (i, j, k) from 1, i fastest.
#pragma once

#include <cstdint>
#include <vector>

namespace mc {

struct Lattice {
  static constexpr int32_t kSide = 101;
  std::vector<int32_t> v = std::vector<int32_t>(kSide * kSide * kSide, 0);

  static std::size_t offset(int32_t i, int32_t j, int32_t k) {
    return static_cast<std::size_t>((i - 1) + kSide * ((j - 1) + kSide * (k - 1)));
  }
  int32_t& operator()(int32_t i, int32_t j, int32_t k) { return v[offset(i, j, k)]; }
  int32_t operator()(int32_t i, int32_t j, int32_t k) const { return v[offset(i, j, k)]; }
};

}  // namespace mc
