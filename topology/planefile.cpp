#include "topology/planefile.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <string>

#include "platform/freeform.h"

namespace mc {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Consumes `word` (ignoring letter case) after optional blanks.
bool take(std::string_view& s, std::string_view word) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  if (s.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) !=
        std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  s.remove_prefix(word.size());
  return true;
}

std::optional<int32_t> takeInteger(std::string_view& s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  std::size_t n = 0;
  while (n < s.size() && (std::isdigit(static_cast<unsigned char>(s[n])) ||
                          (n == 0 && (s[n] == '+' || s[n] == '-'))))
    ++n;
  auto v = parseInteger(s.substr(0, n));
  if (v) s.remove_prefix(n);
  return v;
}

std::string lineNo(int64_t n) { return "line " + std::to_string(n) + ": "; }

}  // namespace

std::optional<SectionSize> parseZoneLine(std::string_view line) {
  std::string_view s = line;
  if (!take(s, "Zone") || !take(s, "I=")) return std::nullopt;
  auto a = takeInteger(s);
  if (!a || !take(s, ",") || !take(s, "J=")) return std::nullopt;
  auto b = takeInteger(s);
  if (!b) return std::nullopt;
  return SectionSize{*b, *a};
}

namespace {

// A record as the snapshot writer makes it: a blank, then four fields of 12 columns,
// each blanks, an optional minus sign and one to nine digits. Sets the fourth value;
// false for any other form (which the general reading below then judges).
bool writtenPlaneRecord(std::string_view line, int32_t& value) {
  if (line.size() != 49 || line[0] != ' ') return false;
  const char* f = line.data() + 1;
  int32_t v = 0;
  for (int i = 0; i < 4; ++i, f += 12) {
    int k = 0;
    while (k < 12 && f[k] == ' ') ++k;
    const bool negative = k < 12 && f[k] == '-';
    if (negative) ++k;
    if (k < 3 || k == 12) return false;  // no digit, or more than nine
    v = 0;
    for (; k < 12; ++k) {
      const unsigned d = static_cast<unsigned char>(f[k]) - '0';
      if (d > 9) return false;
      v = v * 10 + static_cast<int32_t>(d);
    }
    if (negative) v = -v;
  }
  value = v;
  return true;
}

}  // namespace

std::optional<int32_t> parsePlaneRecord(std::string_view line) {
  if (int32_t v = 0; writtenPlaneRecord(line, v)) return v;
  // Four whole numbers separated by blanks (and at most one comma); anything after the
  // fourth is ignored, as a free-form read of four values does.
  const char* p = line.data();
  const char* const e = p + line.size();
  int32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    // The writer right-aligns each number in 12 columns: skip blanks eight at a time.
    while (e - p >= 8 && std::memcmp(p, "        ", 8) == 0) p += 8;
    while (p < e && isBlank(*p)) ++p;
    if (i > 0 && p < e && *p == ',') {
      ++p;
      while (p < e && isBlank(*p)) ++p;
    }
    if (p < e && *p == '+' && ++p < e && *p == '-') return std::nullopt;
    auto [end, ec] = std::from_chars(p, e, v);
    if (ec != std::errc() || (end < e && !isBlank(*end) && *end != ',')) return std::nullopt;
    p = end;
  }
  return v;
}

namespace {

// The header, zone line and records from `nextLine` (false at the end of the file);
// errors name the file `name`.
template <class NextLine>
SectionSize readPlaneLines(NextLine&& nextLine, const std::string& name, Section& IQSEC) {
  std::string_view line;
  auto fail = [&](const std::string& reason) -> IoError { return IoError(name, reason); };
  if (!nextLine(line)) throw fail(lineNo(1) + "unexpected end of file, header expected");
  if (!nextLine(line)) throw fail(lineNo(2) + "unexpected end of file, zone line expected");
  const auto size = parseZoneLine(line);
  if (!size) throw fail(lineNo(2) + "expected a zone line \"Zone I=a,J=b,K=1,F=POINT\"");
  const bool fixed = !IQSEC.fitted;
  const int32_t rows = IQSEC.side, columns = IQSEC.columns;
  if (!IQSEC.fit(size->NX, size->NY))
    throw fail(lineNo(2) + "zone of " + std::to_string(size->NY) + " x " +
               std::to_string(size->NX) + " points is outside " +
               (!fixed ? "the " + std::to_string(IQSEC.v.size()) + " points of the section tables"
                : rows == columns
                    ? "1.." + std::to_string(rows) + " per side"
                    : "1.." + std::to_string(columns) + " x 1.." + std::to_string(rows)));
  int64_t n = 2;
  for (int32_t P = 1; P <= size->NX; ++P)
    for (int32_t Q = 1; Q <= size->NY; ++Q) {
      ++n;
      if (!nextLine(line))
        throw fail(lineNo(n) + "unexpected end of file, " +
                   std::to_string(size->NX * size->NY) + " data records expected");
      const auto iq = parsePlaneRecord(line);
      if (!iq) throw fail(lineNo(n) + "expected four integers");
      IQSEC(P, Q) = *iq;
    }
  return *size;
}

}  // namespace

SectionSize readPlaneFile(Channel& in, Section& IQSEC) {
  return readPlaneLines([&](std::string_view& line) { return in.readLine(line); }, in.name(),
                        IQSEC);
}

}  // namespace mc
