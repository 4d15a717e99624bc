// The per-grain table on hand-made boxes, the tracking of a scripted pair of boxes, and
// the files' header lines.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "grains/grainanalysis.h"
#include "grains/grainfiles.h"
#include "platform/gunzip.h"
#include "grains/hillert.h"

namespace mc {
namespace {

using Fill = std::function<int32_t(int, int, int)>;

void fill(GrainAnalysis& g, int nx, int ny, int nz, const Fill& f) {
  auto box = g.input(nx, ny, nz);
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) box[x + nx * (y + ny * z)] = f(x, y, z);
}

// The grain of a given orientation (there must be exactly one).
const Grain& byOrientation(const GrainAnalysis& g, int32_t o) {
  const Grain* found = nullptr;
  for (std::size_t a = 1; a < g.table().size(); ++a)
    if (g.table()[a].orientation == o) {
      EXPECT_EQ(found, nullptr) << "two grains of orientation " << o;
      found = &g.table()[a];
    }
  EXPECT_NE(found, nullptr) << "no grain of orientation " << o;
  static const Grain none;
  return found ? *found : none;
}

TEST(GrainTable, TwoSlabs) {
  for (int threads : {1, 3}) {
    GrainAnalysis g(Connectivity::k6, threads);
    // Clamped: the slabs x < 2 and x >= 2 of a 4 x 4 x 4 box share one 4 x 4 interface.
    fill(g, 4, 4, 4, [](int x, int, int) { return x < 2 ? 1 : 2; });
    g.analyse(10, Boundary::kClamped);
    ASSERT_EQ(g.summary().grains, 2);
    const Grain& a = byOrientation(g, 1);
    EXPECT_EQ(a.volume, 32);
    EXPECT_EQ(a.faces, 1);
    EXPECT_EQ(a.area, 16);
    EXPECT_TRUE(a.touchesBox);
    EXPECT_DOUBLE_EQ(a.cx, 1.5);
    EXPECT_DOUBLE_EQ(a.cy, 2.5);
    EXPECT_DOUBLE_EQ(a.cz, 2.5);
    EXPECT_EQ(g.summary().interior, 0);
    EXPECT_TRUE(std::isnan(g.summary().meanFaces));
    // Periodic: the slabs also meet across the x faces; still one neighbour each.
    fill(g, 4, 4, 4, [](int x, int, int) { return x < 2 ? 1 : 2; });
    g.analyse(20, Boundary::kPeriodic);
    const Grain& b = byOrientation(g, 2);
    EXPECT_EQ(b.faces, 1);
    EXPECT_EQ(b.area, 32);
    EXPECT_FALSE(b.touchesBox);
    EXPECT_DOUBLE_EQ(b.cx, 3.5);
    EXPECT_EQ(g.summary().interior, 2);
    EXPECT_DOUBLE_EQ(g.summary().meanFaces, 1.0);
  }
}

TEST(GrainTable, CubeInsideACube) {
  GrainAnalysis g(Connectivity::k26, 2);
  // A 2 x 2 x 2 cube in the middle of a 6 x 6 x 6 box.
  auto inner = [](int c) { return c == 2 || c == 3; };
  fill(g, 6, 6, 6, [&](int x, int y, int z) { return inner(x) && inner(y) && inner(z) ? 5 : 3; });
  g.analyse(10, Boundary::kClamped);
  ASSERT_EQ(g.summary().grains, 2);
  const Grain& in = byOrientation(g, 5);
  const Grain& out = byOrientation(g, 3);
  EXPECT_EQ(in.volume, 8);
  EXPECT_EQ(in.area, 24);
  EXPECT_EQ(in.faces, 1);
  EXPECT_FALSE(in.touchesBox);
  EXPECT_DOUBLE_EQ(in.cx, 3.5);
  EXPECT_DOUBLE_EQ(in.cz, 3.5);
  EXPECT_EQ(out.volume, 208);
  EXPECT_EQ(out.area, 24);  // the box faces are no grain boundary
  EXPECT_EQ(out.faces, 1);
  EXPECT_TRUE(out.touchesBox);
  EXPECT_EQ(g.summary().interior, 1);
  EXPECT_DOUBLE_EQ(g.summary().meanVolume, 108.0);
  EXPECT_EQ(g.distributions().faceCount[1], 1);
  EXPECT_EQ(g.distributions().radiusCount[10], 1);  // R / <R> = 1 for the only interior grain
}

TEST(GrainTable, GrainTouchingItselfAcrossAPeriodicFace) {
  // Orientation 1 on the planes x = 0 and x = 3 of a 4 x 3 x 3 box, 2 between them.
  GrainAnalysis g(Connectivity::k6, 2);
  const Fill f = [](int x, int, int) { return x == 0 || x == 3 ? 1 : 2; };
  fill(g, 4, 3, 3, f);
  g.analyse(10, Boundary::kPeriodic);
  ASSERT_EQ(g.summary().grains, 2);
  const Grain& w = byOrientation(g, 1);
  EXPECT_EQ(w.volume, 18);
  EXPECT_EQ(w.faces, 1);   // not itself
  EXPECT_EQ(w.area, 18);   // the faces x = 3 | x = 0 lie inside it
  EXPECT_DOUBLE_EQ(w.cx, 0.5);  // halfway between the sites x = 4 and x = 1
  // Clamped the two planes are separate grains; the middle grain has two neighbours.
  fill(g, 4, 3, 3, f);
  g.analyse(20, Boundary::kClamped);
  ASSERT_EQ(g.summary().grains, 3);
  EXPECT_EQ(g.table()[1].faces, 1);
  EXPECT_EQ(g.table()[2].faces, 2);
  EXPECT_EQ(g.table()[2].area, 18);
  EXPECT_EQ(g.table()[3].faces, 1);
}

// Two output steps of a periodic 12^3 box. Background orientation 1 with four grains:
//   a: 2^3 cube of orientation 2, shrinks to 4 sites;
//   b: 3^3 cube of orientation 3, grows by a layer of 9 into the background;
//   c: 2 x 3 x 3 of orientation 4 beside b, loses a layer of 6 to the background;
//   d: 2^3 cube of orientation 5 that becomes orientation 6: not the same grain.
int32_t scripted(int x, int y, int z, bool later) {
  auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  if (!later) {
    if (in(x, 0, 1) && in(y, 0, 1) && in(z, 0, 1)) return 2;
    if (in(x, 4, 6) && in(y, 4, 6) && in(z, 4, 6)) return 3;
    if (in(x, 7, 8) && in(y, 4, 6) && in(z, 4, 6)) return 4;
    if (in(x, 9, 10) && in(y, 9, 10) && in(z, 9, 10)) return 5;
    return 1;
  }
  if (in(x, 0, 1) && in(y, 0, 1) && z == 0) return 2;
  if (in(x, 3, 6) && in(y, 4, 6) && in(z, 4, 6)) return 3;
  if (in(x, 7, 8) && in(y, 4, 6) && in(z, 4, 5)) return 4;
  if (in(x, 9, 10) && in(y, 9, 10) && in(z, 9, 10)) return 6;
  return 1;
}

TEST(GrainTracking, ScriptedPairOfSteps) {
  GrainAnalysis g(Connectivity::k6, 3);
  fill(g, 12, 12, 12, [](int x, int y, int z) { return scripted(x, y, z, false); });
  g.analyse(10, Boundary::kPeriodic);
  EXPECT_EQ(byOrientation(g, 1).faces, 4);
  EXPECT_EQ(byOrientation(g, 3).faces, 2);
  EXPECT_TRUE(g.vnm().empty());  // nothing to track at the first output step
  EXPECT_TRUE(std::isnan(g.summary().vnmK));
  fill(g, 12, 12, 12, [](int x, int y, int z) { return scripted(x, y, z, true); });
  g.analyse(20, Boundary::kPeriodic);
  // Tracked, by faces at step 10: a (F 1, -0.4 a step), b (2, +0.9), c (2, -0.6),
  // background (4, +0.1); d changed its orientation.
  EXPECT_EQ(g.summary().tracked, 4);
  std::map<int32_t, std::pair<int64_t, double>> rows;
  for (const VnmRow& r : g.vnm()) rows[r.faces] = {r.grains, r.meanRate};
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].first, 1);
  EXPECT_NEAR(rows[1].second, -0.4, 1e-12);
  EXPECT_EQ(rows[2].first, 2);
  EXPECT_NEAR(rows[2].second, 0.15, 1e-12);
  EXPECT_EQ(rows[4].first, 1);
  EXPECT_NEAR(rows[4].second, 0.1, 1e-12);
  // Least squares through (1, -0.4), (2, 0.9), (2, -0.6), (4, 0.1): k = 0.6 / 4.75, F0 = 2.25.
  EXPECT_NEAR(g.summary().vnmK, 0.6 / 4.75, 1e-12);
  EXPECT_NEAR(g.summary().vnmF0, 2.25, 1e-12);
  // A new run forgets the previous step.
  g.reset();
  fill(g, 12, 12, 12, [](int x, int y, int z) { return scripted(x, y, z, true); });
  g.analyse(10, Boundary::kPeriodic);
  EXPECT_EQ(g.summary().tracked, 0);
}

