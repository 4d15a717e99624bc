/*
 * Finds the button that stands for cancelling a dialog from its template number; an unknown number
 * gives 0, which no button uses.
 */
#include "app/dialogbuttons.h"

namespace mc {

int cancelButton(int templ) {
  switch (templ) {
    case kDlgWelcome: return kWelcomeCancel;
    case kDlgParameters: return kParamsCancel;
    case kDlgFileNames: return kNamesCancel;
    case kDlgPlanes: return kPlanesCancel;
    case kDlgReview: return kReviewNo;
    case kDlgResearch: return kResearchCancel;
    case kDlgContinue: return kContinueCancel;
    default: return 0;
  }
}

}  // namespace mc
