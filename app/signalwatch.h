// The stop signals of a headless run (interrupt, termination, a closed terminal, a
// SIGPIPE), taken by a watching thread from the moment the watch is made, so that none
// is lost or left to its default action while the run's inputs are opened and checked.
// While a run is attached, a signal asks it to end after its current step.
#pragma once

#include <signal.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace mc {

// The signals that stop a headless run.
sigset_t stopSignals();

class SignalWatch {
 public:
  // Blocks the stop signals in the calling thread (and the threads it starts later) and
  // starts watching; without a signalfd the signals stay held back.
  SignalWatch();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // The first signal taken, 0 while none was.
  int signal() const { return signal_.load(); }
  // From now on a signal sets `stop` too, at once when one was taken already; nullptr
  // detaches (before `stop` goes away).
  void attach(std::atomic<bool>* stop);

 private:
  std::atomic<int> signal_{0};
  std::mutex mutex_;  // guards stop_ against a signal taken while it is changed
  std::atomic<bool>* stop_ = nullptr;
  sigset_t set_{}, old_{};
  int sigFd_ = -1, wakeFd_ = -1;
  std::thread watcher_;
};

}  // namespace mc
