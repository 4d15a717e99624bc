// Small text helpers for names and settings typed by users: a copy in upper case and a
// view without surrounding white space. ASCII rules only, whatever the locale.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace mc {

inline std::string upperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

inline std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace mc
