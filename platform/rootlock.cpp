/*
 * Opens the lock file through the path mapper, takes a non-blocking flock on it and writes the
 * process id into it. The open descriptor then passes to the returned RootLock, whose destructor
 * closes it and so drops the lock. A refused caller reads the id back through its own descriptor.
 */
#include "platform/rootlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace mc {

namespace {

// The process id written in the lock file, when it reads as one.
std::string holderOf(int fd) {
  char buf[32] = {};
  const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  // An empty file, as when the holder has locked but not yet written its id, gives no id, and the
  // message then omits the process.
  if (n <= 0) return {};
  std::string text(buf, static_cast<std::size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return {};
  return text;
}

}  // namespace

std::optional<RootLock> RootLock::acquire(const PathMapper& paths, std::string& error) {
  const std::filesystem::path file = paths.resolve(kName, true);
  const std::string root = paths.root().string();
  std::string problem;
  const int fd = paths.open(file, O_RDWR | O_CREAT, problem);
  if (fd < 0) {
    error = "cannot lock the root folder " + root + ": " +
            (problem.rfind(file.string(), 0) == 0 ? problem : file.string() + ": " + problem);
    return std::nullopt;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) {
      const std::string pid = holderOf(fd);
      error = "the root folder " + root + " is in use by another run" +
              (pid.empty() ? std::string() : " (process " + pid + ")");
    } else {
      error = "cannot lock the root folder " + root + ": " + std::strerror(err);
    }
    ::close(fd);
    return std::nullopt;
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  // Emptied first: "99\n" written over "12345\n" would leave "99\n45\n", which holderOf rejects.
  if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    // The lock holds without the id; a refused run just cannot name the holder.
  }
  return RootLock(fd);
}

RootLock::~RootLock() {
  // A moved-from lock holds -1 and closes nothing.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace mc
