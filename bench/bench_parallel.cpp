// Speed of the parallel engine in attempts per second: the built-in physics on a
// periodic box, one thread and every thread, from the random start (the first steps)
// and after a warm-up of coarsening (a research run's usual state). Arguments: box
// side, threads (0: every core), NQ, MISPAR, warm-up steps, rounds per step (0: the
// engine's own), block side (0: the engine's own). Beside the rate: the median step
// and the slowest tenth's (a step held up by a thread off its core stands out), and how
// often per step the team's threads slept, yielded waiting, and yielded to rest. And the
// full count of the boundary energy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/usablecpus.h"
#include "engine/runstart.h"
#include "model/derived.h"
#include "parallel/parallelengine.h"

namespace {

struct Setup {
  Setup(int32_t side, int threads, int32_t NQ, float MISPAR, int rounds, int32_t block) {
    mc::loadBuiltinTable(p);
    p.param(mc::kNX) = p.param(mc::kNY) = p.param(mc::kNZ) = static_cast<float>(side);
    p.param(mc::kNQ) = static_cast<float>(NQ);
    p.param(mc::kMISPAR) = MISPAR;
    mc::runStartDerive(p, run);
    run.EBOND = mc::bondEnergy(p);
    run.BETAJ = mc::reducedBondEnergy(run.EBOND, p);
    run.NSITES = side * side * side;
    if (threads == 0) threads = mc::usableCpus();
    engine.shareTeam(team);
    engine.start(p, run, {mc::Boundary::kPeriodic, threads, block, rounds},
                 mc::seedPairFor(1, 0));
  }
  mc::RunParams p;
  mc::RunState run;
  mc::ThreadTeam team;
  mc::ParallelEngine engine;
};

void BM_ParallelStep(benchmark::State& state) {
  Setup s(static_cast<int32_t>(state.range(0)), static_cast<int>(state.range(1)),
          static_cast<int32_t>(state.range(2)), static_cast<float>(state.range(3)),
          state.range(5) ? static_cast<int>(state.range(5)) : mc::kRounds,
          state.range(6) ? static_cast<int32_t>(state.range(6)) : mc::kBlockSide);
  uint32_t step = 0;
  for (int w = 0; w < state.range(4); ++w) s.engine.step(s.run, mc::seedPairFor(1, ++step));
  const mc::ThreadTeam::Waits before = s.team.waits();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    s.engine.step(s.run, mc::seedPairFor(1, ++step));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  benchmark::DoNotOptimize(s.run.NSUCC);
  const mc::ThreadTeam::Waits after = s.team.waits();
  std::sort(ms.begin(), ms.end());
  const auto steps = static_cast<double>(ms.size());
  state.counters["threads"] = s.engine.threads();
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
  state.counters["sleeps"] = static_cast<double>(after.sleeps - before.sleeps) / steps;
  state.counters["yields"] = static_cast<double>(after.yields - before.yields) / steps;
  state.counters["rests"] = static_cast<double>(after.rests - before.rests) / steps;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.run.NSITES));
}
// 100^3, NQ 48: the box of the exact engine's benchmark, first 20 steps.
BENCHMARK(BM_ParallelStep)->Args({100, 1, 48, 0, 0, 0, 0})->Args({100, 0, 48, 0, 0, 0, 0})
    ->Args({100, 1, 48, 15, 0, 0, 0})
    ->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
// 64^3, NQ 48: a small box of eight blocks, where a step's 64 phases are short and
// the hand-over between them counts; on every core, more threads than blocks.
BENCHMARK(BM_ParallelStep)->Args({64, 1, 48, 0, 0, 0, 0})->Args({64, 2, 48, 0, 0, 0, 0})
    ->Args({64, 4, 48, 0, 0, 0, 0})->Args({64, 8, 48, 0, 0, 0, 0})->Args({64, 0, 48, 0, 0, 0, 0})
    ->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();
// 256^3, NQ 48, on 8 threads: plain and weighted (MISPAR 15), and one thread for the
// weighted rule's cost alone.
BENCHMARK(BM_ParallelStep)->Args({256, 8, 48, 0, 0, 0, 0})->Args({256, 8, 48, 15, 0, 0, 0})
    ->Args({256, 1, 48, 0, 0, 0, 0})->Args({256, 1, 48, 15, 0, 0, 0})
    ->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
// 128^3, NQ 48, plain and weighted, one thread and four: the box of the energy
// bookkeeping's paired measurements beside 256^3.
BENCHMARK(BM_ParallelStep)->Args({128, 1, 48, 0, 0, 0, 0})->Args({128, 1, 48, 15, 0, 0, 0})
    ->Args({128, 4, 48, 0, 0, 0, 0})->Args({128, 4, 48, 15, 0, 0, 0})
    ->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
// 128^3, NQ 1000, one thread, steps 1 to 20: a wide band of fractional weights
// (MISPAR 15, where the rule sums both energies) beside the plain model.
BENCHMARK(BM_ParallelStep)->Args({128, 1, 1000, 15, 0, 0, 0})->Args({128, 1, 1000, 0, 0, 0, 0})
    ->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
// 512^3 periodic, NQ 1000 (16-bit cells): steps 1 to 3, and steps 21 to 23. 14 threads
// fit a set of 14 cores (taskset) when another job has the fifteenth.
BENCHMARK(BM_ParallelStep)->Args({512, 1, 1000, 0, 0, 0, 0})->Args({512, 4, 1000, 0, 0, 0, 0})
    ->Args({512, 8, 1000, 0, 0, 0, 0})->Args({512, 14, 1000, 0, 0, 0, 0})
    ->Args({512, 0, 1000, 0, 0, 0, 0})
    ->Args({512, 1, 1000, 0, 20, 0, 0})->Args({512, 0, 1000, 0, 20, 0, 0})
    ->Args({512, 0, 1000, 15, 0, 0, 0})->Args({512, 0, 1000, 0, 0, 1, 0})
    ->Args({512, 1, 1000, 0, 0, 0, 64})->Args({512, 0, 1000, 0, 0, 0, 64})
    ->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The full count of the boundary energy a start or restore makes, on the engine's team:
// sites per second. Arguments: box side, threads, MISPAR.
void BM_EnergyRecount(benchmark::State& state) {
  Setup s(static_cast<int32_t>(state.range(0)), static_cast<int>(state.range(1)), 48,
          static_cast<float>(state.range(2)), mc::kRounds, mc::kBlockSide);
  for (auto _ : state) s.engine.recountEnergy();
  benchmark::DoNotOptimize(s.engine.energy());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.run.NSITES));
}
BENCHMARK(BM_EnergyRecount)->Args({256, 1, 0})->Args({256, 1, 15})->Args({256, 4, 15})
    ->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
