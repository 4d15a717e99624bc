// The ensemble statistics of 100 replicas shaped like default runs (200 steps, output
// every 10): reading and checking the folders, the tables, and writing the folder
// "ensemble" (without the picture). The replicas are copies of one small-box run of
// that length: the merge reads per-step and per-output-step files, whose size does not
// depend on the box.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "app/batch.h"
#include "ensemble/buildensemble.h"
#include "output/replicafolder.h"

namespace {

namespace fs = std::filesystem;

struct Replicas {
  fs::path root;
  std::vector<fs::path> dirs;
  Replicas() {
    std::random_device rd;
    root = fs::temp_directory_path() / ("mcgrain-bench-ensemble-" + std::to_string(rd()));
    mc::Options o;
    o.batch = true;
    o.useDefault = true;
    o.seed = 1;
    o.root = root / "run";
    o.settings = {{"NX", "20"},      {"NY", "20"},      {"NZ", "20"},      {"IPLANE1", "7"},
                  {"IPLANE2", "7"},  {"IPLANE3", "7"},  {"IPLANE4", "14"}, {"IPLANE5", "14"},
                  {"IPLANE6", "14"}};
    // The run's report goes to /dev/null, not among the figures.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    const int status = mc::runBatch(o);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(null);
    close(saved);
    if (status != 0) throw std::runtime_error("the run for the replicas failed");
    for (int i = 1; i <= 100; ++i) {
      const fs::path d = root / ("replica-" + std::to_string(i));
      for (const char* f : {"successes.csv", "MC/size/mgsize.dat", "MC/topol/Gsdist.dat",
                            "MC/topol/Nosides.dat", "MC/topol/perimeter.dat"}) {
        fs::create_directories((d / f).parent_path());
        fs::copy_file(o.root / f, d / f);
      }
      // Each copy as the run of a seed of its own, as the merge wants replicas to be.
      std::ifstream in(o.root / "run.params");
      std::ofstream out(d / "run.params");
      for (std::string line; std::getline(in, line);)
        out << (line.rfind("SEED=", 0) == 0 ? "SEED=" + std::to_string(i) : line) << "\n";
      dirs.push_back(d);
    }
  }
  ~Replicas() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_Merge100Replicas(benchmark::State& state) {
  static Replicas reps;
  for (auto _ : state) {
    auto data = mc::readReplicaFolders(reps.dirs);
    if (auto* err = std::get_if<std::string>(&data)) {
      state.SkipWithError(err->c_str());
      break;
    }
    auto e = mc::buildEnsemble(std::get<std::vector<mc::ReplicaData>>(data));
    const std::string err = mc::writeEnsembleFiles(reps.root / "out", std::get<mc::Ensemble>(e).files);
    if (!err.empty()) state.SkipWithError(err.c_str());
  }
}
BENCHMARK(BM_Merge100Replicas)->Unit(benchmark::kMillisecond);

void BM_Build100Replicas(benchmark::State& state) {
  static Replicas reps;
  auto read = mc::readReplicaFolders(reps.dirs);
  if (auto* err = std::get_if<std::string>(&read)) {
    state.SkipWithError(err->c_str());
    return;
  }
  auto data = std::get<std::vector<mc::ReplicaData>>(read);
  for (auto _ : state) benchmark::DoNotOptimize(mc::buildEnsemble(data));
}
BENCHMARK(BM_Build100Replicas)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