// Islands left out of the statistics. A periodic 8^3 box: the matrix (orientation 1),
// a 3^3 cube (2) at 2..4, a one-site island (3) inside the matrix at (6, 6, 6) and
// another (4) on the cube's face at (5, 3, 3). Every grain is interior; the per-grain
// table keeps all four with all their faces whatever the minimum volume.
TEST(GrainMinVolume, IslandsBesideGrainsAreNeitherGrainsNorFaces) {
  const Fill f = [](int x, int y, int z) {
    auto in = [](int v) { return v >= 2 && v <= 4; };
    if (in(x) && in(y) && in(z)) return 2;
    if (x == 6 && y == 6 && z == 6) return 3;
    if (x == 5 && y == 3 && z == 3) return 4;
    return 1;
  };
  struct Case {
    int32_t V;
    int32_t grains, small;
    int32_t matrixFaces, cubeFaces;  // as the statistics count them
    double meanVolume;
  };
  const Case cases[] = {
      {1, 4, 0, 3, 2, 128.0},   // every grain: the islands are faces too
      {2, 2, 2, 1, 1, 255.0},   // the islands gone: matrix and cube face each other only
      {27, 2, 2, 1, 1, 255.0},  // a grain of exactly V sites is taken
      {28, 1, 3, 0, 0, 483.0},  // the cube gone too: the matrix has no face left
  };
  for (int threads : {1, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, V " << c.V);
      GrainAnalysis g(Connectivity::k6, threads);
      g.setMinVolume(c.V);
      fill(g, 8, 8, 8, f);
      ASSERT_TRUE(g.analyse(10, Boundary::kPeriodic));
      const GrainSummary& s = g.summary();
      ASSERT_EQ(g.table().size(), 5u);
      EXPECT_EQ(byOrientation(g, 1).faces, 3);
      EXPECT_EQ(byOrientation(g, 2).faces, 2);
      EXPECT_EQ(byOrientation(g, 3).faces, 1);
      EXPECT_EQ(byOrientation(g, 4).faces, 2);
      EXPECT_EQ(s.minVolume, c.V);
      EXPECT_EQ(s.grains, c.grains);
      EXPECT_EQ(s.smallGrains, c.small);
      EXPECT_EQ(s.interior, c.grains);
      EXPECT_DOUBLE_EQ(s.meanVolume, c.meanVolume);
      EXPECT_DOUBLE_EQ(s.singleSiteFraction, 0.5);  // of all four, whatever V
      auto statisticsFaces = [&](int32_t o) {
        return g.statisticsFaces(static_cast<std::size_t>(&byOrientation(g, o) - g.table().data()));
      };
      EXPECT_EQ(statisticsFaces(1), c.matrixFaces);
      if (c.V <= 27) {
        EXPECT_EQ(statisticsFaces(2), c.cubeFaces);
      }
      const double faces = c.V == 1 ? 8.0 / 4 : c.V <= 27 ? 1.0 : 0.0;
      EXPECT_DOUBLE_EQ(s.meanFaces, faces);
      // The distributions count the grains taken, each by its faces among them.
      const GrainDistributions& d = g.distributions();
      int64_t radii = 0, withFaces = 0;
      for (int64_t n : d.radiusCount) radii += n;
      for (int64_t n : d.faceCount) withFaces += n;
      EXPECT_EQ(radii, c.grains);
      EXPECT_EQ(withFaces, c.V == 1 ? 4 : c.V <= 27 ? 2 : 0);
      if (c.V > 1 && c.V <= 27) {
        EXPECT_EQ(d.faceCount[1], 2);
      }
      // The low-angle fraction last, empty without crystal orientations.
      const std::string end = "," + std::to_string(c.V) + "," + std::to_string(c.small) + ",\n";
      EXPECT_TRUE(grainSummaryLine(s).ends_with(end)) << grainSummaryLine(s);
    }
  }
}

