/*
 * Turns a run's parameter record into NAME=VALUE text, reads such text back and finds the first
 * setting in which two records differ. parseParamsText passes each line through paramsLineSetting,
 * which undoes the quoting of paramsFileValue, and sorts the result into the seed, engine and
 * boundary fields or the settings list. Repeated names stay in that list, and both settingValue
 * and firstDifference let the last one count.
 */
#include "ensemble/runparamsfile.h"

#include <cctype>
#include <charconv>
#include <map>

#include "model/checkrunparams.h"
#include "platform/shortesttext.h"
#include "platform/textcase.h"

namespace mc {

namespace {

constexpr std::string_view kSeedComment = "# seed ";
constexpr std::string_view kEngineComment = "# engine ";
constexpr std::string_view kBoundaryComment = "# boundary ";



// Numbers are compared as the 32-bit reals they are read as ("100" and "100.0" agree);
// anything else as text.
bool sameValue(const std::string& a, const std::string& b) {
  // Equal texts agree before any number is read, so "nan" matches itself, which the comparison of
  // reals below would deny.
  if (a == b) return true;
  float x = 0, y = 0;
  auto [ea, ca] = std::from_chars(a.data(), a.data() + a.size(), x);
  auto [eb, cb] = std::from_chars(b.data(), b.data() + b.size(), y);
  // Both numbers must reach the end of their texts: from_chars reads 100 from "100 K" too, but
  // that still differs from "100".
  return !a.empty() && !b.empty() && ca == std::errc() && cb == std::errc() &&
         ea == a.data() + a.size() && eb == b.data() + b.size() && x == y;
}

}  // namespace

// For example, a#b"c becomes "a#b""c", which paramsLineSetting turns back into a#b"c.
std::string paramsFileValue(std::string_view name) {
  if (name.find_first_of("#\"") == std::string_view::npos) return std::string(name);
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string paramsLineSetting(std::string_view line) {
  const auto hash = line.find('#');
  const auto eq = line.find('=');
  // An '=' behind the first '#' is part of a comment: # A="x" skips the quoted reading and ends as
  // "".
  if (eq != std::string_view::npos && (hash == std::string_view::npos || eq < hash)) {
    std::size_t i = eq + 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] == '"') {
      std::string value;
      for (std::size_t k = i + 1; k < line.size(); ++k) {
        if (line[k] != '"') {
          value += line[k];
        } else if (k + 1 < line.size() && line[k + 1] == '"') {
          // A doubled quote adds one quote to the value, and k steps over the second so that it is
          // not taken for the closing one.
          value += '"';
          ++k;
        } else {
          // The closing quote: only blanks and a comment may follow it.
          std::string_view rest = line.substr(k + 1);
          if (const auto h = rest.find('#'); h != std::string_view::npos) rest = rest.substr(0, h);
          // Leaves the loop for the plain reading at the end, so A="b"c comes back whole, with its
          // quotes.
          if (!trimSpace(rest).empty()) break;
          return std::string(trimSpace(line.substr(0, eq))) + "=" + value;
        }
      }
      // No closing quote, or text after it: read as a line without quotes.
    }
  }
  return std::string(trimSpace(hash == std::string_view::npos ? line : line.substr(0, hash)));
}

std::string runParamsText(const RunParams& p,
                          const std::vector<std::pair<std::string, std::string>>& keys,
                          std::string_view comments) {
  std::string out(comments);
  for (const auto& [name, value] : keys) out += name + "=" + value + "\n";
  for (int i = 1; i <= 13; ++i) out += std::string(paramName(i)) + "=" + shortestText(p.param(i)) + "\n";
  for (int i = 1; i <= 6; ++i) out += "IPLANE" + std::to_string(i) + "=" + std::to_string(p.iplane(i)) + "\n";
  // An empty name gets no line, so settingValue on the parsed text finds nothing rather than an
  // empty value.
  for (int slot = 4; slot <= 16; ++slot)
    if (!p.fname(slot).empty()) out += "FNAME" + std::to_string(slot) + "=" + paramsFileValue(p.fname(slot)) + "\n";
  return out;
}

