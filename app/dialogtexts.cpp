/*
 * Moves field texts into the run parameter record, by two sets of rules. storeDialogText takes the
 * first usable value and ignores what follows, while storeSettingText wants the whole text to be
 * one value and says which rule it breaks. Both leave the record unchanged when they refuse a
 * text. The default texts of the dialogs go through the first.
 */
#include "app/dialogtexts.h"

#include <cmath>

#include "platform/freeform.h"
#include "platform/textcase.h"

namespace mc {

namespace {

// The parameters the run takes as whole numbers (their integer forms).
bool isCount(int index) {
  switch (index) {
    case kNX: case kNY: case kNZ: case kNQ: case kNITER: case kNNEIGH: case kNOUTPUT:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool storeDialogText(RunParams& p, DialogField field, int index, std::string_view text) {
  switch (field) {
    case DialogField::kParam:
      if (auto v = firstReal(text)) {
        p.param(index) = *v;
        return true;
      }
      return false;
    case DialogField::kPlane:
      if (auto v = firstInteger(text)) {
        p.iplane(index) = *v;
        return true;
      }
      return false;
    case DialogField::kName: {
      const std::string name = firstName(text);
      if (name.empty()) return false;
      p.setFname(index, name);
      return true;
    }
  }
  return false;
}

std::string storeSettingText(RunParams& p, DialogField field, int index, std::string_view text) {
  text = trimSpace(text);
  switch (field) {
    case DialogField::kParam: {
      // The lenient read only chooses the message: "abc" holds no number at all, while "12 7"
      // starts with one and fails in the strict read after it.
      if (!firstReal(text)) return "cannot be read as a number";
      const auto v = parseReal(text);
      if (!v) return "is not one number: nothing may follow it";
      // A count given with a fraction would run on less than the record says.
      if (isCount(index) && std::isfinite(*v) && std::trunc(*v) != *v) return "is not a whole number";
      p.param(index) = *v;
      return {};
    }
    case DialogField::kPlane: {
      if (!firstInteger(text)) return "cannot be read as a whole number";
      const auto v = parseInteger(text);
      if (!v) return "is not one whole number: nothing may follow it";
      p.iplane(index) = *v;
      return {};
    }
    case DialogField::kName:
      if (text.empty()) return "cannot be read as a file name";
      if (text.find_first_of(" \t,") != std::string_view::npos)
        return "is not one file name: it may hold no blank and no comma";
      if (text.size() > RunParams::kNameLength)
        return "is longer than " + std::to_string(RunParams::kNameLength) + " characters";
      p.setFname(index, text);
      return {};
  }
  return "is not accepted";
}

std::string_view parameterLabel(int index) {
  for (const auto& t : kParameterTexts)
    if (t.index == index) return t.label;
  // An index without a field gives an empty label. The views point to constant tables, so callers
  // may keep them.
  return {};
}

// The order of the tables does not matter, as each entry fills a parameter, plane or name slot of
// its own.
void storeDialogDefaults(RunParams& p) {
  for (const auto& t : kParameterTexts) storeDialogText(p, t.field, t.index, t.text);
  for (const auto& t : kFileNameTexts) storeDialogText(p, t.field, t.index, t.text);
  for (const auto& t : kPlaneTexts) storeDialogText(p, t.field, t.index, t.text);
}

}  // namespace mc
