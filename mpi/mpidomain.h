// One process's share of a box on a Cartesian communicator: its sub-box of whole
// blocks, the blocks it steps, and the exchange of the layers it shares with its
// neighbours. The local lattice holds the sub-box plus, on every side that faces
// another process, one layer of that process's sites; on a side that is the box's own
// face (or along an axis that one process holds whole) the lattice's ghosts follow the
// box's boundary as on one machine. Invariant after exchange(): every cell that a site
// of the sub-box reads equals the site it shows in the whole box; after one sector
// number, only face cells of that sector number travel, each once to each reader.
#pragma once

#include <array>
#include <cstddef>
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

  // Makes the neighbours' layers of L current (collective, non-blocking messages and
  // one wait). With a sector number (0..7), only the sites of that sector number may
  // have changed since the layers were last current: each process sends the part of
  // its sub-box faces that the sector number covers (a quarter of the three faces its
  // half bits point to, with the edges and the corner between them) straight to each
  // of the up to seven neighbours that hold those cells as ghosts. With -1 (any
  // change), every face, edge and corner cell goes to every neighbour that holds it.
  template <class Cell>
  void exchange(PaddedLattice<Cell>& L, int sector = -1) {
    post(L, sector);
    complete(L);
  }
  // The exchange in two halves, so that work that reads no layer can run while the
  // messages travel: post() sends (the cells are copied out, so L may change after it
  // except in the layers) and complete() waits and writes the layers. Every post()
  // needs its complete() before the next post() or any read of a layer.
  template <class Cell>
  void post(const PaddedLattice<Cell>& L, int sector = -1);
  template <class Cell>
  void complete(PaddedLattice<Cell>& L);
  // Whether a range of sites (box coordinates) inside the sub-box reads a layer: it
  // reaches a face of the sub-box that another process shares.
  bool readsLayers(const std::array<Range, 3>& r) const;
  // The sum over all processes (collective).
  int64_t sum(int64_t v) const;

  // What this process's exchanges have cost since the start (or the last reset).
  struct HaloCounts {
    int64_t exchanges = 0;
    int64_t messages = 0;    // sent
    int64_t cells = 0;       // sent
    double seconds = 0;      // in post() and complete(), waiting included
    double waitSeconds = 0;  // of those, in complete()'s MPI_Waitall
  };
  const HaloCounts& haloCounts() const { return counts_; }
  void resetHaloCounts() { counts_ = {}; }

 private:
  // The cells of one message: the product of a list of ranges per axis, in local
  // coordinates, packed k slowest, i fastest, at `start` of the exchange's buffer.
  struct HaloPiece {
    int peer = MPI_PROC_NULL;
    int tag = 0;
    std::array<std::vector<Range>, 3> at;
    std::size_t cells = 0, start = 0;
  };
  struct HaloPlan {
    std::vector<HaloPiece> sends, recvs;
    std::size_t sendCells = 0, recvCells = 0;
  };
  // The messages after sector number s (0..7; 8: after any change).
  HaloPlan planOf(int s) const;
  // The ranges along `axis` that sector number s (8: all) covers in the blocks of the
  // process at grid coordinate c along that axis, in box coordinates.
  std::vector<Range> coverage(int axis, int c, int s) const;
  // Whether those ranges reach the process's face on the upper (or lower) side.
  bool touchesFace(int axis, int c, bool upper, int s) const;
  template <class Cell>
  static void pack(const PaddedLattice<Cell>& L, const HaloPiece& piece, Cell* out);
  template <class Cell>
  static void unpack(PaddedLattice<Cell>& L, const HaloPiece& piece, const Cell* in);

  MPI_Comm comm_ = MPI_COMM_NULL;
  int rank_ = 0, ranks_ = 1;
  BlockLayout layout_;
  RankGrid grid_;
  std::array<Range, 3> sub_{};
  std::array<int32_t, 3> offset_{}, extent_{};
  std::array<int, 3> lower_{MPI_PROC_NULL, MPI_PROC_NULL, MPI_PROC_NULL};
  std::array<int, 3> upper_{MPI_PROC_NULL, MPI_PROC_NULL, MPI_PROC_NULL};
  std::array<int, 3> coords_{};
  Boundary boundary_ = Boundary::kClamped;
  std::vector<int32_t> blocks_;
  std::array<HaloPlan, 9> plans_;
  // Sized at the first exchange for the largest plan, and kept.
  std::vector<uint8_t> sendBytes_, recvBytes_;
  std::vector<uint16_t> sendWords_, recvWords_;
  std::vector<MPI_Request> requests_;
  int pending_ = -1;  // the plan posted and not yet completed
  int requestCount_ = 0;
  HaloCounts counts_;
};

}  // namespace mc
