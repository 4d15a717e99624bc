/*
 * Keeps a box of sites inside a ghost layer, so that reading a neighbour needs no test for a face.
 * allocate sets the extents and offsets that all other indexing uses and must come first; a load
 * then fills the box and the whole layer, while a single written face site is repeated in its own
 * ghosts. Both ways of filling rely on the same boundary rule and must give the same layer.
 */
#include "engine/paddedlattice.h"

#include <new>
#include <string>

#include "engine/runstate.h"
#include "platform/allocationerror.h"

namespace mc {

template <class Cell>
void PaddedLattice<Cell>::allocate(int32_t nx, int32_t ny, int32_t nz, Boundary b) {
  NX = nx;
  NY = ny;
  NZ = nz;
  boundary = b;
  // One ghost on either side: 4 x 4 x 4 sites take 6 x 6 x 6 = 216 cells, and 224 with the slack.
  px = nx + 2;
  py = ny + 2;
  // Slack after the last row: a row of three neighbours is read as four cells.
  const std::size_t count = static_cast<std::size_t>(px * py * (nz + 2)) + 8;
  try {
    cells.assign(count, Cell{0});
  } catch (const std::bad_alloc&) {
    // A failed assign may leave the cells of an earlier box, which no longer match the extents set
    // above.
    cells = {};
    throw AllocationError("the lattice of " + std::to_string(nx) + " x " + std::to_string(ny) + " x " +
                              std::to_string(nz) + " sites in " + std::to_string(8 * sizeof(Cell)) +
                              "-bit cells",
                          count * sizeof(Cell));
  }
  for (int n = 1; n <= 26; ++n) {
    const NeighbourOffset o = kNeighbourOffsets[n];
    // With NX = NY = 10, px and py are 12, and a step of (1, -1, 1) becomes 1 + 12 (-1 + 12) =
    // 133.
    off[n] = o.di + px * (o.dj + py * o.dk);
  }
}

template <class Cell>
void PaddedLattice<Cell>::setGhosts(int32_t i, int32_t j, int32_t k, Cell q) {
  int32_t xi[3], yj[3], zk[3];
  const int nx = ghostImages(boundary, i, NX, xi);
  const int ny = ghostImages(boundary, j, NY, yj);
  const int nz = ghostImages(boundary, k, NZ, zk);
  // All combinations are written because a corner site also shows in edge and corner ghosts: 2 x 2
  // x 2 places on a box with sides above 1, itself and 7 ghosts.
  for (int c = 0; c < nz; ++c)
    for (int b = 0; b < ny; ++b)
      for (int a = 0; a < nx; ++a) cells[index(xi[a], yj[b], zk[c])] = q;
}

template <class Cell>
void PaddedLattice<Cell>::refreshGhosts() {
  // Faces in X, then Y (with the X ghosts), then Z (with both): every ghost ends up
  // holding its box source, corners included.
  for (int32_t k = 1; k <= NZ; ++k)
    for (int32_t j = 1; j <= NY; ++j) {
      // With NX = 4, cells 0 and 5 take sites 1 and 4 when clamped, 4 and 1 when periodic.
      cells[index(0, j, k)] = at(ghostSource(boundary, 0, NX), j, k);
      cells[index(NX + 1, j, k)] = at(ghostSource(boundary, NX + 1, NX), j, k);
    }
  for (int32_t k = 1; k <= NZ; ++k)
    for (int32_t i = 0; i <= NX + 1; ++i) {
      cells[index(i, 0, k)] = at(i, ghostSource(boundary, 0, NY), k);
      cells[index(i, NY + 1, k)] = at(i, ghostSource(boundary, NY + 1, NY), k);
    }
  for (int32_t j = 0; j <= NY + 1; ++j)
    for (int32_t i = 0; i <= NX + 1; ++i) {
      cells[index(i, j, 0)] = at(i, j, ghostSource(boundary, 0, NZ));
      cells[index(i, j, NZ + 1)] = at(i, j, ghostSource(boundary, NZ + 1, NZ));
    }
}

template <class Cell>
void PaddedLattice<Cell>::copyTo(Lattice& IQ) const {
  for (int32_t k = 1; k <= NZ; ++k)
    for (int32_t j = 1; j <= NY; ++j) {
      const Cell* row = &cells[index(1, j, k)];
      int32_t* out = &IQ(1, j, k);
      for (int32_t i = 0; i < NX; ++i) out[i] = row[i];
    }
}

template <class Cell>
bool PaddedLattice<Cell>::copyFromIfFits(const Lattice& IQ, int32_t top) {
  bool ok = true;
  for (int32_t k = 1; k <= NZ; ++k)
    for (int32_t j = 1; j <= NY; ++j) {
      Cell* row = &cells[index(1, j, k)];
      const int32_t* in = &IQ.v[Lattice::offset(1, j, k)];
      // A 32-bit cell keeps every value apart, so nothing is tested and top goes unread.
      if constexpr (sizeof(Cell) == 4) {
        for (int32_t i = 0; i < NX; ++i) row[i] = static_cast<Cell>(in[i]);
      } else {
        for (int32_t i = 0; i < NX; ++i) {
          // The copy runs on past a bad value, so a false result leaves narrowed cells behind (300
          // becomes 44 in 8 bits) and the ghosts unfilled.
          ok &= in[i] >= 1 && in[i] <= top;
          row[i] = static_cast<Cell>(in[i]);
        }
      }
    }
  if (ok) refreshGhosts();
  return ok;
}

template <class Cell>
BoxView PaddedLattice<Cell>::view() const {
  constexpr CellWidth w = sizeof(Cell) == 1 ? CellWidth::k8 : sizeof(Cell) == 2 ? CellWidth::k16 : CellWidth::k32;
  // The view points into cells, so a later allocate can leave it stale.
  return {cells.data(), w, 0, 1, px, px * py, NX, NY, NZ};
}

// The member bodies are visible only here, so a cell type without such a line would not link.
template struct PaddedLattice<uint8_t>;
template struct PaddedLattice<uint16_t>;
template struct PaddedLattice<uint32_t>;

}  // namespace mc
