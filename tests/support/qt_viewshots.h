// A scripted session for pictures of the run view: sets up a medium run through the
// real dialogs, saves the window while the run is under way (`windowName`), and at the
// end one section picture ("section.png") and the window with the first section
// enlarged and the slider moved back to the second output step
// ("<windowName without .png>-looking-back.png", into `extraDir`); then it closes the
// window.
#pragma once

#include <QString>
#include <memory>

#include "app/qt_desktop.h"
#include "support/qt_driver.h"

namespace mc {

class ViewShots {
 public:
  ViewShots(Desktop& desktop, const QString& dir, const QString& windowName, const QString& extraDir);
  const DialogDriver& driver() const { return *driver_; }
  bool windowSaved() const { return windowSaved_; }

 private:
  bool save(QWidget* w, const QString& path);

  Desktop& desktop_;
  QString dir_, windowName_, extraDir_;
  std::unique_ptr<DialogDriver> driver_;
  bool windowSaved_ = false;
};

}  // namespace mc
