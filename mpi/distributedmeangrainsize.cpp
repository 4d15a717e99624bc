/*
 * Measures the mean grain size from short summaries of line pieces instead of sites. Every process
 * walks the part of each measured line inside its own sub-box; process 0 gathers the pieces, sorts
 * and joins them, and hands the intercept counts to meanGrainSizeOfCounts. Both gathers are
 * collective, so every process has to reach them even when it owns no piece or ran out of memory.
 */
#include "mpi/distributedmeangrainsize.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <vector>

#include <mpi.h>

#include "mpi/rankfault.h"

namespace mc {

namespace {

// One line's piece: which line (plane n, direction d as 2 n + d, position), where it
// starts along the line, its end sites and the changes of orientation inside it.
struct Piece {
  int32_t line, pos, lo, first, last, changes;
};
// Pieces travel as bare MPI_INT32_T values, so this must equal the number of int32_t fields in
// Piece.
constexpr int kPieceInts = 6;

int32_t sideOf(const RunParams& p, int axis) { return axis == 0 ? p.NX : axis == 1 ? p.NY : p.NZ; }

}  // namespace

float distributedMeanGrainSize(const MpiEngine& engine, const RunParams& p, int32_t MCSTEP, TraceSink* trace) {
  const MpiDomain& d = engine.domain();
  const std::array<Range, 3>& own = d.subBox();
  auto inside = [&](int axis, int32_t c) { return c >= own[axis].lo && c <= own[axis].hi; };
  std::vector<Piece> mine;
  // A process that cannot count its pieces sends none and says so with a count of -1,
  // which process 0 turns into the run's fault.
  bool counted = true;
  try {
    for (int n = 0; n < 6; ++n) {
      const InterceptPlane& pl = kInterceptPlanes[n];
      const int32_t at = p.iplane(pl.iplane);
      if (!inside(pl.fixed, at)) continue;
      for (int dir = 0; dir < 2; ++dir) {
        const int along = dir == 0 ? pl.alongA : pl.alongB;
        const int across = dir == 0 ? pl.acrossA : pl.acrossB;
        // Every second line is measured: pos runs 1, 3, 5 and so on, which pos / 2 later numbers
        // 0, 1, 2.
        for (int32_t pos = 1; pos <= sideOf(p, across); pos += 2) {
          if (!inside(across, pos)) continue;
          std::array<int32_t, 3> x{};
          x[pl.fixed] = at;
          x[across] = pos;
          x[along] = own[along].lo;
          Piece piece{2 * n + dir, pos, own[along].lo, engine.at(x[0], x[1], x[2]), 0, 0};
          int32_t prev = piece.first;
          for (int32_t s = own[along].lo + 1; s <= own[along].hi; ++s) {
            x[along] = s;
            const int32_t q = engine.at(x[0], x[1], x[2]);
            piece.changes += q != prev;
            prev = q;
          }
          piece.last = prev;
          mine.push_back(piece);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    counted = false;
    mine.clear();
  }
  const bool root = d.rank() == 0;
  const int sent = counted ? static_cast<int>(mine.size()) * kPieceInts : -1;
  std::vector<int> counts(root ? static_cast<std::size_t>(d.ranks()) : 0), starts(counts.size());
  MPI_Gather(&sent, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, d.comm());
  int total = 0, failed = -1;
  for (std::size_t r = 0; r < counts.size(); ++r) {
    if (counts[r] < 0) {
      // The lowest failing rank is the one reported. Its count becomes 0 to match the empty
      // contribution it makes to MPI_Gatherv.
      if (failed < 0) failed = static_cast<int>(r);
      counts[r] = 0;
    }
    starts[r] = total;
    total += counts[r];
  }
  std::vector<Piece> all(root ? static_cast<std::size_t>(total / kPieceInts) : 0);
  MPI_Gatherv(mine.data(), counted ? sent : 0, MPI_INT32_T, all.data(), counts.data(), starts.data(), MPI_INT32_T, 0,
              d.comm());
  if (!root) return 0.0f;
  if (failed >= 0)
    throw RankFault(failed, d.ranks(), " in step " + std::to_string(MCSTEP),
                    "cannot allocate the memory to measure its share of the mean grain size");
  // Pieces arrive in rank order; the joining below needs those of one line side by side and
  // ascending along it.
  std::sort(all.begin(), all.end(), [](const Piece& a, const Piece& b) {
    return a.line != b.line ? a.line < b.line : a.pos != b.pos ? a.pos < b.pos : a.lo < b.lo;
  });
  // Intercepts of line (2 n + d, pos) at [2 n + d][pos / 2].
  std::array<std::vector<int32_t>, 12> intercepts;
  for (int line = 0; line < 12; ++line) {
    const InterceptPlane& pl = kInterceptPlanes[line / 2];
    const int across = line % 2 == 0 ? pl.acrossA : pl.acrossB;
    intercepts[static_cast<std::size_t>(line)].assign(static_cast<std::size_t>((sideOf(p, across) + 1) / 2), 0);
  }
  for (std::size_t m = 0; m < all.size(); ++m) {
    const Piece& piece = all[m];
    int32_t& c = intercepts[static_cast<std::size_t>(piece.line)][static_cast<std::size_t>(piece.pos / 2)];
    const bool joined = m > 0 && all[m - 1].line == piece.line && all[m - 1].pos == piece.pos;
    // Sites 1 1 2 on one process and 2 3 on the next give pieces with one change each: 2 + 2 - 1 =
    // 3 intercepts, for the runs 1, 2 and 3. If the second piece began with another orientation,
    // nothing would be taken off.
    c += 1 + piece.changes - (joined && all[m - 1].last == piece.first ? 1 : 0);
  }
  return meanGrainSizeOfCounts(
      p,
      [&](int n, int dir, int32_t pos) {
        return intercepts[static_cast<std::size_t>(2 * n + dir)][static_cast<std::size_t>(pos / 2)];
      },
      MCSTEP, trace);
}

}  // namespace mc
