// The frame window of the desktop program: the menu bar, the one text window, and the
// worker thread on which the set-up sequence and the runs execute while this window
// stays responsive. The window never owns the program record it runs on: that outlives
// the window (see Desktop), and the worker thread ends in the window's destructor.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "app/qt_dialogs.h"
#include "app/qt_textwindow.h"
#include "app/researchrun.h"
#include "app/run.h"

namespace mc {

// Lives on the worker thread; each call of runSetUp performs one RUN, each call of
// runResearch one research run set-up (RESEARCH), each call of runContinue one
// continuation of the root's research run (CONTINUE).
class SetUpWorker : public QObject {
  Q_OBJECT
 public:
  SetUpWorker(Program& prog, Dialogs& dialogs, RunCall run)
      : prog_(prog), dialogs_(dialogs), run_(std::move(run)) {}
  // The exports switched on (read on the worker thread, so it must be safe to call
  // there); set before the first set-up.
  void setExportsQuery(ExportsQuery exportsOn) { exportsOn_ = std::move(exportsOn); }
  // The root the next runContinue works in; set while the worker is idle.
  void setContinueRoot(std::filesystem::path root) { continueRoot_ = std::move(root); }
 public slots:
  void runSetUp();
  void runResearch();
  void runContinue();
 signals:
  void setUpEnded();

 private:
  Program& prog_;
  Dialogs& dialogs_;
  RunCall run_;
  ExportsQuery exportsOn_;
  std::filesystem::path continueRoot_;
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // `prog` and `text` (the text window `prog` writes to, shown in this window's text
  // area) must outlive the window. `run` performs one run (lockedRun in the program).
  MainWindow(Program& prog, QtTextWindow& text, RunCall run = {}, QWidget* parent = nullptr);
  // Ends the worker: a run stops after its current step (without a checkpoint of it),
  // an open dialog closes as Cancel; returns when the worker thread has finished.
  ~MainWindow() override;

  TextArea* textArea() const { return area_; }
  QtTextWindow& textWindow() { return text_; }
  QtDialogs& dialogs() { return *dialogs_; }
  QMenu* fileMenu() const { return fileMenu_; }
  QMenu* viewMenu() const { return viewMenu_; }
  // Nothing until the first set-up has ended; then "&Run" and, after it,
  // "Research run..." (the parallel engine's one dialog) lead the File menu.
  QAction* runAction() const { return runAction_; }
  QAction* researchAction() const { return researchAction_; }
  // File > "Continue...", after "Research run...": the research run whose checkpoint
  // a root holds taken on to more steps; the root is picked first, starting at the
  // program's own (where the research runs go).
  QAction* continueAction() const { return continueAction_; }
  // File > "Open results folder": the root folder in the desktop's file manager.
  QAction* openFolderAction() const { return openFolderAction_; }
  // "Stop" in the status bar, shown while a run goes: the run ends after its current
  // step with its files complete, and the set-up goes on as after a finished run.
  QPushButton* stopButton() const { return stop_; }
  void stopRun();
  const QString& aboutText() const { return about_; }
  bool setUpActive() const { return setUpActive_; }
  bool simulating() const { return simulating_; }
  // The question whether to stop a running simulation and exit, while it is open.
  QMessageBox* exitQuestion() const { return exitQuestion_; }

  // Tells research run set-ups which exports are on, so that their memory check counts
  // the grain buffers and their record keeps the exports; call before start().
  void setExportsQuery(ExportsQuery exportsOn) { worker_->setExportsQuery(std::move(exportsOn)); }
  // How a folder is opened (QDesktopServices::openUrl unless replaced, as tests do);
  // returns whether it was.
  void setUrlOpener(std::function<bool(const QUrl&)> open) { openUrl_ = std::move(open); }
  // How "Continue..." picks the root, given the folder to start at; "" when none was
  // picked (QFileDialog::getExistingDirectory unless replaced, as tests do).
  void setFolderChooser(std::function<QString(const QString& start)> choose) { chooseFolder_ = std::move(choose); }

  // Start-up: maximises the window and starts the first set-up at once.
  void start();

 signals:
  void setUpEnded();
  // A run is starting (before its lattice is made) from step MCSTEP (0, or the step of
  // the checkpoint it goes on from) to NITER; the progress bar shows "Step MCSTEP of
  // NITER" from here on.
  void runStarting(int32_t MCSTEP, int32_t NITER);
  // The run has returned (finished, stopped or refused).
  void runEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void startSetUp();
  void startResearch();
  void startContinue();
  void begin(void (SetUpWorker::*slot)());
  void onSetUpEnded();
  void onRunEnded();
  void askToStop();
  void onRunStarted(int32_t MCSTEP, int32_t NITER);
  void openResultsFolder();
  // The run stops after its step (without a checkpoint of it, which would hold the
  // exit up), open dialogs close as Cancel, and the window closes when the set-up has
  // returned.
  void beginClosing();

  Program& prog_;
  QtTextWindow& text_;
  TextArea* area_ = nullptr;
  QtDialogs* dialogs_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  QAction* exitAction_ = nullptr;
  QAction* runAction_ = nullptr;
  QAction* researchAction_ = nullptr;
  QAction* continueAction_ = nullptr;
  QAction* openFolderAction_ = nullptr;
  QPushButton* stop_ = nullptr;
  std::function<bool(const QUrl&)> openUrl_;
  std::function<QString(const QString&)> chooseFolder_;
  // The root picked for the continuation in progress (empty: the program's own); read
  // here on the window's thread, since the worker moves the program's files meanwhile.
  std::filesystem::path continueRoot_;
  QString about_;
  QPointer<QMessageBox> exitQuestion_;
  QThread thread_;
  SetUpWorker* worker_ = nullptr;
  bool setUpActive_ = false;
  bool closePending_ = false;
  std::atomic<bool> simulating_{false};
  // Set by Stop: the stop request is the run's alone and is withdrawn when it has ended.
  std::atomic<bool> runStopped_{false};
};

}  // namespace mc
