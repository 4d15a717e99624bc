// The one job an export keeps on a helper thread: the files of an output step, started
// after the step and waited for before the next one and at the run's end, so that the
// engine's thread never writes them. A failure reaches whoever waits next.
#pragma once

#include <exception>
#include <future>
#include <utility>

namespace mc {

class ExportJob {
 public:
  ExportJob() = default;
  ExportJob(const ExportJob&) = delete;
  ExportJob& operator=(const ExportJob&) = delete;
  ~ExportJob() { settle(); }

  template <class Work>
  void start(Work&& work) {
    pending_ = std::async(std::launch::async, std::forward<Work>(work));
  }
  // Waits for the job; rethrows its failure.
  void wait() {
    if (pending_.valid()) pending_.get();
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
  std::future<void> pending_;
};

}  // namespace mc
