// The research run in the desktop program on the offscreen platform: the dialog built
// from its template (labels as the checks name them, the boundary choice, the buttons),
// and one run through File > "Research run..." with the run view and progress bar,
// whose files are those of the same run made by `--batch --engine parallel`.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <atomic>
#include <array>
#include <map>
#include <memory>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/continuerun.h"
#include "app/options.h"
#include "app/qt_desktop.h"
#include "app/qt_dialogs.h"
#include "app/researchrun.h"
#include "runner/smallrun.h"
#include "platform/tempdir.h"
#include "support/qt_driver.h"

namespace mc {
namespace {

// A file's text as two runs of one set-up both write it: run.params without the line
// of the time it was written.
std::string comparable(const std::string& name, std::string text) {
  if (name != "run.params") return text;
  if (const auto at = text.find("# written "); at != std::string::npos)
    text.erase(at, text.find('\n', at) + 1 - at);
  return text;
}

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
  // The orientation models, each of which the model's reader takes.
  QComboBox* model = choiceOf(d.get(), 2028);
  ASSERT_NE(model, nullptr);
  QStringList models;
  for (int n = 0; n < model->count(); ++n) models << model->itemText(n);
  EXPECT_EQ(models, (QStringList{"circle", "cubic", "hexagonal"}));
  EXPECT_EQ(models.value(0).toStdString(), kCircleText);