// Sites of orientation 0 (particles) are no grain: an 8^3 clamped box of two halves, a
// 2^3 cluster of 0 across their interface, a lone 0 on the box's edge and a shell of 0
// round a single site of orientation 3. The labels leave the 0 sites at 0 and number
// the rest 1..3; no area or face is counted against a 0 site, and the single site has
// neither; tracking across a second step is not confused by them.
TEST(GrainParticles, SitesOfOrientationZeroAreNoGrain) {
  const Fill f = [](int x, int y, int z) {
    auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    if (in(x, 3, 4) && in(y, 1, 2) && in(z, 1, 2)) return 0;
    if (x == 0 && y == 7 && z == 0) return 0;
    if (x == 6 && y == 6 && z == 6) return 3;
    if (in(x, 5, 7) && in(y, 5, 7) && in(z, 5, 7)) return 0;
    return x < 4 ? 1 : 2;
  };
  for (Connectivity c : {Connectivity::k6, Connectivity::k26})
    for (int threads : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads");
      GrainAnalysis g(c, threads);
      for (int32_t step : {10, 20}) {
        fill(g, 8, 8, 8, f);
        ASSERT_TRUE(g.analyse(step, Boundary::kClamped));
        ASSERT_EQ(g.table().size(), 4u);
        ASSERT_EQ(g.labelledGrains(), 3);
        const Grain& one = byOrientation(g, 1);
        const Grain& two = byOrientation(g, 2);
        const Grain& three = byOrientation(g, 3);
        EXPECT_EQ(one.volume, 256 - 4 - 1);
        EXPECT_EQ(two.volume, 256 - 4 - 26 - 1);
        EXPECT_EQ(three.volume, 1);
        EXPECT_EQ(one.area, 60);
        EXPECT_EQ(two.area, 60);
        EXPECT_EQ(three.area, 0);
        EXPECT_EQ(one.faces, 1);
        EXPECT_EQ(two.faces, 1);
        EXPECT_EQ(three.faces, 0);
        for (std::size_t n = 0; n < 512; ++n) {
          const int x = static_cast<int>(n % 8), y = static_cast<int>(n / 8 % 8), z = static_cast<int>(n / 64);
          ASSERT_EQ(g.labels()[n] == 0, f(x, y, z) == 0) << n;
          ASSERT_EQ(g.analysedOrientation(n), f(x, y, z)) << n;
        }
        const GrainSummary& s = g.summary();
        EXPECT_EQ(s.grains, 3);
        EXPECT_EQ(s.interior, 1);
        EXPECT_DOUBLE_EQ(s.meanVolume, (251.0 + 225.0 + 1.0) / 3);
        EXPECT_DOUBLE_EQ(s.meanFaces, 0.0);
        EXPECT_DOUBLE_EQ(s.singleSiteFraction, 1.0 / 3);
        EXPECT_EQ(s.tracked, step == 20 ? 1 : 0);
      }
    }
}

