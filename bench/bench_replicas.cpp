// The throughput of --replicas: J default runs at a time (100^3, 200 steps) against one
// run alone, as "runs' worth" of work delivered per run time, and that over J. The
// program runs as it is installed (the mcgrain of this build), so the figure includes
// starting the processes and writing every file; the machine should be otherwise idle.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the program with `args` (output to /dev/null); seconds of wall time, or -1.
double timed(std::vector<std::string> args) {
  args.insert(args.begin(), MCGRAIN_EXE);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(126);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(MCGRAIN_EXE, argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ReplicasThroughput(benchmark::State& state) {
  const int J = static_cast<int>(state.range(0));
  std::random_device rd;
  const fs::path root = fs::temp_directory_path() / ("mcgrain-bench-replicas-" + std::to_string(rd()));
  double alone = 0, ensemble = 0;
  for (auto _ : state) {
    alone = timed({"--batch", "--default", "--seed", "1", "--root", (root / "alone").string()});
    ensemble = timed({"--batch", "--default", "--seed", "1", "--replicas", std::to_string(J), "--jobs",
                      std::to_string(J), "--root", (root / "ensemble").string()});
    fs::remove_all(root);
    if (alone < 0 || ensemble < 0) state.SkipWithError("a run failed");
  }
  state.counters["alone_s"] = alone;
  state.counters["replicas_s"] = ensemble;
  state.counters["runs_worth"] = J * alone / ensemble;
  state.counters["per_job"] = alone / ensemble;
}
BENCHMARK(BM_ReplicasThroughput)->Arg(4)->Arg(8)->Arg(15)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
