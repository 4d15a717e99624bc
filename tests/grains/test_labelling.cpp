// Grain labelling against a plain flood fill, and the labels of hand-made boxes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <random>
#include <tuple>
#include <vector>

#include "grains/labelgrains.h"

namespace mc {
namespace {

// Breadth-first flood fill from every unlabelled site in storage order: the numbering
// the labeller must reproduce.
std::vector<int32_t> floodFill(const std::vector<int32_t>& q, int nx, int ny, int nz,
                               Connectivity c, Boundary b, int32_t& N) {
  // A neighbour offset may have at most this many nonzero parts: 1 keeps the faces, 2 adds the
  // edges, 3 adds the corners.
  const int most = c == Connectivity::k6 ? 1 : c == Connectivity::k18 ? 2 : 3;
  std::vector<int32_t> lab(q.size(), 0);
  N = 0;
  auto idx = [&](int x, int y, int z) { return x + nx * (y + ny * z); };
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        // Zero means not yet labelled, so grain numbers start at 1. Because the scan runs with x
        // fastest, a grain gets its number from its lowest storage index, and numbers rise in the
        // order of those first sites.
        if (lab[idx(x, y, z)]) continue;
        ++N;
        std::deque<std::array<int, 3>> todo{{x, y, z}};
        // The label is written when a site is queued, not when it is taken out, so that no site
        // enters the queue twice.
        lab[idx(x, y, z)] = N;
        while (!todo.empty()) {
          auto [i, j, k] = todo.front();
          todo.pop_front();
          for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx) {
                const int nonzero = (dx != 0) + (dy != 0) + (dz != 0);
                // With k18, (1, 1, 0) has two nonzero parts and is kept, while (1, 1, 1) has three
                // and is skipped.
                if (nonzero == 0 || nonzero > most) continue;
                int a = i + dx, bb = j + dy, cc = k + dz;
                if (b == Boundary::kPeriodic) {
                  // Adding the size first keeps the remainder from going negative: for nx = 7, a =
                  // -1 becomes 6. On an axis of one site the wrap leads back to the same
                  // coordinate; if that is the site itself, its label stops it below.
                  a = (a + nx) % nx;
                  bb = (bb + ny) % ny;
                  cc = (cc + nz) % nz;
                } else if (a < 0 || bb < 0 || cc < 0 || a >= nx || bb >= ny || cc >= nz) {
                  continue;
                }
                const int n = idx(a, bb, cc);
                if (lab[n] || q[n] != q[idx(i, j, k)]) continue;
                lab[n] = N;
                todo.push_back({a, bb, cc});
              }
        }
      }
  return lab;
}

using Case = std::tuple<Connectivity, Boundary>;

// Carries no state of its own; it only hands each test one pairing of connectivity and boundary.
class LabellingVsFloodFill : public ::testing::TestWithParam<Case> {};

TEST_P(LabellingVsFloodFill, RandomBoxesAnyThreadCount) {
  const auto [conn, boundary] = GetParam();
  // The fixed seed starts afresh for each parameter pair, so all pairs are tried on the same
  // boxes.
  std::mt19937 rng(12345);
  // Sides of 1 and 2 are here on purpose: with a periodic boundary a site then meets itself, or
  // the same neighbour from both sides. Several boxes also have fewer layers than the 8 threads
  // used below.
  const std::array<std::array<int, 4>, 7> boxes{{
      {7, 5, 9, 2}, {1, 4, 3, 2}, {2, 2, 2, 2}, {12, 11, 10, 3}, {9, 1, 13, 2}, {5, 6, 1, 2},
      {16, 16, 16, 4}}};  // nx, ny, nz, number of orientations
  GrainLabeller labeller;  // one labeller for all: its buffers are reused
  for (const auto& [nx, ny, nz, nq] : boxes) {
    for (int trial = 0; trial < 3; ++trial) {
      std::vector<int32_t> q(static_cast<std::size_t>(nx) * ny * nz);
      std::uniform_int_distribution<int32_t> pick(1, nq);
      for (auto& v : q) v = pick(rng);
      int32_t expectedN = 0;
      const auto expected = floodFill(q, nx, ny, nz, conn, boundary, expectedN);
      for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(testing::Message() << nx << "x" << ny << "x" << nz << " threads " << threads);
        // No label can be -7, so a site the labeller leaves unwritten shows up in the comparison.
        std::vector<int32_t> labels(q.size(), -7);
        const int32_t N = labeller.run(compactGrid(q.data(), nx, ny, nz, boundary), conn, threads, labels);
        EXPECT_EQ(N, expectedN);
        EXPECT_EQ(labels, expected);
        // The labeller's tables are indexed by grain number from 1. For each grain the listed
        // first site must carry that number in the flood fill, and the listed orientation must be
        // the one found at that site.
        for (int32_t a = 1; a <= N; ++a) {
          const int32_t f = labeller.firstSite()[a];
          EXPECT_EQ(expected[f], a);
          EXPECT_EQ(labeller.orientation()[a], q[f]);
        }
        // In place: the box itself becomes the labels.
        std::vector<int32_t> inPlace = q;
        // Input and output are one array here, so an orientation overwritten before its last use
        // would change the labels. A copy is used because q is read again for the next thread
        // count.
        labeller.run(compactGrid(inPlace.data(), nx, ny, nz, boundary), conn, threads, inPlace);
        EXPECT_EQ(inPlace, expected);
      }
    }
  }
}

