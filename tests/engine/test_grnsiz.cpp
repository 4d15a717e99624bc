// Mean grain size by linear intercepts: the measurement on lattices with known
// intercepts, the line positions, the traces and the lines of the file.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/runparams.h"
#include "engine/grnsiz.h"
#include "engine/steplattice.h"
#include "platform/files.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

// setIntegerForms has to follow the param assignments, since the loops and the measurement work
// with integer sides such as p.NX. The plane positions alternate 2, 1, 2, 1, 2, 1, so a box needs
// sides of at least 2 to contain them all.
RunParams box(float NX, float NY, float NZ, float DX) {
  RunParams p;
  loadBuiltinTable(p);
  p.param(kNX) = NX;
  p.param(kNY) = NY;
  p.param(kNZ) = NZ;
  p.param(kDX) = DX;
  setIntegerForms(p);
  for (int n = 1; n <= 6; ++n) p.iplane(n) = 1 + (n % 2);
  return p;
}

// The function f receives coordinates counted from 1, as the lattice does; cells outside the box
// are left as constructed. The lattice is held on the heap and owned by the caller.
template <class F>
std::unique_ptr<Lattice> filled(const RunParams& p, F f) {
  auto IQ = std::make_unique<Lattice>();
  for (int k = 1; k <= p.NZ; ++k)
    for (int j = 1; j <= p.NY; ++j)
      for (int i = 1; i <= p.NX; ++i) (*IQ)(i, j, k) = f(i, j, k);
  return IQ;
}

// Keeps the records in the order they arrive, so an index in first or second is also the line's
// index within its trace.
struct Recorder final : TraceSink {
  void record(int which, const TraceRecord& r) override { (which == 1 ? first : second).push_back(r); }
  std::vector<TraceRecord> first, second;
};

TEST(MeanGrainSize, KnownIntercepts) {
  struct Case {
    const char* name;
    float NX, NY, NZ;
    int (*orientation)(int, int, int);
    float DAVG;
  };
  const Case cases[] = {
      {"one grain, cube", 10, 10, 10, [](int, int, int) { return 4; }, 10.0f},
      {"one grain, box", 6, 9, 12, [](int, int, int) { return 4; }, 9.0f},
      // X lines see NX intercepts of one site; Y and Z lines one grain of 10 sites.
      {"alternating along X", 10, 10, 10, [](int i, int, int) { return 1 + i % 2; }, 7.0f},
      {"alternating everywhere", 8, 8, 8, [](int i, int j, int k) { return 1 + (i + j + k) % 2; },
       1.0f},
  };
  for (const Case& c : cases) {
    RunParams p = box(c.NX, c.NY, c.NZ, 1e-6f);
    auto IQ = filled(p, c.orientation);
    EXPECT_NEAR(meanGrainSize(p, boxOf(*IQ, p.NX, p.NY, p.NZ), 1, nullptr), c.DAVG, 1e-4f) << c.name;
  }
}

// A particle (orientation 0) is measured as any orientation is: a line through one
// counts a boundary on entering it and one on leaving, so single-site particles in one
// grain shorten the mean intercept as single-site grains of another orientation would.
TEST(MeanGrainSize, AParticleCountsAsAnIntercept) {
  RunParams p = box(10, 10, 10, 1e-6f);
  auto particle = [](int i, int j, int k) { return (i + 2 * j + 3 * k) % 7 == 0; };
  auto withParticles = filled(p, [&](int i, int j, int k) { return particle(i, j, k) ? 0 : 4; });
  auto withGrains = filled(p, [&](int i, int j, int k) { return particle(i, j, k) ? 9 : 4; });
  const float d = meanGrainSize(p, boxOf(*withParticles, p.NX, p.NY, p.NZ), 1, nullptr);
  EXPECT_EQ(d, meanGrainSize(p, boxOf(*withGrains, p.NX, p.NY, p.NZ), 1, nullptr));
  EXPECT_LT(d, 5.0f);  // one grain alone measures 10
}

// During a run the measurement reads the step's copy of the lattice: the same value
// and the same traces as on IQ, in cells of every width.
TEST(MeanGrainSize, StepCopyGivesTheSameAsIQ) {
  for (int32_t NQ : {48, 1000, 70000}) {
    RunParams p = box(9, 11, 10, 1e-6f);
    p.IPLANE = {2, 3, 4, 9, 11, 10};
    auto IQ = filled(p, [NQ](int i, int j, int k) { return 1 + (i * 7 + j * j * 3 + k * 5) / 4 % NQ; });
    StepLattice L;
    shapeStepLattice(L, p.NX, p.NY, p.NZ, Boundary::kClamped);
    loadStepLattice(*IQ, NQ, L);
    ASSERT_EQ(L.width, widthFor(NQ));
    Recorder a, b;
    EXPECT_EQ(meanGrainSize(p, boxOf(*IQ, p.NX, p.NY, p.NZ), 40, &a), meanGrainSize(p, boxOf(L), 40, &b)) << NQ;
    ASSERT_EQ(a.first.size(), b.first.size());
    ASSERT_EQ(a.second.size(), b.second.size());
    for (std::size_t n = 0; n < a.first.size(); ++n) {
      EXPECT_EQ(a.first[n].sum, b.first[n].sum);
      EXPECT_EQ(a.first[n].count, b.first[n].count);
    }
    for (std::size_t n = 0; n < a.second.size(); ++n) {
      EXPECT_EQ(a.second[n].sum, b.second[n].sum);
      EXPECT_EQ(a.second[n].count, b.second[n].count);
    }
  }
}

