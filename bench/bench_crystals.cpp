// Speed of the crystal orientations in the parallel engine, in attempts per second:
// cubic and hexagonal orientations with MISPAR 15 (the table of pair weights) against
// the circle's plain Potts rule (MISPAR 0) and its weighted rule (MISPAR 15), on a
// periodic box from the random start; and the cost of inert particles. Arguments: box
// side, threads (0: every core), NQ, MISPAR, orientation model (0 circle, 1 cubic,
// 2 hexagonal), particle fraction in thousandths (single sites).
#include <benchmark/benchmark.h>

#include "engine/crystalweights.h"
#include "engine/runstart.h"
#include "model/derived.h"
#include "parallel/parallelengine.h"
#include "platform/usablecpus.h"

namespace {

void BM_CrystalStep(benchmark::State& state) {
  const auto side = static_cast<int32_t>(state.range(0));
  int threads = static_cast<int>(state.range(1));
  if (threads == 0) threads = mc::usableCpus();
  mc::RunParams p;
  mc::RunState run;
  mc::loadBuiltinTable(p);
  p.param(mc::kNX) = p.param(mc::kNY) = p.param(mc::kNZ) = static_cast<float>(side);
  p.param(mc::kNQ) = static_cast<float>(state.range(2));
  p.param(mc::kMISPAR) = static_cast<float>(state.range(3));
  mc::runStartDerive(p, run);
  run.EBOND = mc::bondEnergy(p);
  run.BETAJ = mc::reducedBondEnergy(run.EBOND, p);
  run.NSITES = side * side * side;
  mc::CrystalSettings c;
  c.model = static_cast<mc::OrientationModel>(state.range(4));
  c.seed = 1;
  c.particles.fraction = static_cast<double>(state.range(5)) / 1000.0;
  mc::ParallelEngine engine;
  engine.useCrystals(mc::makeCrystalWeights(c, p.NQ, run.MISPAR));
  engine.useParticles(c.particles, c.seed);
  engine.start(p, run, {mc::Boundary::kPeriodic, threads, mc::kBlockSide, mc::kRounds}, mc::seedPairFor(1, 0));
  uint32_t step = 0;
  for (auto _ : state) engine.step(run, mc::seedPairFor(1, ++step));
  benchmark::DoNotOptimize(run.NSUCC);
  state.counters["threads"] = engine.threads();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(run.NSITES));
}

// 256^3 and 512^3, NQ 1000, every thread: circle MISPAR 0 and 15, cubic and hexagonal
// MISPAR 15, and cubic MISPAR 0 (the plain rule: crystals change nothing there).
BENCHMARK(BM_CrystalStep)
    ->Args({256, 0, 1000, 0, 0, 0})->Args({256, 0, 1000, 15, 0, 0})->Args({256, 0, 1000, 15, 1, 0})
    ->Args({256, 0, 1000, 15, 2, 0})->Args({256, 0, 1000, 0, 1, 0})
    ->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CrystalStep)
    ->Args({512, 0, 1000, 0, 0, 0})->Args({512, 0, 1000, 15, 0, 0})->Args({512, 0, 1000, 15, 1, 0})
    ->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// One thread at 256^3: the rules' cost alone; particles (5 %) on the plain rule and on
// the cubic one.
BENCHMARK(BM_CrystalStep)->Args({256, 1, 1000, 0, 0, 0})->Args({256, 1, 1000, 15, 0, 0})
    ->Args({256, 1, 1000, 15, 1, 0})->Args({256, 1, 1000, 0, 0, 50})->Args({256, 1, 1000, 15, 1, 50})
    ->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
