/*
 * Converts dialog texts into typed values of the run record. Defaults and single texts take the
 * same path through storeDialogText, which picks the conversion by field kind.
 */
#include "app/dialogtexts.h"

#include "platform/freeform.h"

namespace mc {

bool storeDialogText(RunParams& p, DialogField field, int index, std::string_view text) {
  switch (field) {
    case DialogField::kParam:
      // The record is written only after a successful conversion, so an unreadable text leaves the
      // earlier value in place.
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

std::string_view parameterLabel(int index) {
  for (const auto& t : kParameterTexts)
    if (t.index == index) return t.label;
  return {};
}

void storeDialogDefaults(RunParams& p) {
  for (const auto& t : kParameterTexts) storeDialogText(p, t.field, t.index, t.text);
  for (const auto& t : kFileNameTexts) storeDialogText(p, t.field, t.index, t.text);
  // This table mixes positions and file names, so each entry passes its own field kind.
  for (const auto& t : kPlaneTexts) storeDialogText(p, t.field, t.index, t.text);
}

}  // namespace mc
