/*
 * Recovers mean sizes by step from a text file. Each line is first split into a step after its
 * first # and a size text after its last =, then filtered by step, and only then is the size
 * converted. A line that fails at one of these stages is passed over, and a file that cannot be
 * opened gives an empty history.
 */
#include "output/growthhistory.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <string>

namespace mc {

std::optional<MeanSizeLine> meanSizeLine(std::string_view line) {
  const auto hash = line.find('#');
  if (hash == std::string_view::npos) return std::nullopt;
  std::size_t at = hash + 1;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  std::size_t end = at;
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  int32_t step = 0;
  const auto [stop, ec] = std::from_chars(line.data() + at, line.data() + end, step);
  // A step too large for int32_t sets ec, so the line is refused instead of yielding a wrong step.
  if (end == at || ec != std::errc() || stop != line.data() + end) return std::nullopt;
  const auto eq = line.rfind('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return MeanSizeLine{step, line.substr(eq + 1)};
}

namespace {

// The number a size text begins with, after blanks and a '+', rounded once to float.
std::optional<float> leadingSize(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  if (at < text.size() && text[at] == '+') ++at;
  float v = 0.0f;
  // from_chars accepts neither leading blanks nor a plus sign, hence the skipping above. Text
  // after the number is ignored: " +2.5 x" gives 2.5.
  const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), v);
  if (ec != std::errc() || end == text.data() + at) return std::nullopt;
  return v;
}

}  // namespace

std::vector<GrowthSample> readGrowthHistory(const PathMapper& paths, const std::string& name,
                                            int32_t upTo) {
  std::vector<GrowthSample> samples;
  std::ifstream in(paths.resolve(name));
  for (std::string text; std::getline(in, text);) {
    const auto line = meanSizeLine(text);
    if (!line || line->MCSTEP < 1 || line->MCSTEP > upTo) continue;
    if (const auto DAVG = leadingSize(line->size)) samples.push_back({line->MCSTEP, *DAVG});
  }
  return samples;
}

}  // namespace mc
