/*
 * Process 0 packs the sub-boxes one after another in rank order, because the rows of a sub-box are
 * generally not adjacent in the whole box, and a single MPI_Scatterv hands them out. The other
 * processes skip the packing and only size their receive buffer from their own sub-box.
 */
#include "mpi/scatterbox.h"

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

namespace mc {

std::vector<int32_t> scatterBox(const MpiDomain& d, int32_t NX, int32_t NY, int32_t NZ,
                                std::span<const int32_t> box) {
  // MPI counts and displacements are int: the same refusal on every process.
  const int64_t sites = static_cast<int64_t>(NX) * NY * NZ;
  // Tested from the box's dimensions, which every process must pass alike, so that none is left
  // waiting in the scatter while another throws.
  if (sites > std::numeric_limits<int>::max())
    throw std::length_error("the lattice cannot be scattered: " + std::to_string(sites) + " sites, at most " +
                            std::to_string(std::numeric_limits<int>::max()));
  const bool root = d.rank() == 0;
  const int ranks = d.ranks();
  // Left empty on the other processes, since MPI reads the send arguments at the root only.
  std::vector<int> counts(root ? static_cast<std::size_t>(ranks) : 0), starts(counts.size());
  std::vector<int32_t> pieces;
  if (root) {
    pieces.reserve(box.size());
    const std::size_t sx = static_cast<std::size_t>(NX), sy = static_cast<std::size_t>(NY);
    for (int r = 0; r < ranks; ++r) {
      const std::array<Range, 3> b = d.subBoxOfRank(r);
      starts[static_cast<std::size_t>(r)] = static_cast<int>(pieces.size());
      for (int32_t k = b[2].lo; k <= b[2].hi; ++k)
        for (int32_t j = b[1].lo; j <= b[1].hi; ++j) {
          // Ranges are 1-based and the box 0-based: with NX = NY = 10, a row starting at site (3,
          // 2, 1) begins at offset 2 + 10 * (1 + 10 * 0) = 12.
          const int32_t* row = box.data() + static_cast<std::size_t>(b[0].lo - 1) +
                               sx * (static_cast<std::size_t>(j - 1) + sy * static_cast<std::size_t>(k - 1));
          pieces.insert(pieces.end(), row, row + b[0].size());
        }
      counts[static_cast<std::size_t>(r)] = static_cast<int>(pieces.size()) - starts[static_cast<std::size_t>(r)];
    }
  }
  const std::array<Range, 3>& mine = d.subBox();
  std::vector<int32_t> out(static_cast<std::size_t>(mine[0].size()) * static_cast<std::size_t>(mine[1].size()) *
                           static_cast<std::size_t>(mine[2].size()));
  // The receive size must equal the count process 0 packed for this rank, so subBox() and
  // subBoxOfRank() have to agree.
  MPI_Scatterv(pieces.data(), counts.data(), starts.data(), MPI_INT32_T, out.data(), static_cast<int>(out.size()),
               MPI_INT32_T, 0, d.comm());
  return out;
}

}  // namespace mc
