// A lattice read from outside the run: its box and its orientations, site by site with
// x fastest, then y, then z (the order of a VTK image), and the step it was written
// at when the file says so. `lowest` and `highest` are the values as stored, before
// any narrowing to 32 bits, so that a range check sees what the file holds.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mc {

struct LatticeImage {
  int32_t NX = 0, NY = 0, NZ = 0;
  std::vector<int32_t> cells;
  int64_t lowest = 0, highest = 0;
  std::optional<int32_t> step;
  std::string array;  // the name of the array the orientations came from
  int32_t NQ = 0;     // the orientations of the run a checkpoint holds; 0 for other files
  // The orientation at site (i, j, k), each from 1.
  int32_t at(int32_t i, int32_t j, int32_t k) const {
    return cells[(static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(NY) + static_cast<std::size_t>(j - 1)) *
                     static_cast<std::size_t>(NX) +
                 static_cast<std::size_t>(i - 1)];
  }
};

// Why bytes are not a lattice this program reads; the text says what is wrong and
// where, without the file's name (the caller adds it).
class LatticeFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace mc
