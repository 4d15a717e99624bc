// The desktop layer on the offscreen platform: the dialog templates, the menu bar after
// start-up, closing during a dialog, and one small run through the real dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QScrollBar>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>

#include "app/qt_dialogs.h"
#include "support/qt_driver.h"
#include "app/qt_mainwindow.h"
#include "app/run.h"
#include "platform/clock.h"

namespace mc {
namespace {

// The offscreen platform warns about every window it sizes; nothing to see there.
QtMessageHandler previousHandler = nullptr;
// Drops messages by their text and hands the others to the handler that was installed before; with
// a null previousHandler they are dropped too.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
  if (msg.contains("propagateSizeHints")) return;
  if (previousHandler) previousHandler(type, context, msg);
}

// Owns the one QApplication that all widgets in these tests need. GoogleTest calls SetUp before
// the first test and TearDown after the last, so the application is destroyed while main is still
// running and not among the static objects.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Installed before the application is built, so messages from its construction pass the filter
    // as well.
    previousHandler = qInstallMessageHandler(quietHandler);
    // QApplication keeps references to argc and argv for its whole life, so they are static and
    // not locals of SetUp.
    static int argc = 1;
    static char name[] = "test_gui";
    static char* argv[] = {name, nullptr};
    // Has to be set before the QApplication is constructed, since the platform plugin is chosen
    // there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};
// Registers the environment during static initialisation, before the tests are run. GoogleTest
// takes ownership of the object, so nothing here deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

struct TemplateCase {
  int templ;
  QString caption;
  std::vector<int> edits;  // top to bottom (by column, left column first)
  std::vector<std::pair<int, QString>> buttons;  // the captions with their Alt letters
  QStringList fixed;       // texts of labels
};

std::vector<TemplateCase> templates() {
  return {
      {109, "Welcome to Monte Carlo Simulation Program", {}, {{1040, "&Start"}, {1041, "&Cancel"}},
       {"Version 1.1"}},
      {101, "Computational Parameters ",
       {1011, 1014, 1015, 1020, 1016, 1018, 1017, 1021, 1019, 1080, 1081, 1082, 1083},
       {{1027, "&Next >>"}, {1030, "&Cancel"}, {1002, "&Default"}},
       {"Computational and Physical Parameters", "Value", "Number of X Grid Points",
        "Number of Y Grid Points", "Number of Z Grid Points", "Maximum Number of Orientations",
        "Number of Iterations ", "Number of Neighbors", "Temperature (K)", "Grid Spacing (m)",
        "Number of Iterations After Which Output is Written", "Interfacial Energy (J/m^2)",
        "Coordination Number", "Number of atoms/unit area (/m^2)", "Misorientation Parameter"}},
      {102, "File Names", {1030, 1027, 1023, 1024, 1025, 1026},
       {{1034, "&Run Default"}, {1028, "&Cancel"}, {1014, "<< &Back"}, {1013, "&Next >>"},
        {1029, "&Default"}},
       {"Description", "File names", "Mean grain size ", "Grain size distribution",
        "Grain serial number", "Grain perimeter ", "Average number of sides ",
        "Angle between sides"}},
      {117, "Filenames for Visualization and Topological Calculations",
       {1050, 1051, 1052, 1053, 1054, 1055, 1056, 1057, 1058, 1059, 1060, 1061},
       {{1078, "&Cancel"}, {1079, "<< &Back"}, {1080, "&Run Code"}, {1002, "&Default"}},
       {"Select the Planes and Filenames:", "Value", "Filenames", "Plane X = ", "Plane Y = ",
        "Plane Z = "}},
      {114, "Review Dialog", {}, {{1046, "&Yes"}, {1047, "&No"}},
       {"Do you want to do another calculation?"}},
      {202, "Continue Research Run", {2111, 2112, 2113, 2114}, {{2190, "C&ontinue"}, {2191, "&Cancel"}},
       {"Results Folder", "Iterations Done", "Number of Iterations",
        "Number of Iterations After Which Output is Written"}},
  };
}

TEST(DialogTemplates, CaptionsTextsAndControlsByNumber) {
  for (const TemplateCase& c : templates()) {
    SCOPED_TRACE(c.templ);
    std::unique_ptr<QDialog> d = createDialog(c.templ);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), c.caption);
    // The dialog is never shown here, so the layout is made to place its widgets now; the geometry
    // checks below depend on it.
    d->layout()->activate();

