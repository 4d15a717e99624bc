#include "app/qt_desktop.h"

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/mainprog.h"
#include "app/qt_mainwindow.h"
#include "app/qt_runview.h"
#include "app/qt_viewshots.h"
#include "app/qt_screenshot.h"

namespace mc {

bool displayAvailable() {
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
}

int runDesktop(const Options& options, int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("mcgrain"));
  QApplication::setApplicationVersion(QStringLiteral(MCGRAIN_VERSION));
  // Lets the desktop shell match the window to the installed menu entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("mcgrain"));

  // The root folder is made as a headless run makes it; should that fail, the first
  // file of a run names the problem.
  std::error_code ec;
  std::filesystem::create_directories(options.root, ec);

  SystemClock clock;
  MainWindow window;
  auto prog = std::make_unique<Program>(window.textWindow(), clock, options.root, options.seed);
  createWorkingDirectories(prog->files);
  RunViewController views(window, *prog, options.images, options.vtk, options.grains,
                          static_cast<Connectivity>(options.grainConnectivity));

  std::unique_ptr<ScreenshotSession> shots;
  if (const char* dir = std::getenv("MCGRAIN_SCREENSHOT_DIR"); dir && *dir) {
    window.resize(1000, 700);
    shots = std::make_unique<ScreenshotSession>(window, QString::fromLocal8Bit(dir));
  }

  std::unique_ptr<ViewShots> viewShots;
  if (const char* dir = std::getenv("MCGRAIN_VIEWSHOT_DIR"); dir && *dir) {
    window.resize(1400, 800);
    viewShots = std::make_unique<ViewShots>(window, views, QString::fromLocal8Bit(dir));
  }

  window.start(*prog);
  const int status = app.exec();
  window.shutDown();
  prog->files.closeAll();
  if (shots && !shots->driver().problems().empty()) return 1;
  if (viewShots && (!viewShots->driver().problems().empty() || !viewShots->windowSaved())) return 1;
  return status;
}

}  // namespace mc
