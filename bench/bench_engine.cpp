// Speed of the Monte Carlo step on the largest box (100 x 100 x 100, 26 neighbours,
// built-in temperature) in attempts per second: the first 20 steps from a random
// start, as a run begins, and a whole run of 200 steps (whose later steps meet mostly
// like candidates); for the plain Potts model and with misorientation weighting, with
// 48, 1000 and 4096 orientations. The numbers drawn ahead for the step, and the mean
// grain size measurement.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/drawbuffer.h"
#include "engine/grnsiz.h"
#include "engine/mcstep.h"
#include "engine/runstart.h"

namespace {

struct Setup {
  Setup(float MISPAR, float NQ) {
    mc::loadBuiltinTable(p);
    p.param(mc::kMISPAR) = MISPAR;
    p.param(mc::kNQ) = NQ;
    mc::runStartDerive(p, run);
    mc::runStartInitialise(p, run, mc::seedPairFor(1, 0), rng, *IQ);
    mc::prepareStep(p, run, *tables);
    mc::loadStep(*IQ, *tables);
  }
  mc::RunParams p;
  mc::RunState run;
  mc::Lecuyer rng;
  std::unique_ptr<mc::Lattice> IQ = std::make_unique<mc::Lattice>();
  std::unique_ptr<mc::StepTables> tables = std::make_unique<mc::StepTables>();
};

// Arguments: MISPAR, NQ, number of steps per iteration.
void BM_MonteCarloSteps(benchmark::State& state) {
  Setup s(static_cast<float>(state.range(0)), static_cast<float>(state.range(1)));
  const int64_t steps = state.range(2);
  for (auto _ : state) {
    state.PauseTiming();
    s.run.NSUCC = 0;
    mc::runStartInitialise(s.p, s.run, mc::seedPairFor(1, 0), s.rng, *s.IQ);
    mc::loadStep(*s.IQ, *s.tables);
    state.ResumeTiming();
    for (uint32_t step = 1; step <= steps; ++step) {
      s.rng.seed(mc::seedPairFor(1, step));
      mc::monteCarloStepOnCopy(s.run, s.rng, *s.tables);
    }
  }
  benchmark::DoNotOptimize(s.run.NSUCC);
  state.SetItemsProcessed(state.iterations() * steps * static_cast<int64_t>(s.run.NSITES));
}
// Steps 1 to 20 from the random start.
BENCHMARK(BM_MonteCarloSteps)
    ->ArgNames({"MISPAR", "NQ", "steps"})
    ->Args({0, 48, 20})
    ->Args({15, 48, 20})
    ->Args({0, 1000, 20})
    ->Args({0, 4096, 20})
    ->Args({15, 1000, 20})
    ->Args({0, 70000, 20})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
// A whole default run's 200 steps.
BENCHMARK(BM_MonteCarloSteps)
    ->ArgNames({"MISPAR", "NQ", "steps"})
    ->Args({0, 48, 200})
    ->Args({15, 48, 200})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One step on IQ itself: the copy into the step's lattice and back included.
void BM_MonteCarloStepOnIQ(benchmark::State& state) {
  Setup s(0.0f, 48.0f);
  uint32_t step = 0;
  for (auto _ : state) {
    s.rng.seed(mc::seedPairFor(1, ++step));
    mc::monteCarloStep(s.run, s.rng, *s.IQ, *s.tables);
  }
  benchmark::DoNotOptimize(s.run.NSUCC);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.run.NSITES));
}
BENCHMARK(BM_MonteCarloStepOnIQ)->Iterations(20)->Unit(benchmark::kMillisecond);

// The uniform numbers drawn ahead, one refill an iteration: numbers alone (0), with
// each position's site and candidate (1), and the same by the plain code (2).
void BM_DrawNumbers(benchmark::State& state) {
  mc::Lecuyer rng;
  rng.seed(mc::seedPairFor(1, 1));
  const mc::AttemptGeometry g{100, 100, 100, 26, 102 * 102, 102};
  const int64_t kind = state.range(0);
  const mc::DrawPath path = kind == 2 ? mc::DrawPath::Plain : mc::DrawPath::Best;
  auto draws = kind == 0 ? std::make_unique<mc::DrawBuffer>(rng, path) : std::make_unique<mc::DrawBuffer>(rng, g, path);
  int64_t numbers = 0;
  for (auto _ : state) {
    draws->ensureAhead();
    const int take = draws->available() - mc::DrawBuffer::kAhead + 1;  // the next call refills
    benchmark::DoNotOptimize(draws->values()[take / 2]);
    draws->skip(take);
    numbers += take;
  }
  state.SetItemsProcessed(numbers);
}
BENCHMARK(BM_DrawNumbers)->ArgName("kind")->Arg(0)->Arg(1)->Arg(2);

void BM_MeanGrainSize(benchmark::State& state) {
  Setup s(0.0f, 48.0f);
  for (auto _ : state) benchmark::DoNotOptimize(mc::meanGrainSize(s.p, mc::boxOf(*s.IQ, s.p.NX, s.p.NY, s.p.NZ), 1, nullptr));
}
BENCHMARK(BM_MeanGrainSize)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
