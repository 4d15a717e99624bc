// Drives the real dialogs from a script, for the tests of the desktop layer and for the
// screenshot session: optionally saves a picture, types texts, presses a button.
#pragma once

#include <QDialog>
#include <QString>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/qt_dialogs.h"

namespace mc {

struct DriveStep {
  int templ = 0;        // expected dialog; 0 for a message box
  ControlTexts typed;   // texts typed over the initial ones (or chosen, in a choice)
  int button = 0;       // button to press (ignored for a message box: OK)
  QString grabAs;       // file to save a picture of the dialog in (as it opened), if set
};

class DialogDriver {
 public:
  // Installs itself as the dialogs' onShown hook.
  DialogDriver(QtDialogs& dialogs, std::vector<DriveStep> script);

  // Every dialog seen, "D<templ>", and every message box, "M<title>", in order.
  const std::vector<std::string>& trace() const { return trace_; }
  // Texts of the message boxes seen.
  const std::vector<std::string>& messages() const { return messages_; }
  // Problems: a dialog the script did not expect, or a picture that was not saved.
  const std::vector<std::string>& problems() const { return problems_; }
  bool done() const { return script_.empty(); }
  // Called with each dialog just before it is answered (for extra pictures).
  std::function<void(QDialog*, int templ)> beforeAnswer;

 private:
  void handle(QDialog* dialog, int templ);

  std::deque<DriveStep> script_;
  std::vector<std::string> trace_, messages_, problems_;
};

}  // namespace mc