// A grain whose only neighbour is an island: a periodic 4^3 box of one orientation but
// a single site. With V = 2 the box holds one grain of no faces, and the mean faces are 0
// (not empty: there is an interior grain).
TEST(GrainMinVolume, AGrainWhoseOnlyNeighbourIsAnIslandHasNoFaces) {
  GrainAnalysis g(Connectivity::k26, 2);
  g.setMinVolume(2);
  fill(g, 4, 4, 4, [](int x, int y, int z) { return x == 1 && y == 2 && z == 3 ? 2 : 1; });
  ASSERT_TRUE(g.analyse(10, Boundary::kPeriodic));
  EXPECT_EQ(g.summary().grains, 1);
  EXPECT_EQ(g.summary().smallGrains, 1);
  EXPECT_EQ(byOrientation(g, 1).faces, 1);  // the table's count
  EXPECT_EQ(g.statisticsFaces(1), 0);
  EXPECT_DOUBLE_EQ(g.summary().meanFaces, 0.0);
  EXPECT_DOUBLE_EQ(g.summary().meanVolume, 63.0);
  EXPECT_DOUBLE_EQ(g.summary().radiusMoment2, 1.0);
  EXPECT_DOUBLE_EQ(g.distributions().faceFrequency[1], 0.0);
  EXPECT_EQ(g.distributions().radiusCount[10], 1);
}

