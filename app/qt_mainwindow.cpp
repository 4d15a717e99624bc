#include "app/qt_mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>

#include "app/mainprog.h"
#include "runner/grainvort.h"

namespace mc {

void SetUpWorker::runSetUp() {
  if (prog_) RUN(*prog_, dialogs_, run_);
  emit setUpEnded();
}

MainWindow::MainWindow(RunCall run, QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("mcgrain"));
  area_ = new TextArea(this);
  setCentralWidget(area_);
  text_ = new QtTextWindow(area_, this);
  dialogs_ = new QtDialogs(this);
  confirmStop = [this] {
    return QMessageBox::question(
               this, QStringLiteral("Exit"),
               QStringLiteral("A simulation is running. Stop it after the current step and exit?")) ==
           QMessageBox::Yes;
  };

  // The standard menus; the program's own item "&Run" joins the File menu later.
  fileMenu_ = menuBar()->addMenu(QStringLiteral("&File"));
  exitAction_ = fileMenu_->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
  exitAction_->setObjectName("exitAction");
  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  edit->addAction(QStringLiteral("&Copy"), QKeySequence::Copy, area_, &QPlainTextEdit::copy);
  edit->addAction(QStringLiteral("Select &All"), QKeySequence::SelectAll, area_,
                  &QPlainTextEdit::selectAll);
  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  view->addAction(QStringLiteral("Zoom &In"), QKeySequence::ZoomIn, area_, [this] { area_->zoomIn(); });
  view->addAction(QStringLiteral("Zoom &Out"), QKeySequence::ZoomOut, area_, [this] { area_->zoomOut(); });
  menuBar()->addMenu(QStringLiteral("&State"));
  QMenu* window = menuBar()->addMenu(QStringLiteral("&Window"));
  window->addAction(QStringLiteral("&Maximize"), this, &QWidget::showMaximized);
  window->addAction(QStringLiteral("Mi&nimize"), this, &QWidget::showMinimized);
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->addAction(QStringLiteral("&About"), this, [this] {
    QMessageBox::about(this, QStringLiteral("About mcgrain"),
                       about_.isEmpty() ? QStringLiteral("mcgrain " MCGRAIN_VERSION) : about_);
  });

  // The run itself, marked so that closing the window during it asks first.
  RunCall call = run ? std::move(run) : RunCall(lockedRun);
  RunCall marked = [this, call](bool USEDEF, Program& p) {
    simulating_ = true;
    try {
      call(USEDEF, p);
    } catch (...) {
      simulating_ = false;
      throw;
    }
    simulating_ = false;
  };
  worker_ = new SetUpWorker(prog_, *dialogs_, std::move(marked));
  worker_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  connect(worker_, &SetUpWorker::setUpEnded, this, &MainWindow::onSetUpEnded,
          Qt::QueuedConnection);
  thread_.setObjectName("mcgrain run");
  thread_.start();
}

MainWindow::~MainWindow() { shutDown(); }

void MainWindow::shutDown() {
  if (!thread_.isRunning()) return;
  if (prog_) prog_->stopRequested = true;
  dialogs_->closeAll();
  thread_.quit();
  // The worker may be waiting for a dialog on this thread: serve events until it ends.
  while (!thread_.wait(10)) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void MainWindow::start(Program& prog) {
  prog_ = &prog;
  area_->showMaximized();  // the text window fills the frame
  showMaximized();
  startSetUp();
}

void MainWindow::startSetUp() {
  if (setUpActive_ || !prog_ || dialogs_->closing()) return;
  setUpActive_ = true;
  if (runAction_) runAction_->setEnabled(false);
  QMetaObject::invokeMethod(worker_, &SetUpWorker::runSetUp, Qt::QueuedConnection);
}

void MainWindow::onSetUpEnded() {
  setUpActive_ = false;
  if (!runAction_) {
    // After the first set-up: "&Run" becomes the first item of the File menu.
    runAction_ = new QAction(QStringLiteral("&Run"), this);
    runAction_->setObjectName("runAction");
    connect(runAction_, &QAction::triggered, this, &MainWindow::startSetUp);
    fileMenu_->insertAction(fileMenu_->actions().value(0), runAction_);
    about_ = QString::fromStdString(mc::aboutText());
  }
  runAction_->setEnabled(true);
  emit setUpEnded();
  if (closePending_) close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (setUpActive_) {
    if (!closePending_ && simulating_) {
      if (!confirmStop()) {
        event->ignore();
        return;
      }
    }
    // The run ends after its current step; the window closes when the set-up returns.
    closePending_ = true;
    if (prog_) prog_->stopRequested = true;
    dialogs_->closeAll();
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace mc
