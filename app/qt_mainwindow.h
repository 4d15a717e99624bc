// The frame window of the desktop program: the menu bar, the one text window, and the
// worker thread on which the set-up sequence and the runs execute while this window
// stays responsive.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QThread>
#include <atomic>
#include <functional>

#include "app/qt_dialogs.h"
#include "app/qt_textwindow.h"
#include "app/run.h"

namespace mc {

// Lives on the worker thread; each call of runSetUp performs one RUN.
class SetUpWorker : public QObject {
  Q_OBJECT
 public:
  SetUpWorker(Program*& prog, Dialogs& dialogs, RunCall run)
      : prog_(prog), dialogs_(dialogs), run_(std::move(run)) {}
 public slots:
  void runSetUp();
 signals:
  void setUpEnded();

 private:
  Program*& prog_;
  Dialogs& dialogs_;
  RunCall run_;
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // `run` performs one run (lockedRun in the program). The program record is attached
  // with attach() once the text window exists.
  explicit MainWindow(RunCall run = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  TextArea* textArea() const { return area_; }
  QtTextWindow& textWindow() { return *text_; }
  QtDialogs& dialogs() { return *dialogs_; }
  QMenu* fileMenu() const { return fileMenu_; }
  // Nothing until the first set-up has ended.
  QAction* runAction() const { return runAction_; }
  const QString& aboutText() const { return about_; }
  bool setUpActive() const { return setUpActive_; }
  bool simulating() const { return simulating_; }
  // Asked before a running simulation is stopped by closing the window; true goes on.
  std::function<bool()> confirmStop;

  // Start-up: maximises the window and starts the first set-up at once. `prog` must
  // outlive the window.
  void start(Program& prog);
  // Ends the worker: a run stops after its current step, an open dialog closes as
  // Cancel. Returns when the worker thread has finished.
  void shutDown();

 signals:
  void setUpEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void startSetUp();
  void onSetUpEnded();

  TextArea* area_ = nullptr;
  QtTextWindow* text_ = nullptr;
  QtDialogs* dialogs_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QAction* exitAction_ = nullptr;
  QAction* runAction_ = nullptr;
  QString about_;
  Program* prog_ = nullptr;
  QThread thread_;
  SetUpWorker* worker_ = nullptr;
  bool setUpActive_ = false;
  bool closePending_ = false;
  std::atomic<bool> simulating_{false};
};

}  // namespace mc