  std::map<int, QString> buttons;
  for (QPushButton* b : d->findChildren<QPushButton*>()) buttons[b->objectName().mid(6).toInt()] = b->text();
  EXPECT_EQ(buttons, (std::map<int, QString>{{kResearchRun, "&Run"},
                                             {kResearchCancel, "&Cancel"},
                                             {kResearchDefault, "&Default"}}));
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

// The temperature is typed as kT/J; the kelvin field, read-only, follows it and the
// bond energy's fields as they are typed.
TEST(ResearchDialog, TheKelvinFieldFollowsKTAndTheBondEnergy) {
  ensureApp();
  QWidget parent;
  QtDialogs dialogs(&parent);
  dialogs.onShown = [](QDialog* d, int) {
    QLineEdit* kelvin = editOf(d, 2020);
    EXPECT_TRUE(kelvin->isReadOnly());
    EXPECT_EQ(editOf(d, 2027)->text(), "0.75");
    EXPECT_EQ(kelvin->text(), "167.22408");
    editOf(d, 2027)->setText("1");
    EXPECT_EQ(kelvin->text(), "222.96544");
    editOf(d, 2023)->setText("3");  // the coordination number: a bond 13/3 as strong
    ControlTexts now;
    for (int c : {2022, 2023, 2024, 2027}) now[c] = editOf(d, c)->text().toStdString();
    EXPECT_EQ(kelvin->text().toStdString(), researchTempkText(now));
    EXPECT_NE(kelvin->text(), "222.96544");
    editOf(d, 2027)->setText("warm");
    EXPECT_EQ(kelvin->text(), "");
    editOf(d, 2027)->setText("0.5");
    buttonOf(d, kResearchRun)->click();
  };
  const DialogResult r = dialogs.showDialog(kDlgResearch, researchDefaults(2, std::nullopt));
  EXPECT_EQ(r.texts.at(2027), "0.5");
  ControlTexts typed = r.texts;
  EXPECT_EQ(r.texts.at(2020), researchTempkText(typed));
}

// One research run typed into the real dialog, with the real engine on its worker
// thread, against the same run from the command line: a run on the circle, and one of
// cubic crystals with a fibre texture, Read-Shockley weights and particles.
TEST(ResearchDialog, ARunThroughTheDialogWritesWhatTheBatchRunWrites) {
  ensureApp();
  struct Case {
    const char* name;
    ControlTexts crystalTexts;  // typed beside the box and the run
    std::vector<std::string> crystalArguments;  // the same as options
    std::vector<std::pair<std::string, std::string>> settings;
  };
  const Case cases[] = {
      {"circle", {}, {}, {}},
      {"cubic",
       {{2028, "cubic"}, {2029, "fibre:1,1,1:10"}, {2030, "0.05:1"}, {2025, "15"}},
       {"--orientations", "cubic", "--texture", "fibre:1,1,1:10", "--particles", "0.05:1"},
       {{"MISPAR", "15"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir desktopRoot, batchRoot;
    ControlTexts typed = {{2011, "12"}, {2012, "12"}, {2013, "12"}, {2014, "300"},
                          {2015, "periodic"}, {2016, "2"}, {2017, "4"},
                          {2018, "2"}, {2026, "5"}};
    typed.insert(c.crystalTexts.begin(), c.crystalTexts.end());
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
      EXPECT_FALSE(desktop.program().config.parallel());  // the classic runs are as before
      EXPECT_TRUE(desktop.program().config.crystals == CrystalSettings{});
    }
    EXPECT_EQ(lastStep, 4);
    EXPECT_EQ(lastMaximum, 4);

    std::vector<std::string> arguments = {"mcgrain", "--batch", "--default", "--root", batchRoot.path().string(),
                                          "--seed", "5", "--engine", "parallel", "--threads", "2", "--periodic",
                                          // the dialog's temperature; a research run ends on a checkpoint
                                          "--kT", "0.75", "--checkpoint-every", "4"};
    arguments.insert(arguments.end(), c.crystalArguments.begin(), c.crystalArguments.end());
    std::vector<std::pair<std::string, std::string>> settings = {
        {"NX", "12"}, {"NY", "12"}, {"NZ", "12"}, {"NQ", "300"}, {"NITER", "4"}, {"NOUTPUT", "2"},
        {"IPLANE1", "4"}, {"IPLANE2", "4"}, {"IPLANE3", "4"}, {"IPLANE4", "8"}, {"IPLANE5", "8"},
        {"IPLANE6", "8"}};
    settings.insert(settings.end(), c.settings.begin(), c.settings.end());
    for (const auto& [name, value] : settings) {
      arguments.push_back("--set");
      arguments.push_back(name + "=" + value);
    }
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    std::string error;
    const std::optional<Options> batch = parseOptions(static_cast<int>(argv.size()), argv.data(), error);
    ASSERT_TRUE(batch) << error;
    ASSERT_EQ(runBatch(*batch), 0);

    const testing::FileTree fromDialog = testing::filesBelow(desktopRoot.path());
    const testing::FileTree fromBatch = testing::filesBelow(batchRoot.path());
    int compared = 0;
    for (const auto& [name, text] : fromDialog.files) {
      if (name.find("lock") != std::string::npos) continue;
      SCOPED_TRACE(name);
      ASSERT_TRUE(fromBatch.files.count(name));
      EXPECT_TRUE(comparable(name, fromBatch.files.at(name)) == comparable(name, text));
      ++compared;
    }
    EXPECT_GT(compared, 10);
    // The run can be taken on: its checkpoint after the last step, and the run it belongs to.
    EXPECT_TRUE(fromDialog.files.count("MC/restart/checkpoint.bin"));
    EXPECT_TRUE(fromDialog.files.count("run.id"));
    ASSERT_TRUE(fromDialog.files.count("run.params"));
    const std::string& record = fromDialog.files.at("run.params");
    const bool cubic = !c.crystalTexts.empty();
    EXPECT_EQ(fromDialog.files.count("MC/orientations.csv"), cubic ? 1u : 0u);
    EXPECT_EQ(record.find("\nORIENTATIONS=cubic\n") != std::string::npos, cubic) << record;
    EXPECT_EQ(record.find("\nTEXTURE=fibre:1,1,1:10\n") != std::string::npos, cubic) << record;
    EXPECT_EQ(record.find("\nPARTICLES=0.05:1\n") != std::string::npos, cubic) << record;
  }
}

// A finished research run, copied to another folder, taken on there with File >
// "Continue..." to more steps and another output interval (after a refused number of
// steps), against the batch extension of another copy:
// `--restart ROOT/MC/restart/checkpoint.bin --set NITER=7 --set NOUTPUT=3`.
TEST(ResearchDialog, ContinueTakesAFinishedRunOnAsTheBatchExtensionDoes) {
  ensureApp();
  testing::TempDir desktopRoot, pickedRoot, batchRoot;
  const ControlTexts typed = {{2011, "12"}, {2012, "12"}, {2013, "12"}, {2014, "300"},
                              {2015, "periodic"}, {2016, "2"}, {2017, "4"},
                              {2018, "2"}, {2026, "5"}};
  Options options;
  options.root = desktopRoot.path();
  ControlTexts offered;
  {
    Desktop desktop(options);
    DialogDriver driver(desktop.window().dialogs(),
                        {{109, {}, 1041, {}},
                         {kDlgResearch, typed, kResearchRun, {}},
                         {kDlgContinue, {{kContinueNITERField, "4"}}, kContinueRun, {}},
                         {0, {}, 0, {}},
                         {kDlgContinue, {{kContinueNITERField, "7"}, {kContinueNOUTPUTField, "3"}}, kContinueRun, {}}});
    // What the dialog opens with, before the driver types over it.
    desktop.window().dialogs().onShown = [&, answer = desktop.window().dialogs().onShown](QDialog* d, int templ) {
      if (templ == kDlgContinue && offered.empty())
        for (int c : {kContinueRootField, kContinueDoneField, kContinueNITERField, kContinueNOUTPUTField})
          offered[c] = editOf(d, c)->text().toStdString();
      answer(d, templ);
    };
    desktop.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.window().setUpActive(); }, 20000));
    desktop.window().researchAction()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.window().setUpActive(); }, 60000));
    std::filesystem::copy(desktopRoot.path(), batchRoot.path(), std::filesystem::copy_options::recursive);
    std::filesystem::copy(desktopRoot.path(), pickedRoot.path(), std::filesystem::copy_options::recursive);
    QString startedAt;
    desktop.window().setFolderChooser([&](const QString& start) {
      startedAt = start;
      return QString::fromStdString(pickedRoot.path().string());
    });

    QAction* more = desktop.window().continueAction();
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->isEnabled());
    more->trigger();
    EXPECT_FALSE(more->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.window().setUpActive(); }, 60000));
    EXPECT_TRUE(driver.done());
    EXPECT_TRUE(driver.problems().empty());
    EXPECT_EQ(driver.trace(),
              (std::vector<std::string>{"D109", "D201", "D202", "MInvalid parameter", "D202"}));
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0],
              "The field \"Number of Iterations\" holds \"4\", which is outside the accepted range 5 to "
              "2147483647.");
    EXPECT_TRUE(QTest::qWaitFor([&] {
      const auto* shown = desktop.views().view()->shown();
      return shown && shown->finished && shown->MCSTEP == 7;
    }, 10000));
    EXPECT_EQ(desktop.views().progressBar()->value(), 7);
    EXPECT_EQ(desktop.views().progressBar()->maximum(), 7);
    EXPECT_TRUE(desktop.window().textArea()->lines().join('\n').contains(
        QRegularExpression("Continued from the checkpoint after step +4\n")));
    EXPECT_FALSE(desktop.program().config.parallel());  // the classic runs are as before
    EXPECT_EQ(startedAt.toStdString(), desktopRoot.path().string());
    EXPECT_EQ(desktop.program().files.paths().root(), desktopRoot.path());
  }
  // The research run's own root is as it was left.
  EXPECT_EQ(continueOffer(PathMapper(desktopRoot.path())).MCSTEP, 4);
  EXPECT_EQ(offered, (ControlTexts{{kContinueRootField, pickedRoot.path().string()},
                                   {kContinueDoneField, "4 of 4"},
                                   {kContinueNITERField, "8"},
                                   {kContinueNOUTPUTField, "2"}}));

  Options batch;
  batch.batch = true;
  batch.quiet = true;
  batch.root = batchRoot.path();
  batch.restart = batchRoot.path() / "MC" / "restart" / "checkpoint.bin";
  batch.settings = {{"NITER", "7"}, {"NOUTPUT", "3"}};
  batch.setGiven = true;
  batch.checkpointEvery = 7;  // the continued run's checkpoint after its new last step
  ASSERT_EQ(runBatch(batch), 0);

  const testing::FileTree fromDialog = testing::filesBelow(pickedRoot.path());
  const testing::FileTree fromBatch = testing::filesBelow(batchRoot.path());
  int compared = 0;
  for (const auto& [name, text] : fromDialog.files) {
    if (name.find("lock") != std::string::npos) continue;
    SCOPED_TRACE(name);
    ASSERT_TRUE(fromBatch.files.count(name));
    EXPECT_TRUE(comparable(name, fromBatch.files.at(name)) == comparable(name, text));
    ++compared;
  }
  EXPECT_GT(compared, 10);
  ASSERT_TRUE(fromDialog.files.count("run.params"));
  EXPECT_NE(fromDialog.files.at("run.params").find("# extended after step 4 of a run of NITER=4, NOUTPUT=2"),
            std::string::npos);
  ASSERT_TRUE(fromDialog.files.count("MC/restart/checkpoint.bin"));
}