    std::set<int> edits;
    // Skips a four-character prefix and takes the rest as the number. A name without a number
    // there gives 0, which is in no template's list, so an unexpected edit field makes the sets
    // differ.
    for (QLineEdit* e : d->findChildren<QLineEdit*>()) edits.insert(e->objectName().mid(4).toInt());
    EXPECT_EQ(edits, std::set<int>(c.edits.begin(), c.edits.end()));

    std::map<int, QString> buttons;
    for (QPushButton* b : d->findChildren<QPushButton*>())
      buttons[b->objectName().mid(6).toInt()] = b->text();
    EXPECT_EQ(buttons, (std::map<int, QString>(c.buttons.begin(), c.buttons.end())));

    QStringList labels;
    for (QLabel* l : d->findChildren<QLabel*>()) labels << l->text();
    // Labels are only checked for presence: a dialog may have others, unlike edit fields and
    // buttons, whose sets must match exactly.
    for (const QString& t : c.fixed) EXPECT_TRUE(labels.contains(t)) << t.toStdString();

    // Fields stand in the order given: down a column, then the next column.
    for (std::size_t i = 1; i < c.edits.size(); ++i) {
      const QRect a = editOf(d.get(), c.edits[i - 1])->geometry();
      const QRect b = editOf(d.get(), c.edits[i])->geometry();
      // Within a column the next field starts lower. At the top of a new column it may start
      // higher, and then it has to lie wholly to the right of the field before.
      EXPECT_TRUE(b.top() > a.top() || b.left() > a.right())
          << c.edits[i - 1] << " before " << c.edits[i];
    }

    // Every button closes the dialog with its number.
    for (const auto& [number, text] : c.buttons) {
      // A new dialog for each button, so that no result or hidden state is carried over from the
      // previous click.
      std::unique_ptr<QDialog> fresh = createDialog(c.templ);
      // exec() blocks, so the click is queued first and delivered by the dialog's own event loop.
      // With the dialog as context object, the timer's call is dropped if the dialog is destroyed
      // before it fires.
      QTimer::singleShot(0, fresh.get(), [&, n = number] { buttonOf(fresh.get(), n)->click(); });
      EXPECT_EQ(fresh->exec(), number);
    }
  }
}

TEST(DialogTemplates, ThePlanesDialogPairsEachPositionWithItsFileName) {
  std::unique_ptr<QDialog> d = createDialog(117);
  // The positions are compared without showing the dialog, so the layout has to be activated by
  // hand.
  d->layout()->activate();
  for (int row = 0; row < 6; ++row) {
    // Positions are numbered from 1050 and names from 1056, so row 2 pairs field 1052 with field
    // 1058.
    const QRect pos = editOf(d.get(), 1050 + row)->geometry();
    const QRect name = editOf(d.get(), 1056 + row)->geometry();
    // Equal centres put both fields on one line even if their heights differ.
    EXPECT_EQ(pos.center().y(), name.center().y());
    EXPECT_LT(pos.right(), name.left());
  }
}

// Enter presses the button that has the keyboard focus (reached with Tab), as in
// native dialogs; from an edit field it presses the dialog's default button. The
// focused button shows a ring in the highlight colour.
TEST(DialogTemplates, EnterPressesTheFocusedButton) {
  struct Case {
    int templ;
    int focus;     // a button reached with Tab, or 0: the first edit field keeps the focus
    int expected;  // the button Enter presses
  };
  const Case cases[] = {
      {109, 1041, 1041}, {109, 1040, 1040}, {101, 1030, 1030}, {101, 1002, 1002},
      {101, 0, 1027},    {102, 1034, 1034}, {102, 1028, 1028}, {102, 0, 1013},
      {117, 1079, 1079}, {117, 0, 1080},    {114, 1047, 1047}, {114, 1046, 1046},
  };
  for (const Case& c : cases) {
    // Qt reports the main Return key and the keypad's Enter as different keys; both have to work.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      SCOPED_TRACE(testing::Message() << c.templ << " focus " << c.focus << " key " << key);
      std::unique_ptr<QDialog> d = createDialog(c.templ);
      d->show();
      // Keyboard focus exists only in an active window, and activation arrives through the event
      // loop, hence the wait before any key is sent.
      QApplication::setActiveWindow(d.get());
      ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
      // value(0, nullptr) gives null for a dialog without edit fields, where first() would not be
      // allowed.
      QWidget* target = c.focus ? static_cast<QWidget*>(buttonOf(d.get(), c.focus))
                                : d->findChildren<QLineEdit*>().value(0, nullptr);
      if (!target) target = buttonOf(d.get(), c.expected);  // no edit field: the first button
      // Focus is moved with real Tab presses, so the tab order is tested too. The limit of 40
      // turns a target that Tab never reaches into a failure of the assertion below instead of an
      // endless loop. While nothing has focus, the key goes to the dialog.
      for (int tabs = 0; tabs < 40 && QApplication::focusWidget() != target; ++tabs)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d.get(), Qt::Key_Tab);
      ASSERT_EQ(QApplication::focusWidget(), target);
      QTest::keyClick(target, key);
      // The key must have closed the dialog, and the result tells which button did it.
      EXPECT_FALSE(d->isVisible());
      EXPECT_EQ(d->result(), c.expected);
    }
  }
}