ParamsFile parseParamsText(std::string_view text) {
  ParamsFile f;
  // The whole text must be a number that fits 32 unsigned bits; otherwise f.seed keeps what an
  // earlier line gave it. The kT comment below is held to the same whole-text rule.
  auto readSeed = [&](std::string_view digits) {
    digits = trimSpace(digits);
    uint32_t s = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), s);
    if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty()) f.seed = s;
  };
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // Without a further newline the line has taken all that was left, and the empty view ends the
    // loop.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // The comment forms are matched on the raw line, because paramsLineSetting cuts everything
    // from '#' on. Comments and keys write the same fields, so whichever stands later in the file
    // wins.
    if (line.substr(0, kSeedComment.size()) == kSeedComment) readSeed(line.substr(kSeedComment.size()));
    if (line.substr(0, kEngineComment.size()) == kEngineComment)
      f.engine = std::string(trimSpace(line.substr(kEngineComment.size())));
    if (line.substr(0, kReducedTemperatureComment.size()) == kReducedTemperatureComment) {
      const std::string_view v = trimSpace(line.substr(kReducedTemperatureComment.size()));
      double kT = 0;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), kT);
      if (ec == std::errc() && end == v.data() + v.size() && !v.empty()) f.kT = kT;
    }
    if (line.substr(0, kBoundaryComment.size()) == kBoundaryComment)
      f.boundary = std::string(trimSpace(line.substr(kBoundaryComment.size())));
    const std::string setting = paramsLineSetting(line);
    // The view now points into `setting`, which lives to the end of this turn of the loop; name
    // and value are copied out of it before then.
    line = setting;
    const auto eq = line.find('=');
    if (line.empty() || eq == std::string_view::npos || eq == 0) continue;
    std::string name = upperCase(trimSpace(line.substr(0, eq)));
    std::string value(trimSpace(line.substr(eq + 1)));
    if (name == kSeedKey) readSeed(value);
    else if (name == kEngineKey) f.engine = value;
    else if (name == kBoundaryKey) f.boundary = value;
    else f.settings.emplace_back(std::move(name), std::move(value));
  }
  return f;
}

// For a parsed file, SEED, ENGINE and BOUNDARY give nothing here, since parseParamsText keeps them
// out of the settings.
std::optional<std::string> settingValue(const ParamsFile& f, std::string_view name) {
  const std::string key = upperCase(name);
  std::optional<std::string> v;
  for (const auto& [n, value] : f.settings)
    if (n == key) v = value;  // the last one counts, as with --params
  return v;
}

// Neither the seed nor kT is compared, as both sit in fields of their own that this function does
// not read.
std::optional<ParamDifference> firstDifference(const ParamsFile& a, const ParamsFile& b,
                                               const ParamComparison& compare) {
  if (a.engine != b.engine) return ParamDifference{"engine", a.engine, b.engine};
  if (a.boundary != b.boundary) return ParamDifference{"boundary", a.boundary, b.boundary};
  // The maps give each name its last value, while the loops below walk the vectors to keep file
  // order in what is reported.
  std::map<std::string, std::string> ma, mb;
  for (const auto& [n, v] : a.settings) ma[n] = v;
  for (const auto& [n, v] : b.settings) mb[n] = v;
  auto valueIn = [&](const std::map<std::string, std::string>& m, const std::string& n) -> std::string {
    if (auto it = m.find(n); it != m.end()) return it->second;
    // A name missing from both the file and `absentAs` counts as "", so it differs from 100 but
    // agrees with a setting whose value is empty.
    if (auto it = compare.absentAs.find(n); it != compare.absentAs.end()) return it->second;
    return {};
  };
  // In the first file's order, then what only the second has.
  for (const auto& [n, v] : a.settings) {
    if (compare.ignored.contains(n)) continue;
    const std::string mine = valueIn(ma, n), other = valueIn(mb, n);
    if (!sameValue(mine, other)) return ParamDifference{n, mine, other};
  }
  for (const auto& [n, v] : b.settings) {
    // Names that the first file holds were already compared in the loop above. What remains is
    // only in the second, so `mine` is its `absentAs` value or "".
    if (ma.count(n) || compare.ignored.contains(n)) continue;
    const std::string mine = valueIn(ma, n);
    if (!sameValue(mine, mb[n])) return ParamDifference{n, mine, mb[n]};
  }
  return std::nullopt;
}

}  // namespace mc
