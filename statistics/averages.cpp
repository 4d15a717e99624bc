/*
 * Collects the perimeter, size ratios and side counts of an output step's sections as running
 * sums, and appends their means to three result files. startAnalysis clears the sums, each section
 * is then added either from its working files (addSection) or from memory (addSectionResults), and
 * writeResults divides by kSections. The sums live in the caller's AnalysisTables, so these three
 * phases have to run in that order.
 */
#include "statistics/averages.h"

#include <stdexcept>
#include <string>

#include "model/units.h"
#include "platform/freeform.h"
#include "platform/tally.h"
#include "topology/workfile.h"

namespace mc {

void writeAnalysisHeader(TextWindow& window) {
  Record rec;
  window.writeLine(rec.clear().view());
  window.writeLine(rec.clear().text("Mcstep").text("  Total number of grains").view());
}

void connectResultFiles(const RunParams& params, Files& files) {
  files.connect(unit::kPerimeter, params.fname(slot::kPerimeter));
  files.connect(unit::kGsDist, params.fname(slot::kGsDist));
  files.connect(unit::kNoSides, params.fname(slot::kNoSides));
}

int32_t outputInterval(const RunParams& params) { return integerForm(params.param(kNOUTPUT)); }

int64_t firstAnalysisStep(int32_t NSTART, int32_t NOUTPUT) {
  // Leaves before the remainder below, which would divide by zero; the callers' loop up to MCSTEP
  // then has no pass.
  if (NOUTPUT < 1) return INT64_MAX;
  const int64_t n = NOUTPUT;
  int64_t s = NSTART;
  int64_t r = s % n;
  // The remainder takes the sign of s, so a negative one is moved into 0..n-1. With n = 5, NSTART
  // = 11 gives r = 1 and step 15, and NSTART = -7 gives r = -2, then 3, and step -5.
  if (r < 0) r += n;
  return r == 0 ? s : s + (n - r);
}

void startAnalysis(AnalysisTables& t) {
  t.GSFREQ.fill(0.0f);
  t.SDFREQ.fill(0.0f);
  t.PERSUM = 0.0f;
}

float readPerimeter(Files& files) {
  WorkUnits units(files, {unit::kPerim});
  RecordScanner perim(connectFromStart(files, unit::kPerim, kPerimFile));
  perim.next("the perimeter per unit area");
  const float value = perim.real("the perimeter per unit area");
  units.close();
  return value;
}

void readRatios(int32_t NGRAIN, Files& files, AnalysisTables& t) {
  // Checked before the file is opened, because the loop fills DRATIO up to index NGRAIN - 1.
  if (NGRAIN > static_cast<int32_t>(t.DRATIO.size()))
    throw std::out_of_range("AVERAGES: " + std::to_string(NGRAIN) +
                            " grains are more than a section holds");
  WorkUnits units(files, {unit::kRbyr});
  RecordScanner rbyr(connectFromStart(files, unit::kRbyr, kRbyrFile));
  for (int32_t i = 1; i <= NGRAIN; ++i) {
    rbyr.next("the diameter of grain", i);
    // The first two values are read only to get past them to the ratio, the third of the record.
    rbyr.integer("the grain number");
    rbyr.real("D");
    t.DRATIO[i - 1] = rbyr.real("D/Davg");
  }
  units.close();
}

void tallyRatios(int32_t NGRAIN, AnalysisTables& t) {
  frequencyTally(NGRAIN, t.DRATIO, kDCUT, t.table);
  for (std::size_t j = 0; j < t.GSFREQ.size(); ++j) t.GSFREQ[j] += t.table[j];
}

void addSection(int32_t NGRAIN, Files& files, AnalysisTables& t) {
  t.PERSUM += readPerimeter(files);
  // Fills DRATIO, which tallyRatios counts, so it has to come first.
  readRatios(NGRAIN, files, t);
  tallyRatios(NGRAIN, t);
  AVERAGESIDES(t.SLABEL, t.SDFREQ, NGRAIN, t.sides, files);
}

void addSectionResults(const TopologyTables& section, AnalysisTables& t) {
  const int32_t NGRAIN = section.NGRAIN;
  if (NGRAIN > static_cast<int32_t>(t.sides.NSIDE.size()))
    throw std::out_of_range("AVERAGES: " + std::to_string(NGRAIN) +
                            " grains are more than a section holds");
  t.PERSUM += section.PERIMETER;
  frequencyTally(NGRAIN, section.RATIO.v, kDCUT, t.table);
  for (std::size_t j = 0; j < t.GSFREQ.size(); ++j) t.GSFREQ[j] += t.table[j];
  // The analysis keeps side counts as integers; tallySides takes floats, as the file path supplies
  // them.
  for (int32_t i = 0; i < NGRAIN; ++i)
    t.sides.NSIDE[i] = static_cast<float>(section.sides.ISIDES[i]);
  tallySides(NGRAIN, t.sides.NSIDE, t.SLABEL, t.SDFREQ, t.sides.table);
}

void writeResults(int32_t MCSTEP, const RunParams& params, Files& files,
                  const AnalysisTables& t) {
  // The files stay connected; connecting them again only finds them.
  Channel& perimeter = files.connect(unit::kPerimeter, params.fname(slot::kPerimeter));
  Channel& gsdist = files.connect(unit::kGsDist, params.fname(slot::kGsDist));
  Channel& nosides = files.connect(unit::kNoSides, params.fname(slot::kNoSides));
  Record rec;
  if (MCSTEP == 1) perimeter.write(rec.clear().text("Change of average perimeter with time"));
  perimeter.write(rec.clear()
                      .text("Perimeter/unit area after iteration # ")
                      .integer(MCSTEP)
                      .text("(in mm/sq.mm) =")
                      .real(t.PERSUM / static_cast<float>(kSections)));

  gsdist.write(rec.clear().text("Iteration #").integer(MCSTEP));
  gsdist.write(rec.clear().text("Range of (D/Davg)   Frequency"));
  // GSFREQ holds the sum over the sections, so a class with 24 grains in six sections is printed
  // as 4, the mean per section.
  for (std::size_t j = 0; j < kDCUT.size(); ++j)
    gsdist.write(rec.clear().real(kDCUT[j]).real(t.GSFREQ[j] / static_cast<float>(kSections)));

  constexpr std::string_view stars = "****************************";
  nosides.write(rec.clear().text(stars));
  nosides.write(rec.clear().text("Iteration #").integer(MCSTEP));
  nosides.write(rec.clear().text(stars));
  nosides.write(rec.clear().text("Number of sides  Frequency"));
  for (std::size_t j = 0; j < t.SLABEL.size(); ++j)
    nosides.write(rec.clear().real(t.SLABEL[j]).real(t.SDFREQ[j] / static_cast<float>(kSections)));
}

void AVERAGES(const int32_t& MCSTEP, int32_t& NSTART, float DAVG, AnalysisIO& io,
              AnalysisTables& t) {
  // Each section is read back from its plane file here, where other callers may supply it from the
  // lattice.
  averagesOfSections(MCSTEP, NSTART, DAVG, io, t, [&](int32_t KPLANE, TopologyTables& section) {
    readPlaneSection(KPLANE, io.params, io.files, section);
  });
}

}  // namespace mc
