#include "app/checkmessages.h"

#include <string_view>

#include "app/dialogtexts.h"

namespace mc {

namespace {

// A dialog label without the blanks (and, for the planes, the "=") it ends in.
std::string bare(std::string_view label, bool dropEquals = false) {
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
      return "FNAME" + std::to_string(index);
  }
  return {};
}

std::string optionCheckMessage(const RunParams& p) {
  const auto pr = checkRunParams(p);
  if (!pr) return {};
  if (pr->kind == ParamProblem::Kind::kDerived)
    return describe(
        *pr, [](int index) { return std::string(paramName(index)); },
        [](int row) { return "IPLANE" + std::to_string(row); });
  return describe(
      *pr, [](int index) { return optionFieldName(DialogField::kParam, index); },
      [](int row) { return optionFieldName(DialogField::kPlane, row); });
}

}  // namespace mc
