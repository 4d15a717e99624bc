// The data sets of a VTK collection file (.pvd), in the order it lists them: each one's
// file name as written (relative to the collection's folder unless absolute) and its
// timestep when that is a whole number, so that a run's lattice files read back with
// the steps they were written at. Throws LatticeFormatError for anything else.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mc {

struct CollectionEntry {
  std::string file;
  std::optional<int32_t> step;
};

// Whether the bytes begin as a collection file (a VTKFile of type Collection).
bool looksLikeCollection(std::span<const uint8_t> bytes);

std::vector<CollectionEntry> parseCollection(std::span<const uint8_t> bytes);

}  // namespace mc
