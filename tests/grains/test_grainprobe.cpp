// The records of the small grains, made from their labels and packed, against the
// measured table of every grain: boxes of blocks of every size beside single-site
// islands, so that grains of at most 16 sites and larger ones lie side by side and
// touch, for every connectivity, both boundaries and several threads. The table, its
// text, the summary and the tracking of a second step must be what the full table
// and the full list of overlaps give, whether a step makes the records or holds every
// grain in its table, and when the two steps differ in that.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "grains/grainanalysis.h"
#include "grains/grainfiles.h"
#include "grains/labelgrains.h"
#include "grains/measuregrains.h"
#include "platform/threadteam.h"

namespace mc {
namespace {

struct Box {
  int32_t nx, ny, nz;
  std::vector<int32_t> q;
};

// Blocks of 1 to 5 sites a side, each of one of `nq` orientations, and a fraction
// `noise` of the sites single islands of any orientation.
Box blocks(int32_t nx, int32_t ny, int32_t nz, int32_t nq, double noise, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> side(1, 5), pick(1, nq);
  std::bernoulli_distribution island(noise);
  Box b{nx, ny, nz, std::vector<int32_t>(static_cast<std::size_t>(nx) * ny * nz)};
  std::vector<int32_t> cut[3];
  for (int axis = 0; axis < 3; ++axis)
    for (int32_t c = 0, n = axis == 0 ? nx : axis == 1 ? ny : nz; c < n; c += side(rng)) cut[axis].push_back(c);
  auto block = [&](int axis, int32_t c) {
    return static_cast<int32_t>(std::upper_bound(cut[axis].begin(), cut[axis].end(), c) - cut[axis].begin());
  };
  std::vector<int32_t> orientationOf(cut[0].size() * cut[1].size() * cut[2].size() + 1);
  for (auto& o : orientationOf) o = pick(rng);
  for (int32_t z = 0; z < nz; ++z)
    for (int32_t y = 0; y < ny; ++y)
      for (int32_t x = 0; x < nx; ++x) {
        const std::size_t k = (static_cast<std::size_t>(block(2, z) - 1) * cut[1].size() + (block(1, y) - 1)) *
                                  cut[0].size() +
                              (block(0, x) - 1);
        b.q[x + static_cast<std::size_t>(nx) * (y + static_cast<std::size_t>(ny) * z)] =
            island(rng) ? pick(rng) : orientationOf[k];
      }
  return b;
}

// The same box with a fraction of its sites given another orientation.
Box changed(const Box& b, int32_t nq, double fraction, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> pick(1, nq);
  std::bernoulli_distribution change(fraction);
  Box c = b;
  for (int32_t& v : c.q)
    if (change(rng)) v = pick(rng);
  return c;
}

// Every grain measured, as the analysis measured them all before small grains were
// made from their labels: the labels, the table, the faces among the large grains and
// the overlaps with a previous step.
struct Full {
  std::vector<int32_t> labels, orientation;
  std::vector<Grain> table;
  std::vector<int32_t> largeFaces;
  std::vector<Overlap> overlaps;
};

Full measureAll(const Box& b, Connectivity c, Boundary boundary, int32_t minVolume, const Full* before) {
  Full f;
  GrainLabeller labeller;
  f.labels.resize(b.q.size());
  labeller.run(compactGrid(b.q.data(), b.nx, b.ny, b.nz, boundary), c, 1, f.labels);
  f.orientation = labeller.orientation();
  f.largeFaces.assign(f.orientation.size(), 0);
  const LargeGrainFaces large{minVolume, f.largeFaces};
  const PreviousLabels prev{before ? before->labels : std::span<const int32_t>{},
                            before ? before->orientation : std::span<const int32_t>{}};
  GrainMeasurer measurer;
  measurer.run(f.labels, b.nx, b.ny, b.nz, boundary, labeller, before ? &prev : nullptr, f.table, f.overlaps, 0,
               nullptr, minVolume > 1 ? &large : nullptr);
  if (minVolume <= 1)
    for (std::size_t a = 1; a < f.table.size(); ++a) f.largeFaces[a] = f.table[a].faces;
  return f;
}

double sphereRadius(int32_t v) { return std::cbrt(3.0 * v / (4.0 * std::numbers::pi)); }

// The summary's figures and the volume changes from the full tables, summed in label
// order as the analysis sums them.
struct Reference {
  int32_t grains = 0, interior = 0, tracked = 0;
  double meanVolume = 0, meanRadius = 0, meanFaces = 0, moment2 = 0, single = 0;
  std::vector<VnmRow> vnm;
  std::array<int64_t, kRadiusClasses> radiusCount{};
  std::array<int64_t, kFaceClasses + 1> faceCount{};
};

Reference reference(const Full& f, int32_t V, const Full* before, int32_t dt) {
  Reference r;
  const std::size_t N = f.table.size() - 1;
  int64_t sites = 0, single = 0, faces = 0, interior = 0, large = 0;
  double radius = 0, interiorRadius = 0;
  for (std::size_t a = 1; a <= N; ++a) {
    const Grain& g = f.table[a];
    single += g.volume == 1;
    if (g.volume < V) continue;
    ++large;
    sites += g.volume;
    radius += sphereRadius(g.volume);
    if (g.touchesBox) continue;
    ++interior;
    faces += f.largeFaces[a];
    if (f.largeFaces[a] >= 1) ++r.faceCount[std::min(kFaceClasses, f.largeFaces[a])];
    interiorRadius += sphereRadius(g.volume);
  }
  r.grains = static_cast<int32_t>(large);
  r.interior = static_cast<int32_t>(interior);
  r.meanVolume = static_cast<double>(sites) / large;
  r.meanRadius = radius / large;
  r.meanFaces = static_cast<double>(faces) / interior;
  r.single = static_cast<double>(single) / N;
  const double meanR = interiorRadius / interior;
  double moment = 0;
  for (std::size_t a = 1; a <= N; ++a) {
    const Grain& g = f.table[a];
    if (g.volume < V || g.touchesBox) continue;
    const double x = sphereRadius(g.volume) / meanR;
    moment += x * x;
    ++r.radiusCount[std::min(kRadiusClasses - 1, static_cast<int>(x / kRadiusClassWidth))];
  }
  r.moment2 = moment / interior;
  if (!before) return r;
  // The best overlap on either side, a tie to the smaller label.
  std::vector<std::pair<int64_t, int32_t>> bestPrev(N + 1, {0, 0}), bestCur(before->table.size(), {0, 0});
  auto better = [](std::pair<int64_t, int32_t>& best, int64_t n, int32_t label) {
    if (n > best.first || (n == best.first && (best.second == 0 || label < best.second))) best = {n, label};
  };
  for (const Overlap& o : f.overlaps) {
    better(bestPrev[static_cast<std::size_t>(o.current)], o.sites, o.previous);
    better(bestCur[static_cast<std::size_t>(o.previous)], o.sites, o.current);
  }
  std::array<VnmRow, kFaceClasses + 1> rows{};
  for (std::size_t c = 1; c <= N; ++c) {
    const int32_t p = bestPrev[c].second;
    if (f.table[c].touchesBox || p == 0 || bestCur[static_cast<std::size_t>(p)].second != static_cast<int32_t>(c)) continue;
    const Grain& was = before->table[static_cast<std::size_t>(p)];
    if (was.touchesBox || was.volume < V) continue;
    const int32_t F = before->largeFaces[static_cast<std::size_t>(p)];
    VnmRow& row = rows[std::min(kFaceClasses, F)];
    ++row.grains;
    row.meanRate += static_cast<double>(f.table[c].volume - was.volume) / dt;
    ++r.tracked;
  }
  for (int F = 0; F <= kFaceClasses; ++F)
    if (rows[F].grains > 0) r.vnm.push_back({F, rows[F].grains, rows[F].meanRate / rows[F].grains});
  return r;
}

std::string text(const GrainAnalysis& g, ThreadTeam& team, bool compressed) {
  std::string out;
  const TextSink sink = [&out](std::string_view piece) { out += piece; };
  if (compressed) grainTableCompressed(g, team, sink);
  else grainTableText(g, team, sink);
  return out;
}

uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }
// The same number bit for bit, or both none (a mean over no grains).
uint64_t summaryBits(double v) { return std::isnan(v) ? 0 : std::bit_cast<uint64_t>(v) | 1; }

struct Case {
  Connectivity connectivity;
  Boundary boundary;
  int32_t minVolume;
};

class SmallGrainRecords : public ::testing::TestWithParam<Case> {};

TEST_P(SmallGrainRecords, AreTheMeasuredTableAndGiveItsStatistics) {
  const auto [c, boundary, V] = GetParam();
  const std::array<std::array<int32_t, 3>, 3> sizes{{{23, 19, 21}, {2, 17, 9}, {40, 3, 33}}};
  uint32_t seed = 11;
  for (const auto& [nx, ny, nz] : sizes) {
    const Box first = blocks(nx, ny, nz, 6, 0.3, seed++);
    const Box second = changed(first, 6, 0.2, seed++);
    const Full before = measureAll(first, c, boundary, V, nullptr);
    const Full after = measureAll(second, c, boundary, V, &before);
    // The fixture holds grains on both sides of the cut, next to one another.
    const auto small = std::count_if(after.table.begin() + 1, after.table.end(),
                                     [](const Grain& g) { return g.volume <= kProbedGrainSites; });
    ASSERT_GT(small, 0);
    ASSERT_LT(small, static_cast<std::ptrdiff_t>(after.table.size()) - 1);
    // Either step with the records of its small grains or with every grain in the
    // table, and every switch between the two.
    constexpr int32_t kRecords = std::numeric_limits<int32_t>::max(), kWhole = 0;
    struct Run {
      int threads;
      int32_t firstStep, secondStep;
    };
    for (const auto& [threads, firstStep, secondStep] :
         {Run{1, kRecords, kRecords}, Run{3, kRecords, kRecords}, Run{3, kWhole, kWhole}, Run{1, kRecords, kWhole},
          Run{3, kWhole, kRecords}}) {
      SCOPED_TRACE(testing::Message() << nx << "x" << ny << "x" << nz << ", " << threads << " threads, "
                                      << (firstStep == kWhole ? "whole table" : "records") << " then "
                                      << (secondStep == kWhole ? "whole table" : "records"));
      ThreadTeam team(threads);
      GrainAnalysis g(c, team);
      g.setMinVolume(V);
      g.setTableSitesPerGrain(firstStep);
      g.copyIn(compactGrid(first.q.data(), nx, ny, nz, boundary));
      ASSERT_TRUE(g.analyse(10, boundary));
      const std::string written = text(g, team, false), packed = text(g, team, true);
      g.copyIn(compactGrid(second.q.data(), nx, ny, nz, boundary));
      // Until the next analysis the records are still the first step's.
      std::string again;
      grainTableText(g.table(), again);
      EXPECT_EQ(again, written);
      std::string expected;
      grainTableText(before.table, expected);
      EXPECT_EQ(written, expected);
      std::string expectedPacked;
      grainTableCompressed(before.table, team, [&](std::string_view p) { expectedPacked += p; });
      EXPECT_EQ(packed, expectedPacked);

      g.setTableSitesPerGrain(secondStep);
      ASSERT_TRUE(g.analyse(14, boundary));
      const std::vector<Grain>& table = g.table();
      ASSERT_EQ(table.size(), after.table.size());
      for (std::size_t a = 1; a < table.size(); ++a) {
        SCOPED_TRACE(testing::Message() << "grain " << a);
        const Grain &got = table[a], &want = after.table[a];
        EXPECT_EQ(got.orientation, want.orientation);
        EXPECT_EQ(got.volume, want.volume);
        EXPECT_EQ(got.faces, want.faces);
        EXPECT_EQ(got.area, want.area);
        EXPECT_EQ(got.touchesBox, want.touchesBox);
        EXPECT_EQ(bits(got.cx), bits(want.cx));
        EXPECT_EQ(bits(got.cy), bits(want.cy));
        EXPECT_EQ(bits(got.cz), bits(want.cz));
        EXPECT_EQ(g.statisticsFaces(a), after.largeFaces[a]);
      }
      const Reference r = reference(after, V, &before, 4);
      const GrainSummary& s = g.summary();
      EXPECT_EQ(s.grains, r.grains);
      EXPECT_EQ(s.interior, r.interior);
      EXPECT_EQ(summaryBits(s.meanVolume), summaryBits(r.meanVolume));
      EXPECT_EQ(summaryBits(s.meanRadius), summaryBits(r.meanRadius));
      EXPECT_EQ(summaryBits(s.meanFaces), summaryBits(r.meanFaces));
      EXPECT_EQ(summaryBits(s.radiusMoment2), summaryBits(r.moment2));
      EXPECT_EQ(summaryBits(s.singleSiteFraction), summaryBits(r.single));
      EXPECT_EQ(g.distributions().radiusCount, r.radiusCount);
      EXPECT_EQ(g.distributions().faceCount, r.faceCount);
      EXPECT_EQ(s.tracked, r.tracked);
      if (r.interior > 10) {
        EXPECT_GT(s.tracked, 0);
      }
      ASSERT_EQ(g.vnm().size(), r.vnm.size());
      for (std::size_t i = 0; i < r.vnm.size(); ++i) {
        EXPECT_EQ(g.vnm()[i].faces, r.vnm[i].faces);
        EXPECT_EQ(g.vnm()[i].grains, r.vnm[i].grains);
        EXPECT_EQ(bits(g.vnm()[i].meanRate), bits(r.vnm[i].meanRate));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Connectivities, SmallGrainRecords,
                         ::testing::Values(Case{Connectivity::k6, Boundary::kClamped, 1},
                                           Case{Connectivity::k6, Boundary::kPeriodic, 1},
                                           Case{Connectivity::k18, Boundary::kClamped, 1},
                                           Case{Connectivity::k26, Boundary::kPeriodic, 1},
                                           Case{Connectivity::k6, Boundary::kClamped, 4},
                                           Case{Connectivity::k26, Boundary::kPeriodic, 20}));

}  // namespace
}  // namespace mc
