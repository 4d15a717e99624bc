// The research run in the desktop program on the offscreen platform: the dialog built
// from its template (labels as the checks name them, the boundary choice, the buttons),
// and one run through File > "Research run..." with the run view and progress bar,
// whose files are those of the same run made by `--batch --engine parallel`.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QTimer>
#include <QtTest/QTest>
#include <map>
#include <memory>
#include <set>

#include "app/batch.h"
#include "app/qt_desktop.h"
#include "app/qt_dialogs.h"
#include "app/researchrun.h"
#include "app/smallrun.h"
#include "platform/tempdir.h"
#include "support/qt_driver.h"

namespace mc {
namespace {

void ensureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_gui";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
}

TEST(ResearchDialog, TemplateHasTheLabelsTheChecksNameAndItsButtons) {
  ensureApp();
  std::unique_ptr<QDialog> d = createDialog(kDlgResearch);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->windowTitle(), "Research Run");
  d->layout()->activate();
  std::set<int> fields;
  for (QWidget* w : d->findChildren<QWidget*>())
    if (w->objectName().startsWith("edit")) fields.insert(w->objectName().mid(4).toInt());
  std::set<int> expected;
  for (const ResearchField& f : kResearchFields) {
    expected.insert(f.control);
    const auto* label = d->findChild<QLabel*>(QStringLiteral("label%1").arg(f.control));
    ASSERT_NE(label, nullptr) << f.control;
    EXPECT_EQ(label->text().toStdString(), f.label);
    EXPECT_EQ(label->buddy()->objectName(), QStringLiteral("edit%1").arg(f.control));
  }
  EXPECT_EQ(fields, expected);
  QComboBox* boundary = choiceOf(d.get(), 2015);
  ASSERT_NE(boundary, nullptr);
  EXPECT_EQ(boundary->count(), 2);
  EXPECT_EQ(boundary->itemText(0).toStdString(), kClampedText);
  EXPECT_EQ(boundary->itemText(1).toStdString(), kPeriodicText);

  std::map<int, QString> buttons;
  for (QPushButton* b : d->findChildren<QPushButton*>()) buttons[b->objectName().mid(6).toInt()] = b->text();
  EXPECT_EQ(buttons, (std::map<int, QString>{{kResearchRun, "Run"},
                                             {kResearchCancel, "Cancel"},
                                             {kResearchDefault, "Default"}}));
  for (const auto& [number, text] : buttons) {
    std::unique_ptr<QDialog> fresh = createDialog(kDlgResearch);
    QTimer::singleShot(0, fresh.get(), [&, n = number] { buttonOf(fresh.get(), n)->click(); });
    EXPECT_EQ(fresh->exec(), number);
  }
}

TEST(ResearchDialog, TheBoundaryChoiceIsSetAndReadAsText) {
  ensureApp();
  QWidget parent;
  QtDialogs dialogs(&parent);
  dialogs.onShown = [](QDialog* d, int) {
    EXPECT_EQ(choiceOf(d, 2015)->currentText(), "periodic");
    EXPECT_EQ(editOf(d, 2011)->text(), "512");
    buttonOf(d, kResearchRun)->click();
  };
  ControlTexts initial = researchDefaults(4, std::nullopt);
  initial[2011] = "512";
  initial[2015] = "Periodic";
  const DialogResult r = dialogs.showDialog(kDlgResearch, initial);
  EXPECT_EQ(r.button, kResearchRun);
  EXPECT_EQ(r.texts.at(2015), "periodic");
  EXPECT_EQ(r.texts.at(2011), "512");
  EXPECT_EQ(r.texts.at(2026), "");
  EXPECT_EQ(r.texts.size(), kResearchFields.size());
}

