/*
 * Blocks the stop signals and lets a watcher thread collect them through a descriptor, keeping the
 * first and setting the attached run's flag.
 */
#include "app/signalwatch.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>

namespace mc {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&set, s);
  return set;
}

SignalWatch::SignalWatch() {
  set_ = stopSignals();
  // Must precede the thread's start, since a new thread inherits this mask.
  pthread_sigmask(SIG_BLOCK, &set_, &old_);
  sigFd_ = signalfd(-1, &set_, SFD_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_CLOEXEC);
  if (sigFd_ < 0 || wakeFd_ < 0) return;  // no watcher: signals stay held back
  watcher_ = std::thread([this] {
    pollfd fds[2] = {{sigFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      signalfd_siginfo info;
      if (fds[0].revents && read(sigFd_, &info, sizeof info) == sizeof info) {
        int none = 0;
        signal_.compare_exchange_strong(none, static_cast<int>(info.ssi_signo));
        // The signal is recorded before the lock is taken, while attach sets stop_ before it reads
        // signal_; whichever side comes second sets the flag.
        std::lock_guard lock(mutex_);
        if (stop_) stop_->store(true);
      }
    }
  });
}

SignalWatch::~SignalWatch() {
  if (watcher_.joinable()) {
    const uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) < 0) {
      // The watcher cannot be told; it is joined below all the same.
    }
    // Joined before the descriptors it polls are closed.
    watcher_.join();
  }
  if (sigFd_ >= 0) close(sigFd_);
  if (wakeFd_ >= 0) close(wakeFd_);
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

void SignalWatch::attach(std::atomic<bool>* stop) {
  std::lock_guard lock(mutex_);
  stop_ = stop;
  if (stop_ && signal_.load() != 0) stop_->store(true);
}

}  // namespace mc
