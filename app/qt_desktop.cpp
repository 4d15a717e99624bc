#include "app/qt_desktop.h"

#include <QApplication>
#include <QMessageBox>
#include <clocale>
#include <cstdlib>
#include <iostream>

#include "app/batch.h"
#include "app/batchplan.h"
#include "app/mainprog.h"

namespace mc {

bool displayAvailable() {
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
}

Desktop::Desktop(const Options& options, RunWatchOptions watch)
    : prog_(text_, clock_, options.root, options.seed),
      watch_(prog_, [&] {
        watch.exports.insert(options.exports.begin(), options.exports.end());
        if (options.grainConnectivityGiven)
          watch.grainConnectivity = static_cast<Connectivity>(options.grainConnectivity);
        watch.grainMinVolume = options.grainMinVolume.value_or(1);
        watch.grainsUncompressed = options.grainsUncompressed;
        return watch;
      }()),
      window_(prog_, text_),
      views_(new RunViewController(window_, watch_)) {
  prog_.config.threads = engineThreads(options);
  // The research run's record keeps the exports on at its start and the grain settings.
  if (options.grainConnectivityGiven) {
    prog_.config.grainConnectivity = static_cast<Connectivity>(options.grainConnectivity);
    prog_.chosenGrainConnectivity = prog_.config.grainConnectivity;
  }
  prog_.config.grainsUncompressed = options.grainsUncompressed;
  window_.setExportsQuery([this] {
    std::set<std::string, std::less<>> on;
    for (const ExportRow* row : watch_.exportRows())
      if (watch_.exporting(row->name)) on.emplace(row->name);
    return on;
  });
}

void Desktop::start() {
  createWorkingDirectories(prog_.files);
  window_.start();
}

int runDesktop(const Options& options, int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt takes the user's locale for the C library too; the numbers of the report and
  // of every file stay in the C form.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName(QStringLiteral("mcgrain"));
  QApplication::setApplicationVersion(QStringLiteral(MCGRAIN_VERSION));
  // Lets the desktop shell match the window to the installed menu entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("mcgrain"));
  // The root folder is made as a headless run makes it; one that cannot be is named.
  if (const std::string problem = prepareRoot(options.root); !problem.empty()) {
    std::cerr << "mcgrain: " << problem << "\n";
    QMessageBox::critical(nullptr, QStringLiteral("mcgrain"), QString::fromStdString(problem));
    return 1;
  }
  Desktop desktop(options);
  desktop.start();
  return app.exec();
}

}  // namespace mc