// The scripted pair of steps with V = 9: the 2^3 grains a and d (8 sites) are left out,
// so the tracking follows b, c and the background only, each with two faces at step 10
// (among the large grains), and a line needs two different F.
TEST(GrainMinVolume, TrackingTakesGrainsThatHadTheVolume) {
  for (int threads : {1, 3}) {
    GrainAnalysis g(Connectivity::k6, threads);
    g.setMinVolume(9);
    fill(g, 12, 12, 12, [](int x, int y, int z) { return scripted(x, y, z, false); });
    g.analyse(10, Boundary::kPeriodic);
    EXPECT_EQ(g.summary().smallGrains, 2);
    fill(g, 12, 12, 12, [](int x, int y, int z) { return scripted(x, y, z, true); });
    g.analyse(20, Boundary::kPeriodic);
    EXPECT_EQ(g.summary().tracked, 3);
    ASSERT_EQ(g.vnm().size(), 1u);
    EXPECT_EQ(g.vnm()[0].faces, 2);
    EXPECT_EQ(g.vnm()[0].grains, 3);
    EXPECT_NEAR(g.vnm()[0].meanRate, (0.9 - 0.6 + 0.1) / 3, 1e-12);
    EXPECT_TRUE(std::isnan(g.summary().vnmK));
    EXPECT_EQ(g.summary().smallGrains, 2);  // a (now 4 sites) and d's successor (8)
  }
}

// Enough grains that the summary and the tracking are shared out among threads: every
// number of a step, sums of reals included, is the same on one thread as on several,
// clamped and periodic (the files of a run must not depend on the thread count).
TEST(GrainTracking, SameResultsOnOneThreadAndOnSeveral) {
  const int n = 72;  // some 200 000 grains, most of them one site
  std::vector<int32_t> a(static_cast<std::size_t>(n) * n * n), b(a.size());
  uint32_t r = 12345;
  auto next = [&r] { return r = r * 1664525u + 1013904223u; };
  for (std::size_t s = 0; s < a.size(); ++s) {
    a[s] = static_cast<int32_t>((next() >> 8) % 6);
    b[s] = next() % 8 == 0 ? static_cast<int32_t>((next() >> 8) % 6) : a[s];
  }
  // Also with a minimum volume, whose faces are counted across the slabs of the threads.
  for (const auto& [boundary, V] : {std::pair{Boundary::kClamped, 1}, std::pair{Boundary::kPeriodic, 1},
                                    std::pair{Boundary::kPeriodic, 2}}) {
    SCOPED_TRACE(::testing::Message() << "V " << V);
    GrainAnalysis oneThread(Connectivity::k6, 1), fiveThreads(Connectivity::k6, 5);
    GrainAnalysis* runs[] = {&oneThread, &fiveThreads};
    for (GrainAnalysis* run : runs) {
      GrainAnalysis& g = *run;
      g.setMinVolume(V);
      g.copyIn(compactGrid(a.data(), n, n, n, boundary));
      g.analyse(10, boundary);
      g.copyIn(compactGrid(b.data(), n, n, n, boundary));
      g.analyse(30, boundary);
    }
    const GrainSummary& one = oneThread.summary();
    const GrainSummary& many = fiveThreads.summary();
    ASSERT_GT(one.grains + one.smallGrains, 150000);
    ASSERT_GT(one.tracked, V == 1 ? 1000 : 100);
    EXPECT_EQ(one.grains, many.grains);
    EXPECT_EQ(one.smallGrains, many.smallGrains);
    EXPECT_EQ(one.interior, many.interior);
    EXPECT_EQ(one.tracked, many.tracked);
    // Bit for bit: a sum taken in another order would differ in its last bits.
    for (auto field : {&GrainSummary::meanVolume, &GrainSummary::meanRadius, &GrainSummary::meanFaces,
                       &GrainSummary::radiusMoment2, &GrainSummary::singleSiteFraction, &GrainSummary::vnmK,
                       &GrainSummary::vnmF0})
      EXPECT_EQ(std::bit_cast<uint64_t>(one.*field), std::bit_cast<uint64_t>(many.*field));
    EXPECT_EQ(oneThread.distributions().radiusCount, fiveThreads.distributions().radiusCount);
    EXPECT_EQ(oneThread.distributions().faceCount, fiveThreads.distributions().faceCount);
    ASSERT_EQ(oneThread.vnm().size(), fiveThreads.vnm().size());
    for (std::size_t i = 0; i < oneThread.vnm().size(); ++i) {
      EXPECT_EQ(oneThread.vnm()[i].grains, fiveThreads.vnm()[i].grains);
      EXPECT_EQ(std::bit_cast<uint64_t>(oneThread.vnm()[i].meanRate), std::bit_cast<uint64_t>(fiveThreads.vnm()[i].meanRate));
    }
  }
}

