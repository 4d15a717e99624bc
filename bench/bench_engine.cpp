// Speed of the Monte Carlo step on the largest box (100 x 100 x 100, 48 orientations,
// 26 neighbours) from a random start, in attempts per second, for the plain Potts
// model and with misorientation weighting; and the mean grain size measurement.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/grnsiz.h"
#include "engine/mcstep.h"
#include "engine/runstart.h"

namespace {

struct Setup {
  explicit Setup(float MISPAR) {
    mc::loadBuiltinTable(p);
    p.param(mc::kMISPAR) = MISPAR;
    mc::runStartDerive(p, run);
    mc::runStartInitialise(p, run, mc::seedPairFor(1, 0), rng, *IQ);
    mc::prepareStep(p, run, *tables);
  }
  mc::RunParams p;
  mc::RunState run;
  mc::Lecuyer rng;
  std::unique_ptr<mc::Lattice> IQ = std::make_unique<mc::Lattice>();
  std::unique_ptr<mc::StepTables> tables = std::make_unique<mc::StepTables>();
};

void BM_MonteCarloStep(benchmark::State& state) {
  Setup s(static_cast<float>(state.range(0)));
  uint32_t step = 0;
  for (auto _ : state) {
    s.rng.seed(mc::seedPairFor(1, ++step));
    mc::monteCarloStep(s.run, s.rng, *s.IQ, *s.tables);
  }
  benchmark::DoNotOptimize(s.run.NSUCC);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.run.NSITES));
}
// The first steps from the random start, as a run begins; MISPAR 0 and 15.
BENCHMARK(BM_MonteCarloStep)->Arg(0)->Arg(15)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_MeanGrainSize(benchmark::State& state) {
  Setup s(0.0f);
  for (auto _ : state) benchmark::DoNotOptimize(mc::meanGrainSize(s.p, *s.IQ, 1, nullptr));
}
BENCHMARK(BM_MeanGrainSize)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
