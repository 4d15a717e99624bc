/*
 * Walks the main window through a fixed dialog script and saves pictures on the way. The
 * constructor only sets things up: it hands the script to a DialogDriver and hooks beforeAnswer
 * and setUpEnded, and the pictures are taken later, from the event loop. setUpEnded is expected
 * twice: the first time it starts the research run, the second time it takes the last pictures and
 * closes the window.
 */
#include "support/qt_screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QMenuBar>
#include <QPixmap>
#include <QTimer>
#include <iostream>

#include "app/researchrun.h"
#include "app/run.h"

namespace mc {

ScreenshotSession::ScreenshotSession(MainWindow& window, const QString& dir)
    : window_(window), dir_(dir) {
  QDir().mkpath(dir_);
  auto at = [this](const char* name) { return QDir(dir_).filePath(QString::fromLatin1(name)); };
  // A 10 x 10 x 10 box, 10 steps, one output step; the planes inside the box.
  const ControlTexts small = {{1011, "10"}, {1014, "10"}, {1015, "10"}, {1017, "10"}, {1021, "10"}};
  const ControlTexts planes = {{1050, "3"}, {1051, "3"}, {1052, "3"},
                               {1053, "7"}, {1054, "7"}, {1055, "7"}};
  // Steps are matched strictly in order. Typing 101 in control 1011 must bring a message box and
  // then the parameters dialog again, which now gets the small box.
  std::vector<DriveStep> script = {
      {kDlgWelcome, {}, kWelcomeStart, at("dialog109-welcome.png")},
      {kDlgParameters, {{1011, "101"}}, kParamsNext, at("dialog101-parameters.png")},
      {0, {}, 0, at("message-oops.png")},
      {kDlgParameters, small, kParamsNext, {}},
      {0, {}, 0, at("message-warning.png")},
      {kDlgFileNames, {}, kNamesNext, at("dialog102-filenames.png")},
      {kDlgPlanes, planes, kPlanesRunCode, at("dialog117-planes.png")},
      {kDlgReview, {}, kReviewNo, at("dialog114-review.png")},
      // Then File > "Research run...": a box beyond the limit is refused, the dialog
      // comes again with what was typed, and a small periodic run goes.
      {kDlgResearch, {{2011, "3000"}}, kResearchRun, at("dialog201-research.png")},
      {0, {}, 0, at("message-research-refused.png")},
      {kDlgResearch, {{2011, "12"}, {2012, "12"}, {2013, "12"}, {2015, "periodic"},
                      {2017, "10"}, {2018, "5"}}, kResearchRun, {}},
  };
  driver_ = std::make_unique<DialogDriver>(window.dialogs(), std::move(script));
  driver_->beforeAnswer = [this](QDialog* d, int templ) {
    if (templ == kDlgReview) {
      save(&window_, "window-after-run.png");
      // The focus ring on "No", the button Enter would press now.
      d->activateWindow();
      buttonOf(d, kReviewNo)->setFocus(Qt::TabFocusReason);
      // Lets the pending focus and paint events run, so that the ring is drawn before the picture
      // is taken.
      QCoreApplication::processEvents();
      save(d, "dialog114-focus-on-no.png");
    }
    // The three titles left out have pictures from their own script steps. Other message boxes are
    // numbered from 1: message-1.png, message-2.png.
    if (templ == 0 && d->windowTitle() != "OOPS!" && d->windowTitle() != "Warning!" &&
        d->windowTitle() != "Invalid parameter")
      save(d, QStringLiteral("message-%1.png").arg(++extra_));
  };
  QObject::connect(&window, &MainWindow::setUpEnded, &window, [this] {
    if (!researched_) {
      researched_ = true;
      window_.researchAction()->trigger();
      return;
    }
    save(&window_, "window-idle.png");
    QMenu* file = window_.fileMenu();
    // popup() returns at once, so the picture waits 200 ms in the event loop for the menu to
    // appear.
    file->popup(window_.mapToGlobal(QPoint(0, window_.menuBar()->height())));
    QTimer::singleShot(200, &window_, [this, file] {
      save(file, "menu-file.png");
      file->close();
      for (const auto& p : driver_->problems()) std::cerr << "screenshot: " << p << "\n";
      window_.close();
    });
  });
}

// A failure is only printed; it does not enter the driver's problems().
void ScreenshotSession::save(QWidget* w, const QString& name) {
  const QString path = QDir(dir_).filePath(name);
  if (!w->grab().save(path)) std::cerr << "screenshot: cannot save " << path.toStdString() << "\n";
}

}  // namespace mc
