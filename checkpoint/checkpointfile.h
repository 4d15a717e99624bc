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
// Folders are opened below `root` without following links, as replaceFile does, and the
// aside file is made anew.
void writeCheckpointFile(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         const std::string& name, const std::filesystem::path& root = {});

// The same with the bytes from `produce`, which hands them to the sink in order; they go
// to the file through a small buffer, so a big lattice is not held twice in memory.
void writeCheckpointFile(const std::filesystem::path& path,
                         const std::function<void(const ByteSink&)>& produce,
                         const std::string& name, const std::filesystem::path& root = {});

// The whole file; IoError naming `name` and the system's reason when it cannot be read.
std::vector<uint8_t> readCheckpointFile(const std::filesystem::path& path, const std::string& name);

// A checkpoint file mapped read-only into memory while the object lives: its bytes are
// the file's pages, so even a big lattice is read without a copy in the process. The
// mapping holds the file it was made of, even when a newer checkpoint is renamed over
// its name.
class MappedCheckpoint {
 public:
  // IoError naming `name` and the system's reason when the file cannot be mapped.
  MappedCheckpoint(const std::filesystem::path& path, const std::string& name);
  ~MappedCheckpoint();
  MappedCheckpoint(const MappedCheckpoint&) = delete;
  MappedCheckpoint& operator=(const MappedCheckpoint&) = delete;
  std::span<const uint8_t> bytes() const { return {data_, size_}; }
  // The file as the program names it in messages.
  const std::string& name() const { return name_; }
  // Gives the pages of the bytes [0, end) back (they stay in the page cache and are
  // read again when touched), so that reading the file does not add it to the process.
  void release(std::size_t end) const { release(0, end); }
  // The same for the pages from the one holding `begin` to the last whole one before
  // `end`, for a pass that gives back what it has left behind as it goes.
  void release(std::size_t begin, std::size_t end) const;

 private:
  std::string name_;
  const uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
};

// Reads and decodes; a file that cannot be read, or is not a usable checkpoint, raises
// IoError whose reason says what is wrong. Without `withCells` the cells are checked but
// not kept (see decodeCheckpoint).
Checkpoint loadCheckpoint(const std::filesystem::path& path, const std::string& name,
                          bool withCells = true);

}  // namespace mc
