// Closes a routine's units when it leaves early through an error, so that the next
// call connects its files afresh instead of finding them open at an old position.
#pragma once

#include <array>
#include <initializer_list>

#include "platform/files.h"

namespace mc {

class CloseOnExit {
 public:
  CloseOnExit(Files& files, std::initializer_list<int> units) : files_(files) {
    for (int u : units)
      if (n_ < units_.size()) units_[n_++] = u;
  }
  ~CloseOnExit() {
    for (std::size_t i = 0; i < n_; ++i) {
      try {
        files_.close(units_[i]);
      } catch (const IoError&) {
        // Already on the way out with an error; that one is reported.
      }
    }
  }
  // Closes the units now, reporting a failure; nothing is left for the destructor.
  void close() {
    const std::size_t n = n_;
    n_ = 0;
    for (std::size_t i = 0; i < n; ++i) files_.close(units_[i]);
  }
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;

 private:
  Files& files_;
  std::array<int, 4> units_{};
  std::size_t n_ = 0;
};

}  // namespace mc
