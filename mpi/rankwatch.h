// The watch every process of a run under mpirun keeps on the other processes of its
// machine: a process that vanishes (killed by a signal, the system's out-of-memory
// killer) cannot say so itself, and the others would wait for it in a collective. The
// watch notices it within a fraction of a second; the lowest surviving process of
// that machine says which process ended and at which step, and every surviving
// process exits with the same status shortly after, whether the launcher aborts the
// job or not. Invariant: at most one message per machine, and no watch is running
// once stop() returns, so that the ordinary end of a run is never taken for a death.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <mpi.h>

namespace mc {

// The machine this process runs on, as a key equal on the processes of one machine.
uint64_t machineKey();

class RankWatch {
 public:
  // Collective over `world`: learns which processes share this machine and starts
  // watching them every `period`; a death found makes this process exit with
  // `status` after `grace` (time for the message and for the others to notice).
  RankWatch(MPI_Comm world, int status, std::chrono::milliseconds period = std::chrono::milliseconds(50),
            std::chrono::milliseconds grace = std::chrono::milliseconds(700));
  ~RankWatch() { stop(); }
  RankWatch(const RankWatch&) = delete;
  RankWatch& operator=(const RankWatch&) = delete;

  // Ends the watch (not collective); the run's own end follows.
  void stop();
  // What the message says of the run: the steps done, and the step of the last
  // checkpoint taken (intact once a later step is done).
  void stepsDone(int32_t steps);
  void checkpointTaken(int32_t step);

 private:
  struct Peer {
    int rank = 0;
    long pid = 0;
  };
  void watch();
  void report(int dead) const;

  int rank_ = 0, ranks_ = 1, status_ = 1;
  std::chrono::milliseconds period_, grace_;
  std::vector<Peer> peers_;  // the other processes of this machine (and id namespace), by rank
  std::atomic<int32_t> steps_{-1}, checkpoint_{-1}, pendingCheckpoint_{-1};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread watcher_;
};

}  // namespace mc
