// The 3-D grain analysis of one output step (copy of the box, labels, per-grain table,
// summary, distributions and tracking from the previous step) on a coarsened structure:
// a Voronoi tessellation of jittered seeds some `cell` sites apart, 48 orientations, with
// 2 % of the sites turned into single-site islands as the thermal noise of a Potts run.
// Two such boxes that differ in their islands alternate, so that every step but the
// first tracks its grains; two steps are analysed before the timing starts, so that
// every timed step tracks. Run with --benchmark_filter to pick a size; the 512^3 cases
// need some 3 GiB.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "platform/threadteam.h"
#include "platform/usablecpus.h"
#include "grains/grainanalysis.h"
#include "grains/grainfiles.h"
#include "input/latticefile.h"

namespace {

// All threads: one per core that this process may run on (taskset narrows it).
int allThreads() { return mc::usableCpus(); }

std::vector<int32_t> voronoiBox(int32_t n, int32_t cell, uint32_t seed, uint32_t noiseSeed) {
  const int32_t m = (n + cell - 1) / cell;  // seeds per axis
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(0.0, cell);
  std::uniform_int_distribution<int32_t> orient(1, 48);
  std::vector<double> sx(m * m * m), sy(sx.size()), sz(sx.size());
  std::vector<int32_t> so(sx.size());
  for (int32_t k = 0; k < m; ++k)
    for (int32_t j = 0; j < m; ++j)
      for (int32_t i = 0; i < m; ++i) {
        const std::size_t c = i + m * (j + static_cast<std::size_t>(m) * k);
        sx[c] = i * cell + jitter(rng);
        sy[c] = j * cell + jitter(rng);
        sz[c] = k * cell + jitter(rng);
        so[c] = orient(rng);
      }
  std::vector<int32_t> box(static_cast<std::size_t>(n) * n * n);
  const int T = allThreads();
  std::vector<std::jthread> pool;
  for (int t = 0; t < T; ++t)
    pool.emplace_back([&, t] {
      for (int32_t z = t; z < n; z += T)
        for (int32_t y = 0; y < n; ++y)
          for (int32_t x = 0; x < n; ++x) {
            const int32_t ci = x / cell, cj = y / cell, ck = z / cell;
            double best = 1e30;
            int32_t o = 1;
            for (int32_t k = std::max(0, ck - 1); k <= std::min(m - 1, ck + 1); ++k)
              for (int32_t j = std::max(0, cj - 1); j <= std::min(m - 1, cj + 1); ++j)
                for (int32_t i = std::max(0, ci - 1); i <= std::min(m - 1, ci + 1); ++i) {
                  const std::size_t c = i + m * (j + static_cast<std::size_t>(m) * k);
                  const double dx = x + 0.5 - sx[c], dy = y + 0.5 - sy[c], dz = z + 0.5 - sz[c];
                  const double d = dx * dx + dy * dy + dz * dz;
                  if (d < best) best = d, o = so[c];
                }
            box[x + static_cast<std::size_t>(n) * (y + static_cast<std::size_t>(n) * z)] = o;
          }
    });
  pool.clear();
  std::mt19937 noise(noiseSeed);
  std::uniform_int_distribution<std::size_t> site(0, box.size() - 1);
  for (std::size_t s = 0; s < box.size() / 50; ++s) box[site(noise)] = orient(noise);
  return box;
}

// One output step after another, the statistics taking grains of at least
// `minVolume` sites.
void analyseSteps(benchmark::State& state, int32_t minVolume) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int32_t cell = static_cast<int32_t>(state.range(1));
  const int threads = state.range(2) > 0 ? static_cast<int>(state.range(2)) : allThreads();
  const std::vector<int32_t> a = voronoiBox(n, cell, 7, 1), b = voronoiBox(n, cell, 7, 2);
  mc::GrainAnalysis g(mc::Connectivity::k6, threads);
  g.setMinVolume(minVolume);
  int32_t step = 0;
  auto once = [&] {
    const std::vector<int32_t>& box = (step / 10) % 2 ? b : a;
    step += 10;
    g.copyIn(mc::compactGrid(box.data(), n, n, n, mc::Boundary::kClamped));
    g.analyse(step, mc::Boundary::kClamped);
    benchmark::DoNotOptimize(g.summary());
  };
  // Two output steps first, so that the buffers have grown and every timed step tracks.
  once();
  once();
  for (auto _ : state) once();
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  state.counters["threads"] = threads;
  state.counters["grains"] = g.summary().grains;
  state.counters["tracked"] = g.summary().tracked;
  state.counters["mean_faces"] = g.summary().meanFaces;
  state.counters["maxrss_MiB"] = static_cast<double>(use.ru_maxrss) / 1024.0;
  // What the analysis keeps between output steps besides its copy of the box.
  state.counters["held_B_per_site"] = static_cast<double>(g.heldBytes()) / (static_cast<double>(n) * n * n);
  if (minVolume > 1) state.counters["small_grains"] = g.summary().smallGrains;
}