TEST(DialogTemplates, TheFocusedButtonShowsARing) {
  std::unique_ptr<QDialog> d = createDialog(114);
  d->show();
  QApplication::setActiveWindow(d.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
  QPushButton* no = buttonOf(d.get(), 1047);
  // Draws the button as it looks now and counts the pixels close to the highlight colour.
  auto ringPixels = [&] {
    const QImage img = no->grab().toImage();
    const QColor hi = no->palette().color(QPalette::Highlight);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        // The comparison adds 1 or 0. Channel differences of 20, 20 and 19 sum to 59 and count;
        // 20, 20 and 20 sum to 60 and do not.
        n += std::abs(c.red() - hi.red()) + std::abs(c.green() - hi.green()) + std::abs(c.blue() - hi.blue()) < 60;
      }
    return n;
  };
  // The baseline is taken with the focus on the other button, so the two pictures of "No" differ
  // by its focus alone.
  buttonOf(d.get(), 1046)->setFocus();
  const int without = ringPixels();
  no->setFocus();
  ASSERT_TRUE(no->hasFocus());
  const int with = ringPixels();
  // A closed outline one pixel wide has about 2 * (width + height) pixels. Asking for more than
  // half of that tolerates softened corners but not a mark along one edge: a button of 80 x 24
  // needs more than 104 extra pixels.
  EXPECT_GT(with, without + no->width() + no->height()) << with << " " << without;
}

TEST(DialogTemplates, AFieldGivesAtMostSixtyCharacters) {
  QWidget parent;
  QtDialogs dialogs(&parent);
  // showDialog does not return until the dialog closes, so the answer is given from this callback.
  dialogs.onShown = [](QDialog* d, int) {
    // Set by code and not typed: the limit has to hold for this way in as well.
    editOf(d, 1030)->setText(QString(80, 'n'));
    buttonOf(d, 1028)->click();
  };
  const DialogResult r = dialogs.showDialog(102, {{1027, "c:\\MC\\size\\Gsdist.dat"}});
  EXPECT_EQ(r.button, 1028);
  // The texts come back although the dialog was left with Cancel.
  EXPECT_EQ(r.texts.at(1030), std::string(60, 'n'));
  EXPECT_EQ(r.texts.at(1027), "c:\\MC\\size\\Gsdist.dat");
  // One entry for each of the template's six edit fields, including those given no initial text.
  EXPECT_EQ(r.texts.size(), 6u);
}

// Declared in the order they must live, as in the program: the record outlives the
// window, whose destructor ends the worker thread.
class DesktopFixture : public ::testing::Test {
 protected:
  // Each test calls this itself, so that it can supply its own run; until then prog and window are
  // null. The program is built first because the window takes a reference to it.
  void make(RunCall run = {}) {
    prog = std::make_unique<Program>(text, clock, dir.path().toStdString(), 7u);
    window = std::make_unique<MainWindow>(*prog, text, std::move(run));
  }
  // Waits by running the event loop, which the dialogs need to get on. False means that set-up was
  // still active after 60 seconds.
  bool waitForSetUpEnd() {
    return QTest::qWaitFor([&] { return !window->setUpActive(); }, 60000);
  }

  QTemporaryDir dir;
  FakeClock clock;
  QtTextWindow text;
  std::unique_ptr<Program> prog;
  std::unique_ptr<MainWindow> window;
};

QStringList actionTexts(const QList<QAction*>& actions) {
  QStringList out;
  for (QAction* a : actions) out << a->text();
  return out;
}

