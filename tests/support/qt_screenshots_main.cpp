// mcgrain-screenshots: the desktop program driven by a script, for pictures of what a
// user sees (scripts/screenshot runs it under a virtual display).
//   mcgrain-screenshots dialogs DIR [mcgrain options]
//       every dialog of a small run and the window after it, into DIR
//   mcgrain-screenshots views DIR WINDOW_NAME EXTRA_DIR [mcgrain options]
//       the run view during a medium run (WINDOW_NAME) and one section (section.png)
//       into DIR; the window looking back at an earlier step into EXTRA_DIR
// The window takes the size of the screen.
#include <QApplication>
#include <QScreen>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/mainprog.h"
#include "app/qt_desktop.h"
#include "support/qt_screenshot.h"
#include "support/qt_viewshots.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  const int fixed = mode == "dialogs" ? 3 : mode == "views" ? 5 : 0;
  if (fixed == 0 || argc < fixed) {
    std::cerr << "usage: mcgrain-screenshots dialogs DIR [options] | views DIR WINDOW_NAME EXTRA_DIR [options]\n";
    return 2;
  }
  std::vector<char*> rest = {argv[0]};
  for (int i = fixed; i < argc; ++i) rest.push_back(argv[i]);
  rest.push_back(nullptr);
  std::string error;
  auto options = mc::parseOptions(static_cast<int>(rest.size()) - 1, rest.data(), error);
  if (!options) {
    std::cerr << "mcgrain-screenshots: " << error << "\n";
    return 2;
  }
  QApplication app(argc, argv);
  if (const std::string problem = mc::prepareRoot(options->root); !problem.empty()) {
    std::cerr << "mcgrain-screenshots: " << problem << "\n";
    return 1;
  }
  mc::Desktop desktop(*options);
  desktop.window().resize(QGuiApplication::primaryScreen()->availableSize());
  std::unique_ptr<mc::ScreenshotSession> shots;
  std::unique_ptr<mc::ViewShots> views;
  if (mode == "dialogs")
    shots = std::make_unique<mc::ScreenshotSession>(desktop.window(), QString::fromLocal8Bit(argv[2]));
  else
    views = std::make_unique<mc::ViewShots>(desktop, QString::fromLocal8Bit(argv[2]),
                                            QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
  desktop.start();
  const int status = app.exec();
  if (shots && !shots->driver().problems().empty()) return 1;
  if (views && (!views->driver().problems().empty() || !views->windowSaved())) return 1;
  return status;
}