void analyse(benchmark::State& state) { analyseSteps(state, 1); }

// The same with a minimum volume, the fourth argument: {side, seed spacing, threads, V}.
// V = 1 is the plain analysis, for runs paired with V = 50 (the islands left out, the
// faces counted among the grains of 50 sites and more).
void analyseMinVolume(benchmark::State& state) { analyseSteps(state, static_cast<int32_t>(state.range(3))); }

// The structure of the first steps from a random start: every site one of `q`
// orientations at random, so that most grains are single sites (with q = 24 about 77 %,
// some 1.3 sites a grain, as at step 2 of a 512^3 run).
std::vector<int32_t> randomBox(int32_t n, int32_t q, uint32_t seed) {
  std::vector<int32_t> box(static_cast<std::size_t>(n) * n * n);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> orient(1, q);
  for (int32_t& c : box) c = orient(rng);
  return box;
}

// The first output step of a run, of tiny grains (nothing to track): the analysis, then the per-grain table's text as the
// run writes it (compressed above ten million grains, or plain; both made on the team),
// into a sink that only counts. {side, orientations, threads, table: 0 none, 1 compressed, 2 plain}
void tinyStep(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int threads = state.range(2) > 0 ? static_cast<int>(state.range(2)) : allThreads();
  const int table = static_cast<int>(state.range(3));
  std::vector<int32_t> box = randomBox(n, static_cast<int32_t>(state.range(1)), 3);
  mc::ThreadTeam team(threads);
  mc::GrainAnalysis g(mc::Connectivity::k6, team);
  int32_t step = 0;
  std::size_t bytes = 0;
  const mc::TextSink sink = [&bytes](std::string_view piece) { bytes += piece.size(); };
  auto once = [&] {
    step += 2;
    g.reset();
    g.copyIn(mc::compactGrid(box.data(), n, n, n, mc::Boundary::kClamped));
    g.analyse(step, mc::Boundary::kClamped);
    bytes = 0;
    if (table == 1) mc::grainTableCompressed(g, team, sink);
    if (table == 2) mc::grainTableText(g, team, sink);
  };
  // One step first, so that the buffers have grown.
  once();
  for (auto _ : state) once();
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  const double sites = static_cast<double>(n) * n * n;
  state.counters["threads"] = threads;
  state.counters["grains"] = g.summary().grains;
  state.counters["table_MB"] = static_cast<double>(bytes) / 1e6;
  // The peak of the process less the benchmark's own box, per site.
  state.counters["peak_B_per_site"] =
      (static_cast<double>(use.ru_maxrss) * 1024.0 - 4.0 * sites) / sites;
  state.counters["held_B_per_site"] = static_cast<double>(g.heldBytes()) / sites;
}
BENCHMARK(tinyStep)->Args({512, 16, 15, 1})->Args({512, 16, 15, 0})->Args({512, 16, 15, 2})
    ->Args({256, 24, 15, 1})->Args({256, 24, 15, 0})->Args({256, 24, 15, 2})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The output step of a real run's step 2, read from a lattice file that the run wrote
