// The template numbers of the desktop dialogs (the set-up sequence and the research
// run), their push buttons, and the button that stands for "Cancel" in each. The
// numbers are those of the dialog resources; every dialog the program shows is here.
#pragma once

namespace mc {

// Template numbers of the dialogs.
enum DialogTemplate : int {
  kDlgParameters = 101,
  kDlgFileNames = 102,
  kDlgWelcome = 109,
  kDlgReview = 114,
  kDlgPlanes = 117,
};

// Push buttons, by dialog.
enum DialogButton : int {
  kWelcomeStart = 1040, kWelcomeCancel = 1041,
  kParamsNext = 1027, kParamsCancel = 1030, kParamsDefault = 1002,
  kNamesRunDefault = 1034, kNamesCancel = 1028, kNamesBack = 1014, kNamesNext = 1013,
  kNamesDefault = 1029,
  kPlanesCancel = 1078, kPlanesBack = 1079, kPlanesRunCode = 1080, kPlanesDefault = 1002,
  kReviewYes = 1046, kReviewNo = 1047,
};

// The template of the research run dialog and its push buttons.
inline constexpr int kDlgResearch = 201;
enum ResearchButton : int { kResearchRun = 2090, kResearchCancel = 2091, kResearchDefault = 2092 };

// The template of the dialog that continues a research run, and its push buttons.
inline constexpr int kDlgContinue = 202;
enum ContinueButton : int { kContinueRun = 2190, kContinueCancel = 2191 };

// The button that stands for "Cancel" (or "No") in a dialog: what a dialog answers when
// the program is closing while it is open.
int cancelButton(int templ);

}  // namespace mc
