// An exclusive hold on a run's root folder for as long as the run lasts, so that two
// runs never mix their files: an advisory lock on a file in the root's MC folder,
// which the system releases on any exit of the process, kill -9 included. The file
// holds the process id of the holder, for the message of a run that is refused.
#pragma once

#include <optional>
#include <string>

#include "platform/files.h"

namespace mc {

class RootLock {
 public:
  // The name of the lock file below the root.
  static constexpr const char* kName = "c:\\MC\\mcgrain.lock";

  // Takes the lock, creating the MC folder and the file when missing. Nothing, with
  // `error` set to one line, when another process holds it or it cannot be taken.
  static std::optional<RootLock> acquire(const PathMapper& paths, std::string& error);

  RootLock(RootLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  RootLock& operator=(RootLock&&) = delete;
  RootLock(const RootLock&) = delete;
  ~RootLock();

 private:
  explicit RootLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace mc