// (MCGRAIN_STEP_LATTICE names it, e.g. lattice_0002.vti of `mcgrain --batch --default
// --engine parallel --seed 1 --set NX=512 --set NY=512 --set NZ=512 --set NITER=2
// --set NOUTPUT=2 --vtk`): its analysis, then its per-grain table as the run writes it
// (compressed above ten million grains) into a sink that only counts. Skipped without the
// variable. {threads, table: 0 none, 1 as the run writes it, connectivity}
void runStep(benchmark::State& state) {
  const char* file = std::getenv("MCGRAIN_STEP_LATTICE");
  if (!file) {
    state.SkipWithError("MCGRAIN_STEP_LATTICE names no lattice file");
    return;
  }
  const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : allThreads();
  const int table = static_cast<int>(state.range(1));
  const auto c = static_cast<mc::Connectivity>(state.range(2));
  const mc::LatticeFile lattice = mc::readLatticeFile(mc::latticeSource(file), 4096);
  const mc::LatticeImage& im = lattice.image;
  mc::ThreadTeam team(threads);
  mc::GrainAnalysis g(c, team);
  g.setBudget(std::size_t{1} << 40);  // no bound in effect, but what it needs is counted
  std::size_t bytes = 0;
  const mc::TextSink sink = [&bytes](std::string_view piece) { bytes += piece.size(); };
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  auto once = [&] {
    g.reset();
    g.copyIn(mc::compactGrid(im.cells.data(), im.NX, im.NY, im.NZ, mc::Boundary::kClamped));
    g.analyse(2, mc::Boundary::kClamped);
    bytes = 0;
    if (table == 1) {
      if (static_cast<std::size_t>(g.labelledGrains()) > mc::kCompressedTableGrains)
        mc::grainTableCompressed(g, team, sink);
      else
        mc::grainTableText(g, team, sink);
    }
  };
  for (auto _ : state) once();
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  const double sites = static_cast<double>(im.NX) * im.NY * im.NZ;
  state.counters["threads"] = threads;
  state.counters["grains"] = g.summary().grains;
  state.counters["table_MB"] = static_cast<double>(bytes) / 1e6;
  // The growth of the process's peak over the analyses, per site: the analysis' own
  // copy of the box and everything it allocates (the lattice read before is left out).
  state.counters["peak_B_per_site"] =
      static_cast<double>(use.ru_maxrss - before.ru_maxrss) * 1024.0 / sites;
  state.counters["held_B_per_site"] = static_cast<double>(g.heldBytes()) / sites;
  state.counters["counted_B_per_site"] = static_cast<double>(g.countedBytes()) / sites;
}
BENCHMARK(runStep)->Args({15, 1, 6})->Args({15, 0, 6})->Args({15, 1, 26})->Args({8, 1, 6})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The labels alone.
void label(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int threads = state.range(2) > 0 ? static_cast<int>(state.range(2)) : allThreads();
  const std::vector<int32_t> a = voronoiBox(n, static_cast<int32_t>(state.range(1)), 7, 1);
  std::vector<int32_t> labels(a.size());
  mc::GrainLabeller labeller;
  for (auto _ : state) {
    labeller.run(mc::compactGrid(a.data(), n, n, n, mc::Boundary::kClamped), mc::Connectivity::k6,
                 threads, labels);
    benchmark::DoNotOptimize(labels.data());
  }
  state.counters["grains"] = labeller.grains();
}
BENCHMARK(label)->Args({100, 5, 0})->Args({100, 5, 1})->Args({512, 5, 4})->Args({512, 5, 0})->Args({512, 5, 15})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// {side, seed spacing, threads (0 = one per core the process may run on)}
BENCHMARK(analyse)->Args({100, 3, 0})->Args({100, 3, 1})->Args({100, 5, 0})->Args({100, 5, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(analyse)->Args({512, 5, 15})->Args({512, 5, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(analyseMinVolume)->Args({100, 5, 4, 1})->Args({100, 5, 4, 50})->Args({256, 5, 4, 1})
    ->Args({256, 5, 4, 50})->Args({256, 5, 1, 1})->Args({256, 5, 1, 50})->Args({512, 5, 4, 1})
    ->Args({512, 5, 4, 50})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
