/*
 * Writes progress lines to standard output, or keeps them in memory behind a mutex, so one thread
 * can report while another reads.
 */
#include "platform/textwindow.h"

#include <cstdio>

namespace mc {

void StdoutTextWindow::writeLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

void RecordingTextWindow::writeLine(std::string_view line) {
  std::lock_guard lock(mutex_);
  lines_.emplace_back(line);
}

void RecordingTextWindow::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
  ++clears_;
}

std::vector<std::string> RecordingTextWindow::lines() const {
  std::lock_guard lock(mutex_);
  // Copied under the lock; later writes do not change the caller's list.
  return lines_;
}

int RecordingTextWindow::clears() const {
  std::lock_guard lock(mutex_);
  return clears_;
}

}  // namespace mc
