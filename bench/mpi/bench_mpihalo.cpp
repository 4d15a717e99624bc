// Speed of the parallel engine on MPI processes, run with mpirun: steps of the built-in
// physics on a periodic box, timed on process 0, with what the halo exchange cost each
// process (time in the exchange and in its wait, messages and cells sent per step; the
// least wait is the transfer's own cost, the most adds waiting for a slower process).
// With --engine parallel (one process only) the one-process engine steps instead, the
// reference the processes are held against. One line of key=value pairs on process 0.
//   mpirun -np P bench_mpihalo [--side N] [--nq Q] [--threads T] [--steps S]
//                              [--warmup W] [--engine mpi|parallel] [--clamped]
#include <mpi.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "engine/runstart.h"
#include "model/derived.h"
#include "mpi/mpiengine.h"
#include "parallel/parallelengine.h"

namespace {

struct Options {
  int32_t side = 512, NQ = 1000;
  int threads = 1, steps = 5, warmup = 0;
  bool mpi = true;
  mc::Boundary boundary = mc::Boundary::kPeriodic;
};

// Whole numbers of at least `least`; a bad one names the option, the text and the range.
bool readCount(const char* option, const char* text, int least, int& out) {
  char* end = nullptr;
  const long v = text ? std::strtol(text, &end, 10) : 0;
  if (!text || *end != '\0' || v < least || v > 1000000) {
    std::fprintf(stderr, "bench_mpihalo: %s \"%s\": a whole number from %d to 1000000\n", option,
                 text ? text : "", least);
    return false;
  }
  out = static_cast<int>(v);
  return true;
}

bool readOptions(int argc, char** argv, Options& o) {
  for (int a = 1; a < argc; ++a) {
    const std::string opt = argv[a];
    const char* value = a + 1 < argc ? argv[a + 1] : nullptr;
    int v = 0;
    if (opt == "--side" || opt == "--nq" || opt == "--threads" || opt == "--steps" || opt == "--warmup") {
      const int least = opt == "--warmup" ? 0 : opt == "--side" ? 2 : 1;
      if (!readCount(opt.c_str(), value, least, v)) return false;
      ++a;
      if (opt == "--side") o.side = v;
      if (opt == "--nq") o.NQ = v;
      if (opt == "--threads") o.threads = v;
      if (opt == "--steps") o.steps = v;
      if (opt == "--warmup") o.warmup = v;
    } else if (opt == "--engine" && value && (std::strcmp(value, "mpi") == 0 || std::strcmp(value, "parallel") == 0)) {
      o.mpi = std::strcmp(value, "mpi") == 0;
      ++a;
    } else if (opt == "--clamped") {
      o.boundary = mc::Boundary::kClamped;
    } else {
      std::fprintf(stderr, "bench_mpihalo: %s%s%s: not an option here (--engine takes mpi or parallel)\n",
                   opt.c_str(), value ? " " : "", value ? value : "");
      return false;
    }
  }
  return true;
}

struct Physics {
  mc::RunParams p;
  mc::RunState run;
  explicit Physics(const Options& o) {
    mc::loadBuiltinTable(p);
    p.param(mc::kNX) = p.param(mc::kNY) = p.param(mc::kNZ) = static_cast<float>(o.side);
    p.param(mc::kNQ) = static_cast<float>(o.NQ);
    p.param(mc::kMISPAR) = 0.0f;
    mc::runStartDerive(p, run);
    run.EBOND = mc::bondEnergy(p);
    run.BETAJ = mc::reducedBondEnergy(run.EBOND, p);
    run.NSITES = o.side * o.side * o.side;
  }
};

int run(const Options& o) {
  int rank = 0, ranks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  if (!o.mpi && ranks != 1) {
    if (rank == 0) std::fprintf(stderr, "bench_mpihalo: --engine parallel runs on one process, not %d\n", ranks);
    return 2;
  }
  Physics ph(o);
  const mc::ParallelSettings s{o.boundary, o.threads, mc::kBlockSide, mc::kRounds};
  mc::MpiEngine mpi(MPI_COMM_WORLD);
  mc::ParallelEngine one;
  if (o.mpi)
    mpi.start(ph.p, ph.run, s, mc::seedPairFor(1, 0));
  else
    one.start(ph.p, ph.run, s, mc::seedPairFor(1, 0));
  uint32_t step = 0;
  const auto advance = [&] {
    if (o.mpi)
      mpi.step(ph.run, mc::seedPairFor(1, ++step));
    else
      one.step(ph.run, mc::seedPairFor(1, ++step));
  };
  for (int w = 0; w < o.warmup; ++w) advance();
  if (o.mpi) mpi.resetHaloCounts();
  std::vector<double> seconds;
  for (int n = 0; n < o.steps; ++n) {
    MPI_Barrier(MPI_COMM_WORLD);
    const double t0 = MPI_Wtime();
    advance();  // ends in a reduction over every process
    seconds.push_back(MPI_Wtime() - t0);
  }
  mc::MpiDomain::HaloCounts c;
  if (o.mpi) c = mpi.domain().haloCounts();
  // Per process and step: the largest and the mean over the processes.
  // The exchange's own work (packing, posting, unpacking) is its time less the wait.
  const double mine[5] = {c.seconds / o.steps, c.waitSeconds / o.steps, static_cast<double>(c.messages) / o.steps,
                          static_cast<double>(c.cells) / o.steps, (c.seconds - c.waitSeconds) / o.steps};
  double most[5] = {}, least[5] = {}, all[5] = {};
  MPI_Reduce(mine, most, 5, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);
  MPI_Reduce(mine, least, 5, MPI_DOUBLE, MPI_MIN, 0, MPI_COMM_WORLD);
  MPI_Reduce(mine, all, 5, MPI_DOUBLE, MPI_SUM, 0, MPI_COMM_WORLD);
  // Each process's wait, in rank order: the process that waits least is the slow one.
  std::vector<double> waits(static_cast<std::size_t>(rank == 0 ? ranks : 0));
  MPI_Gather(&mine[1], 1, MPI_DOUBLE, waits.data(), 1, MPI_DOUBLE, 0, MPI_COMM_WORLD);
  if (rank != 0) return 0;
  std::string byRank;
  for (double w : waits) {
    if (!byRank.empty()) byRank += ',';
    byRank += std::to_string(static_cast<int>(w * 1e3 + 0.5));
  }
  std::vector<double> sorted = seconds;
  std::sort(sorted.begin(), sorted.end());
  double total = 0;
  for (double t : seconds) total += t;
  const double sites = static_cast<double>(o.side) * o.side * o.side;
  const std::array<int, 3> dims = o.mpi ? mpi.domain().grid().dims : std::array<int, 3>{1, 1, 1};
  const int threads = o.mpi ? mpi.threads() : one.threads();
  std::printf(
      "engine=%s ranks=%d grid=%dx%dx%d threads=%d side=%d NQ=%d steps=%d warmup=%d "
      "s_per_step=%.4f median_s_per_step=%.4f Mattempts_per_s=%.1f "
      "halo_ms_per_step_max=%.2f halo_ms_per_step_mean=%.2f halo_ms_per_step_min=%.2f "
      "wait_ms_per_step_max=%.2f wait_ms_per_step_min=%.2f pack_ms_per_step_max=%.2f "
      "messages_per_step_max=%.0f cells_per_step_max=%.0f cells_per_step_mean=%.0f bytes_per_cell=%d "
      "wait_ms_per_step_by_rank=%s\n",
      o.mpi ? "mpi" : "parallel", ranks, dims[0], dims[1], dims[2], threads, o.side, o.NQ, o.steps, o.warmup,
      total / o.steps, sorted[sorted.size() / 2], sites * o.steps / total / 1e6, most[0] * 1e3,
      all[0] / ranks * 1e3, least[0] * 1e3, most[1] * 1e3, least[1] * 1e3, most[4] * 1e3, most[2], most[3],
      all[3] / ranks, o.NQ > 255 ? 2 : 1, byRank.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  Options o;
  int status = readOptions(argc, argv, o) ? -1 : 2;
  if (status < 0) {
    try {
      status = run(o);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_mpihalo: %s\n", e.what());
      status = 1;
    }
  }
  MPI_Finalize();
  return status;
}
