// A scripted session that walks through every dialog of a small run and saves a picture
// of each, and of the window after the run, then through the research run dialog (a
// refused field, then a small run): what a user sees, for anyone to look at.
#pragma once

#include <QString>
#include <memory>

#include "support/qt_driver.h"
#include "app/qt_mainwindow.h"

namespace mc {

class ScreenshotSession {
 public:
  // Pictures go to `dir` (created if missing); the window closes when the walk is done.
  ScreenshotSession(MainWindow& window, const QString& dir);
  const DialogDriver& driver() const { return *driver_; }

 private:
  void save(QWidget* w, const QString& name);

  MainWindow& window_;
  QString dir_;
  std::unique_ptr<DialogDriver> driver_;
  int extra_ = 0;
  bool researched_ = false;  // the research run has been started
};

}  // namespace mc
