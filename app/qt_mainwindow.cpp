#include "app/qt_mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>

#include "app/mainprog.h"
#include "app/researchrun.h"
#include "runner/grainvort.h"

namespace mc {

void SetUpWorker::runSetUp() {
  RUN(prog_, dialogs_, run_);
  emit setUpEnded();
}

void SetUpWorker::runResearch() {
  RESEARCH(prog_, dialogs_, run_, grains_);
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

  // The run itself, marked so that closing the window during it asks first, and so
  // that the question goes when the run ends.
  RunCall call = run ? std::move(run) : RunCall(lockedRun);
  RunCall marked = [this, call](bool USEDEF, Program& p) {
    struct Mark {
      MainWindow* w;
      explicit Mark(MainWindow* m) : w(m) { w->simulating_ = true; }
      ~Mark() {
        w->simulating_ = false;
        // Queued ahead of whatever dialog the set-up shows next.
        QMetaObject::invokeMethod(w, &MainWindow::onRunEnded, Qt::QueuedConnection);
      }
    } mark(this);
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

void MainWindow::begin(void (SetUpWorker::*slot)()) {
  if (setUpActive_ || dialogs_->closing()) return;
  setUpActive_ = true;
  if (runAction_) runAction_->setEnabled(false);
  if (researchAction_) researchAction_->setEnabled(false);
  QMetaObject::invokeMethod(worker_, slot, Qt::QueuedConnection);
}

void MainWindow::onSetUpEnded() {
  setUpActive_ = false;
  if (!runAction_) {
    // After the first set-up: "&Run" becomes the first item of the File menu.
    runAction_ = new QAction(QStringLiteral("&Run"), this);
    runAction_->setObjectName("runAction");
    connect(runAction_, &QAction::triggered, this, &MainWindow::startSetUp);
    fileMenu_->insertAction(fileMenu_->actions().value(0), runAction_);
    researchAction_ = new QAction(QStringLiteral("Research run..."), this);
    researchAction_->setObjectName("researchAction");
    connect(researchAction_, &QAction::triggered, this, &MainWindow::startResearch);
    fileMenu_->insertAction(fileMenu_->actions().value(1), researchAction_);
    about_ = QString::fromStdString(mc::aboutText());
  }
  runAction_->setEnabled(true);
  researchAction_->setEnabled(true);
  emit setUpEnded();
  if (closePending_) close();
}

void MainWindow::onRunEnded() {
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
