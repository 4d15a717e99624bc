/*
 * Drives one medium run through the dialogs and takes pictures of the run view. Three hooks share
 * the work: the feed's updated signal saves the window in mid-run, beforeAnswer on the review
 * dialog saves the section and the look back, and setUpEnded prints the problems and closes the
 * window. windowSaved_ links the first hook to the caller, who can ask whether that picture was
 * made.
 */
#include "support/qt_viewshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSlider>
#include <iostream>

#include "app/run.h"

namespace mc {

ViewShots::ViewShots(Desktop& desktop, const QString& dir, const QString& windowName,
                     const QString& extraDir)
    : desktop_(desktop), dir_(dir), windowName_(windowName), extraDir_(extraDir) {
  QDir().mkpath(dir_);
  QDir().mkpath(extraDir_);
  // A 60 x 60 x 60 box, 60 steps, output every 10; planes at 20 and 40.
  const ControlTexts box = {{1011, "60"}, {1014, "60"}, {1015, "60"}, {1017, "60"}, {1021, "10"}};
  const ControlTexts planes = {{1050, "20"}, {1051, "20"}, {1052, "20"},
                               {1053, "40"}, {1054, "40"}, {1055, "40"}};
  std::vector<DriveStep> script = {
      {kDlgWelcome, {}, kWelcomeStart, {}},
      {kDlgParameters, box, kParamsNext, {}},
      {kDlgFileNames, {}, kNamesNext, {}},
      {kDlgPlanes, planes, kPlanesRunCode, {}},
      {kDlgReview, {}, kReviewNo, {}},
  };
  MainWindow& window = desktop.window();
  driver_ = std::make_unique<DialogDriver>(window.dialogs(), std::move(script));
  // The window in mid-run: at the fourth output step the curves have some length.
  QObject::connect(desktop.watch().feed(), &RunFeed::updated, &window,
                   [this](const std::shared_ptr<const RunViewData>& d) {
                     // With output every 10 steps, 40 is the fourth output. The flag is set only
                     // by a successful save, so a failed one is tried again at the next update.
                     if (!windowSaved_ && d->analysisStep >= 40)
                       windowSaved_ = save(&desktop_.window(), QDir(dir_).filePath(windowName_));
                   });
  driver_->beforeAnswer = [this](QDialog* dialog, int templ) {
    if (templ != kDlgReview) return;
    RunView* view = desktop_.views().view();
    // Read before the slider moves, so section.png shows the data the view held when the review
    // dialog came up.
    const RunViewData* d = view->shown();
    if (!d || !d->havePlanes) {
      std::cerr << "viewshots: the run view got no data\n";
      return;
    }
    const SectionPlane& plane = d->planes[2];
    const QString path = QDir(dir_).filePath(QStringLiteral("section.png"));
    if (!sectionPicture(plane, {d->MCSTEP, d->DX}, sectionScale(plane, 360)).save(path))
      std::cerr << "viewshots: cannot save " << path.toStdString() << "\n";
    // Looking back: the first section large, at the second output step.
    dialog->hide();
    view->enlarge(0);
    // Slider values count from 0, so 1 is the second output step.
    view->stepSlider()->setValue(1);
    QCoreApplication::processEvents();
    QString extra = windowName_;
    // Turns run.png into run-looking-back.png; a name without .png stays as it is.
    extra.replace(QStringLiteral(".png"), QStringLiteral("-looking-back.png"));
    save(&desktop_.window(), QDir(extraDir_).filePath(extra));
  };
  QObject::connect(&window, &MainWindow::setUpEnded, &window, [this] {
    for (const auto& p : driver_->problems()) std::cerr << "viewshots: " << p << "\n";
    desktop_.window().close();
  });
}

bool ViewShots::save(QWidget* w, const QString& path) {
  if (w->grab().save(path)) return true;
  std::cerr << "viewshots: cannot save " << path.toStdString() << "\n";
  return false;
}

}  // namespace mc