TEST_F(DesktopFixture, RunJoinsTheFileMenuAfterTheFirstSetUp) {
  make();
  bool runItemDuringFirstSetUp = true;
  bool runEnabledDuringSecond = true;
  DialogDriver driver(window->dialogs(),
                      {{109, {}, 1041, {}}, {109, {}, 1041, {}}});
  driver.beforeAnswer = [&](QDialog*, int) {
    if (driver.trace().size() == 1) runItemDuringFirstSetUp = window->runAction() != nullptr;
    else
      runEnabledDuringSecond = window->runAction()->isEnabled() || window->researchAction()->isEnabled() ||
                               window->continueAction()->isEnabled();
  };
  window->start();
  ASSERT_TRUE(waitForSetUpEnd());
  EXPECT_FALSE(runItemDuringFirstSetUp);
  EXPECT_EQ(actionTexts(window->menuBar()->actions()),
            (QStringList{"&File", "&Edit", "&View", "&State", "&Window", "&Help"}));
  EXPECT_EQ(actionTexts(window->fileMenu()->actions()),
            (QStringList{"&Run", "Re&search run...", "&Continue...", "&Open results folder", "E&xit"}));
  ASSERT_TRUE(window->researchAction());
  EXPECT_TRUE(window->researchAction()->isEnabled());
  ASSERT_TRUE(window->continueAction());
  EXPECT_TRUE(window->continueAction()->isEnabled());
  ASSERT_TRUE(window->runAction());
  EXPECT_TRUE(window->runAction()->isEnabled());
  EXPECT_EQ(window->aboutText().split('\n').value(0), "Monte Carlo Simulation of Grain Growth");

  window->runAction()->trigger();
  EXPECT_TRUE(window->setUpActive());
  ASSERT_TRUE(waitForSetUpEnd());
  EXPECT_FALSE(runEnabledDuringSecond);
  EXPECT_TRUE(window->runAction()->isEnabled());
  EXPECT_TRUE(window->continueAction()->isEnabled());
  EXPECT_EQ(driver.trace(), (std::vector<std::string>{"D109", "D109"}));
  EXPECT_TRUE(driver.problems().empty());
}

TEST_F(DesktopFixture, ClosingDuringADialogClosesItAsCancel) {
  int runs = 0;
  // Counts calls of the run, which must stay at 0 because the set-up is cancelled before it gets
  // that far.
  make([&](bool, Program&) { ++runs; });
  std::vector<int> seen;
  window->dialogs().onShown = [&](QDialog* d, int templ) {
    seen.push_back(templ);
    // Start (1040) leads on to dialog 101, and the main window is closed from inside that one. If
    // this did not act as Cancel, dialog 102 would follow and appear in `seen`.
    if (templ == 109) buttonOf(d, 1040)->click();
    if (templ == 101) window->close();
  };
  window->start();
  // Waits for both: the set-up has to unwind and the window has to go.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->setUpActive() && !window->isVisible(); }, 20000));
  EXPECT_EQ(seen, (std::vector<int>{109, 101}));
  EXPECT_EQ(runs, 0);
}

// A run that goes on until it is stopped or told to end.
struct EndlessRun {
  // Atomic because the run counts on the worker thread while the test reads and sets these from
  // its own.
  std::atomic<int> steps{0};
  std::atomic<bool> end{false};
  RunCall call() {
    // The callable holds a pointer to this object, so the run has to be over before the object
    // leaves scope.
    return [this](bool, Program& p) {
      // Two ways out: the program's stop request, as after a confirmed exit, and `end`, which lets
      // a test have the run finish by itself.
      while (!p.stopRequested && !end) {
        ++steps;
        // Keeps the loop from taking a whole core, while a stop is still noticed within about a
        // millisecond.
        QThread::msleep(1);
      }
    };
  }
};

// A failed ASSERT returns from this helper only; the calling test goes on, but nothing is clicked
// on a null box.
void answer(QMessageBox* box, QMessageBox::StandardButton which) {
  ASSERT_NE(box, nullptr);
  box->button(which)->click();
}

TEST_F(DesktopFixture, ClosingDuringARunAsksThenStopsIt) {
  EndlessRun run;
  make(run.call());
  // The entry with template 0 answers the message box between dialogs 101 and 102, traced as
  // "MWarning!". Button 1034, "Run Default", then starts the run without going through dialog 117.
  DialogDriver driver(window->dialogs(), {{109, {}, 1040, {}},
                                          {101, {}, 1027, {}},
                                          {0, {}, 0, {}},
                                          {102, {}, 1034, {}}});
  window->start();
  // A step count above 0 shows that the run is inside its loop and not merely announced.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->simulating() && run.steps > 0; }, 20000));
  // Returns without waiting for an answer, so the test can look at the question and press its
  // buttons.
  window->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->exitQuestion() && window->exitQuestion()->isVisible(); }, 5000));
  EXPECT_EQ(window->exitQuestion()->text(),
            "A simulation is running. Stop it after the current step and exit?");
  answer(window->exitQuestion(), QMessageBox::No);  // declined: the run goes on
  // Gives the event loop time to remove the answered question before its absence is checked.
  QTest::qWait(20);
  EXPECT_EQ(window->exitQuestion(), nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(prog->stopRequested);
  EXPECT_TRUE(window->simulating());
  // Declining must not use up the question: a second attempt to close asks again.
  window->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->exitQuestion() != nullptr; }, 5000));
  answer(window->exitQuestion(), QMessageBox::Yes);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->setUpActive() && !window->isVisible(); }, 20000));
  EXPECT_TRUE(prog->stopRequested);
  // The review dialog never came: the sequence ends with the run.
  EXPECT_EQ(driver.trace(), (std::vector<std::string>{"D109", "D101", "MWarning!", "D102"}));
}

