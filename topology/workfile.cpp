/*
 * Connects working files at their start, closes groups of units, and reads records item by item
 * with errors that name the file. A WorkUnits closes its units when it goes out of scope and
 * swallows failures, whereas its close() lets them through. With a RecordScanner, next() must load
 * a record before integer() or real() can take its items from left to right.
 */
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
    // The try sits inside the loop so that one failing close does not keep the later units from
    // being closed.
    try {
      files_.close(units_[i]);
    } catch (...) {
      // Leaving because of an earlier error: that error is the one to report.
    }
  }
}

void WorkUnits::close() {
  const std::size_t n = count_;
  // Zeroed before the closing starts, so the destructor finds nothing left to close even if a
  // close here throws.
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

namespace {

// The usual integer item, a few digits with an optional minus sign, converted directly;
// every other form is left to parseInteger.
bool plainInteger(std::string_view s, int32_t& v) {
  std::size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
  // Nine digits reach at most 999999999, which fits int32_t, so the loop below cannot overflow;
  // empty text and a lone minus sign are refused.
  if (s.size() == i || s.size() - i > 9) return false;
  int32_t x = 0;
  for (std::size_t k = i; k < s.size(); ++k) {
    // Characters below '0' wrap round to large unsigned values, so the one test d > 9 turns them
    // away too.
    const unsigned d = static_cast<unsigned char>(s[k]) - '0';
    if (d > 9) return false;
    x = x * 10 + static_cast<int32_t>(d);
  }
  v = i ? -x : x;
  return true;
}

}  // namespace

int32_t RecordScanner::integer(std::string_view what) {
  const std::string_view s = item(what);
  int32_t quick = 0;
  if (plainInteger(s, quick)) return quick;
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