// A 48^3 box of blocks of 8 (216 grains), then of single sites mostly (some 110 000
// grains: several MiB of tables and lists), then the blocks again with a few sites
// changed: under a budget the middle step is skipped, the others are analysed as without
// one, and the analysis then holds no more than its budget.
TEST(GrainBudget, AStepThatDoesNotFitIsSkippedAndTheNextAnalysed) {
  const int n = 48;
  const std::size_t sites = static_cast<std::size_t>(n) * n * n;
  std::vector<int32_t> coarse(sites), fine(sites), later(sites);
  uint32_t r = 777;
  auto next = [&r] { return r = r * 1664525u + 1013904223u; };
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const std::size_t s = x + n * (y + static_cast<std::size_t>(n) * z);
        coarse[s] = 1 + x / 8 + 6 * (y / 8) + 36 * (z / 8);
        fine[s] = static_cast<int32_t>((next() >> 8) % 1000);
        later[s] = next() % 16 == 0 ? 1000 : coarse[s];
      }
  const std::vector<int32_t>* steps[] = {&coarse, &fine, &later};
  for (int threads : {1, 4}) {
    GrainAnalysis free(Connectivity::k6, threads);
    std::vector<GrainSummary> unbounded;
    for (int i = 0; i < 3; ++i) {
      free.copyIn(compactGrid(steps[i]->data(), n, n, n, Boundary::kClamped));
      ASSERT_TRUE(free.analyse(10 * (i + 1), Boundary::kClamped));
      unbounded.push_back(free.summary());
    }
    ASSERT_GT(unbounded[1].grains, 100000);
    // Budgets from below what the blocks need to more than the single sites need: the
    // skipped step either fails on its tables per grain or on the measurer's lists.
    int skipped = 0, analysed = 0;
    for (std::size_t budget = std::size_t{1} << 18; budget <= std::size_t{40} << 20; budget += std::size_t{1} << 18) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, budget " << budget);
      GrainAnalysis g(Connectivity::k6, threads);
      g.setBudget(budget);
      bool fitted[3];
      for (int i = 0; i < 3; ++i) {
        g.copyIn(compactGrid(steps[i]->data(), n, n, n, Boundary::kClamped));
        fitted[i] = g.analyse(10 * (i + 1), Boundary::kClamped);
        const GrainSummary& s = g.summary();
        EXPECT_EQ(s.step, 10 * (i + 1));
        EXPECT_EQ(s.grains, unbounded[i].grains);
        if (fitted[i]) {
          EXPECT_LE(g.heldBytes() + sites * sizeof(int32_t), budget);
          EXPECT_EQ(std::bit_cast<uint64_t>(s.meanFaces), std::bit_cast<uint64_t>(unbounded[i].meanFaces));
          EXPECT_EQ(std::bit_cast<uint64_t>(s.meanVolume), std::bit_cast<uint64_t>(unbounded[i].meanVolume));
          // Tracked only from a step that was analysed.
          if (i > 0) {
            EXPECT_EQ(s.tracked, fitted[i - 1] ? unbounded[i].tracked : 0);
          }
        } else {
          EXPECT_GT(g.neededBytes(), budget);
          EXPECT_TRUE(g.vnm().empty());
        }
      }
      if (fitted[0] && !fitted[1] && fitted[2]) {
        ++skipped;
        EXPECT_EQ(g.summary().tracked, 0);
      }
      if (fitted[0] && fitted[1] && fitted[2]) ++analysed;
    }
    EXPECT_GT(skipped, 3);   // budgets with the middle step skipped
    EXPECT_GT(analysed, 0);  // and budgets that hold it
  }
}

