/*
 * Turns the results of an output step into CSV text and file names; nothing here opens a file. The
 * put() overloads append numbers with std::to_chars, which ignores the locale, so a decimal comma
 * can't split a field. Fields follow the order of the header constants, so a column changed in one
 * must be changed in the other. The functions that fill a caller's string clear it first, while
 * the summary line comes without its header.
 */
#include "grains/grainfiles.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace mc {

namespace {

// Callers widen int32_t values explicitly, since a plain int32_t would convert equally well to
// int64_t or double and make the call ambiguous.
void put(std::string& out, int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, end);
}

// Six significant digits, nothing for a value that does not exist.
void put(std::string& out, double v) {
  if (!std::isfinite(v)) return;
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  (void)ec;
  out.append(buf, end);
}

std::string stepName(const char* stem, int32_t step) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s\\%s_%04d.csv", kGrainFolder, stem, static_cast<int>(step));
  return buf;
}

}  // namespace

std::string grainTableFileName(int32_t step) { return stepName("grains", step); }
std::string grainDistributionsFileName(int32_t step) { return stepName("distributions", step); }
std::string grainVnmFileName(int32_t step) { return stepName("vnm", step); }

void grainTableText(const std::vector<Grain>& table, const TextSink& sink) {
  // Handed out some 4096 grains at a time: the text of a table of millions of small
  // grains is larger than the table itself.
  constexpr std::size_t kGrainsAPiece = 4096;
  std::string out;
  out.reserve(kGrainsAPiece * 64 + 64);
  out += kGrainTableHeader;
  out += '\n';
  for (std::size_t a = 1; a < table.size(); ++a) {
    const Grain& g = table[a];
    put(out, static_cast<int64_t>(a));
    out += ',';
    put(out, static_cast<int64_t>(g.orientation));
    out += ',';
    put(out, static_cast<int64_t>(g.volume));
    out += ',';
    put(out, static_cast<int64_t>(g.faces));
    out += ',';
    put(out, g.area);
    out += ',';
    put(out, g.cx);
    out += ',';
    put(out, g.cy);
    out += ',';
    put(out, g.cz);
    out += g.touchesBox ? ",1\n" : ",0\n";
    // The string is reused after each call, so the sink must consume the piece before it returns;
    // clear() keeps the reserved capacity.
    if (a % kGrainsAPiece == 0) {
      sink(out);
      out.clear();
    }
  }
  // After exactly 4096 grains nothing is left to send here. A table without grains still sends its
  // header.
  if (!out.empty()) sink(out);
}

void grainTableText(const std::vector<Grain>& table, std::string& out) {
  out.clear();
  grainTableText(table, [&out](std::string_view piece) { out += piece; });
}

void grainDistributionsText(const GrainDistributions& d, std::string& out) {
  out.clear();
  out += kGrainDistributionsHeader;
  out += '\n';
  for (int j = 0; j < kRadiusClasses; ++j) {
    out += "radius,";
    // Six digits hide the rounding of the product: 3 * 0.1 prints as 0.3.
    put(out, j * kRadiusClassWidth);
    out += ',';
    // The last class is open above, so its row starts at 3.9 and has no upper bound.
    if (j + 1 < kRadiusClasses) put(out, (j + 1) * kRadiusClassWidth);
    out += ',';
    put(out, d.radiusCount[j]);
    out += ',';
    put(out, d.radiusFrequency[j]);
    out += ',';
    put(out, d.hillert[j]);
    out += '\n';
  }
  for (int f = 1; f <= kFaceClasses; ++f) {
    out += "faces,";
    put(out, static_cast<int64_t>(f));
    out += ',';
    if (f < kFaceClasses) put(out, static_cast<int64_t>(f));
    out += ',';
    put(out, d.faceCount[f]);
    out += ',';
    put(out, d.faceFrequency[f]);
    // The trailing comma leaves the hillert column empty, keeping six fields in each row.
    out += ",\n";
  }
}

void grainVnmText(const std::vector<VnmRow>& rows, std::string& out) {
  out.clear();
  out += kGrainVnmHeader;
  out += '\n';
  for (const VnmRow& r : rows) {
    put(out, static_cast<int64_t>(r.faces));
    out += ',';
    put(out, r.grains);
    out += ',';
    put(out, r.meanRate);
    out += '\n';
  }
}

std::string grainSummaryLine(const GrainSummary& s) {
  std::string out;
  put(out, static_cast<int64_t>(s.step));
  out += ',';
  put(out, static_cast<int64_t>(s.grains));
  out += ',';
  put(out, static_cast<int64_t>(s.interior));
  for (double v : {s.meanVolume, s.meanRadius, s.meanFaces, s.radiusMoment2, s.singleSiteFraction}) {
    out += ',';
    put(out, v);
  }
  out += ',';
  put(out, static_cast<int64_t>(s.tracked));
  out += ',';
  put(out, s.vnmK);
  out += ',';
  put(out, s.vnmF0);
  out += '\n';
  return out;
}

}  // namespace mc