// Stop ends the run after its step and nothing else: the set-up goes on to the review
// dialog, and the next run runs to its end.
TEST_F(DesktopFixture, StopEndsTheRunAndTheProgramStaysUsable) {
  EndlessRun run;
  int runs = 0;
  bool stopRequestedAtNextRun = true;
  make([&](bool USEDEF, Program& p) {
    if (++runs == 2) {
      stopRequestedAtNextRun = p.stopRequested;
      return;
    }
    run.call()(USEDEF, p);
  });
  DialogDriver driver(window->dialogs(), {{109, {}, 1040, {}},
                                          {101, {}, 1027, {}},
                                          {0, {}, 0, {}},
                                          {102, {}, 1034, {}},
                                          {114, {}, 1046, {}},
                                          {101, {}, 1027, {}},
                                          {0, {}, 0, {}},
                                          {102, {}, 1034, {}},
                                          {114, {}, 1047, {}}});
  window->show();
  EXPECT_TRUE(window->stopButton()->isHidden());
  window->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->simulating() && run.steps > 0; }, 20000));
  QPushButton* stop = window->stopButton();
  ASSERT_TRUE(QTest::qWaitFor([&] { return stop->isVisible(); }, 5000));
  EXPECT_EQ(stop->text().remove('&'), "Stop");
  QTest::mouseClick(stop, Qt::LeftButton);
  ASSERT_TRUE(waitForSetUpEnd());
  EXPECT_TRUE(driver.done());
  EXPECT_TRUE(driver.problems().empty());
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(stopRequestedAtNextRun);
  EXPECT_FALSE(prog->stopRequested);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->stopButton()->isHidden());
  EXPECT_TRUE(window->runAction()->isEnabled());
}

// A real run stopped with Stop (its mnemonic, Alt+T): the report says so, the files
// are complete up to that step, and the engine and its tables are let go.
TEST_F(DesktopFixture, StopEndsARealRunAfterItsStepWithCompleteFiles) {
  make();
  DialogDriver driver(
      window->dialogs(),
      {{109, {}, 1040, {}},
       {101, {{1011, "12"}, {1014, "12"}, {1015, "12"}, {1017, "100000"}, {1021, "5"}}, 1027, {}},
       {0, {}, 0, {}},
       {102, {}, 1013, {}},
       {117, {{1050, "3"}, {1051, "3"}, {1052, "3"}, {1053, "7"}, {1054, "7"}, {1055, "7"}},
        1080, {}},
       {114, {}, 1047, {}}});
  window->start();
  // A line a step in the report: some steps are done.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return window->stopButton()->isVisible() && window->textArea()->blockCount() > 40;
  }, 60000));
  QApplication::setActiveWindow(window.get());  // the dialogs had it
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(window.get(), Qt::Key_T, Qt::AltModifier);
  ASSERT_TRUE(waitForSetUpEnd());
  EXPECT_TRUE(driver.done());
  EXPECT_TRUE(driver.problems().empty());
  const QStringList lines = window->textArea()->lines();
  const auto stopped = std::find_if(lines.begin(), lines.end(),
                                    [](const QString& l) { return l.contains("Run stopped after step"); });
  ASSERT_NE(stopped, lines.end()) << lines.join('\n').toStdString();
  const int last = stopped->section(' ', -1).remove('.').toInt();
  EXPECT_GT(last, 6);
  EXPECT_LT(last, 100000);
  // The mean grain size file holds every step done, and nothing half written.
  QFile size(QString::fromStdString(prog->files.paths().resolve("c:\\MC\\size\\Mgsize.dat").string()));
  ASSERT_TRUE(size.open(QIODevice::ReadOnly));
  const QByteArray text = size.readAll();
  EXPECT_TRUE(text.endsWith('\n'));
  EXPECT_EQ(text.count('\n'), last) << text.right(200).toStdString();
  EXPECT_EQ(prog->engine, nullptr);
  EXPECT_FALSE(prog->stopRequested);
}

