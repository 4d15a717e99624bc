// The desktop program: the frame window with its views on one program record. The
// members are declared in the order they must live: the record outlives what watches
// it, the watchers outlive the window, and the window's destructor ends the worker
// thread that runs set-ups on the record, so nothing is torn down under a running
// thread whatever way the program ends.
#pragma once

#include "app/options.h"
#include "app/qt_mainwindow.h"
#include "app/qt_runview.h"
#include "app/qt_runwatch.h"
#include "app/qt_textwindow.h"
#include "platform/clock.h"
#include "runner/program.h"

namespace mc {

// Whether a window can be shown: a display, or a Qt platform chosen explicitly.
bool displayAvailable();

class Desktop {
 public:
  // Needs a QApplication. Nothing is shown and no folder is made before start().
  explicit Desktop(const Options& options, RunWatchOptions watch = {});
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  Program& program() { return prog_; }
  MainWindow& window() { return window_; }
  RunViewController& views() { return *views_; }
  RunWatch& watch() { return watch_; }

  // Makes the working directories, shows the window and starts the first set-up.
  void start();

 private:
  SystemClock clock_;
  QtTextWindow text_;
  Program prog_;
  RunWatch watch_;
  MainWindow window_;
  RunViewController* views_;  // belongs to window_
};

// The program with its window: creates a missing root folder first (a root that cannot
// be made is reported, and the program ends with status 1).
int runDesktop(const Options& options, int argc, char** argv);

}  // namespace mc