// The last step a run has completed, as its observer saw it.
struct LastStep : RunObserver {
  std::atomic<int32_t> step{0};
  bool readsLatticeEveryStep() const override { return false; }
  void stepDone(const RunSnapshot&, int32_t MCSTEP) override { step = MCSTEP; }
};

// A research run far too long to end by itself, stopped by File > Exit -> Yes or by the
// Stop button once the status bar gives an estimate: either way it ends after the step in
// progress when asked. Exit leaves without a checkpoint (the process does not wait for one);
// Stop keeps the steps done in one, which "Continue..." offers.
TEST(ResearchDialog, ExitEndsTheRunAfterItsStepAndStopKeepsACheckpoint) {
  ensureApp();
  for (const bool exit : {true, false}) {
    SCOPED_TRACE(exit ? "Exit" : "Stop");
    testing::TempDir root;
    Options options;
    options.root = root.path();
    LastStep last;
    int32_t stepWhenAsked = 0;
    {
      Desktop desktop(options);
      desktop.program().observers.push_back(&last);
      DialogDriver driver(desktop.window().dialogs(),
                          {{109, {}, 1041, {}},
                           {kDlgResearch,
                            {{2011, "12"}, {2012, "12"}, {2013, "12"}, {2016, "2"}, {2017, "100000"}, {2018, "1000"}},
                            kResearchRun, {}}});
      MainWindow& window = desktop.window();
      desktop.start();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !window.setUpActive(); }, 20000));
      window.researchAction()->trigger();
      RunProgressBar* bar = desktop.views().progressBar();
      ASSERT_TRUE(QTest::qWaitFor([&] { return bar->format().contains(" left"); }, 20000)) << bar->format().toStdString();
      EXPECT_TRUE(bar->format().startsWith("Step ")) << bar->format().toStdString();
      EXPECT_TRUE(bar->format().contains(" of 100000, about ")) << bar->format().toStdString();
      if (exit) {
        window.close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.exitQuestion() != nullptr; }, 5000));
        window.exitQuestion()->button(QMessageBox::Yes)->click();
      } else {
        QTest::mouseClick(window.stopButton(), Qt::LeftButton);
      }
      stepWhenAsked = last.step;
      ASSERT_TRUE(QTest::qWaitFor([&] { return !window.simulating(); }, 20000));
      if (exit) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
      }
      const QString stopped = QStringLiteral("Run stopped after step %1.").arg(last.step.load());
      EXPECT_TRUE(QTest::qWaitFor([&] { return window.textArea()->lines().join('\n').contains(stopped); }, 5000));
      auto& list = desktop.program().observers;
      list.erase(std::remove(list.begin(), list.end(), &last), list.end());
    }
    EXPECT_GE(last.step, stepWhenAsked);
    EXPECT_LE(last.step, stepWhenAsked + 1);  // the step in progress, and no other
    EXPECT_LT(last.step, 100000);
    const ContinueOffer offer = continueOffer(PathMapper(root.path()));
    if (exit) {
      EXPECT_FALSE(offer.problem.empty());
      EXPECT_FALSE(std::filesystem::exists(root.path() / "MC" / "restart" / "checkpoint.bin"));
    } else {
      EXPECT_TRUE(offer.problem.empty()) << offer.problem;
      EXPECT_EQ(offer.MCSTEP, last.step);
      EXPECT_EQ(offer.NITER, 100000);
      EXPECT_EQ(continueTexts(offer).at(kContinueNITERField), "100000");  // a stopped run goes on to its end
    }
  }
}

