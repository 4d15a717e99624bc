// The per-grain table and the overlaps of random boxes against a plain count, site by
// site and face by face, for boxes thin and thick, clamped and periodic, on any number
// of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "grains/labelgrains.h"
#include "grains/measuregrains.h"

namespace mc {
namespace {

// Draws random boxes of orientations, labels them, and compares the measurer's table, overlaps and
// faces among large grains with a brute-force count over the same labels. The labeller's labels,
// orientations and first sites feed both sides, so only the measuring is compared. Each box comes
// with an earlier one that shares most of its sites, which supplies the previous labels for the
// overlaps. Grains are numbered from 1, and entry 0 of the per-grain arrays is not compared.
struct Expected {
  std::vector<Grain> table;
  std::map<std::pair<int32_t, int32_t>, int64_t> overlaps;
  std::vector<std::set<int32_t>> neighbours;  // per grain, across site faces
};

// Brings a difference of two coordinates into the range above -n/2 up to n/2. With n = 4, 3
// becomes -1, 2 stays 2 and -2 becomes 2. One shift is enough because both coordinates lie in 0 to
// n-1.
int32_t nearestImage(int32_t d, int32_t n) {
  if (2 * d > n) return d - n;
  if (2 * d <= -n) return d + n;
  return d;
}

// Every site visited once, every one of its six neighbours looked at.
Expected countSiteBySite(const std::vector<int32_t>& lab, const std::vector<int32_t>& orient,
                         const std::vector<int32_t>& first, int nx, int ny, int nz, Boundary b,
                         const std::vector<int32_t>* prevLab, const std::vector<int32_t>* prevOrient) {
  const bool periodic = b == Boundary::kPeriodic;
  const std::size_t N = orient.size() - 1;
  Expected e;
  e.table.assign(N + 1, Grain{});
  std::vector<std::set<int32_t>>& neighbours = e.neighbours;
  neighbours.assign(N + 1, {});
  // Whole-number sums, so the order of the sites cannot change them; rounding enters only at the
  // division by the volume.
  std::vector<std::array<int64_t, 3>> sums(N + 1, {0, 0, 0});
  auto idx = [&](int x, int y, int z) { return x + nx * (y + ny * z); };
  const std::array<int, 3> n{nx, ny, nz};
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        const int32_t a = lab[idx(x, y, z)];
        Grain& g = e.table[a];
        ++g.volume;
        const std::array<int, 3> c{x, y, z};
        const int32_t f = first[a];
        // Undoes idx: with nx = 7 and ny = 5, site 40 is x = 5, y = 0, z = 1.
        const std::array<int, 3> fc{f % nx, (f / nx) % ny, f / (nx * ny)};
        // In a periodic box the offsets from the grain's first site are summed, not the
        // coordinates, or a grain across the edge would average to the middle of the box. With n =
        // 10, a first site at 0 and another at 9 give offsets 0 and -1.
        for (int axis = 0; axis < 3; ++axis)
          sums[a][axis] += periodic ? nearestImage(c[axis] - fc[axis], n[axis]) : c[axis];
        if (!periodic && (x == 0 || y == 0 || z == 0 || x == nx - 1 || y == ny - 1 || z == nz - 1))
          g.touchesBox = true;
        for (int axis = 0; axis < 3; ++axis)
          for (int d : {-1, 1}) {
            std::array<int, 3> m = c;
            m[axis] += d;
            if (m[axis] < 0 || m[axis] >= n[axis]) {
              if (!periodic) continue;
              // n is added first because % keeps the sign of a negative number: -1 with n = 5
              // becomes 4. With n = 1 the site is its own neighbour and counts nothing; with n = 2
              // both directions reach the same site and both add to the area.
              m[axis] = (m[axis] + n[axis]) % n[axis];
            }
            const int32_t nb = lab[idx(m[0], m[1], m[2])];
            if (nb == a) continue;
            // Area counts site faces, so a face between two grains adds one to each of them, while
            // the set keeps each neighbouring grain once.
            ++g.area;
            neighbours[a].insert(nb);
          }
        if (prevLab) {
          const int32_t p = (*prevLab)[idx(x, y, z)];
          // Sites count only where the previous grain had the same orientation; a pair with no
          // such site gets no entry.
          if ((*prevOrient)[p] == orient[a]) ++e.overlaps[{a, p}];
        }
      }
  for (std::size_t a = 1; a <= N; ++a) {
    Grain& g = e.table[a];
    g.orientation = orient[a];
    g.faces = static_cast<int32_t>(neighbours[a].size());
    // Clamped sums hold plain coordinates, so their origin is site 0.
    const int32_t f = periodic ? first[a] : 0;
    const std::array<int, 3> fc{f % nx, (f / nx) % ny, f / (nx * ny)};
    double* out[3] = {&g.cx, &g.cy, &g.cz};
    for (int axis = 0; axis < 3; ++axis) {
      double c = fc[axis] + static_cast<double>(sums[a][axis]) / g.volume;
      // Wraps the centre into -0.5 up to but excluding n - 0.5, before the shift to coordinates
      // counted from 1. The sites 0 and 9 of n = 10 average to -0.5, which stays and is given as
      // 0.5.
      if (periodic) c -= n[axis] * std::floor((c + 0.5) / n[axis]);
      *out[axis] = c + 1.0;
    }
  }
  return e;
}

class MeasuringVsPlainCount : public ::testing::TestWithParam<Boundary> {};

TEST_P(MeasuringVsPlainCount, RandomBoxesAnyThreadCount) {
  const Boundary boundary = GetParam();
  std::mt19937 rng(2718);
  const std::array<std::array<int, 4>, 8> boxes{{
      {7, 5, 9, 2}, {1, 4, 3, 2}, {2, 2, 2, 2}, {12, 11, 10, 3}, {9, 1, 13, 2}, {5, 6, 1, 2},
      {16, 16, 16, 4}, {24, 20, 18, 40}}};  // nx, ny, nz, number of orientations
  GrainLabeller labeller, previousLabeller;
  GrainMeasurer measurer;  // one for all: its buffers are reused
  for (const auto& [nx, ny, nz, nq] : boxes) {
    for (int trial = 0; trial < 2; ++trial) {
      const std::size_t sites = static_cast<std::size_t>(nx) * ny * nz;
      std::uniform_int_distribution<int32_t> pick(1, nq);
      std::vector<int32_t> q(sites), before(sites);
      for (auto& v : before) v = pick(rng);
      // The later box keeps most sites of the earlier one, so that grains overlap.
      std::bernoulli_distribution keep(0.7);
      // A site drawn anew may get its old orientation again: with two orientations about 85% of
      // sites stay the same, not 70%.
      for (std::size_t s = 0; s < sites; ++s) q[s] = keep(rng) ? before[s] : pick(rng);
      std::vector<int32_t> prevLab(sites);
      previousLabeller.run(compactGrid(before.data(), nx, ny, nz, boundary), Connectivity::k6, 1, prevLab);
      const std::vector<int32_t> prevOrient = previousLabeller.orientation();
      for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(testing::Message() << nx << "x" << ny << "x" << nz << " threads " << threads);
        std::vector<int32_t> lab(sites);
        labeller.run(compactGrid(q.data(), nx, ny, nz, boundary), Connectivity::k6, threads, lab);
        // Counted anew from this run's labels, so that grain a is the same grain on both sides
        // whatever the thread count.
        const Expected e = countSiteBySite(lab, labeller.orientation(), labeller.firstSite(), nx, ny, nz,
                                           boundary, &prevLab, &prevOrient);
        const PreviousLabels prev{prevLab, prevOrient};
        std::vector<Grain> table;
        std::vector<Overlap> overlaps;
        measurer.run(lab, nx, ny, nz, boundary, labeller, &prev, table, overlaps);
        ASSERT_EQ(table.size(), e.table.size());
        for (std::size_t a = 1; a < table.size(); ++a) {
          SCOPED_TRACE(testing::Message() << "grain " << a);
          const Grain &got = table[a], &want = e.table[a];
          EXPECT_EQ(got.orientation, want.orientation);
          EXPECT_EQ(got.volume, want.volume);
          EXPECT_EQ(got.faces, want.faces);
          EXPECT_EQ(got.area, want.area);
          EXPECT_EQ(got.touchesBox, want.touchesBox);
          EXPECT_DOUBLE_EQ(got.cx, want.cx);
          EXPECT_DOUBLE_EQ(got.cy, want.cy);
          EXPECT_DOUBLE_EQ(got.cz, want.cz);
        }
        std::map<std::pair<int32_t, int32_t>, int64_t> gotOverlaps;
        for (const Overlap& o : overlaps) {
          // Checked before the assignment, which would silently overwrite the first count of a
          // repeated pair.
          EXPECT_EQ(gotOverlaps.count({o.current, o.previous}), 0u) << "pair listed twice";
          gotOverlaps[{o.current, o.previous}] = o.sites;
        }
        EXPECT_EQ(gotOverlaps, e.overlaps);
        // The faces among the grains of at least V sites: of a grain that has V, its
        // neighbours that have V too; the table as without them.
        for (int32_t V : {2, 3, 9}) {
          SCOPED_TRACE(testing::Message() << "minimum volume " << V);
          // Filled with -1, which no expected count can equal, so an entry the measurer leaves
          // unwritten fails.
          std::vector<int32_t> faces(table.size(), -1);
          const LargeGrainFaces large{V, faces};
          std::vector<Grain> again;
          ASSERT_TRUE(measurer.run(lab, nx, ny, nz, boundary, labeller, &prev, again, overlaps, 0, nullptr, &large));
          for (std::size_t a = 1; a < table.size(); ++a) {
            // A grain of 5 sites with neighbours of 1, 3 and 9 sites has 2 such faces at V = 3,
            // and none at V = 9 because it is too small itself.
            int32_t want = 0;
            if (e.table[a].volume >= V)
              for (int32_t nb : e.neighbours[a]) want += e.table[static_cast<std::size_t>(nb)].volume >= V;
            EXPECT_EQ(faces[a], want) << "grain " << a;
            EXPECT_EQ(again[a].faces, e.table[a].faces) << "grain " << a;
            EXPECT_EQ(again[a].volume, e.table[a].volume) << "grain " << a;
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothBoundaries, MeasuringVsPlainCount,
                         ::testing::Values(Boundary::kClamped, Boundary::kPeriodic));

}  // namespace
}  // namespace mc
