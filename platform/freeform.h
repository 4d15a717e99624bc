// Free-form (list-directed) text records, the format of every file and window line.
// Writing: a record starts with one blank; a text is copied as it is; an integer is
// right-aligned in 12 columns; a 32-bit real takes 15 columns, right-aligned, with 7
// significant digits: fixed notation for 0.1 <= |x| < 1e7 ("0.2000000", "100.0000",
// "1234567."), otherwise "d.dddddde+XX"-style with a two-digit exponent ("1.000000E-06",
// "2.000000E+19"); zero is "0.0000000". Reading: items are separated by any number of
// blanks and at most one comma; reals read back give the float nearest the decimal text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mc {

// One output record, built in a fixed buffer (no allocation).
class Record {
 public:
  static constexpr std::size_t kCapacity = 512;

  Record() { clear(); }
  // Starts a new record: just the leading blank.
  Record& clear();
  Record& text(std::string_view s);
  Record& integer(int64_t v);  // 12 columns
  Record& real(float v);       // 15 columns
  // The record as built so far, without a line feed.
  std::string_view view() const { return {buf_.data(), len_}; }

 private:
  std::array<char, kCapacity> buf_;
  std::size_t len_ = 0;
};

// The fields alone (no leading blank), for callers composing their own lines.
std::string formatInteger(int64_t v);  // 12 columns
std::string formatReal(float v);       // 15 columns

// The value a free-form read gives back for the real `v` as a record writes it (seven
// significant digits): what a routine gets that reads `v` from a file another wrote.
float readBackReal(float v);

// Splits a free-form line into items. next() skips blanks and one comma.
class ItemReader {
 public:
  explicit ItemReader(std::string_view line) : rest_(line) {}
  // The next item, or nothing when the line is used up.
  std::optional<std::string_view> next();
  bool empty() const;

 private:
  std::string_view rest_;
};

// Conversion of one item, by the free-form rules: an integer is a whole number
// ("+12", "-3"); a real is any usual number form ("100", "0.8", "40e-6", "2.0e19",
// "1.5d3"). Nothing is accepted after the number inside the item.
std::optional<int32_t> parseInteger(std::string_view item);
std::optional<float> parseReal(std::string_view item);

// The first item of a dialog or option text, as a number or as a file name.
// A file name is the characters up to the first blank or comma (leading blanks
// skipped), at most 60 characters.
std::optional<int32_t> firstInteger(std::string_view text);
std::optional<float> firstReal(std::string_view text);
std::string firstName(std::string_view text);

}  // namespace mc