// One research run typed into the real dialog, with the real engine on its worker
// thread, against the same run from the command line.
TEST(ResearchDialog, ARunThroughTheDialogWritesWhatTheBatchRunWrites) {
  ensureApp();
  testing::TempDir desktopRoot, batchRoot;
  const ControlTexts typed = {{2011, "12"}, {2012, "12"}, {2013, "12"}, {2014, "300"},
                              {2015, "periodic"}, {2016, "2"}, {2017, "4"},
                              {2018, "2"}, {2026, "5"}};
  Options options;
  options.root = desktopRoot.path();
  int lastStep = -1, lastMaximum = -1;
  {
    Desktop desktop(options);
    DialogDriver driver(desktop.window().dialogs(),
                        {{109, {}, 1041, {}}, {kDlgResearch, typed, kResearchRun, {}}});
    desktop.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.window().setUpActive(); }, 20000));
    QAction* research = desktop.window().researchAction();
    ASSERT_NE(research, nullptr);
    EXPECT_TRUE(research->isEnabled());
    research->trigger();
    EXPECT_FALSE(research->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.window().setUpActive(); }, 60000));
    EXPECT_TRUE(driver.done());
    EXPECT_TRUE(driver.problems().empty());
    EXPECT_EQ(driver.trace(), (std::vector<std::string>{"D109", "D201"}));
    EXPECT_TRUE(QTest::qWaitFor([&] {
      const auto* shown = desktop.views().view()->shown();
      return shown && shown->finished;
    }, 10000));
    ASSERT_NE(desktop.views().view()->shown(), nullptr);
    EXPECT_TRUE(desktop.views().view()->shown()->finished);
    EXPECT_EQ(desktop.views().view()->shown()->analysisStep, 4);
    lastStep = desktop.views().progressBar()->value();
    lastMaximum = desktop.views().progressBar()->maximum();
    EXPECT_TRUE(desktop.window().textArea()->lines().join('\n').contains("Monte Caro Simulation Finished."));
    EXPECT_FALSE(desktop.program().parallelEngine);  // the classic runs are as before
  }
  EXPECT_EQ(lastStep, 4);
  EXPECT_EQ(lastMaximum, 4);

  Options batch;
  batch.batch = true;
  batch.useDefault = true;
  batch.root = batchRoot.path();
  batch.seed = 5u;
  batch.engine = EngineKind::kParallel;
  batch.threads = 2;
  batch.periodic = true;
  batch.settings = {{"NX", "12"}, {"NY", "12"}, {"NZ", "12"}, {"NQ", "300"}, {"NITER", "4"},
                    {"NOUTPUT", "2"}, {"IPLANE1", "4"}, {"IPLANE2", "4"}, {"IPLANE3", "4"},
                    {"IPLANE4", "8"}, {"IPLANE5", "8"}, {"IPLANE6", "8"}};
  ASSERT_EQ(runBatch(batch), 0);

  const testing::FileTree fromDialog = testing::filesBelow(desktopRoot.path());
  const testing::FileTree fromBatch = testing::filesBelow(batchRoot.path());
  int compared = 0;
  for (const auto& [name, text] : fromDialog.files) {
    if (name.find("lock") != std::string::npos) continue;
    SCOPED_TRACE(name);
    ASSERT_TRUE(fromBatch.files.count(name));
    EXPECT_TRUE(fromBatch.files.at(name) == text);
    ++compared;
  }
  EXPECT_GT(compared, 10);
}

// A box beyond 100 per side lives in the parallel engine alone: the run view follows
// its steps and its growth, with no sections to show, and nothing reads past the
// classic lattice.
TEST(ResearchDialog, ABoxBeyondOneHundredRunsWithTheProgressBar) {
  ensureApp();
  testing::TempDir root;
  Options options;
  options.root = root.path();
  Desktop desktop(options);
  DialogDriver driver(desktop.window().dialogs(),
                      {{109, {}, 1041, {}},
                       {kDlgResearch,
                        {{2011, "130"}, {2012, "8"}, {2013, "6"}, {2016, "3"}, {2017, "3"}, {2018, "4"}},
                        kResearchRun, {}}});
  desktop.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.window().setUpActive(); }, 20000));
  desktop.window().researchAction()->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.window().setUpActive(); }, 60000));
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(driver.trace(), (std::vector<std::string>{"D109", "D201"}));
  EXPECT_TRUE(QTest::qWaitFor([&] {
    const auto* shown = desktop.views().view()->shown();
    return shown && shown->finished;
  }, 10000));
  const RunViewData* shown = desktop.views().view()->shown();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->finished);
  EXPECT_EQ(shown->growth.size(), 3u);
  EXPECT_EQ(shown->analysisStep, 0);
  for (const SectionPlane& plane : shown->planes) EXPECT_TRUE(plane.iq.empty());
  EXPECT_EQ(desktop.views().progressBar()->value(), 3);
  EXPECT_EQ(desktop.program().params.NX, 130);
}

}  // namespace
}  // namespace mc
