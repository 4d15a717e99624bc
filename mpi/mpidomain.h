// One process's share of a box on a Cartesian communicator: its sub-box of whole
// blocks, the blocks it steps, and the exchange of the layers it shares with its
// neighbours. The local lattice holds the sub-box plus, on every side that faces
// another process, one layer of that process's sites; on a side that is the box's own
// face (or along an axis that one process holds whole) the lattice's ghosts follow the
// box's boundary as on one machine. Invariant after exchange(): every cell that a site
// of the sub-box reads equals the site it shows in the whole box.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <mpi.h>

#include "engine/paddedlattice.h"
#include "model/boundary.h"
#include "mpi/rankgrid.h"
#include "parallel/blocklayout.h"

namespace mc {

class MpiDomain {
 public:
  MpiDomain() = default;
  // Collective over `world`: the grid for the layout and the boundary, and this
  // process's place in it. std::invalid_argument (the same on every process) when the
  // box has fewer blocks than processes along the axes of every grid.
  MpiDomain(MPI_Comm world, const BlockLayout& layout, Boundary boundary);
  ~MpiDomain();
  MpiDomain(const MpiDomain&) = delete;
  MpiDomain& operator=(const MpiDomain&) = delete;
  MpiDomain(MpiDomain&& other) noexcept { *this = std::move(other); }
  MpiDomain& operator=(MpiDomain&& other) noexcept;

  MPI_Comm comm() const { return comm_; }
  int rank() const { return rank_; }
  int ranks() const { return ranks_; }
  const RankGrid& grid() const { return grid_; }
  // The sites this process holds, in box coordinates.
  const std::array<Range, 3>& subBox() const { return sub_; }
  // The sub-box of process `rank` of the communicator.
  std::array<Range, 3> subBoxOfRank(int rank) const;
  // The global indices of this process's blocks, in index order.
  const std::vector<int32_t>& blocks() const { return blocks_; }
  // Local lattice coordinate = box coordinate - offset()[axis].
  const std::array<int32_t, 3>& offset() const { return offset_; }
  // The local lattice's box extents (the sub-box and the neighbours' layers).
  const std::array<int32_t, 3>& extent() const { return extent_; }
  // A box range in local coordinates.
  std::array<Range, 3> local(const std::array<Range, 3>& r) const;

  // Makes the neighbours' layers of L current (collective): along each axis the
  // processes share, the face planes go to the neighbours, ghost rows of the axes
  // before it included, so edges and corners arrive by way of two or three hops.
  // With a sector number (0..7), only the sites of that sector number may have changed
  // since the layers were last current: along each axis only the faces its half bits
  // point to can hold changed sites, so each process sends one plane per axis, in that
  // direction; with -1, both directions (any change).
  template <class Cell>
  void exchange(PaddedLattice<Cell>& L, int sector = -1);
  // The sum over all processes (collective).
  int64_t sum(int64_t v) const;

 private:
  template <class Cell>
  void packPlane(const PaddedLattice<Cell>& L, int axis, int32_t c, std::vector<Cell>& out) const;
  template <class Cell>
  void unpackPlane(PaddedLattice<Cell>& L, int axis, int32_t c, const std::vector<Cell>& in) const;

  MPI_Comm comm_ = MPI_COMM_NULL;
  int rank_ = 0, ranks_ = 1;
  BlockLayout layout_;
  RankGrid grid_;
  std::array<Range, 3> sub_{};
  std::array<int32_t, 3> offset_{}, extent_{};
  std::array<int, 3> lower_{MPI_PROC_NULL, MPI_PROC_NULL, MPI_PROC_NULL};
  std::array<int, 3> upper_{MPI_PROC_NULL, MPI_PROC_NULL, MPI_PROC_NULL};
  std::vector<int32_t> blocks_;
  std::vector<uint8_t> sendBytes_, recvBytes_;
  std::vector<uint16_t> sendWords_, recvWords_;
};

}  // namespace mc
