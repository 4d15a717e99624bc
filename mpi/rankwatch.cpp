#include "mpi/rankwatch.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace mc {

// The host name and the kernel's boot identity, so that two containers with one name
// are not taken for one machine.
uint64_t machineKey() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  std::string text = host;
  std::ifstream boot("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(boot, id);
  text += "/" + id;
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

namespace {

// The process-id namespace, so that processes of one machine in different containers
// (whose ids mean nothing to each other) are not watched by id.
uint64_t pidNamespace() {
  char link[64] = {};
  const ssize_t n = readlink("/proc/self/ns/pid", link, sizeof link - 1);
  uint64_t h = 14695981039346656037ull;
  for (ssize_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(link[i])) * 1099511628211ull;
  return h;
}

// Whether process `pid` has ended: gone, or a zombie its launcher has not yet reaped.
bool ended(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return false;
  const char state = line[close + 2];
  return state == 'Z' || state == 'X';
}

}  // namespace

RankWatch::RankWatch(MPI_Comm world, int status, std::chrono::milliseconds period, std::chrono::milliseconds grace)
    : status_(status), period_(period), grace_(grace) {
  MPI_Comm_rank(world, &rank_);
  MPI_Comm_size(world, &ranks_);
  const unsigned long long mine[3] = {machineKey(), pidNamespace(), static_cast<unsigned long long>(getpid())};
  std::vector<unsigned long long> all(3 * static_cast<std::size_t>(ranks_));
  MPI_Allgather(mine, 3, MPI_UNSIGNED_LONG_LONG, all.data(), 3, MPI_UNSIGNED_LONG_LONG, world);
  for (int r = 0; r < ranks_; ++r) {
    const unsigned long long* theirs = &all[3 * static_cast<std::size_t>(r)];
    if (r != rank_ && theirs[0] == mine[0] && theirs[1] == mine[1]) peers_.push_back({r, static_cast<long>(theirs[2])});
  }
  if (!peers_.empty()) watcher_ = std::thread([this] { watch(); });
}

void RankWatch::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
}

void RankWatch::stepsDone(int32_t steps) {
  const int32_t pending = pendingCheckpoint_.load();
  if (pending >= 0 && steps > pending) checkpoint_.store(pending);
  steps_.store(steps);
}

void RankWatch::checkpointTaken(int32_t step) { pendingCheckpoint_.store(step); }

void RankWatch::watch() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (wake_.wait_for(lock, period_, [this] { return stopping_; })) return;
    int dead = -1;
    for (const Peer& p : peers_)
      if (ended(p.pid)) {
        dead = p.rank;
        break;
      }
    if (dead < 0) continue;
    // The lowest process of this machine still running speaks for it.
    bool speaker = true;
    for (const Peer& p : peers_)
      if (p.rank < rank_ && !ended(p.pid)) speaker = false;
    if (speaker) report(dead);
    if (wake_.wait_for(lock, grace_, [this] { return stopping_; })) return;
    // The run cannot go on without the process; what is written stays as it is.
    std::fflush(stdout);
    _exit(status_);
  }
}

void RankWatch::report(int dead) const {
  std::string text = "mcgrain: process " + std::to_string(dead) + " of " + std::to_string(ranks_) +
                     " ended without a word (killed by a signal, or by the system for want of memory)";
  const int32_t steps = steps_.load(), checkpoint = checkpoint_.load();
  if (steps >= 0) text += "; the run stops in step " + std::to_string(steps + 1);
  if (checkpoint >= 0) text += ", the last checkpoint (step " + std::to_string(checkpoint) + ") is intact";
  text += "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace mc