// "Continue..." in a root without a research run's checkpoint says so and starts nothing;
// no root picked, nothing at all happens.
TEST(ResearchDialog, ContinueWithoutACheckpointSaysSo) {
  ensureApp();
  testing::TempDir root;
  Options options;
  options.root = root.path();
  Desktop desktop(options);
  DialogDriver driver(desktop.window().dialogs(), {{109, {}, 1041, {}}, {0, {}, 0, {}}});
  desktop.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.window().setUpActive(); }, 20000));
  desktop.window().setFolderChooser([](const QString&) { return QString(); });
  desktop.window().continueAction()->trigger();
  EXPECT_FALSE(desktop.window().setUpActive());
  desktop.window().setFolderChooser([](const QString& start) { return start; });
  desktop.window().continueAction()->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.window().setUpActive(); }, 20000));
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(driver.trace(), (std::vector<std::string>{"D109", "MInvalid input"}));
  ASSERT_EQ(driver.messages().size(), 1u);
  EXPECT_NE(driver.messages()[0].find("holds no checkpoint"), std::string::npos);
  EXPECT_NE(driver.messages()[0].find("checkpoint.bin"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(root.path() / "run.params"));
}

// A box beyond 100 per side lives in the parallel engine alone: the run has its output
// steps, and the run view shows the six sections of the engine's lattice (copied on the
// run's thread, handed over by a signal) with the progress bar.
// The six sections of the engine's lattice as the run ends (after that the engine goes).
struct EndSections : RunObserver {
  std::array<SectionPlane, 6> planes;
  void runFinished(const RunSnapshot& p) override {
    for (int n = 1; n <= 6; ++n) extractPlane(p.lattice, p.params, n, planes[n - 1]);
  }
};

