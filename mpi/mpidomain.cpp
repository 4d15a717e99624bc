#include "mpi/mpidomain.h"

#include <stdexcept>
#include <type_traits>
#include <utility>

namespace mc {

namespace {

template <class Cell>
MPI_Datatype cellType() {
  if constexpr (std::is_same_v<Cell, uint8_t>)
    return MPI_UINT8_T;
  else
    return MPI_UINT16_T;
}

}  // namespace

MpiDomain::MpiDomain(MPI_Comm world, const BlockLayout& layout, Boundary boundary) : layout_(layout) {
  int worldRanks = 1;
  MPI_Comm_size(world, &worldRanks);
  grid_ = chooseRankGrid(layout, worldRanks);  // the same decision on every process
  const int periodic = boundary == Boundary::kPeriodic ? 1 : 0;
  const int periods[3] = {periodic, periodic, periodic};
  // No reordering: the ranks stay those of `world`, so rank 0 is the same process.
  MPI_Cart_create(world, 3, grid_.dims.data(), periods, 0, &comm_);
  MPI_Comm_rank(comm_, &rank_);
  MPI_Comm_size(comm_, &ranks_);
  std::array<int, 3> coords{};
  MPI_Cart_coords(comm_, rank_, 3, coords.data());
  sub_ = subBoxOf(layout, grid_, coords);
  for (int a = 0; a < 3; ++a) {
    // Along an axis one process holds whole, the lattice's own ghosts do the work.
    if (grid_.dims[a] > 1) MPI_Cart_shift(comm_, a, 1, &lower_[a], &upper_[a]);
    const int32_t low = lower_[a] != MPI_PROC_NULL ? 1 : 0;
    const int32_t high = upper_[a] != MPI_PROC_NULL ? 1 : 0;
    offset_[a] = sub_[a].lo - 1 - low;
    extent_[a] = sub_[a].size() + low + high;
  }
  std::array<BlockSpan, 3> span;
  for (int a = 0; a < 3; ++a)
    span[a] = blockSpanOf(static_cast<int32_t>(layout.axis[static_cast<std::size_t>(a)].size()), grid_.dims[a],
                          coords[a]);
  const auto nbx = static_cast<int32_t>(layout.axis[0].size());
  const auto nby = static_cast<int32_t>(layout.axis[1].size());
  for (int32_t bz = span[2].first; bz < span[2].last; ++bz)
    for (int32_t by = span[1].first; by < span[1].last; ++by)
      for (int32_t bx = span[0].first; bx < span[0].last; ++bx) blocks_.push_back(bx + nbx * (by + nby * bz));
}

MpiDomain::~MpiDomain() {
  if (comm_ != MPI_COMM_NULL) MPI_Comm_free(&comm_);
}

MpiDomain& MpiDomain::operator=(MpiDomain&& other) noexcept {
  if (this != &other) {
    if (comm_ != MPI_COMM_NULL) MPI_Comm_free(&comm_);
    comm_ = std::exchange(other.comm_, MPI_COMM_NULL);
    rank_ = other.rank_;
    ranks_ = other.ranks_;
    layout_ = std::move(other.layout_);
    grid_ = other.grid_;
    sub_ = other.sub_;
    offset_ = other.offset_;
    extent_ = other.extent_;
    lower_ = other.lower_;
    upper_ = other.upper_;
    blocks_ = std::move(other.blocks_);
  }
  return *this;
}

std::array<Range, 3> MpiDomain::subBoxOfRank(int rank) const {
  std::array<int, 3> coords{};
  MPI_Cart_coords(comm_, rank, 3, coords.data());
  return subBoxOf(layout_, grid_, coords);
}

std::array<Range, 3> MpiDomain::local(const std::array<Range, 3>& r) const {
  std::array<Range, 3> out;
  for (int a = 0; a < 3; ++a) out[a] = {r[a].lo - offset_[a], r[a].hi - offset_[a]};
  return out;
}

int64_t MpiDomain::sum(int64_t v) const {
  int64_t total = 0;
  MPI_Allreduce(&v, &total, 1, MPI_INT64_T, MPI_SUM, comm_);
  return total;
}

// A plane of the padded lattice across `axis` at coordinate c, ghost rows included,
// the lower remaining axis fastest.
template <class Cell>
void MpiDomain::packPlane(const PaddedLattice<Cell>& L, int axis, int32_t c, std::vector<Cell>& out) const {
  const std::array<int32_t, 3> n{L.NX, L.NY, L.NZ};
  const int u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
  out.resize(static_cast<std::size_t>(n[u] + 2) * static_cast<std::size_t>(n[v] + 2));
  std::size_t m = 0;
  std::array<int32_t, 3> x{};
  x[axis] = c;
  for (x[v] = 0; x[v] <= n[v] + 1; ++x[v])
    for (x[u] = 0; x[u] <= n[u] + 1; ++x[u]) out[m++] = L.cells[L.index(x[0], x[1], x[2])];
}

template <class Cell>
void MpiDomain::unpackPlane(PaddedLattice<Cell>& L, int axis, int32_t c, const std::vector<Cell>& in) const {
  const std::array<int32_t, 3> n{L.NX, L.NY, L.NZ};
  const int u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
  std::size_t m = 0;
  std::array<int32_t, 3> x{};
  x[axis] = c;
  for (x[v] = 0; x[v] <= n[v] + 1; ++x[v])
    for (x[u] = 0; x[u] <= n[u] + 1; ++x[u]) L.cells[L.index(x[0], x[1], x[2])] = in[m++];
}

template <class Cell>
void MpiDomain::exchange(PaddedLattice<Cell>& L, int sector) {
  auto& send = [this]() -> std::vector<Cell>& {
    if constexpr (std::is_same_v<Cell, uint8_t>)
      return sendBytes_;
    else
      return sendWords_;
  }();
  auto& recv = [this]() -> std::vector<Cell>& {
    if constexpr (std::is_same_v<Cell, uint8_t>)
      return recvBytes_;
    else
      return recvWords_;
  }();
  const std::array<int32_t, 3> n{L.NX, L.NY, L.NZ};
  for (int a = 0; a < 3; ++a) {
    if (grid_.dims[a] == 1) continue;
    const bool low = lower_[a] != MPI_PROC_NULL, high = upper_[a] != MPI_PROC_NULL;
    // The first and last planes of the sub-box along a, in local coordinates.
    const int32_t first = low ? 2 : 1, last = high ? n[a] - 1 : n[a];
    // After one sector number the face plane on the other side holds no changed
    // cell: its sites lie in the other halves of their blocks, and so do the
    // neighbours' sites that its ghost rows show. The copy the neighbour holds stays
    // current.
    const int only = sector < 0 ? -1 : (sector >> a) & 1;
    for (int up = 0; up < 2; ++up) {
      if (only >= 0 && up != only) continue;
      const int to = up ? upper_[a] : lower_[a];
      const int from = up ? lower_[a] : upper_[a];
      if (to != MPI_PROC_NULL)
        packPlane(L, a, up ? last : first, send);
      else
        send.clear();
      const std::size_t count = static_cast<std::size_t>((a == 0 ? n[1] : n[0]) + 2) *
                                static_cast<std::size_t>((a == 2 ? n[1] : n[2]) + 2);
      recv.resize(count);
      MPI_Sendrecv(send.data(), static_cast<int>(send.size()), cellType<Cell>(), to, up, recv.data(),
                   static_cast<int>(from != MPI_PROC_NULL ? count : 0), cellType<Cell>(), from, up, comm_,
                   MPI_STATUS_IGNORE);
      if (from != MPI_PROC_NULL) unpackPlane(L, a, up ? 1 : n[a], recv);
    }
  }
}

template void MpiDomain::exchange(PaddedLattice<uint8_t>&, int);
template void MpiDomain::exchange(PaddedLattice<uint16_t>&, int);

}  // namespace mc
