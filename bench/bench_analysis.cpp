// One output step's statistics: AVERAGES over six 100 x 100 plane files of a coarsened
// structure (blob-like grains some 5 to 10 points across), with every working file
// written and read back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/runparams.h"
#include "model/units.h"
#include "platform/files.h"
#include "platform/freeform.h"
#include "platform/textwindow.h"
#include "statistics/averages.h"

namespace {

// Swallows all text output, so that printing neither clutters the benchmark's figures nor counts
// in its time.
class QuietWindow final : public mc::TextWindow {
 public:
  void writeLine(std::string_view) override {}
  void clear() override {}
};

// A Voronoi tessellation of random seeds about `spacing` points apart, each cell with
// a random orientation 1..NQ: roughly the picture of a section after some growth.
std::vector<int32_t> blobSection(int32_t n, int32_t spacing, int32_t NQ, uint32_t seed) {
  std::mt19937 rng(seed);
  // One seed per spacing x spacing square on average: n = 100 and spacing = 7 give 10000 / 49 =
  // 204 seeds. The spacing must not exceed n, or there would be no seed to pick below.
  const int32_t cells = (n * n) / (spacing * spacing);
  std::uniform_int_distribution<int32_t> pos(1, n), orient(1, NQ);
  std::vector<int32_t> sp(cells), sq(cells), so(cells);
  for (int32_t c = 0; c < cells; ++c) {
    sp[c] = pos(rng);
    sq[c] = pos(rng);
    so[c] = orient(rng);
  }
  std::vector<int32_t> iq(static_cast<std::size_t>(n) * n);
  for (int32_t p = 1; p <= n; ++p)
    for (int32_t q = 1; q <= n; ++q) {
      // Plain search over all the seeds for the nearest one by squared distance, so no root is
      // needed. On a tie the seed with the lower index keeps the point.
      int32_t best = 0, bestD = INT32_MAX;
      for (int32_t c = 0; c < cells; ++c) {
        const int32_t dp = p - sp[c], dq = q - sq[c];
        const int32_t d = dp * dp + dq * dq;
        if (d < bestD) bestD = d, best = c;
      }
      // Points count from 1 but the vector from 0, with q running fastest: for n = 100, point (2,
      // 1) lands at index 100.
      iq[(p - 1) * n + (q - 1)] = so[best];
    }
  return iq;
}

// Writes two header lines, then one row per point in the order blobSection stores them, which
// makes 10000 rows for n = 100.
void writePlane(mc::Files& files, int slot, const std::string& name, int32_t n,
                const std::vector<int32_t>& iq) {
  mc::Channel& ch = files.connect(slot, name);
  ch.rewind();
  mc::Record rec;
  ch.write(rec.clear().text("VARIABLES=\"I\",\"J\",\"K\",\"IQ\""));
  ch.write(rec.clear().text("Zone I=").integer(n).text(",J=").integer(n).text(",K=").integer(1).text(
      ",F=POINT"));
  for (int32_t p = 1; p <= n; ++p)
    for (int32_t q = 1; q <= n; ++q)
      ch.write(rec.clear().integer(33).integer(p).integer(q).integer(iq[(p - 1) * n + (q - 1)]));
  files.close(slot);
}

void BM_AveragesOutputStep(benchmark::State& state) {
  // The random suffix keeps benchmarks running at the same time out of each other's folder.
  const auto root = std::filesystem::temp_directory_path() /
                    ("mcgrain-bench-analysis-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(root);
  {
    mc::Files files{mc::PathMapper(root)};
    QuietWindow window;
    mc::RunParams params;
    mc::loadBuiltinTable(params);
    params.param(mc::kDX) = 1.0E-6f;
    params.param(mc::kNOUTPUT) = 1.0f;
    mc::setIntegerForms(params);
    const int32_t n = params.NX;
    // The slot number doubles as the seed, so the six sections differ from one another but repeat
    // from run to run.
    for (int slot = 10; slot <= 15; ++slot)
      writePlane(files, slot, params.fname(slot), n,
                 blobSection(n, 7, params.NQ, static_cast<uint32_t>(slot)));
    mc::AnalysisIO io{params, files, window};
    auto tables = std::make_unique<mc::AnalysisTables>();
    const float DAVG = 7.0f;
    int64_t grains = 0;
    for (auto _ : state) {
      // Set anew in every pass, so each call starts from the same step numbers.
      int32_t MCSTEP = 2, NSTART = 2;
      mc::AVERAGES(MCSTEP, NSTART, DAVG, io, *tables);
      state.PauseTiming();
      // Keep the appended files one output step long.
      files.close(mc::unit::kGridIndex);
      for (int u : {mc::unit::kPerimeter, mc::unit::kGsDist, mc::unit::kNoSides}) files.close(u);
      // Reset in every pass, so the counter reports the grains of one output step, not a sum over
      // the iterations.
      grains = 0;
      for (float f : tables->GSFREQ) grains += static_cast<int64_t>(f);
      state.ResumeTiming();
    }
    state.counters["grains_in_six_sections"] = static_cast<double>(grains);
  }
  std::error_code ec;
  // With the error code given, a folder that cannot be removed does not throw.
  std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_AveragesOutputStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