TEST(ResearchDialog, ABoxBeyondOneHundredRunsWithItsSectionsInTheRunView) {
  ensureApp();
  testing::TempDir root;
  Options options;
  options.root = root.path();
  Desktop desktop(options);
  EndSections atEnd;
  desktop.program().observers.push_back(&atEnd);
  DialogDriver driver(desktop.window().dialogs(),
                      {{109, {}, 1041, {}},
                       {kDlgResearch,
                        {{2011, "130"}, {2012, "8"}, {2013, "6"}, {2016, "3"}, {2017, "4"}, {2018, "2"}},
                        kResearchRun, {}}});
  desktop.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.window().setUpActive(); }, 20000));
  desktop.window().researchAction()->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.window().setUpActive(); }, 60000));
  EXPECT_TRUE(driver.done());
  EXPECT_TRUE(driver.problems().empty());
  EXPECT_EQ(driver.trace(), (std::vector<std::string>{"D109", "D201"}));
  EXPECT_TRUE(QTest::qWaitFor([&] {
    const auto* shown = desktop.views().view()->shown();
    return shown && shown->finished;
  }, 10000));
  const RunViewData* shown = desktop.views().view()->shown();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->finished);
  EXPECT_EQ(shown->growth.size(), 4u);
  EXPECT_EQ(shown->analysisStep, 4);
  EXPECT_EQ(desktop.views().view()->kept().size(), 2u);  // the output steps 2 and 4
  EXPECT_EQ(desktop.views().progressBar()->value(), 4);
  const Program& prog = desktop.program();
  EXPECT_EQ(prog.params.NX, 130);
  // The last step's sections are those of the engine's lattice at the end of the run.
  const struct {
    char axis;
    int32_t rows, cols;
  } expected[6] = {{'X', 8, 6}, {'Y', 130, 6}, {'Z', 130, 8},
                   {'X', 8, 6}, {'Y', 130, 6}, {'Z', 130, 8}};
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    const SectionPlane& plane = shown->planes[n - 1];
    EXPECT_EQ(plane.axis, expected[n - 1].axis);
    ASSERT_EQ(plane.rows, expected[n - 1].rows);
    ASSERT_EQ(plane.cols, expected[n - 1].cols);
    EXPECT_EQ(plane.iq, atEnd.planes[n - 1].iq);
    EXPECT_GT(std::set<int32_t>(plane.iq.begin(), plane.iq.end()).size(), 3u);
  }
  EXPECT_EQ(shown->planes[1].position, 2);  // a third of 8 sites, as the dialog places it
  EXPECT_TRUE(std::filesystem::exists(root.path() / "MC" / "topol" / "aveneig.dat"));
  // Idle, the program holds neither the engine's lattice nor tables sized by the box.
  EXPECT_EQ(prog.engine, nullptr);
  EXPECT_EQ(prog.analysis.topology.IQSEC.side, kSectionSide);
  EXPECT_LE(prog.analysis.topology.IQSEC.v.capacity(), std::size_t(kSectionSide) * kSectionSide);
  auto& list = desktop.program().observers;
  list.erase(std::remove(list.begin(), list.end(), &atEnd), list.end());
}

}  // namespace
}  // namespace mc