TEST_F(DesktopFixture, OpenResultsFolderOpensTheRoot) {
  make([](bool, Program&) {});
  std::vector<QUrl> opened;
  bool answer = true;
  window->setUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return answer;
  });
  window->show();
  ASSERT_TRUE(window->openFolderAction());
  window->openFolderAction()->trigger();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].isLocalFile());
  EXPECT_EQ(QDir(opened[0].toLocalFile()).canonicalPath(), QDir(dir.path()).canonicalPath());
  answer = false;  // no file manager: said in the status bar
  window->openFolderAction()->trigger();
  EXPECT_TRUE(window->statusBar()->currentMessage().contains("could not be opened"));
}

// Every item of the window's menus has an Alt letter of its own within its menu.
TEST_F(DesktopFixture, EveryMenuItemHasItsOwnAltLetter) {
  make([](bool, Program&) {});
  DialogDriver driver(window->dialogs(), {{109, {}, 1041, {}}});
  window->start();
  ASSERT_TRUE(waitForSetUpEnd());
  for (QAction* top : window->menuBar()->actions()) {
    QMenu* menu = top->menu();
    if (!menu) continue;
    std::set<QChar> letters;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      const QString t = a->text();
      const qsizetype at = t.indexOf('&');
      ASSERT_TRUE(at >= 0 && at + 1 < t.size()) << t.toStdString();
      EXPECT_TRUE(letters.insert(t.at(at + 1).toLower()).second) << t.toStdString();
    }
  }
}

// The question is about a running simulation: when the run ends while it is open, it
// goes, and the exit the user asked for goes ahead (no review dialog on top of it).
TEST_F(DesktopFixture, TheExitQuestionGoesWhenTheRunEnds) {
  EndlessRun run;
  make(run.call());
  DialogDriver driver(window->dialogs(), {{109, {}, 1040, {}},
                                          {101, {}, 1027, {}},
                                          {0, {}, 0, {}},
                                          {102, {}, 1034, {}}});
  window->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->simulating() && run.steps > 0; }, 20000));
  window->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->exitQuestion() != nullptr; }, 5000));
  // A QPointer turns null when its object is deleted, so the check after the wait is valid whether
  // the box was destroyed or only hidden.
  QPointer<QMessageBox> question = window->exitQuestion();
  run.end = true;  // the run finishes on its own, the question unanswered
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->setUpActive() && !window->isVisible(); }, 20000));
  EXPECT_TRUE(question.isNull() || !question->isVisible());
  EXPECT_EQ(window->exitQuestion(), nullptr);
  // No "D114" at the end: the accepted exit takes the place of the review dialog.
  EXPECT_EQ(driver.trace(), (std::vector<std::string>{"D109", "D101", "MWarning!", "D102"}));
}

// Declined, then the run ends: the review dialog comes as usual, and after "No" the
// program is idle with "&Run" working.
TEST_F(DesktopFixture, AfterADeclinedExitRunStillWorks) {
  EndlessRun run;
  make(run.call());
  // The entry for 114 answers the review after the run with "No" (1047); the last 109 belongs to
  // the set-up started later through the Run action and cancels it.
  DialogDriver driver(window->dialogs(), {{109, {}, 1040, {}},
                                          {101, {}, 1027, {}},
                                          {0, {}, 0, {}},
                                          {102, {}, 1034, {}},
                                          {114, {}, 1047, {}},
                                          {109, {}, 1041, {}}});
  window->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->simulating() && run.steps > 0; }, 20000));
  window->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->exitQuestion() != nullptr; }, 5000));
  answer(window->exitQuestion(), QMessageBox::No);
  // Ends the run only after the exit was declined, so the sequence continues as if nobody had
  // tried to close the window.
  run.end = true;
  ASSERT_TRUE(waitForSetUpEnd());
  EXPECT_TRUE(window->isVisible());
  ASSERT_TRUE(window->runAction());
  EXPECT_TRUE(window->runAction()->isEnabled());
  window->runAction()->trigger();
  EXPECT_TRUE(window->setUpActive());
  ASSERT_TRUE(waitForSetUpEnd());
  EXPECT_TRUE(driver.done());
  EXPECT_TRUE(driver.problems().empty());
}

