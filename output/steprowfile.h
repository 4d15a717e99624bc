// A CSV file of one row per Monte Carlo step that a run writes as it goes (successes,
// energy): started with its header line, or, for a run going on from a checkpoint,
// with the rows of the earlier process up to a step kept; every row is flushed as it
// is written, so that a checkpoint never runs ahead of the rows on the disk. A file
// that cannot be written raises IoError naming it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace mc {

class StepRowFile {
 public:
  StepRowFile() = default;
  ~StepRowFile();
  StepRowFile(const StepRowFile&) = delete;
  StepRowFile& operator=(const StepRowFile&) = delete;

  // Replaces `path` (below `root`, not following links; an empty root: as the path
  // stands) by the header and the rows of the steps up to `keepThrough` the file holds
  // (none when keepThrough is negative), then opens it to append.
  void start(const std::filesystem::path& path, const std::filesystem::path& root, std::string_view header,
             int32_t keepThrough);
  bool open() const { return file_ != nullptr; }
  // One row, "STEP,VALUE".
  void write(int32_t step, std::string_view value);
  // Closes the file; a failed close raises IoError.
  void close();
  // Closes it on a failed run, keeping what was written.
  void abandon();

 private:
  [[noreturn]] void fail() const;
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
};

}  // namespace mc
