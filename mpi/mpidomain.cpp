/*
 * Splits the box over a Cartesian grid of processes and keeps each process's copy of its
 * neighbours' face sites up to date. The constructor fixes the sub-box, the shift from global to
 * local coordinates, the blocks owned and nine halo plans: one for each of sectors 0-7 and, at
 * index 8, one for whole faces. An exchange is a post, which packs and starts the messages, and
 * then a complete, which waits and writes the received layers; pending_ links the two. Both ends
 * derive a message's cells from the shared layout, so no sizes are sent.
 */
#include "mpi/mpidomain.h"

#include <stdexcept>
#include <type_traits>
#include <utility>

namespace mc {

namespace {

// Every type but uint8_t is sent as 16-bit cells, so a further cell type needs a branch here and
// in buffer, and its own instantiations at the end.
template <class Cell>
MPI_Datatype cellType() {
  if constexpr (std::is_same_v<Cell, uint8_t>)
    return MPI_UINT8_T;
  else
    return MPI_UINT16_T;
}

// The buffer of the cell type.
template <class Cell>
std::vector<Cell>& buffer(std::vector<uint8_t>& bytes, std::vector<uint16_t>& words) {
  if constexpr (std::is_same_v<Cell, uint8_t>)
    return bytes;
  else
    return words;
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
  boundary_ = boundary;
  std::array<int, 3>& coords = coords_;
  MPI_Cart_coords(comm_, rank_, 3, coords.data());
  sub_ = subBoxOf(layout, grid_, coords);
  for (int a = 0; a < 3; ++a) {
    // Along an axis one process holds whole, the lattice's own ghosts do the work.
    if (grid_.dims[a] > 1) MPI_Cart_shift(comm_, a, 1, &lower_[a], &upper_[a]);
    // A side with a neighbour gets one extra layer inside the local lattice. With sub_ 51..100 and
    // neighbours on both sides, offset_ is 49 and extent_ 52: global site 51 is local 2, and local
    // 1 and 52 hold the neighbours' sites 50 and 101.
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
  // Block indexes are collected with x running fastest, the same numbering that coverage relies on
  // for its stride.
  for (int32_t bz = span[2].first; bz < span[2].last; ++bz)
    for (int32_t by = span[1].first; by < span[1].last; ++by)
      for (int32_t bx = span[0].first; bx < span[0].last; ++bx) blocks_.push_back(bx + nbx * (by + nby * bz));
  // Planning comes last because planOf reads the neighbours, offsets, extents and coordinates set
  // above.
  for (int s = 0; s < 9; ++s) plans_[static_cast<std::size_t>(s)] = planOf(s);
}

// MPI_Comm_free is collective and has to come before MPI_Finalize, so the domain must be destroyed
// on all its processes while MPI is still running.
MpiDomain::~MpiDomain() {
  if (comm_ != MPI_COMM_NULL) MPI_Comm_free(&comm_);
}

MpiDomain& MpiDomain::operator=(MpiDomain&& other) noexcept {
  if (this != &other) {
    if (comm_ != MPI_COMM_NULL) MPI_Comm_free(&comm_);
    // The source is left with a null communicator, so its destructor does not free the one handed
    // over.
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
    coords_ = other.coords_;
    boundary_ = other.boundary_;
    blocks_ = std::move(other.blocks_);
    plans_ = std::move(other.plans_);
    sendBytes_ = std::move(other.sendBytes_);
    recvBytes_ = std::move(other.recvBytes_);
    sendWords_ = std::move(other.sendWords_);
    recvWords_ = std::move(other.recvWords_);
    requests_ = std::move(other.requests_);
    pending_ = std::exchange(other.pending_, -1);
    requestCount_ = std::exchange(other.requestCount_, 0);
    counts_ = other.counts_;
  }
  return *this;
}

std::array<Range, 3> MpiDomain::subBoxOfRank(int rank) const {
  std::array<int, 3> coords{};
  MPI_Cart_coords(comm_, rank, 3, coords.data());
  return subBoxOf(layout_, grid_, coords);
}

// Turns global site ranges into coordinates of the local lattice, whose extra layer, if there is
// one below, is site 1.
std::array<Range, 3> MpiDomain::local(const std::array<Range, 3>& r) const {
  std::array<Range, 3> out;
  for (int a = 0; a < 3; ++a) out[a] = {r[a].lo - offset_[a], r[a].hi - offset_[a]};
  return out;
}

// Collective: it returns only once every process of the grid has called it, so no process may skip
// it.
int64_t MpiDomain::sum(int64_t v) const {
  int64_t total = 0;
  MPI_Allreduce(&v, &total, 1, MPI_INT64_T, MPI_SUM, comm_);
  return total;
}

// Lists, in ascending global coordinates, the sites along one axis that sector s covers in the
// blocks of the process at grid coordinate c; s above 7 means the whole span. Since c may be
// another process's coordinate, a receiver can work out what its sender will send.
std::vector<Range> MpiDomain::coverage(int axis, int c, int s) const {
  const auto& bounds = layout_.axis[static_cast<std::size_t>(axis)];
  const BlockSpan span = blockSpanOf(static_cast<int32_t>(bounds.size()), grid_.dims[axis], c);
  if (s > 7)
    return {{bounds[static_cast<std::size_t>(span.first)].lo, bounds[static_cast<std::size_t>(span.last - 1)].hi}};
  // The block of index b along this axis and 0 along the others has the axis's bounds.
  const auto nbx = static_cast<int32_t>(layout_.axis[0].size());
  const auto nby = static_cast<int32_t>(layout_.axis[1].size());
  // Blocks are numbered bx + nbx * (by + nby * bz), so one step along y is nbx and one along z is
  // nbx * nby.
  const int32_t stride = axis == 0 ? 1 : axis == 1 ? nbx : nbx * nby;
  std::vector<Range> out;
  for (int32_t b = span.first; b < span.last; ++b) {
    const Range r = layout_.sector(b * stride, s)[static_cast<std::size_t>(axis)];
    if (r.size() > 0) out.push_back(r);
  }
  return out;
}

// Ranges ascend, so only the last can reach the upper face and only the first the lower one.
bool MpiDomain::touchesFace(int axis, int c, bool upper, int s) const {
  const std::vector<Range> r = coverage(axis, c, s);
  const auto& bounds = layout_.axis[static_cast<std::size_t>(axis)];
  const BlockSpan span = blockSpanOf(static_cast<int32_t>(bounds.size()), grid_.dims[axis], c);
  if (r.empty()) return false;
  return upper ? r.back().hi == bounds[static_cast<std::size_t>(span.last - 1)].hi
               : r.front().lo == bounds[static_cast<std::size_t>(span.first)].lo;
}

// Builds the messages for all 26 directions, edges and corners included, so each exchange needs a
// single round instead of one per axis. The receiving side mirrors the sending side's tests; if
// the two ever disagreed, a receive would wait for a message that is not coming.
MpiDomain::HaloPlan MpiDomain::planOf(int s) const {
  HaloPlan plan;
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const std::array<int, 3> d{dx, dy, dz};
        if (dx == 0 && dy == 0 && dz == 0) continue;
        // The cells leave in direction d, to the process at coords + d, and arrive
        // from the one at coords - d; the tag names the direction.
        const int tag = (dx + 1) + 3 * (dy + 1) + 9 * (dz + 1);
        bool sends = true, recvs = true;
        for (int a = 0; a < 3; ++a) {
          // A message in direction d leaves through the side d points to and arrives through the
          // opposite side, so both sides need a process there on every axis the direction uses.
          if (d[a] > 0) sends &= upper_[a] != MPI_PROC_NULL, recvs &= lower_[a] != MPI_PROC_NULL;
          if (d[a] < 0) sends &= lower_[a] != MPI_PROC_NULL, recvs &= upper_[a] != MPI_PROC_NULL;
        }
        HaloPiece out, in;
        std::array<int, 3> to = coords_, from = coords_;
        for (int a = 0; a < 3 && (sends || recvs); ++a) {
          const auto A = static_cast<std::size_t>(a);
          const int32_t n = extent_[A];
          if (d[a] == 0) {
            // Along this axis both processes hold the same sites: the sector's
            // ranges, with the ghost cells of the process's own upkeep that show them.
            std::vector<Range> r;
            for (const Range& g : coverage(a, coords_[A], s)) r.push_back({g.lo - offset_[A], g.hi - offset_[A]});
            // A ghost cell joins the message when the site it copies lies in the sector's ranges,
            // so that ghosts within the arriving layer change together with that site.
            const auto shows = [&](int32_t ghost) {
              const int32_t source = ghostSource(boundary_, ghost, n);
              for (const Range& g : r)
                if (source >= g.lo && source <= g.hi) return true;
              return false;
            };
            if (lower_[A] == MPI_PROC_NULL && shows(0)) r.insert(r.begin(), Range{0, 0});
            if (upper_[A] == MPI_PROC_NULL && shows(n + 1)) r.push_back({n + 1, n + 1});
            // Sender and receiver share these ranges, so an empty list cancels both halves.
            if (r.empty()) sends = recvs = false;
            out.at[A] = in.at[A] = r;
            continue;
          }
          const int dims = grid_.dims[a];
          // The wrap serves periodic axes: coordinate 0 of 4 with d = -1 sends to 3. It also keeps
          // from in range on a clamped edge, where touchesFace is still evaluated although recvs
          // is already false.
          to[A] = (coords_[A] + d[a] + dims) % dims;
          from[A] = (coords_[A] - d[a] + dims) % dims;
          // Only the face plane goes, and only when the sector reaches it; it arrives in
          // the layer on the other side.
          sends &= touchesFace(a, coords_[A], d[a] > 0, s);
          recvs &= touchesFace(a, from[A], d[a] > 0, s);
          const int32_t face = (d[a] > 0 ? sub_[A].hi : sub_[A].lo) - offset_[A];
          const int32_t layer = d[a] > 0 ? 1 : n;
          out.at[A] = {{face, face}};
          in.at[A] = {{layer, layer}};
        }
        const auto cellsOf = [](const HaloPiece& p) {
          std::size_t c = 1;
          for (const auto& axis : p.at) {
            std::size_t m = 0;
            for (const Range& r : axis) m += static_cast<std::size_t>(r.size());
            c *= m;
          }
          return c;
        };
        if (sends) {
          MPI_Cart_rank(comm_, to.data(), &out.peer);
          // With two processes along a periodic axis both neighbours are the same peer, and only
          // the tag keeps the two directions apart.
          out.tag = tag;
          out.cells = cellsOf(out);
          // Pieces lie back to back in one buffer; start is where this one begins, counted in
          // cells.
          out.start = plan.sendCells;
          plan.sendCells += out.cells;
          plan.sends.push_back(std::move(out));
        }
        if (recvs) {
          MPI_Cart_rank(comm_, from.data(), &in.peer);
          in.tag = tag;
          in.cells = cellsOf(in);
          in.start = plan.recvCells;
          plan.recvCells += in.cells;
          plan.recvs.push_back(std::move(in));
        }
      }
  return plan;
}

// Writes the cells with x fastest, then y, then z; unpack must walk the ranges in the same order,
// as the message carries no positions.
template <class Cell>
void MpiDomain::pack(const PaddedLattice<Cell>& L, const HaloPiece& piece, Cell* out) {
  for (const Range& z : piece.at[2])
    for (int32_t k = z.lo; k <= z.hi; ++k)
      for (const Range& y : piece.at[1])
        for (int32_t j = y.lo; j <= y.hi; ++j)
          for (const Range& x : piece.at[0]) {
            const Cell* row = &L.cells[static_cast<std::size_t>(L.index(0, j, k))];
            for (int32_t i = x.lo; i <= x.hi; ++i) *out++ = row[i];
          }
}

template <class Cell>
void MpiDomain::unpack(PaddedLattice<Cell>& L, const HaloPiece& piece, const Cell* in) {
  for (const Range& z : piece.at[2])
    for (int32_t k = z.lo; k <= z.hi; ++k)
      for (const Range& y : piece.at[1])
        for (int32_t j = y.lo; j <= y.hi; ++j)
          for (const Range& x : piece.at[0]) {
            Cell* row = &L.cells[static_cast<std::size_t>(L.index(0, j, k))];
            for (int32_t i = x.lo; i <= x.hi; ++i) row[i] = *in++;
          }
}

// Starts the exchange of what a sector changed; any number outside 0..7 selects the whole-face
// plan. The lattice is copied into the send buffer, so its sites may change before complete, but
// the neighbour layers stay old until then.
template <class Cell>
void MpiDomain::post(const PaddedLattice<Cell>& L, int sector) {
  if (pending_ >= 0) throw std::logic_error("an exchange was posted before the last one completed");
  const int which = sector < 0 || sector > 7 ? 8 : sector;
  const HaloPlan& plan = plans_[static_cast<std::size_t>(which)];
  // With no neighbour to serve, pending_ stays negative and the matching complete returns at once.
  if (plan.sends.empty() && plan.recvs.empty()) return;
  const double began = MPI_Wtime();
  auto& send = buffer<Cell>(sendBytes_, sendWords_);
  auto& recv = buffer<Cell>(recvBytes_, recvWords_);
  if (send.empty()) {
    // Once, for the largest plan (the one after any change holds every other's cells).
    send.resize(plans_[8].sendCells);
    recv.resize(plans_[8].recvCells);
    requests_.resize(plans_[8].sends.size() + plans_[8].recvs.size());
  }
  std::size_t m = 0;
  // Receives are posted ahead of the sends so that arriving messages find their buffer ready.
  for (const HaloPiece& p : plan.recvs)
    MPI_Irecv(recv.data() + p.start, static_cast<int>(p.cells), cellType<Cell>(), p.peer, p.tag, comm_,
              &requests_[m++]);
  for (const HaloPiece& p : plan.sends) {
    pack(L, p, send.data() + p.start);
    MPI_Isend(send.data() + p.start, static_cast<int>(p.cells), cellType<Cell>(), p.peer, p.tag, comm_,
              &requests_[m++]);
  }
  pending_ = which;
  requestCount_ = static_cast<int>(m);
  counts_.exchanges += 1;
  counts_.messages += static_cast<int64_t>(plan.sends.size());
  counts_.cells += static_cast<int64_t>(plan.sendCells);
  counts_.seconds += MPI_Wtime() - began;
}

template <class Cell>
void MpiDomain::complete(PaddedLattice<Cell>& L) {
  if (pending_ < 0) return;
  const double began = MPI_Wtime();
  const HaloPlan& plan = plans_[static_cast<std::size_t>(pending_)];
  // Waits for the sends too, since the next post reuses their buffer. Unpacking may start only
  // after this.
  MPI_Waitall(requestCount_, requests_.data(), MPI_STATUSES_IGNORE);
  const double waited = MPI_Wtime();
  const auto& recv = buffer<Cell>(recvBytes_, recvWords_);
  for (const HaloPiece& p : plan.recvs) unpack(L, p, recv.data() + p.start);
  pending_ = -1;
  requestCount_ = 0;
  // The waiting time is also part of seconds, which covers post and complete but not the work done
  // between them.
  counts_.waitSeconds += waited - began;
  counts_.seconds += MPI_Wtime() - began;
}

// Tells whether updating the global range r needs a neighbour's layer, which is so once r reaches
// the sub-box's outermost site on a side with a neighbour. Such a range has to wait for complete;
// others can be worked on while messages are under way.
bool MpiDomain::readsLayers(const std::array<Range, 3>& r) const {
  for (std::size_t a = 0; a < 3; ++a)
    if ((upper_[a] != MPI_PROC_NULL && r[a].hi >= sub_[a].hi) || (lower_[a] != MPI_PROC_NULL && r[a].lo <= sub_[a].lo))
      return true;
  return false;
}

// The template bodies live in this source file, so other files can link only against the cell
// types instantiated here.
template void MpiDomain::post(const PaddedLattice<uint8_t>&, int);
template void MpiDomain::post(const PaddedLattice<uint16_t>&, int);
template void MpiDomain::complete(PaddedLattice<uint8_t>&);
template void MpiDomain::complete(PaddedLattice<uint16_t>&);

}  // namespace mc