TEST_F(DesktopFixture, RunCodeThroughTheDialogsWritesToTheTextWindow) {
  make();
  // Taken when the review dialog appears, after the run's output, and compared at the end to show
  // that answering it changes nothing in the text.
  QStringList linesAtReview;
  DialogDriver driver(
      window->dialogs(),
      {{109, {}, 1040, {}},
       {101, {{1011, "10"}, {1014, "10"}, {1015, "10"}, {1017, "10"}, {1021, "10"}}, 1027, {}},
       {0, {}, 0, {}},
       {102, {}, 1013, {}},
       {117, {{1050, "3"}, {1051, "3"}, {1052, "3"}, {1053, "7"}, {1054, "7"}, {1055, "7"}},
        1080, {}},
       {114, {}, 1047, {}}});
  driver.beforeAnswer = [&](QDialog*, int templ) {
    if (templ == 114) linesAtReview = window->textArea()->lines();
  };
  window->start();
  ASSERT_TRUE(waitForSetUpEnd());
  EXPECT_TRUE(driver.problems().empty());
  EXPECT_EQ(driver.trace(),
            (std::vector<std::string>{"D109", "D101", "MWarning!", "D102", "D117", "D114"}));
  EXPECT_EQ(prog->params.NX, 10);
  // The sixth plane position, from the last position field (1055), shows that the values typed in
  // dialog 117 reached the parameters.
  EXPECT_EQ(prog->params.iplane(6), 7);
  ASSERT_FALSE(linesAtReview.isEmpty());
  // If the window reports that the engine is not built, the checks of the report's wording are
  // skipped; the dialog sequence and the parameters are still checked.
  const bool engineStub = linesAtReview.join('\n').contains("not built yet");
  if (!engineStub) {
    EXPECT_TRUE(linesAtReview.contains(" " + QString("           THE 3D MONTE CARLO           ")))
        << linesAtReview.join('\n').toStdString();
    EXPECT_TRUE(linesAtReview.join('\n').contains("Monte Caro Simulation Finished."));
  }
  // The report stays in the window after "No".
  EXPECT_EQ(window->textArea()->lines(), linesAtReview);
}

// The text window follows the newest line through resizes (shorter and taller, as
// when the window is restored after being minimised) unless the user scrolls up;
// scrolling back to the end follows again.
TEST(TextWindow, FollowsTheNewestLineUnlessTheUserScrolledUp) {
  TextArea area;
  QtTextWindow text;
  text.attach(&area);
  area.resize(500, 300);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  QScrollBar* bar = area.verticalScrollBar();
  int n = 0;
  // Numbers the lines through n, which is compared with the line count at the end. Running the
  // event loop lets pending updates and layout happen before the scroll bar is read.
  auto write = [&](int lines) {
    for (int i = 0; i < lines; ++i) text.writeLine("line " + std::to_string(++n));
    QCoreApplication::processEvents();
  };
  // This would also hold with nothing to scroll, so 200 lines are written first to overfill the
  // 300-pixel area.
  auto atEnd = [&] { return bar->value() == bar->maximum(); };
  write(200);
  EXPECT_TRUE(atEnd());
  // Shrinking raises the bar's maximum, so a bar that merely kept its value would no longer be at
  // the end; growing lowers it, and narrowing changes the width only together with the height.
  for (QSize size : {QSize(500, 150), QSize(500, 420), QSize(300, 100), QSize(500, 300)}) {
    area.resize(size);
    QCoreApplication::processEvents();
    write(5);
    EXPECT_TRUE(atEnd()) << size.width() << "x" << size.height();
  }
  text.writeLine(std::string(400, 'x'));  // a horizontal scroll bar takes height
  // The long line was written without the helper, so it is counted by hand.
  ++n;
  write(5);
  EXPECT_TRUE(atEnd());
  area.hide();
  // Lines that arrive while the area is hidden must not make it lose its place at the end.
  write(20);
  area.show();
  QCoreApplication::processEvents();
  write(1);
  EXPECT_TRUE(atEnd());

  // triggerAction sends the signal that a user's scrolling sends, which setValue does not, so the
  // area can tell it from its own scrolling.
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);  // the user scrolls up
  QCoreApplication::processEvents();
  // Further lines and a resize have to leave this value as it is while the user reads further up.
  const int kept = bar->value();
  write(30);
  area.resize(500, 200);
  QCoreApplication::processEvents();
  write(5);
  EXPECT_FALSE(area.following());
  EXPECT_EQ(bar->value(), kept);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);  // and back to the end
  QCoreApplication::processEvents();
  write(5);
  EXPECT_TRUE(area.following());
  EXPECT_TRUE(atEnd());
  // No line may be lost: 200 at first, 20 in the resizes, 1 long, then 5, 20, 1, 30, 5 and 5 make
  // 287.
  EXPECT_EQ(area.lines().size(), n);
}