TEST(MeanGrainSize, FullBoxSingleGrainIsOneHundredMicrometres) {
  RunParams p = box(100, 100, 100, 1e-6f);
  p.IPLANE = {33, 33, 33, 66, 66, 66};
  auto IQ = filled(p, [](int, int, int) { return 7; });
  EXPECT_NEAR(meanGrainSize(p, boxOf(*IQ, p.NX, p.NY, p.NZ), 1, nullptr), 100.0f, 1e-3f);
}

TEST(MeanGrainSize, TracesOnlyAtSteps40And200AtOddPositions) {
  RunParams p = box(5, 7, 6, 1e-6f);  // Y odd: 4 lines, the last at 7; Z even: 3 lines
  auto IQ = filled(p, [](int i, int, int) { return i <= 2 ? 1 : 2; });
  for (int step : {39, 40, 200}) {
    Recorder r;
    meanGrainSize(p, boxOf(*IQ, p.NX, p.NY, p.NZ), step, &r);
    if (step == 39) {
      EXPECT_TRUE(r.first.empty());
      EXPECT_TRUE(r.second.empty());
      continue;
    }
    ASSERT_EQ(r.first.size(), 4u);
    ASSERT_EQ(r.second.size(), 3u);
    for (std::size_t n = 0; n < 4; ++n) {
      EXPECT_EQ(r.first[n].MCSTEP, step);
      EXPECT_EQ(r.first[n].position, static_cast<int>(2 * n + 1));
      EXPECT_EQ(r.first[n].count, 2);  // X lines cross the one boundary at i = 3
      EXPECT_NEAR(r.first[n].sum, 2.5f * (n + 1), 1e-4f);  // running sum
    }
    for (std::size_t n = 0; n < 3; ++n) {
      EXPECT_EQ(r.second[n].position, static_cast<int>(2 * n + 1));
      EXPECT_EQ(r.second[n].count, 1);
      EXPECT_NEAR(r.second[n].sum, 7.0f * (n + 1), 1e-4f);
    }
  }
}

TEST(Grnsiz, AppendsOneLinePerCallAndWritesTheTraceFiles) {
  testing::TempDir dir;
  auto files = std::make_unique<Files>(PathMapper(dir.path()));
  RunParams p = box(4, 3, 2, 1e-6f);
  auto IQ = filled(p, [](int, int, int) { return 1; });
  float DAVG = -1.0f;
  for (int32_t step = 39; step <= 41; ++step) GRNSIZ(step, p, boxOf(*IQ, p.NX, p.NY, p.NZ), DAVG, *files);
  files->closeAll();
  EXPECT_NEAR(DAVG, (3.5f + 3.0f + 2.5f) / 3, 1e-4f);
  std::string expected;
  for (int step = 39; step <= 41; ++step)
    expected += " Average grain size (micro meter) after iteration #" + formatInteger(step) +
                "=" + formatReal(DAVG) + "\n";
  EXPECT_EQ(testing::slurp(dir.path() / "MC" / "size" / "mgsize.dat"), expected);
  // Plane 5 (z = IPLANE(6)) lines along X at y = 1, 3; plane 6 lines along Y at z = 1.
  EXPECT_EQ(testing::slurp(dir.path() / "fort.1005"),
            " " + formatInteger(40) + formatInteger(1) + formatReal(4.0f) + formatInteger(1) +
                "\n " + formatInteger(40) + formatInteger(3) + formatReal(8.0f) +
                formatInteger(1) + "\n");
  EXPECT_EQ(testing::slurp(dir.path() / "fort.1006"),
            " " + formatInteger(40) + formatInteger(1) + formatReal(3.0f) + formatInteger(1) +
                "\n");
}

TEST(Grnsiz, UnwritableFileNamesTheFile) {
  testing::TempDir dir;
  testing::spit(dir.path() / "blocker", "a file, not a folder");
  auto files = std::make_unique<Files>(PathMapper(dir.path()));
  RunParams p = box(2, 2, 2, 1e-6f);
  p.setFname(9, "c:\\blocker\\mg.dat");
  auto IQ = filled(p, [](int, int, int) { return 1; });
  float DAVG = 0;
  int32_t step = 1;
  try {
    GRNSIZ(step, p, boxOf(*IQ, p.NX, p.NY, p.NZ), DAVG, *files);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), "c:\\blocker\\mg.dat");
    EXPECT_FALSE(e.reason().empty());
  }
}

}  // namespace
}  // namespace mc
