#include "topology/workfile.h"

#include <string>

namespace mc {

Channel& connectFromStart(Files& files, int unit, std::string_view name) {
  Channel& ch = files.connect(unit, name);
  ch.rewind();
  return ch;
}

WorkUnits::WorkUnits(Files& files, std::initializer_list<int> units) : files_(files) {
  for (int u : units)
    if (count_ < kMax) units_[count_++] = u;
}

WorkUnits::~WorkUnits() {
  for (std::size_t i = 0; i < count_; ++i) {
    try {
      files_.close(units_[i]);
    } catch (...) {
      // Leaving because of an earlier error: that error is the one to report.
    }
  }
}

void WorkUnits::close() {
  const std::size_t n = count_;
  count_ = 0;
  for (std::size_t i = 0; i < n; ++i) files_.close(units_[i]);
}

void RecordScanner::next(std::string_view what, int32_t number) {
  std::string_view line;
  if (!channel_.readLine(line)) {
    std::string item(what);
    if (number != 0) item += " " + std::to_string(number);
    throw IoError(channel_.name(), "the file ends before " + item);
  }
  ++record_;
  items_ = ItemReader(line);
}

void RecordScanner::rewind() {
  channel_.rewind();
  record_ = 0;
  items_ = ItemReader(std::string_view{});
}

std::string_view RecordScanner::item(std::string_view what) {
  const auto it = items_.next();
  if (!it) fail(what, "is missing");
  return *it;
}

int32_t RecordScanner::integer(std::string_view what) {
  const std::string_view s = item(what);
  const auto v = parseInteger(s);
  if (!v) fail(what, "is not an integer: \"" + std::string(s) + "\"");
  return *v;
}

float RecordScanner::real(std::string_view what) {
  const std::string_view s = item(what);
  const auto v = parseReal(s);
  if (!v) fail(what, "is not a number: \"" + std::string(s) + "\"");
  return *v;
}

void RecordScanner::fail(std::string_view what, std::string_view problem) const {
  throw IoError(channel_.name(), "record " + std::to_string(record_) + ": " +
                                     std::string(what) + " " + std::string(problem));
}

}  // namespace mc