// Under a budget, an analysis that keeps every grain of any box in its table refuses no
// step that the records of the small grains fit, and gives the same results: blocks of
// 8, single sites mostly, then blocks with islands, under budgets from below the blocks'
// needs to above the single sites'.
TEST(GrainBudget, TheTableOfEveryGrainGivesWayToTheRecordsOfSmallGrains) {
  const int n = 48;
  const std::size_t sites = static_cast<std::size_t>(n) * n * n;
  std::vector<int32_t> coarse(sites), fine(sites), later(sites);
  uint32_t r = 4242;
  auto next = [&r] { return r = r * 1664525u + 1013904223u; };
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const std::size_t s = x + n * (y + static_cast<std::size_t>(n) * z);
        coarse[s] = 1 + x / 8 + 6 * (y / 8) + 36 * (z / 8);
        fine[s] = static_cast<int32_t>((next() >> 8) % 1000);
        later[s] = next() % 16 == 0 ? 1000 : coarse[s];
      }
  const std::vector<int32_t>* steps[] = {&coarse, &fine, &later};
  int fineFitted = 0, fineSkipped = 0;
  for (std::size_t budget = std::size_t{1} << 18; budget <= std::size_t{40} << 20; budget += std::size_t{1} << 19) {
    SCOPED_TRACE(::testing::Message() << "budget " << budget);
    GrainAnalysis records(Connectivity::k6, 3), whole(Connectivity::k6, 3);
    records.setTableSitesPerGrain(std::numeric_limits<int32_t>::max());
    whole.setTableSitesPerGrain(0);
    for (GrainAnalysis* g : {&records, &whole}) g->setBudget(budget);
    for (int i = 0; i < 3; ++i) {
      bool fitted[2];
      int k = 0;
      for (GrainAnalysis* g : {&records, &whole}) {
        g->copyIn(compactGrid(steps[i]->data(), n, n, n, Boundary::kClamped));
        fitted[k++] = g->analyse(10 * (i + 1), Boundary::kClamped);
      }
      ASSERT_EQ(fitted[1], fitted[0]) << "step " << i;
      if (i == 1) ++(fitted[0] ? fineFitted : fineSkipped);
      if (!fitted[0]) continue;
      const GrainSummary &a = records.summary(), &b = whole.summary();
      EXPECT_EQ(a.grains, b.grains);
      EXPECT_EQ(a.tracked, b.tracked);
      EXPECT_EQ(std::bit_cast<uint64_t>(a.meanFaces), std::bit_cast<uint64_t>(b.meanFaces));
      EXPECT_EQ(std::bit_cast<uint64_t>(a.meanRadius), std::bit_cast<uint64_t>(b.meanRadius));
      EXPECT_EQ(std::bit_cast<uint64_t>(a.radiusMoment2), std::bit_cast<uint64_t>(b.radiusMoment2));
      EXPECT_EQ(std::bit_cast<uint64_t>(a.vnmK), std::bit_cast<uint64_t>(b.vnmK));
    }
  }
  EXPECT_GT(fineFitted, 0);
  EXPECT_GT(fineSkipped, 0);
}

