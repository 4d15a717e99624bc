#include "mpi/runonprocesses.h"

#include <pthread.h>
#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include <mpi.h>

#include "mpi/followrun.h"
#include "mpi/mpirunengine.h"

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

}  // namespace

int runOnProcesses(int& argc, char**& argv, int usageStatus, const std::function<int(int processes)>& program) {
  if (!startedByMpirun()) return program(1);
  // The stop signals (those of a headless run's watch) are held back in every thread
  // from before MPI starts its own, so that process 0 takes one through its watch and
  // stops after the step with its checkpoint, while the others, which follow process 0
  // to the end, are not ended by one.
  sigset_t stop;
  sigemptyset(&stop);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&stop, s);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  // The engine's calls to MPI come from one thread at a time, not always the first.
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
  int rank = 0, size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  int status = 0;
  if (size == 1) {
    status = program(1);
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
    } else if (rank == 0) {
      try {
        status = program(size);
      } catch (const std::exception& e) {
        // The others wait for a command that would not come.
        std::cerr << "mcgrain: " << e.what() << "\n";
        MPI_Abort(MPI_COMM_WORLD, 1);
      }
      endRun(MPI_COMM_WORLD, status);
    } else {
      status = followRun(MPI_COMM_WORLD);
    }
  }
  MPI_Finalize();
  return status;
}

}  // namespace mc
