/*
 * Words the problems that checkRunParams and checkFileNames find as one-line messages, and adds
 * the orientation and memory limits of the parallel engine. In the check functions an empty string
 * means that nothing is refused. The dialog and option variants share the range check and differ
 * in the callables they hand to describe, which name a parameter by its index and a plane by its
 * row. runMemoryOf supplies the byte counts for both grainBudgetBytes and parallelCheckMessage, so
 * the budget and the refusal rest on the same figures.
 */
#include "app/checkmessages.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "app/dialogtexts.h"
#include "parallel/parallelengine.h"
#include "statistics/sizeanalysistables.h"

namespace mc {

namespace {

// A dialog label without the blanks (and, for the planes, the "=") it ends in.
std::string bare(std::string_view label, bool dropEquals = false) {
  auto trim = [&] {
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  };
  trim();
  // "Plane X = " needs both trims: the first uncovers the "=", and removing that leaves "Plane X "
  // with a new blank at its end.
  if (dropEquals && !label.empty() && label.back() == '=') {
    label.remove_suffix(1);
    trim();
  }
  return std::string(label);
}

// Rows count from 1, and the first six entries of kPlaneTexts are the positions in row order. A
// row above 6 would pick a file name entry or run past the array.
std::string planeLabel(int row) { return std::string(kPlaneTexts[row - 1].label); }

}  // namespace

std::string dialogCheckMessage(const RunParams& p) {
  const auto pr = checkRunParams(p);
  if (!pr) return {};
  // The row number is needed because two planes share each label: row 4 becomes "Plane X = (row
  // 4)", while row 1 has the same label.
  return describe(
      *pr, [](int index) { return bare(parameterLabel(index)); },
      [](int row) { return bare(planeLabel(row)) + " (row " + std::to_string(row) + ")"; });
}

std::string dialogFileNameMessage(const FileNameProblem& problem) {
  std::string field;
  // The slots of the two tables do not overlap, so at most one of these loops sets the field.
  for (const DialogText& t : kFileNameTexts)
    if (t.index == problem.slot) field = "\"" + bare(t.label) + "\"";
  // Plane files take slots 10 to 15 for rows 1 to 6, so slot 13 is reported as row 4.
  for (const DialogText& t : kPlaneTexts)
    if (t.field == DialogField::kName && t.index == problem.slot)
      field = "\"" + bare(t.label) + "\" in row " + std::to_string(problem.slot - 9);
  return "The file name of the field " + field + ", \"" + problem.name + "\", " + problem.reason +
         ".";
}

std::string optionFieldName(DialogField field, int index) {
  switch (field) {
    case DialogField::kParam:
      return std::string(paramName(index)) + " (" + bare(parameterLabel(index)) + ")";
    case DialogField::kPlane:
      return "IPLANE" + std::to_string(index) + " (" + bare(planeLabel(index), true) +
             ", row " + std::to_string(index) + ")";
    case DialogField::kName:
      for (const DialogText& t : kFileNameTexts)
        if (t.index == index) return "FNAME" + std::to_string(index) + " (" + bare(t.label) + ")";
      for (const DialogText& t : kPlaneTexts)
        if (t.field == DialogField::kName && t.index == index)
          return "FNAME" + std::to_string(index) + " (plane file, row " +
                 std::to_string(index - 9) + ")";
      // A slot that neither table lists, such as 8, still gets a usable name, "FNAME8".
      return "FNAME" + std::to_string(index);
  }
  return {};
}

std::string optionCheckMessage(const RunParams& p, int32_t maxSide) {
  const auto pr = checkRunParams(p, maxSide);
  if (!pr) return {};
  // A derived problem is worded with the option names alone, "NX" or "IPLANE4", without the dialog
  // labels.
  if (pr->kind == ParamProblem::Kind::kDerived)
    return describe(
        *pr, [](int index) { return std::string(paramName(index)); },
        [](int row) { return "IPLANE" + std::to_string(row); });
  return describe(
      *pr, [](int index) { return optionFieldName(DialogField::kParam, index); },
      [](int row) { return optionFieldName(DialogField::kPlane, row); });
}

namespace {

// What a parallel run of `p` holds: the lattice in the cells its orientations need, the
// section tables when it has output steps, and what its grain statistics count on.
struct RunMemory {
  int32_t NX, NY, NZ;
  int cell;
  // Byte counts, 64 bits wide because a box of side 2000 already has 8,000,000,000 sites, more
  // than 32 bits can count.
  uint64_t lattice, tables, grains;
};

RunMemory runMemoryOf(const RunParams& p) {
  RunMemory m{};
  const int32_t NQ = integerForm(p.param(kNQ));
  // A negative side becomes 0, since converting it to unsigned for the products below would give
  // an enormous size.
  m.NX = std::max(0, integerForm(p.param(kNX)));
  m.NY = std::max(0, integerForm(p.param(kNY)));
  m.NZ = std::max(0, integerForm(p.param(kNZ)));
  // One byte holds orientations up to 255; from 256 on each site takes two.
  m.cell = NQ > 255 ? 2 : 1;
  m.lattice = cellLatticeBytes(m.NX, m.NY, m.NZ, m.cell);
  // An output step must fall within the run for the tables to count: NOUTPUT 10 with NITER 100
  // counts them, NOUTPUT 200 with NITER 100 leaves them at zero.
  const int32_t NITER = integerForm(p.param(kNITER)), NOUTPUT = integerForm(p.param(kNOUTPUT));
  // Output steps add the section analysis, whose tables a large box sizes by its side.
  m.tables = NOUTPUT >= 1 && NOUTPUT <= NITER ? analysisTablesBytes(analysisSectionSide(m.NX, m.NY, m.NZ)) : 0;
  // The grain statistics: see kGrainBytesPerSite.
  m.grains = kGrainBytesPerSite * static_cast<uint64_t>(m.NX) * static_cast<uint64_t>(m.NY) *
             static_cast<uint64_t>(m.NZ);
  return m;
}

// The memory a run may take: three quarters of the machine's.
uint64_t allowedBytes(uint64_t memoryBytes) { return memoryBytes / 4 * 3; }

}  // namespace

uint64_t grainBudgetBytes(const RunParams& p, uint64_t memoryBytes) {
  if (memoryBytes == 0) return 0;
  const RunMemory m = runMemoryOf(p);
  const uint64_t allowed = allowedBytes(memoryBytes);
  // The comparison comes before the subtraction because the unsigned difference would wrap. With
  // 16 GiB of memory 12 are allowed; a lattice of 4 and tables of 1 leave 7, which is the result
  // unless the estimate in m.grains is larger.
  return std::max(m.grains, allowed > m.lattice + m.tables ? allowed - m.lattice - m.tables : 0);
}

std::string parallelCheckMessage(const RunParams& p, uint64_t memoryBytes, bool grains) {
  return parallelCheckMessage(
      p, memoryBytes,
      {[](int index) { return optionFieldName(DialogField::kParam, index); }, "--engine parallel"},
      grains);
}

// Tests run from the narrowest demand to the wider ones, so the message names the lattice alone
// when that is already too large. A memoryBytes of 0 switches off the memory tests and leaves only
// the orientation limit.
std::string parallelCheckMessage(const RunParams& p, uint64_t memoryBytes,
                                 const ParallelWording& wording, bool grains) {
  const int32_t NQ = integerForm(p.param(kNQ));
  if (NQ > kMaxParallelNQ)
    return wording.field(kNQ) + ": " + std::to_string(NQ) + " is outside the accepted range 1 to " +
           std::to_string(kMaxParallelNQ) + " of " + wording.engine;
  const RunMemory m = runMemoryOf(p);
  const int cell = m.cell;
  const uint64_t bytes = m.lattice, tables = m.tables;
  const std::string box = std::to_string(m.NX) + " x " + std::to_string(m.NY) + " x " + std::to_string(m.NZ);
  if (memoryBytes > 0 && bytes > allowedBytes(memoryBytes)) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "the lattice of %s sites needs %.1f GiB in %d-bit cells, more than three "
                  "quarters of the %.1f GiB of memory",
                  box.c_str(), static_cast<double>(bytes) / 1073741824.0, 8 * cell,
                  static_cast<double>(memoryBytes) / 1073741824.0);
    return text;
  }
  const uint64_t grainBytes = grains ? m.grains : 0;
  // With 12 GiB allowed, a lattice of 10, tables of 1 and grain statistics of 3 are refused here,
  // though the same run without the statistics would pass.
  if (memoryBytes > 0 && bytes + tables + grainBytes > allowedBytes(memoryBytes) && grains) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "the lattice of %s sites with the section tables and the grain statistics "
                  "(--grains) needs %.1f GiB, more than three quarters of the %.1f GiB of memory",
                  box.c_str(), static_cast<double>(bytes + tables + grainBytes) / 1073741824.0,
                  static_cast<double>(memoryBytes) / 1073741824.0);
    return text;
  }
  // Only a run without grain statistics can be refused here, since the test above has already
  // caught any excess when they are on.
  if (memoryBytes > 0 && bytes + tables > allowedBytes(memoryBytes)) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "the lattice of %s sites and the section tables of its output steps need "
                  "%.1f GiB, more than three quarters of the %.1f GiB of memory",
                  box.c_str(), static_cast<double>(bytes + tables) / 1073741824.0,
                  static_cast<double>(memoryBytes) / 1073741824.0);
    return text;
  }
  return {};
}

}  // namespace mc
