// One output step of the section analysis: six 100 x 100 plane files read back,
// numbered, written to the index files and traced into outlines, as AVERAGES does.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "model/runparams.h"
#include "platform/files.h"
#include "platform/freeform.h"
#include "platform/textwindow.h"
#include "model/units.h"
#include "topology/indexfiles.h"
#include "topology/labelling.h"
#include "topology/planefile.h"
#include "topology/pntsingrn.h"
#include "topology/topology.h"

namespace {

namespace fs = std::filesystem;
// Side of the square test sections, shared by the generator, the plane files and the in-memory
// fill, so all three agree on the extent.
constexpr int kSide = 100;

class NullWindow final : public mc::TextWindow {
 public:
  void writeLine(std::string_view) override {}
  void clear() override {}
};

// A section of `grains` Voronoi cells (nearest of random seeds), orientations 1..48.
std::vector<int> voronoi(int grains, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> pos(1, kSide), orient(1, 48);
  std::vector<int> sp(grains), sq(grains), so(grains);
  for (int g = 0; g < grains; ++g) sp[g] = pos(gen), sq[g] = pos(gen), so[g] = orient(gen);
  // Row-major storage with p as the slow index: the 1-based point (2, 3) lands at (2 - 1) * 100 +
  // (3 - 1) = 102. The readers of this vector repeat the same formula.
  std::vector<int> iq(kSide * kSide);
  for (int p = 1; p <= kSide; ++p)
    for (int q = 1; q <= kSide; ++q) {
      // The starting distance only has to exceed the largest possible one, 2 * 99 * 99 = 19602.
      int best = 0, bd = 1 << 30;
      for (int g = 0; g < grains; ++g) {
        int d = (sp[g] - p) * (sp[g] - p) + (sq[g] - q) * (sq[g] - q);
        // The strict comparison gives a tie to the lower-numbered seed, so a seed drawn on the
        // same point as an earlier one gets no sites.
        if (d < bd) bd = d, best = g;
      }
      // The orientation is stored, not the seed number, so neighbouring cells that drew the same
      // orientation cannot be told apart in the section.
      iq[(p - 1) * kSide + (q - 1)] = so[best];
    }
  return iq;
}

void writePlane(const fs::path& path, const std::vector<int>& iq) {
  std::ofstream out(path);
  mc::Record r;
  out << r.clear().text("VARIABLES=\"I\",\"J\",\"K\",\"IQ\"").view() << '\n';
  out << r.clear().text("Zone I=").integer(kSide).text(",J=").integer(kSide).text(",K=").integer(1)
             .text(",F=POINT").view()
      << '\n';
  // q runs fastest, and the third column is 33 in every file whichever plane it stands for.
  for (int p = 1; p <= kSide; ++p)
    for (int q = 1; q <= kSide; ++q)
      out << r.clear().integer(p).integer(q).integer(33).integer(iq[(p - 1) * kSide + q - 1]).view()
          << '\n';
}

void outputStep(benchmark::State& state, int grains) {
  const fs::path root = fs::temp_directory_path() / "mc_bench_topology";
  // The folder name is fixed, so leftovers of an earlier run are cleared first.
  fs::remove_all(root);
  // An ofstream does not create directories, so these must exist before the plane files are
  // written.
  for (const char* d : {"orien", "temp", "topol", "size"}) fs::create_directories(root / "MC" / d);
  mc::RunParams params;
  mc::loadBuiltinTable(params);
  // Names 10 to 15 are the ones the timed loop passes as KPLANE. Seeds 7 to 12 give six different
  // but repeatable sections, made once outside the timing.
  for (int k = 0; k < 6; ++k)
    writePlane(mc::PathMapper(root).resolve(params.fname(10 + k)), voronoi(grains, 7u + k));
  mc::Files files{mc::PathMapper(root)};
  NullWindow window;
  // Allocated once and reused, so the timing leaves out the allocation of the tables.
  auto t = std::make_unique<mc::TopologyTables>();
  int32_t NGRAIN = 0;
  int32_t step = 10;
  for (auto _ : state) {
    for (int KPLANE = 10; KPLANE <= 15; ++KPLANE)
      mc::TOPOLOGY(step, KPLANE, NGRAIN, 20.0f, params, files, window, *t);
    ++step;
  }
  // The value left by the last call of the loop.
  state.counters["NGRAIN"] = NGRAIN;
  files.closeAll();
  fs::remove_all(root);
}

// On 10000 sites this averages about 33 sites a cell, against about 3 with 3000 seeds.
void BM_OutputStep_300Grains(benchmark::State& s) { outputStep(s, 300); }
void BM_OutputStep_3000Grains(benchmark::State& s) { outputStep(s, 3000); }
BENCHMARK(BM_OutputStep_300Grains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputStep_3000Grains)->Unit(benchmark::kMillisecond);

// The file layer of TOPOLOGY and PNTSINGRN alone: six plane files read back, their
// grid index zones and the three outline files written.
void BM_ReadAndWriteSixSections(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / "mc_bench_topology_files";
  fs::remove_all(root);
  for (const char* d : {"orien", "temp", "topol"}) fs::create_directories(root / "MC" / d);
  mc::RunParams params;
  mc::loadBuiltinTable(params);
  for (int k = 0; k < 6; ++k)
    writePlane(mc::PathMapper(root).resolve(params.fname(10 + k)), voronoi(300, 7u + k));
  mc::Files files{mc::PathMapper(root)};
  auto t = std::make_unique<mc::TopologyTables>();
  for (auto _ : state) {
    for (int KPLANE = 10; KPLANE <= 15; ++KPLANE) {
      mc::Channel& in = files.connect(mc::unit::kPlaneRead, params.fname(KPLANE));
      t->size = mc::readPlaneFile(in, t->IQSEC);
      // The same unit number serves all six planes, so it is released before the next one is
      // connected.
      files.close(mc::unit::kPlaneRead);
      int32_t n = mc::numberGrains(t->IQSEC, t->size, t->INDX, t->USED, t->RENAME, t->LABEL,
                                   t->LOLD);
      mc::writeGridIndex(files.connect(mc::unit::kGridIndex, params.fname(4)), false, t->size,
                         t->IQSEC, t->INDX);
      mc::PNTSINGRN(t->INDX, n, 10, t->size, t->pnts, files);
    }
    // Closed once per iteration, after the zones of all six planes.
    files.close(mc::unit::kGridIndex);
  }
  files.closeAll();
  fs::remove_all(root);
}
BENCHMARK(BM_ReadAndWriteSixSections)->Unit(benchmark::kMillisecond);

// The in-memory cores alone on one section.
void BM_NumberAndTrace(benchmark::State& state) {
  const std::vector<int> iq = voronoi(300, 3u);
  auto t = std::make_unique<mc::TopologyTables>();
  const mc::SectionSize size{kSide, kSide};
  // Filled once before the timing; the table takes 1-based indices while the vector starts at 0.
  for (int p = 1; p <= kSide; ++p)
    for (int q = 1; q <= kSide; ++q) t->IQSEC(p, q) = iq[(p - 1) * kSide + q - 1];
  for (auto _ : state) {
    // The order matters: numbering fills INDX and yields n, which both later calls take, and the
    // tracing works on the pnts that the boundary search was given.
    int32_t n = mc::numberGrains(t->IQSEC, size, t->INDX, t->USED, t->RENAME, t->LABEL, t->LOLD);
    mc::findBoundaryPoints(t->INDX, n, size, t->pnts);
    mc::traceOutlines(t->INDX, n, size, t->pnts);
    benchmark::DoNotOptimize(t->pnts.NOREC);
  }
}
BENCHMARK(BM_NumberAndTrace)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
