// The shortest decimal text of a real that reads back to the same value (the shortest
// form of std::to_chars), for records and messages that must repeat a value exactly.
// Invariant: parsing the text as the same type gives the value bit for bit.
#pragma once

#include <charconv>
#include <string>

namespace mc {

inline std::string shortestText(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

inline std::string shortestText(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace mc
