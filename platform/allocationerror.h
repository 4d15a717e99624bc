// A refused allocation, named: what was being allocated and how much, so that a run
// that cannot have its memory ends with a message saying so rather than a bare
// std::bad_alloc. Thrown in place of the std::bad_alloc it was caught from.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace mc {

class AllocationError : public std::runtime_error {
 public:
  // `what` as it reads after "for": "the lattice of 512 x 512 x 512 sites".
  AllocationError(const std::string& what, uint64_t bytes);
  uint64_t bytes() const { return bytes_; }

 private:
  uint64_t bytes_;
};

// "1.5 GiB", "12.0 MiB", "512 bytes": a size as the messages give it.
std::string sizeText(uint64_t bytes);

}  // namespace mc
