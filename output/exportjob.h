// The one job an export keeps going: the files of an output step, posted to the run's
// team after the step and waited for before the next one and at the run's end, so that
// the engine's thread does not write them (unless the run has one thread only). A
// failure reaches whoever waits next.
#pragma once

#include <exception>
#include <functional>
#include <future>
#include <utility>

#include "platform/threadteam.h"

namespace mc {

class ExportJob {
 public:
  ExportJob() = default;
  ExportJob(const ExportJob&) = delete;
  ExportJob& operator=(const ExportJob&) = delete;
  ~ExportJob() { settle(); }

  // Returns the job's future, for others that must wait for it too.
  template <class Work>
  std::shared_future<void> start(ThreadTeam& team, Work&& work) {
    pending_ = team.post(std::function<void()>(std::forward<Work>(work))).share();
    return pending_;
  }
  // Waits for the job; rethrows its failure (once).
  void wait() {
    if (pending_.valid()) std::exchange(pending_, {}).get();
  }
  // Waits as wait() does, dropping a failure of a run that has ended without hearing
  // of it (that run is over).
  void settle() noexcept {
    try {
      wait();
    } catch (const std::exception&) {
    }
  }

 private:
  std::shared_future<void> pending_;
};

}  // namespace mc
