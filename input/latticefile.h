// A lattice file named on the command line, read whole into memory and parsed: only a
// regular file is opened (a link is followed to what it names; a device, a pipe or a
// folder is refused before anything is read), and the digest of its bytes is kept so
// that a run can record what it started from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "input/latticeimage.h"

namespace mc {

// FILE or FILE:ARRAY as typed: the whole text when it names an existing file, else the
// part before the last ':' as the file and the rest as the array.
struct LatticeSource {
  std::filesystem::path file;
  std::string array;
  std::optional<int32_t> step;  // the step a collection gives the file, if it names none
};
LatticeSource latticeSource(std::string_view text);

// The files FILE stands for: those a VTK collection (.pvd) lists, in order, with their
// timesteps, or FILE itself. Throws as readLatticeFile does for a collection that
// cannot be read.
std::vector<LatticeSource> latticeSources(std::string_view text);

struct LatticeFile {
  LatticeImage image;
  std::string sha256;  // of the file's bytes, 64 hexadecimal digits
};

// Reads and parses the file: a checkpoint (its lattice, step and NQ) or VTK image data. Throws IoError naming the file when it cannot be read (or
// is no regular file), LatticeFormatError when its bytes are not a lattice.
LatticeFile readLatticeFile(const LatticeSource& source, int32_t maxSide);

}  // namespace mc
