// One output step of a large parallel run (the nine snapshot files read through the
// engine's view, the six sections analysed with tables sized by the box, the statistics
// appended) and the lattice files of --vtk and --hdf5 against one Monte Carlo step of
// the same box. Arguments: box side, threads
// (0: one per core; 4 for a run pinned to four cores), the steps run before (the
// built-in output interval is 10). Writes below a fresh folder in the temporary directory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/usablecpus.h"
#include "engine/snapshots.h"
#include "model/units.h"
#include "platform/clock.h"
#include "platform/textwindow.h"
#include "runner/grainvort.h"
#include "runner/outputstep.h"
#include "output/compressedimage.h"
#include "output/compresscells.h"
#include "output/filecells.h"
#include "output/hdf5export.h"
#include "output/vtkexport.h"
#include "statistics/averages.h"

namespace {

class NullWindow : public mc::TextWindow {
 public:
  void writeLine(std::string_view) override {}
  void clear() override {}
};

struct Run {
  // threads < 0: the exact engine (and a box of at most 100 per side).
  Run(int32_t side, int threads, int32_t steps) {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() /
           ("mcgrain-bench-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(root);
    prog = std::make_unique<mc::Program>(window, clock, root, 1u);
    mc::loadBuiltinTable(prog->params);
    mc::RunParams& p = prog->params;
    p.param(mc::kNX) = p.param(mc::kNY) = p.param(mc::kNZ) = static_cast<float>(side);
    p.param(mc::kNITER) = static_cast<float>(steps);
    p.param(mc::kNOUTPUT) = 1000;  // the run itself has no output step
    const int32_t a = side / 4, b = side / 2, c = 3 * side / 4;
    p.IPLANE = {a, a, a, b, c, c};
    if (threads < 0) p.IPLANE = {33, 33, 33, 66, 66, 66};
    if (threads == 0) threads = mc::usableCpus();
    if (threads >= 0) prog->config = mc::parallelRun(mc::Boundary::kPeriodic, threads);
    mc::GRAINVORT(false, *prog);
    p.param(mc::kNOUTPUT) = 1;  // every step is an output step from here on
    p.param(mc::kNITER) = 1000;  // and none is the run's last (no printable index table)
    p.NITER = 1000;
  }
  ~Run() {
    prog->files.closeAll();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::filesystem::path root;
  NullWindow window;
  mc::SystemClock clock;
  std::unique_ptr<mc::Program> prog;
};

void BM_OutputStep(benchmark::State& state) {
  Run r(static_cast<int32_t>(state.range(0)), static_cast<int>(state.range(1)),
        static_cast<int32_t>(state.range(2)));
  mc::Program& prog = *r.prog;
  prog.run.MCSTEP -= 1;  // the last step of the run
  for (auto _ : state) {
    ++prog.run.NOUT;
    prog.run.NSTART = prog.run.MCSTEP;  // this step's analysis alone
    mc::writeOutputStep(prog, true);
    prog.files.flushAll();
  }
  state.counters["side"] = prog.analysis.topology.INDX.side;
}
BENCHMARK(BM_OutputStep)->Args({512, 0, 1})->Args({512, 0, 10})->Args({512, 0, 20})->Args({512, 4, 1})->Args({512, 4, 10})->Args({512, 4, 20})->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The output step of a classic run: the exact engine on the built-in 100^3 box, the
// planes at 33 and 66, the sections taken from the lattice.
void BM_ExactOutputStep(benchmark::State& state) {
  Run r(100, -1, static_cast<int32_t>(state.range(0)));
  mc::Program& prog = *r.prog;
  prog.run.MCSTEP -= 1;
  for (auto _ : state) {
    ++prog.run.NOUT;
    prog.run.NSTART = prog.run.MCSTEP;
    mc::writeOutputStep(prog, false);
    prog.files.flushAll();
    state.PauseTiming();
    // Keep the appended files one output step long.
    for (int u : {mc::unit::kGridIndex, mc::unit::kPerimeter, mc::unit::kGsDist,
                  mc::unit::kNoSides, mc::unit::kFaceZ1, mc::unit::kFaceY1, mc::unit::kFaceX1})
      prog.files.close(u);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ExactOutputStep)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

// The nine snapshot files alone.
void BM_SnapshotsOnly(benchmark::State& state) {
  Run r(static_cast<int32_t>(state.range(0)), static_cast<int>(state.range(1)),
        static_cast<int32_t>(state.range(2)));
  mc::Program& prog = *r.prog;
  int32_t NOUT = 0;
  for (auto _ : state) {
    mc::writeSnapshots(prog.params, prog.engine->view(), ++NOUT, prog.files);
    prog.files.flushAll();
  }
}
BENCHMARK(BM_SnapshotsOnly)->Args({512, 0, 10})->Args({512, 4, 10})->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_StepOfTheSameBox(benchmark::State& state) {
  Run r(static_cast<int32_t>(state.range(0)), static_cast<int>(state.range(1)),
        static_cast<int32_t>(state.range(2)));
  mc::Program& prog = *r.prog;
  uint32_t step = static_cast<uint32_t>(prog.run.MCSTEP);
  for (auto _ : state) prog.engine->step(prog.run, mc::seedPairFor(1, ++step));
  state.counters["threads"] = prog.engine->threads();
}
BENCHMARK(BM_StepOfTheSameBox)->Args({512, 0, 10})->Args({512, 4, 10})->Args({512, 4, 20})->Args({512, 1, 10})->Args({512, 0, 40})->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The lattice file of one output step, written from the engine's lattice as a run
// without --grains writes it: format 0 the ASCII VTK text, 1 the compressed VTK file,
// 2 the HDF5 file (a new one each time). "MB": the file's size.
void BM_LatticeFile(benchmark::State& state) {
  Run r(static_cast<int32_t>(state.range(0)), static_cast<int>(state.range(1)),
        static_cast<int32_t>(state.range(2)));
  mc::Program& prog = *r.prog;
  const auto format = state.range(3);
  std::unique_ptr<mc::RunObserver> exporter;
  if (format == 2) exporter = std::make_unique<mc::Hdf5Exporter>();
  else exporter = std::make_unique<mc::VtkExporter>(format == 0 ? mc::VtkFormat::kAscii : mc::VtkFormat::kCompressed);
  const std::string name = format == 2 ? mc::kHdf5File : mc::latticeFileName(prog.run.MCSTEP);
  if (format == 2 && !mc::hdf5Available()) {
    state.SkipWithError("built without HDF5");
    return;
  }
  const std::filesystem::path file = prog.files.paths().resolve(name);
  std::error_code ec;
  for (auto _ : state) {
    state.PauseTiming();
    // A run writes a new file every output step: the last one's removal is not counted.
    std::filesystem::remove(file, ec);
    exporter->runStarted(prog.snapshot());
    state.ResumeTiming();
    exporter->outputDone(prog.snapshot(), prog.run.MCSTEP);
    exporter->runFinished(prog.snapshot());
  }
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(file, ec)) / 1e6;
}
BENCHMARK(BM_LatticeFile)
    ->Args({512, 0, 10, 0})->Args({512, 0, 10, 1})->Args({512, 0, 10, 2})
    ->Args({512, 0, 1, 1})->Args({512, 0, 1, 2})->Args({512, 0, 40, 1})
    ->Args({512, 4, 10, 0})->Args({512, 4, 10, 1})->Args({512, 4, 10, 2})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The lattice file of an output step against the Monte Carlo step before it, the two
// timed in turn on one run, so that both see the same load on a shared machine:
// "share" is the median over the iterations of the file's time over its step's, "step"
// and "file" their medians in milliseconds (F as above: 1 compressed VTK, 2 HDF5).
void BM_LatticeFileShareOfStep(benchmark::State& state) {
  Run r(static_cast<int32_t>(state.range(0)), static_cast<int>(state.range(1)),
        static_cast<int32_t>(state.range(2)));
  mc::Program& prog = *r.prog;
  const auto format = state.range(3);
  if (format == 2 && !mc::hdf5Available()) {
    state.SkipWithError("built without HDF5");
    return;
  }
  std::unique_ptr<mc::RunObserver> exporter;
  if (format == 2) exporter = std::make_unique<mc::Hdf5Exporter>();
  else exporter = std::make_unique<mc::VtkExporter>(format == 0 ? mc::VtkFormat::kAscii : mc::VtkFormat::kCompressed);
  std::vector<double> steps, files, shares;
  std::error_code ec;
  uint32_t step = static_cast<uint32_t>(prog.run.MCSTEP);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    prog.engine->step(prog.run, mc::seedPairFor(1, ++step));
    const auto t1 = std::chrono::steady_clock::now();
    const std::string name = format == 2 ? mc::kHdf5File : mc::latticeFileName(prog.run.MCSTEP);
    std::filesystem::remove(prog.files.paths().resolve(name), ec);
    exporter->runStarted(prog.snapshot());
    const auto t2 = std::chrono::steady_clock::now();
    exporter->outputDone(prog.snapshot(), prog.run.MCSTEP);
    exporter->runFinished(prog.snapshot());
    const auto t3 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double f = std::chrono::duration<double, std::milli>(t3 - t2).count();
    steps.push_back(s);
    files.push_back(f);
    shares.push_back(f / s);
    state.SetIterationTime(f / 1e3);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["step"] = median(steps);
  state.counters["file"] = median(files);
  state.counters["share"] = median(shares);
}
BENCHMARK(BM_LatticeFileShareOfStep)
    ->Args({512, 0, 10, 1})->Args({512, 0, 10, 2})->Args({512, 0, 40, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();

// The compression of those files alone, its bytes dropped: the cells read from the
// engine's lattice and compressed in 256 KiB blocks on the team. "MB": compressed.
void BM_CompressCells(benchmark::State& state) {
  Run r(static_cast<int32_t>(state.range(0)), static_cast<int>(state.range(1)),
        static_cast<int32_t>(state.range(2)));
  mc::Program& prog = *r.prog;
  const mc::FileCells cells = mc::cellsOfView(prog.engine->view(), prog.params.NQ);
  const mc::CellType type = mc::cellTypeFor(cells.orientationMax);
  double bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    mc::compressCellBlocks(cells.orientation, type, cells.sites(), mc::kImageBlockBytes / static_cast<int64_t>(mc::cellBytes(type)),
                           prog.team, [&](int64_t, std::span<const unsigned char> b) { bytes += static_cast<double>(b.size()); });
  }
  state.counters["MB"] = bytes / 1e6;
}
BENCHMARK(BM_CompressCells)->Args({512, 0, 10})->Args({512, 0, 1})->Args({512, 0, 40})->Args({512, 4, 10})->Args({512, 1, 10})->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
