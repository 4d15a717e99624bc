// The working files through which the section analyses hand on their results: each is
// connected from its beginning and closed by the routine that uses it, and every record
// read back is checked, so that a missing, short or damaged file is reported by name.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/files.h"
#include "platform/freeform.h"

namespace mc {

inline constexpr std::string_view kBoundGrnsFile = "c:\\MC\\temp\\boundgrns.dat";
inline constexpr std::string_view kGrnNumFile = "c:\\MC\\temp\\grnnum.dat";
inline constexpr std::string_view kNoGrnsFile = "c:\\MC\\temp\\nogrns.dat";
inline constexpr std::string_view kSideFile = "c:\\MC\\temp\\side.dat";
inline constexpr std::string_view kCornersFile = "c:\\MC\\temp\\corners.dat";
inline constexpr std::string_view kAveNeigFile = "c:\\MC\\topol\\aveneig.dat";
inline constexpr std::string_view kPerimFile = "c:\\MC\\temp\\perim.dat";
inline constexpr std::string_view kRbyrFile = "c:\\MC\\temp\\rbyr.dat";
inline constexpr std::string_view kAvgEdgFile = "c:\\MC\\topol\\avgedg.dat";

// Connects `unit` to `name` and goes to the beginning of the file, also when the unit
// was still connected to it: a read starts at the first record, a write replaces the
// old contents.
Channel& connectFromStart(Files& files, int unit, std::string_view name);

// Closes the units of one routine's working files. close() closes them and reports a
// failure; if the routine leaves early (an error), the destructor closes whatever is
// still open, so that the next call starts afresh.
class WorkUnits {
 public:
  static constexpr std::size_t kMax = 9;
  WorkUnits(Files& files, std::initializer_list<int> units);
  ~WorkUnits();
  WorkUnits(const WorkUnits&) = delete;
  WorkUnits& operator=(const WorkUnits&) = delete;
  void close();

 private:
  Files& files_;
  std::array<int, kMax> units_{};
  std::size_t count_ = 0;
};

// Reads the records of one working file, item by item. A missing record, a missing
// item or an item that is not a number raises IoError naming the file, the record and
// the item.
class RecordScanner {
 public:
  explicit RecordScanner(Channel& channel) : channel_(channel) {}
  // Goes on to the next record; `what` (and `number`, when given) name it in the
  // message when it is missing. Nothing is built unless the record is missing.
  void next(std::string_view what, int32_t number = 0);
  int32_t integer(std::string_view what);
  float real(std::string_view what);
  // Back to the first record of the file.
  void rewind();
  int32_t recordNumber() const { return record_; }
  const Channel& channel() const { return channel_; }

 private:
  std::string_view item(std::string_view what);
  [[noreturn]] void fail(std::string_view what, std::string_view problem) const;

  Channel& channel_;
  ItemReader items_{std::string_view{}};
  int32_t record_ = 0;
};

}  // namespace mc