TEST(Hillert, DensityIsNormalisedWithMeanOne) {
  double total = 0, mean = 0;
  const double h = 1e-4;
  for (double r = h / 2; r < 2.25; r += h) {
    total += hillertDensity(r) * h;
    mean += r * hillertDensity(r) * h;
  }
  EXPECT_NEAR(total, 1.0, 1e-6);
  EXPECT_NEAR(mean, 1.0, 1e-6);
  EXPECT_NEAR(hillertFraction(0, 10), 1.0, 1e-6);
  EXPECT_EQ(hillertDensity(2.3), 0.0);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(GrainFiles, HeadersAndRows) {
  GrainAnalysis g(Connectivity::k6, 1);
  fill(g, 4, 3, 3, [](int x, int, int) { return x == 0 || x == 3 ? 1 : 2; });
  g.analyse(10, Boundary::kPeriodic);
  std::string text;
  grainTableText(g.table(), text);
  auto t = lines(text);
  ASSERT_EQ(t.size(), 3u);
  // Filling a whole periodic axis, the grains' y and z are those of the nearest images
  // of their first site: 1.
  EXPECT_EQ(t[0], "grain,orientation,volume,faces,area,cx,cy,cz,touches_box");
  EXPECT_EQ(t[1], "1,1,18,1,18,0.5,1,1,0");
  EXPECT_EQ(t[2], "2,2,18,1,18,2.5,1,1,0");
  grainDistributionsText(g.distributions(), text);
  auto d = lines(text);
  ASSERT_EQ(d.size(), 1u + kRadiusClasses + kFaceClasses);
  EXPECT_EQ(d[0], "distribution,class_low,class_high,count,frequency,hillert");
  EXPECT_EQ(d[11], "radius,1,1.1,2,1,0.104235");
  EXPECT_EQ(d.back(), "faces,60,,0,0,");
  grainVnmText(g.vnm(), text);
  EXPECT_EQ(text, "faces,grains,mean_dvdt\n");
  EXPECT_EQ(std::string(kGrainSummaryHeader),
            "step,grains,interior_grains,mean_volume,mean_radius,mean_faces,radius_moment2,"
            "single_site_fraction,tracked_grains,vnm_k,vnm_f0,min_volume,small_grains,low_angle_fraction");
  EXPECT_EQ(grainSummaryLine(g.summary()).substr(0, 20), "10,2,2,18,1.62578,1,");
  EXPECT_EQ(grainTableFileName(10), "c:\\MC\\grains\\grains_0010.csv");
  EXPECT_EQ(grainVnmFileName(12345), "c:\\MC\\grains\\vnm_12345.csv");
}

// Centroids: whole and half numbers take a shorter path than the general six digits;
// both must give the text of the general conversion.
TEST(GrainFiles, CentroidsAsTheGeneralConversionWritesThem) {
  const double values[] = {0.5, 1, 2.5, 3, 99999.5, 99999, 100000, 100000.5, 123456.5, 1e5 - 0.25,
                           1.61538, 2048.5, 0.25, 1.0 / 3, 7.75, 0};
  std::vector<Grain> table(1);
  for (double v : values) {
    Grain g;
    g.cx = v;
    g.cy = v + 0.5;
    g.cz = v * 2;
    table.push_back(g);
  }
  std::string text;
  grainTableRows(table, 1, table.size(), text);
  const auto rows = lines(text);
  ASSERT_EQ(rows.size(), std::size(values));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double v = values[i];
    char expected[160];
    std::snprintf(expected, sizeof expected, "%zu,0,0,0,0,%.6g,%.6g,%.6g,0", i + 1, v, v + 0.5, v * 2);
    EXPECT_EQ(rows[i], expected) << v;
  }
}

// The compressed table reads back as the plain text, in members of a fixed number of
// grains, whatever the number of threads that made them; the plain text made on a team
// is the text made on one thread.
TEST(GrainFiles, CompressedTableIsThePlainTextOnAnyTeam) {
  std::vector<Grain> table(1);
  const std::size_t grains = 2 * kGrainsAMember + 1234;
  for (std::size_t a = 1; a <= grains; ++a) {
    Grain g;
    g.orientation = static_cast<int32_t>(a % 48 + 1);
    g.volume = static_cast<int32_t>(a % 7 + 1);
    g.faces = static_cast<int32_t>(a % 13);
    g.area = static_cast<int64_t>(a % 29);
    g.cx = static_cast<double>(a % 512) / 2 + 1;
    g.cy = static_cast<double>(a % 1000) / 3 + 1;
    g.cz = 7;
    g.touchesBox = a % 5 == 0;
    table.push_back(g);
  }
  std::string plain;
  grainTableText(table, plain);
  std::string first;
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    ThreadTeam team(threads);
    std::string packed;
    int pieces = 0;
    grainTableCompressed(table, team, [&](std::string_view piece) {
      packed += piece;
      ++pieces;
    });
    EXPECT_EQ(pieces, 3);  // one member a piece
    EXPECT_EQ(testing::gunzip(packed), plain);
    if (first.empty()) first = packed;
    EXPECT_EQ(packed, first);
    std::string text;
    grainTableText(table, team, [&](std::string_view piece) { text += piece; });
    EXPECT_EQ(text, plain);
  }
  // A table without grains is the header line alone.
  ThreadTeam team(2);
  std::string packed, text;
  grainTableCompressed(std::vector<Grain>(1), team, [&](std::string_view piece) { packed += piece; });
  EXPECT_EQ(testing::gunzip(packed), std::string(kGrainTableHeader) + "\n");
  grainTableText(std::vector<Grain>(1), team, [&](std::string_view piece) { text += piece; });
  EXPECT_EQ(text, std::string(kGrainTableHeader) + "\n");
}

}  // namespace
}  // namespace mc
