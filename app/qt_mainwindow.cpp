#include "app/qt_mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QStatusBar>
#include <filesystem>
#include <QMenuBar>

#include "app/continuerun.h"
#include "app/mainprog.h"
#include "app/researchrun.h"
#include "runner/grainvort.h"
#include "runner/releaserun.h"

namespace mc {

void SetUpWorker::runSetUp() {
  RUN(prog_, dialogs_, run_);
  emit setUpEnded();
}

void SetUpWorker::runResearch() {
  RESEARCH(prog_, dialogs_, run_, exportsOn_);
  emit setUpEnded();
}

void SetUpWorker::runContinue() {
  CONTINUE(prog_, dialogs_, run_, continueRoot_);
  emit setUpEnded();
}

MainWindow::MainWindow(Program& prog, QtTextWindow& text, RunCall run, QWidget* parent)
    : QMainWindow(parent), prog_(prog), text_(text) {
  setWindowTitle(QStringLiteral("mcgrain"));
  area_ = new TextArea(this);
  setCentralWidget(area_);
  text_.attach(area_);
  dialogs_ = new QtDialogs(this);

  // The standard menus; the program's own item "&Run" joins the File menu later.
  fileMenu_ = menuBar()->addMenu(QStringLiteral("&File"));
  openFolderAction_ = fileMenu_->addAction(QStringLiteral("&Open results folder"), this,
                                           &MainWindow::openResultsFolder);
  openFolderAction_->setObjectName("openFolderAction");
  exitAction_ = fileMenu_->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
  exitAction_->setObjectName("exitAction");
  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  edit->addAction(QStringLiteral("&Copy"), QKeySequence::Copy, area_, &QPlainTextEdit::copy);
  edit->addAction(QStringLiteral("Select &All"), QKeySequence::SelectAll, area_,
                  &QPlainTextEdit::selectAll);
  viewMenu_ = menuBar()->addMenu(QStringLiteral("&View"));
  viewMenu_->addAction(QStringLiteral("Zoom &In"), QKeySequence::ZoomIn, area_, [this] { area_->zoomIn(); });
  viewMenu_->addAction(QStringLiteral("Zoom &Out"), QKeySequence::ZoomOut, area_, [this] { area_->zoomOut(); });
  menuBar()->addMenu(QStringLiteral("&State"));
  QMenu* window = menuBar()->addMenu(QStringLiteral("&Window"));
  window->addAction(QStringLiteral("&Maximize"), this, &QWidget::showMaximized);
  window->addAction(QStringLiteral("Mi&nimize"), this, &QWidget::showMinimized);
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->addAction(QStringLiteral("&About"), this, [this] {
    QMessageBox::about(this, QStringLiteral("About mcgrain"),
                       about_.isEmpty() ? QStringLiteral("mcgrain " MCGRAIN_VERSION) : about_);
  });

  // Beside the progress bar (which the run view adds after it), while a run goes.
  stop_ = new QPushButton(QStringLiteral("S&top"), this);
  stop_->setObjectName("stopButton");
  stop_->setToolTip(QStringLiteral("End the run after its current step"));
  stop_->hide();
  connect(stop_, &QPushButton::clicked, this, &MainWindow::stopRun);
  statusBar()->addPermanentWidget(stop_);

  // The run itself, marked so that closing the window during it asks first, and so
  // that the question goes when the run ends. Its engine and tables go with it: the
  // views hold copies of what they show.
  RunCall call = run ? std::move(run) : RunCall(lockedRun);
  RunCall marked = [this, call](bool USEDEF, Program& p) {
    struct Mark {
      MainWindow* w;
      Program& p;
      Mark(MainWindow* m, Program& prog, bool USEDEF) : w(m), p(prog) {
        w->simulating_ = true;
        // The steps the run will do, as it reads them ("Run Default": the built-in table).
        RunParams probe = p.params;
        if (USEDEF) loadBuiltinTable(probe);
        const int32_t NITER = integerForm(probe.param(kNITER));
        const int32_t MCSTEP = p.restart ? p.restart->MCSTEP : 0;
        QMetaObject::invokeMethod(w, [w = w, MCSTEP, NITER] { w->onRunStarted(MCSTEP, NITER); },
                                  Qt::QueuedConnection);
      }
      ~Mark() {
        releaseRun(p);
        // A stop from the Stop button ends this run only; closing the window keeps it.
        if (w->runStopped_.exchange(false) && !w->dialogs_->closing()) p.stopRequested = false;
        w->simulating_ = false;
        // Queued ahead of whatever dialog the set-up shows next.
        QMetaObject::invokeMethod(w, &MainWindow::onRunEnded, Qt::QueuedConnection);
      }
    } mark(this, p, USEDEF);
    call(USEDEF, p);
  };
  worker_ = new SetUpWorker(prog_, *dialogs_, std::move(marked));
  worker_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  connect(worker_, &SetUpWorker::setUpEnded, this, &MainWindow::onSetUpEnded,
          Qt::QueuedConnection);
  thread_.setObjectName("mcgrain run");
  thread_.start();
}

MainWindow::~MainWindow() {
  prog_.stopWithoutCheckpoint = true;
  prog_.stopRequested = true;
  dialogs_->closeAll();
  thread_.quit();
  // The worker may be waiting for a dialog on this thread: serve events until it ends.
  while (!thread_.wait(10)) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  text_.attach(nullptr);
}

void MainWindow::start() {
  area_->showMaximized();  // the text window fills the frame
  showMaximized();
  startSetUp();
}

void MainWindow::startSetUp() { begin(&SetUpWorker::runSetUp); }

void MainWindow::startResearch() { begin(&SetUpWorker::runResearch); }

void MainWindow::startContinue() {
  if (setUpActive_ || dialogs_->closing()) return;
  const QString start = QString::fromStdString(prog_.files.paths().root().string());
  const QString root =
      chooseFolder_ ? chooseFolder_(start)
                    : QFileDialog::getExistingDirectory(this, QStringLiteral("Results Folder of the Run to Continue"), start);
  if (root.isEmpty()) return;
  continueRoot_ = root.toStdString();
  worker_->setContinueRoot(continueRoot_);
  begin(&SetUpWorker::runContinue);
}

void MainWindow::begin(void (SetUpWorker::*slot)()) {
  if (setUpActive_ || dialogs_->closing()) return;
  setUpActive_ = true;
  if (runAction_) runAction_->setEnabled(false);
  if (researchAction_) researchAction_->setEnabled(false);
  if (continueAction_) continueAction_->setEnabled(false);
  QMetaObject::invokeMethod(worker_, slot, Qt::QueuedConnection);
}

void MainWindow::onSetUpEnded() {
  setUpActive_ = false;
  continueRoot_.clear();
  if (!runAction_) {
    // After the first set-up: "&Run" becomes the first item of the File menu.
    runAction_ = new QAction(QStringLiteral("&Run"), this);
    runAction_->setObjectName("runAction");
    connect(runAction_, &QAction::triggered, this, &MainWindow::startSetUp);
    fileMenu_->insertAction(fileMenu_->actions().value(0), runAction_);
    researchAction_ = new QAction(QStringLiteral("Re&search run..."), this);
    researchAction_->setObjectName("researchAction");
    connect(researchAction_, &QAction::triggered, this, &MainWindow::startResearch);
    fileMenu_->insertAction(fileMenu_->actions().value(1), researchAction_);
    continueAction_ = new QAction(QStringLiteral("&Continue..."), this);
    continueAction_->setObjectName("continueAction");
    connect(continueAction_, &QAction::triggered, this, &MainWindow::startContinue);
    fileMenu_->insertAction(fileMenu_->actions().value(2), continueAction_);
    about_ = QString::fromStdString(mc::aboutText());
  }
  runAction_->setEnabled(true);
  researchAction_->setEnabled(true);
  continueAction_->setEnabled(true);
  emit setUpEnded();
  if (closePending_) close();
}

void MainWindow::onRunStarted(int32_t MCSTEP, int32_t NITER) {
  emit runStarting(MCSTEP, NITER);
  if (!simulating_) return;  // over already
  stop_->setEnabled(true);
  stop_->show();
}

void MainWindow::stopRun() {
  if (!simulating_ || prog_.stopRequested) return;
  runStopped_ = true;
  prog_.stopRequested = true;
  stop_->setEnabled(false);
}

void MainWindow::openResultsFolder() {
  std::error_code ec;
  const std::filesystem::path given = continueRoot_.empty() ? prog_.files.paths().root() : continueRoot_;
  const std::filesystem::path root = std::filesystem::absolute(given, ec);
  const QString folder = QString::fromStdString((ec ? given : root).string());
  const QUrl url = QUrl::fromLocalFile(folder);
  const bool opened = openUrl_ ? openUrl_(url) : QDesktopServices::openUrl(url);
  if (!opened)
    statusBar()->showMessage(QStringLiteral("The results folder %1 could not be opened.")
                                 .arg(QDir::toNativeSeparators(folder)), 10000);
}

void MainWindow::onRunEnded() {
  stop_->hide();
  emit runEnded();
  // The question was about a running simulation: with the run over, the exit the user
  // asked for goes ahead without it.
  if (!exitQuestion_) return;
  QMessageBox* box = exitQuestion_;
  exitQuestion_ = nullptr;
  box->disconnect(this);
  box->close();
  beginClosing();
}

void MainWindow::askToStop() {
  if (exitQuestion_) {
    exitQuestion_->raise();
    return;
  }
  auto* box = new QMessageBox(
      QMessageBox::Question, QStringLiteral("Exit"),
      QStringLiteral("A simulation is running. Stop it after the current step and exit?"),
      QMessageBox::Yes | QMessageBox::No, this);
  box->setObjectName(QStringLiteral("exitQuestion"));
  box->setDefaultButton(QMessageBox::No);
  box->setAttribute(Qt::WA_DeleteOnClose);
  exitQuestion_ = box;
  connect(box, &QMessageBox::finished, this, [this, box] {
    if (exitQuestion_ != box) return;
    exitQuestion_ = nullptr;
    if (box->standardButton(box->clickedButton()) != QMessageBox::Yes) return;
    if (setUpActive_) beginClosing();
    else close();
  });
  box->open();  // not a nested event loop: the run and its end are served meanwhile
}

void MainWindow::beginClosing() {
  closePending_ = true;
  // The program ends within moments of the step: no checkpoint of it is waited for.
  prog_.stopWithoutCheckpoint = true;
  prog_.stopRequested = true;
  dialogs_->closeAll();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!setUpActive_) {
    event->accept();
    return;
  }
  event->ignore();
  if (closePending_) return;
  if (simulating_) askToStop();
  else beginClosing();
}

}  // namespace mc