// The keys that go to the end of the report bring back following, as dragging the bar
// to the bottom does; those that go to the start leave it.
TEST(TextWindow, EndKeysFollowAgainAndHomeKeysStop) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool follows;
  };
  const Case cases[] = {{Qt::Key_End, Qt::ControlModifier, true},
                        {Qt::Key_End, Qt::NoModifier, true},
                        {Qt::Key_Home, Qt::ControlModifier, false},
                        {Qt::Key_Home, Qt::NoModifier, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.modifiers);
    TextArea area;
    QtTextWindow text;
    text.attach(&area);
    area.resize(500, 200);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QScrollBar* bar = area.verticalScrollBar();
    for (int i = 0; i < 200; ++i) text.writeLine("line " + std::to_string(i));
    QCoreApplication::processEvents();
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);  // the user scrolls up
    QCoreApplication::processEvents();
    ASSERT_FALSE(area.following());
    area.setFocus();
    QTest::keyClick(&area, c.key, c.modifiers);
    for (int i = 0; i < 20; ++i) text.writeLine("more " + std::to_string(i));
    QCoreApplication::processEvents();
    EXPECT_EQ(area.following(), c.follows);
    EXPECT_EQ(bar->value(), c.follows ? bar->maximum() : bar->minimum());
  }
}

// Every push button of every dialog has an Alt shortcut that presses it, from a field as
// from anywhere; an Alt+letter that is no shortcut types nothing into the field.
TEST(DialogTemplates, AltLetterPressesItsButtonAndNeverTypes) {
  struct Case {
    int templ;
    std::vector<std::pair<Qt::Key, int>> keys;  // Alt+key presses the button
  };
  const Case cases[] = {
      {109, {{Qt::Key_S, 1040}, {Qt::Key_C, 1041}}},
      {101, {{Qt::Key_N, 1027}, {Qt::Key_C, 1030}, {Qt::Key_D, 1002}}},
      {102, {{Qt::Key_R, 1034}, {Qt::Key_C, 1028}, {Qt::Key_B, 1014}, {Qt::Key_N, 1013}, {Qt::Key_D, 1029}}},
      {117, {{Qt::Key_C, 1078}, {Qt::Key_B, 1079}, {Qt::Key_R, 1080}, {Qt::Key_D, 1002}}},
      {114, {{Qt::Key_Y, 1046}, {Qt::Key_N, 1047}}},
      {201, {{Qt::Key_R, 2090}, {Qt::Key_C, 2091}, {Qt::Key_D, 2092}}},
      {202, {{Qt::Key_O, 2190}, {Qt::Key_C, 2191}}},
  };
  for (const Case& c : cases) {
    std::set<int> covered;
    for (const auto& [key, button] : c.keys) {
      SCOPED_TRACE(testing::Message() << c.templ << " Alt+" << QKeySequence(key).toString().toStdString());
      covered.insert(button);
      std::unique_ptr<QDialog> d = createDialog(c.templ);
      d->show();
      QApplication::setActiveWindow(d.get());
      ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
      QLineEdit* field = d->findChildren<QLineEdit*>().value(0, nullptr);
      QWidget* target = field ? static_cast<QWidget*>(field) : d.get();
      if (field) {
        field->setFocus();
        field->setText(QStringLiteral("12"));
        // No shortcut: nothing typed, the dialog stays.
        QTest::keyClick(target, Qt::Key_Q, Qt::AltModifier);
        QTest::keyClick(target, Qt::Key_7, Qt::AltModifier);
        QTest::qWait(150);
        EXPECT_EQ(field->text(), QStringLiteral("12"));
        EXPECT_TRUE(d->isVisible());
      }
      if (QComboBox* choice = d->findChild<QComboBox*>()) {
        // Nor does a choice jump to the entry of the letter ("periodic").
        const QString before = choice->currentText();
        choice->setFocus();
        QTest::keyClick(choice, Qt::Key_P, Qt::AltModifier);
        EXPECT_EQ(choice->currentText(), before);
        field->setFocus();
      }
      QTest::keyClick(target, key, Qt::AltModifier);
      EXPECT_TRUE(QTest::qWaitFor([&] { return !d->isVisible(); }, 2000));  // an animated click
      EXPECT_EQ(d->result(), button);
      if (field) {
        EXPECT_EQ(field->text(), QStringLiteral("12"));
      }
    }
    std::set<int> all;
    const std::unique_ptr<QDialog> fresh = createDialog(c.templ);
    for (QPushButton* b : fresh->findChildren<QPushButton*>())
      all.insert(b->objectName().mid(6).toInt());
    EXPECT_EQ(covered, all) << c.templ;
  }
}

}  // namespace
}  // namespace mc
