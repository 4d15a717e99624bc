/*
 * Plays a script against real Qt dialogs. Each dialog shown reaches handle(), which logs it and
 * compares it with the front step of script_. A match is pictured, filled in and answered; a
 * mismatch goes to problems_ and the dialog is cancelled, so the session can go on.
 */
#include "support/qt_driver.h"

#include <QMessageBox>
#include <QPixmap>

#include "app/run.h"

namespace mc {

DialogDriver::DialogDriver(QtDialogs& dialogs, std::vector<DriveStep> script)
    : script_(script.begin(), script.end()) {
  // The hook captures this, so the driver must stay alive while dialogs can still be shown.
  dialogs.onShown = [this](QDialog* d, int templ) { handle(d, templ); };
}

void DialogDriver::handle(QDialog* dialog, int templ) {
  const bool message = templ == 0;
  if (message) {
    std::string entry = "M";
    entry += dialog->windowTitle().toStdString();
    trace_.push_back(std::move(entry));
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) messages_.push_back(box->text().toStdString());
  } else {
    std::string entry = "D";
    entry += std::to_string(templ);
    trace_.push_back(std::move(entry));
  }
  // A message box the script does not name (a run stopped, say) is just acknowledged.
  if (message && (script_.empty() || script_.front().templ != 0)) {
    if (beforeAnswer) beforeAnswer(dialog, templ);
    dialog->done(0);
    return;
  }
  // The step is not removed here, so a later dialog can still match it.
  if (script_.empty() || script_.front().templ != templ) {
    problems_.push_back("unexpected " + trace_.back());
    dialog->done(message ? 0 : cancelButton(templ));
    return;
  }
  // A copy, because pop_front() destroys the front element.
  const DriveStep step = script_.front();
  script_.pop_front();
  if (!step.grabAs.isEmpty()) {
    dialog->adjustSize();
    if (!dialog->grab().save(step.grabAs)) problems_.push_back("cannot save " + step.grabAs.toStdString());
  }
  for (const auto& [control, text] : step.typed) {
    const QString t = QString::fromStdString(text);
    // A choice takes only a text already in its list; one that is missing is reported as a
    // problem.
    if (QLineEdit* e = editOf(dialog, control)) e->setText(t);
    else if (QComboBox* c = choiceOf(dialog, control); c && c->findText(t) >= 0)
      c->setCurrentIndex(c->findText(t));
    else problems_.push_back("no edit field " + std::to_string(control) + " for \"" + text + "\"");
  }
  if (beforeAnswer) beforeAnswer(dialog, templ);
  if (message) {
    dialog->done(0);
  } else if (QPushButton* b = buttonOf(dialog, step.button)) {
    b->click();
  } else {
    problems_.push_back("no button " + std::to_string(step.button));
    dialog->done(cancelButton(templ));
  }
}

}  // namespace mc