// Three connectivities times two boundaries give six runs of the test.
INSTANTIATE_TEST_SUITE_P(
    AllConnectivities, LabellingVsFloodFill,
    ::testing::Combine(::testing::Values(Connectivity::k6, Connectivity::k18, Connectivity::k26),
                       ::testing::Values(Boundary::kClamped, Boundary::kPeriodic)));

TEST(Labelling, GrainWrappingAroundTwoFacesIsOneGrainWhenPeriodic) {
  // Three sites of orientation 1, every other site its own orientation: (0, 2, 0) and
  // (nx - 1, 2, 0) meet across the x faces, (nx - 1, 2, 0) and (nx - 1, 2, nz - 1) across
  // the z faces. Periodic, they are one grain; clamped, three.
  const int nx = 6, ny = 5, nz = 7;
  auto idx = [&](int x, int y, int z) { return x + nx * (y + ny * z); };
  std::vector<int32_t> q(nx * ny * nz);
  // Orientations from 2 upwards leave 1 free for the three chosen sites and make every other site
  // a grain by itself.
  for (std::size_t s = 0; s < q.size(); ++s) q[s] = static_cast<int32_t>(s) + 2;
  for (int s : {idx(0, 2, 0), idx(nx - 1, 2, 0), idx(nx - 1, 2, nz - 1)}) q[s] = 1;
  GrainLabeller labeller;
  std::vector<int32_t> labels(q.size());
  for (Connectivity c : {Connectivity::k6, Connectivity::k18, Connectivity::k26})
    for (int threads : {1, 4}) {
      const int32_t periodicN =
          labeller.run(compactGrid(q.data(), nx, ny, nz, Boundary::kPeriodic), c, threads, labels);
      // The box has 6 * 5 * 7 = 210 sites; three of them merge into one grain, which leaves 208.
      EXPECT_EQ(periodicN, nx * ny * nz - 2);
      EXPECT_EQ(labels[idx(0, 2, 0)], labels[idx(nx - 1, 2, 0)]);
      // With k6 these two sites join only through (nx - 1, 2, 0), so the merge must carry over two
      // wraps. With k18 and k26 they also touch directly across the box edge.
      EXPECT_EQ(labels[idx(0, 2, 0)], labels[idx(nx - 1, 2, nz - 1)]);
      const int32_t clampedN =
          labeller.run(compactGrid(q.data(), nx, ny, nz, Boundary::kClamped), c, threads, labels);
      EXPECT_EQ(clampedN, nx * ny * nz);
    }
}

TEST(Labelling, ReadsAPaddedLatticeThroughItsStrides) {
  // A 3 x 2 x 2 box inside a 5 x 4 x 3 array, as the engine's lattice keeps its box.
  const int sx = 5, sy = 4, sz = 3;
  // The padding value 77 occurs nowhere in the box, so reading with the wrong stride brings in a
  // foreign orientation and changes the labels.
  std::vector<int32_t> store(sx * sy * sz, 77);
  auto at = [&](int x, int y, int z) -> int32_t& { return store[x + sx * (y + sy * z)]; };
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) at(x, y, z) = x == 1 ? 2 : 1;
  // Strides are 5 between rows and 20 between layers: site (0, 1, 0) lies at 5 and (0, 0, 1) at
  // 20. The labels are written without padding, so 12 entries are enough.
  GridView g{store.data(), 3, 2, 2, sx, sx * sy, Boundary::kClamped};
  GrainLabeller labeller;
  std::vector<int32_t> labels(12);
  EXPECT_EQ(labeller.run(g, Connectivity::k6, 2, labels), 3);
  // Each plane of constant x is one grain, numbered 1, 2, 3 along the first row.
  EXPECT_EQ(labels, (std::vector<int32_t>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
  g.boundary = Boundary::kPeriodic;  // x = 0 and x = 2 now touch
  EXPECT_EQ(labeller.run(g, Connectivity::k6, 2, labels), 2);
  EXPECT_EQ(labels, (std::vector<int32_t>{1, 2, 1, 1, 2, 1, 1, 2, 1, 1, 2, 1}));
}

}  // namespace
}  // namespace mc
