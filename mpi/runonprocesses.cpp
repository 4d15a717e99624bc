#include "mpi/runonprocesses.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <string>
#include <system_error>

#include <signal.h>

#include <mpi.h>

#include "mpi/followrun.h"
#include "mpi/mpirunengine.h"
#include "platform/memory.h"
#include "platform/usablecpus.h"

namespace mc {

namespace {

// Open MPI's launcher names the process in its environment; a program started
// without it does not set MPI up at all.
bool startedByMpirun() {
  return std::getenv("OMPI_COMM_WORLD_SIZE") != nullptr || std::getenv("PMIX_RANK") != nullptr;
}

// FNV-1a of the command line and the working folder: what makes the run's
// configuration, the record and the root being read relative to the folder.
uint64_t configurationHash(int argc, char** argv) {
  uint64_t h = 14695981039346656037ull;
  auto add = [&](const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 1099511628211ull;
    h = (h ^ 0xffu) * 1099511628211ull;  // the end of one word
  };
  for (int i = 1; i < argc; ++i) add(argv[i], std::strlen(argv[i]));
  std::error_code ec;
  const std::string here = std::filesystem::current_path(ec).string();
  add(here.data(), here.size());
  return h;
}

// Every process's resources, on process 0 (collective).
std::vector<ProcessResources> gatherResources(MPI_Comm world, int rank, int size) {
  struct Sent {
    int64_t cpus;
    uint64_t bytes, machine, machineBytes;
    char what[112], machineWhat[112];
  } mine{};
  const MemoryLimit m = usableMemory();
  // The machine's own figure, without the limits of this process.
  std::ifstream in("/proc/meminfo");
  const std::string meminfo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const MemoryLimit shared = smallestMemoryLimit(meminfo, UINT64_MAX, UINT64_MAX);
  mine.cpus = usableCpus();
  mine.bytes = m.bytes;
  mine.machine = machineKey();
  mine.machineBytes = shared.bytes;
  std::strncpy(mine.what, m.what.c_str(), sizeof mine.what - 1);
  std::strncpy(mine.machineWhat, shared.what.c_str(), sizeof mine.machineWhat - 1);
  std::vector<Sent> all(rank == 0 ? static_cast<std::size_t>(size) : 0);
  MPI_Gather(&mine, sizeof mine, MPI_BYTE, all.data(), sizeof mine, MPI_BYTE, 0, world);
  std::vector<ProcessResources> out;
  for (const Sent& s : all)
    out.push_back({static_cast<int>(s.cpus), s.bytes, s.what, s.machine, s.machineBytes, s.machineWhat});
  return out;
}

}  // namespace

int runOnProcesses(int& argc, char**& argv, int usageStatus, int failureStatus,
                   const std::function<int(const ProcessesRun& run)>& program) {
  if (!startedByMpirun()) return program({});
  // The stop signals (those of a headless run's watch) are held back from the start, in
  // MPI's own threads too: the launcher's end of a job sends them to every process, and
  // a process that died of them at once would hide which one ended first. Process 0
  // takes one through its watch and stops after the step with its checkpoint; the
  // others follow process 0 to the end, or end with the launcher's kill.
  sigset_t stops, old;
  sigemptyset(&stops);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&stops, s);
  pthread_sigmask(SIG_BLOCK, &stops, &old);
  // The engine's calls to MPI come from one thread at a time, not always the first.
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
  int rank = 0, size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  int status = 0;
  if (size == 1) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    status = program({});
  } else {
    const unsigned long long h = configurationHash(argc, argv);
    unsigned long long low = 0, high = 0;
    MPI_Allreduce(&h, &low, 1, MPI_UNSIGNED_LONG_LONG, MPI_MIN, MPI_COMM_WORLD);
    MPI_Allreduce(&h, &high, 1, MPI_UNSIGNED_LONG_LONG, MPI_MAX, MPI_COMM_WORLD);
    if (provided < MPI_THREAD_SERIALIZED) {
      if (rank == 0) std::cerr << "mcgrain: the MPI library does not let the run's threads call it\n";
      status = usageStatus;
    } else if (low != high) {
      if (rank == 0)
        std::cerr << "mcgrain: the " << size
                  << " MPI processes were started with different options or folders; "
                     "every process must be started with the same command line\n";
      status = usageStatus;
    } else {
      ProcessesRun run{size, nullptr, gatherResources(MPI_COMM_WORLD, rank, size)};
      RankWatch watch(MPI_COMM_WORLD, failureStatus);
      run.watch = &watch;
      if (rank == 0) {
        try {
          status = program(run);
        } catch (const std::exception& e) {
          // The others wait for a command that would not come.
          std::cerr << "mcgrain: " << e.what() << "\n";
          MPI_Abort(MPI_COMM_WORLD, failureStatus);
        }
        endRun(MPI_COMM_WORLD, status);
      } else {
        status = followRun(MPI_COMM_WORLD, watch);
      }
      watch.stop();
    }
  }
  MPI_Finalize();
  return status;
}

}  // namespace mc
