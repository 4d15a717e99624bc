// The text window: the one place where a run reports its progress, line by line.
// The desktop program shows it in a scrolling text area; the batch run writes it to
// standard output; tests record it.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace mc {

class TextWindow {
 public:
  virtual ~TextWindow() = default;
  // Appends one whole line (without its line feed).
  virtual void writeLine(std::string_view line) = 0;
  // Removes every line shown so far.
  virtual void clear() = 0;
};

// Writes each line to standard output at once; clearing does nothing there.
class StdoutTextWindow final : public TextWindow {
 public:
  void writeLine(std::string_view line) override;
  void clear() override {}
};

// Keeps the lines in memory, for tests and for other windows to copy from.
class RecordingTextWindow final : public TextWindow {
 public:
  void writeLine(std::string_view line) override;
  void clear() override;
  std::vector<std::string> lines() const;
  int clears() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  int clears_ = 0;
};

}  // namespace mc
