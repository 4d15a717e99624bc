/*
 * Takes pictures of the program by running it from a script. A dialog driver answers the set-up
 * dialogs for a small box, the feed's updates trigger a grab of the whole window in mid-run, and
 * the review dialog triggers a picture of one section. When set-up ends, the driver's problems are
 * printed and the window is closed.
 */
#include "app/qt_viewshots.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <iostream>

#include "app/run.h"

namespace mc {

ViewShots::ViewShots(MainWindow& window, RunViewController& views, const QString& dir)
    : window_(window), views_(views), dir_(dir) {
  QDir().mkpath(dir_);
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
  driver_ = std::make_unique<DialogDriver>(window.dialogs(), std::move(script));
  // The window in mid-run: at the fourth output step the curves have some length.
  if (!views.feed()) {
    std::cerr << "viewshots: the run view is switched off (MCGRAIN_RUNVIEW=0)\n";
    return;
  }
  QObject::connect(views.feed(), &RunFeed::updated, &window,
                   [this](const std::shared_ptr<const RunViewData>& d) {
                     // With output every 10 steps, 40 is the fourth. The flag takes the result of
                     // save, so a failed save is tried again at the next update and a good one is
                     // not repeated.
                     if (!windowSaved_ && d->analysisStep >= 40)
                       windowSaved_ = save(&window_, QStringLiteral("window.png"));
                   });
  driver_->beforeAnswer = [this](QDialog*, int templ) {
    // Called with each dialog's template number; only the review dialog matters here.
    if (templ != kDlgReview) return;
    const RunViewData* d = views_.view()->shown();
    if (!d || !d->havePlanes) {
      std::cerr << "viewshots: the run view got no data\n";
      return;
    }
    // Index 2 is plane 3, a Z plane. Its 60 sites a side with a target of 360 come out at 6 pixels
    // each.
    const SectionPlane& plane = d->planes[2];
    const QString path = QDir(dir_).filePath(QStringLiteral("section.png"));
    if (!titledSectionImage(plane, sectionScale(plane, 360)).save(path))
      std::cerr << "viewshots: cannot save " << path.toStdString() << "\n";
  };
  // Connected with the window as context, so this object must still exist when the signal arrives.
  QObject::connect(&window, &MainWindow::setUpEnded, &window, [this] {
    for (const auto& p : driver_->problems()) std::cerr << "viewshots: " << p << "\n";
    window_.close();
  });
}

bool ViewShots::save(QWidget* w, const QString& name) {
  const QString path = QDir(dir_).filePath(name);
  if (w->grab().save(path)) return true;
  std::cerr << "viewshots: cannot save " << path.toStdString() << "\n";
  return false;
}

}  // namespace mc
