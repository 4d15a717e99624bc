/*
 * Turns the outcome of the checks before a run into one-line messages, where an empty string means
 * that nothing stands in the way. The dialog and command-line versions both pass what
 * checkRunParams finds to describe, together with two callbacks that name a parameter and a plane
 * row. The parallel overloads all end in the one taking a ParallelWording, which tests NQ first
 * and the memory figures after it. Labels come from the constant dialog tables, and no state is
 * kept between calls.
 */
#include "app/checkmessages.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "app/dialogtexts.h"
#include "model/checkrunparams.h"

namespace mc {

namespace {

// A dialog label without the blanks (and, for the planes, the "=") it ends in.
std::string bare(std::string_view label, bool dropEquals = false) {
  // Runs again after the "=" is dropped, since a blank stands before it too: "Plane X = " becomes
  // "Plane X =", then "Plane X ", then "Plane X".
  auto trim = [&] {
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  };
  trim();
  if (dropEquals && !label.empty() && label.back() == '=') {
    label.remove_suffix(1);
    trim();
  }
  return std::string(label);
}

// Row must be 1 to 6. The first six entries of kPlaneTexts are the planes in row order, and the
// entries after them are file names.
std::string planeLabel(int row) { return std::string(kPlaneTexts[row - 1].label); }

}  // namespace

std::string dialogCheckMessage(const RunParams& p) {
  const auto pr = checkRunParams(p);
  if (!pr) return {};
  return describe(
      *pr, [](int index) { return bare(parameterLabel(index)); },
      [](int row) { return bare(planeLabel(row)) + " (row " + std::to_string(row) + ")"; });
}

std::string dialogFileNameMessage(const FileNameProblem& problem) {
  std::string field;
  // The slots of the two tables do not overlap (4 to 7, 9 and 16 here, 10 to 15 below), so at most
  // one loop sets the field. Slot 13 gives row 13 - 9 = 4.
  for (const DialogText& t : kFileNameTexts)
    if (t.index == problem.slot) field = "\"" + bare(t.label) + "\"";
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
      // A slot found in neither table still gets its plain option name, without a label.
      return "FNAME" + std::to_string(index);
  }
  return {};
}

std::string optionCheckMessage(const RunParams& p, int32_t maxSide) {
  const auto pr = checkRunParams(p, maxSide);
  if (!pr) return {};
  // For a derived problem the callbacks give the bare names, such as NX or IPLANE4, and leave the
  // dialog labels out.
  if (pr->kind == ParamProblem::Kind::kDerived)
    return describe(
        *pr, [](int index) { return std::string(paramName(index)); },
        [](int row) { return "IPLANE" + std::to_string(row); });
  return describe(
      *pr, [](int index) { return optionFieldName(DialogField::kParam, index); },
      [](int row) { return optionFieldName(DialogField::kPlane, row); });
}

std::string parallelCheckMessage(const RunParams& p, uint64_t memoryBytes, bool grains) {
  return parallelCheckMessage(
      p, memoryBytes,
      {[](int index) { return optionFieldName(DialogField::kParam, index); }, "--engine parallel"},
      grains);
}

std::string parallelCheckMessage(const RunParams& p, const MemoryLimit& memory, bool grains) {
  return parallelCheckMessage(
      p, memory.bytes,
      {[](int index) { return optionFieldName(DialogField::kParam, index); }, "--engine parallel"},
      grains, "of " + memory.what);
}

std::string parallelCheckMessage(const RunParams& p, uint64_t memoryBytes,
                                 const ParallelWording& wording, bool grains,
                                 const std::string& memoryWhat) {
  // NQ is tested before any memory is worked out, so a record that breaks both limits is reported
  // for its orientations. Only the upper bound is tested here.
  const int32_t NQ = integerForm(p.param(kNQ));
  if (NQ > kMaxParallelNQ)
    return wording.field(kNQ) + ": " + std::to_string(NQ) + " is outside the accepted range 1 to " +
           std::to_string(kMaxParallelNQ) + " of " + wording.engine;
  const RunMemory m = runMemory(p);
  const std::string box = std::to_string(m.NX) + " x " + std::to_string(m.NY) + " x " + std::to_string(m.NZ);
  const double GiB = 1073741824.0, memory = static_cast<double>(memoryBytes) / GiB;
  // snprintf cuts a message that would not fit, for instance through a long memoryWhat, and still
  // ends it with a null.
  char text[320];
  const char* what = memoryWhat.c_str();
  switch (memoryShortfall(m, memoryBytes, grains)) {
    case MemoryShortfall::kNone:
      break;
    case MemoryShortfall::kLattice:
      // The cell size is held in bytes and shown in bits, so 2 bytes read as 16-bit cells.
      std::snprintf(text, sizeof text,
                    "the lattice of %s sites needs %.1f GiB in %d-bit cells, more than three "
                    "quarters of the %.1f GiB %s",
                    box.c_str(), static_cast<double>(m.lattice) / GiB, 8 * m.cellBytes, memory, what);
      return text;
    case MemoryShortfall::kWithGrains:
      // The figure shown adds up just the parts its text names: all three here, the lattice and
      // tables without the grain buffers in the next case.
      std::snprintf(text, sizeof text,
                    "the lattice of %s sites with the section tables and the grain statistics "
                    "(--grains) needs %.1f GiB, more than three quarters of the %.1f GiB %s",
                    box.c_str(), static_cast<double>(m.lattice + m.tables + m.grains) / GiB, memory,
                    what);
      return text;
    case MemoryShortfall::kWithTables:
      std::snprintf(text, sizeof text,
                    "the lattice of %s sites and the section tables of its output steps need "
                    "%.1f GiB, more than three quarters of the %.1f GiB %s",
                    box.c_str(), static_cast<double>(m.lattice + m.tables) / GiB, memory, what);
      return text;
  }
  return {};
}

}  // namespace mc
