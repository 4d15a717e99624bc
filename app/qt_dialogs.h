// The dialogs of the desktop program, built from the Designer templates 101, 102, 109,
// 114 and 117, 201 (the research run) and 202 (its continuation). An edit field (or a
// choice among fixed texts, whose text is the chosen one) is named "edit<control>" and a push button
// "button<control>", so a control is found by its number. The run's thread asks for a
// dialog and waits; the dialog itself lives on the window's thread.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <atomic>
#include <functional>
#include <memory>

#include "platform/dialogs.h"

namespace mc {

// Dialog `templ` built from its template, or nothing for an unknown number. Each push
// button closes it with its control number as the result.
std::unique_ptr<QDialog> createDialog(int templ, QWidget* parent = nullptr);
QLineEdit* editOf(QWidget* dialog, int control);
QComboBox* choiceOf(QWidget* dialog, int control);
QPushButton* buttonOf(QWidget* dialog, int control);

class QtDialogs : public QObject, public Dialogs {
  Q_OBJECT
 public:
  explicit QtDialogs(QWidget* parent);

  // Both may be called from any thread; they return once the user has answered.
  DialogResult showDialog(int templ, const ControlTexts& initial) override;
  void messageBox(std::string_view text, std::string_view title) override;

  // Called on the window's thread as soon as a dialog (templ > 0) or a message box
  // (templ 0) is up: for scripted sessions (tests, screenshots).
  std::function<void(QDialog*, int templ)> onShown;

  // The program is closing: the open dialog is closed as Cancel and every later one
  // answers Cancel at once. Call on the window's thread.
  void closeAll();
  bool closing() const { return closing_; }
  QDialog* activeDialog() const { return active_; }

 private:
  DialogResult showHere(int templ, const ControlTexts& initial);
  void messageHere(const QString& text, const QString& title);
  int execActive(int templ);

  QPointer<QWidget> parent_;
  QPointer<QDialog> active_;
  int activeTempl_ = 0;
  std::atomic<bool> closing_{false};
};

}  // namespace mc
