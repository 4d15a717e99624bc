/*
 * Flushes std::cout before stdout, then checks both for errors.
 */
#include "platform/standardoutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace mc {

std::string flushStandardOutput() {
  // Cleared so that an older error is not reported here.
  errno = 0;
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !std::ferror(stdout) && std::cout.good()) return {};
  return error != 0 ? std::strerror(error) : "a write failed";
}

}  // namespace mc
