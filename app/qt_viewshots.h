// A scripted session for pictures of the run view: sets up a medium run through the
// real dialogs, saves the window while the run is under way ("window.png") and one
// section picture of its last output step ("section.png"), then closes the window.
#pragma once

#include <QString>
#include <memory>

#include "app/qt_driver.h"
#include "app/qt_mainwindow.h"
#include "app/qt_runview.h"

namespace mc {

class ViewShots {
 public:
  ViewShots(MainWindow& window, RunViewController& views, const QString& dir);
  const DialogDriver& driver() const { return *driver_; }
  bool windowSaved() const { return windowSaved_; }

 private:
  bool save(QWidget* w, const QString& name);

  MainWindow& window_;
  RunViewController& views_;
  QString dir_;
  std::unique_ptr<DialogDriver> driver_;
  bool windowSaved_ = false;
};

}  // namespace mc
