// The checkpoint on disk. Writing goes to a file beside the target, forced to the disk
// and renamed over it, so the target always holds either the previous checkpoint or
// the new one whole, whenever the process dies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "checkpoint/checkpoint.h"

namespace mc {

// Replaces `path` by `bytes` (aside, fsync, rename, fsync of the folder). `name` is the
// file as the program names it in an IoError.
void writeCheckpointFile(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         const std::string& name);

// The same with the bytes from `produce`, which hands them to the sink in order; they go
// to the file through a small buffer, so a big lattice is not held twice in memory.
void writeCheckpointFile(const std::filesystem::path& path,
                         const std::function<void(const ByteSink&)>& produce,
                         const std::string& name);

// The whole file; IoError naming `name` and the system's reason when it cannot be read.
std::vector<uint8_t> readCheckpointFile(const std::filesystem::path& path, const std::string& name);

// Reads and decodes; a file that cannot be read, or is not a usable checkpoint, raises
// IoError whose reason says what is wrong.
Checkpoint loadCheckpoint(const std::filesystem::path& path, const std::string& name);

}  // namespace mc
