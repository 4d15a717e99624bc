// What a finished run gives back when the desktop program goes idle: a parallel-engine
// run of an n^3 box (two steps, one output step, so the section tables are in use),
// then releaseRun. Reports the resident memory after the run and after the release.
// Run with --benchmark_filter to pick a size; 512^3 needs some 200 MiB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/textwindow.h"
#include "runner/grainvort.h"
#include "runner/releaserun.h"

namespace {

double residentMiB() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void runThenRelease(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  char pattern[] = "/tmp/mcgrain-bench-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path root(made);
  double afterRun = 0, afterRelease = 0;
  for (auto _ : state) {
    mc::RecordingTextWindow window;
    mc::FakeClock clock;
    mc::Program prog(window, clock, root, 7u);
    mc::loadBuiltinTable(prog.params);
    prog.params.param(mc::kNX) = static_cast<float>(n);
    prog.params.param(mc::kNY) = static_cast<float>(n);
    prog.params.param(mc::kNZ) = static_cast<float>(n);
    prog.params.param(mc::kNITER) = 2;
    prog.params.param(mc::kNOUTPUT) = 2;
    prog.params.IPLANE = {n / 3, n / 3, n / 3, 2 * n / 3, 2 * n / 3, 2 * n / 3};
    prog.config = mc::parallelRun(mc::Boundary::kClamped, 4);
    mc::GRAINVORT(false, prog);
    prog.files.closeAll();
    afterRun = residentMiB();
    mc::releaseRun(prog);
    afterRelease = residentMiB();
  }
  std::filesystem::remove_all(root);
  state.counters["rss_after_run_MiB"] = afterRun;
  state.counters["rss_after_release_MiB"] = afterRelease;
  state.counters["released_MiB"] = afterRun - afterRelease;
}

}  // namespace

BENCHMARK(runThenRelease)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
