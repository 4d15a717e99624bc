// The pictures of a run: section images (axes, colours, boundaries), the PNG files of
// the image saver, and the feed that carries a run's state to the GUI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/qt_grainplots.h"
#include "app/qt_imagesaver.h"
#include "app/qt_mainwindow.h"
#include "app/qt_plots.h"
#include "app/qt_runview.h"
#include "app/qt_sectionimage.h"
#include "runner/grainvort.h"
#include "platform/clock.h"
#include "platform/tempdir.h"
#include "app/smallrun.h"
#include "platform/textwindow.h"

namespace mc {
namespace {

void ensureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_gui";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
}

int code(int i, int j, int k) { return 10000 * i + 100 * j + k; }

// A 5 x 4 x 3 box whose orientation numbers encode the site, planes at 2, 3, 1, 5, 4, 3.
class ViewsFixture : public ::testing::Test {
 protected:
  ViewsFixture() : prog(std::make_unique<Program>(window, clock, dir.path(), 1u)) {
    ensureApp();
    loadBuiltinTable(prog->params);
    prog->params.param(kNX) = 5;
    prog->params.param(kNY) = 4;
    prog->params.param(kNZ) = 3;
    prog->params.param(kNITER) = 20;
    setIntegerForms(prog->params);
    prog->params.IPLANE = {2, 3, 1, 5, 4, 3};
    for (int k = 1; k <= 3; ++k)
      for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 5; ++i) prog->IQ(i, j, k) = code(i, j, k);
  }

  testing::TempDir dir;
  RecordingTextWindow window;
  FakeClock clock;
  std::unique_ptr<Program> prog;
};

TEST_F(ViewsFixture, PlanesHaveTheAxesOfThePlaneFiles) {
  struct Case {
    int n;
    char axis;
    int position, rows, cols;
    int (*site)(int at, int r, int c);
  };
  const Case cases[] = {
      {1, 'X', 2, 4, 3, [](int at, int r, int c) { return code(at, r, c); }},
      {2, 'Y', 3, 5, 3, [](int at, int r, int c) { return code(r, at, c); }},
      {3, 'Z', 1, 5, 4, [](int at, int r, int c) { return code(r, c, at); }},
      {4, 'X', 5, 4, 3, [](int at, int r, int c) { return code(at, r, c); }},
      {5, 'Y', 4, 5, 3, [](int at, int r, int c) { return code(r, at, c); }},
      {6, 'Z', 3, 5, 4, [](int at, int r, int c) { return code(r, c, at); }},
  };
  for (const auto& c : cases) {
    SectionPlane plane;
    extractPlane(prog->IQ, prog->params, c.n, plane);
    EXPECT_EQ(plane.axis, c.axis) << c.n;
    EXPECT_EQ(plane.position, c.position) << c.n;
    ASSERT_EQ(plane.rows, c.rows) << c.n;
    ASSERT_EQ(plane.cols, c.cols) << c.n;
    for (int r = 0; r < c.rows; ++r)
      for (int col = 0; col < c.cols; ++col)
        ASSERT_EQ(plane.at(r, col), c.site(c.position, r + 1, col + 1)) << c.n << " " << r << " " << col;
  }
  SectionPlane plane;
  extractPlane(prog->IQ, prog->params, 1, plane);
  EXPECT_EQ(sectionTitle(plane), QStringLiteral("X = 2"));
  prog->params.iplane(3) = 4;  // beyond NZ = 3
  extractPlane(prog->IQ, prog->params, 3, plane);
  EXPECT_EQ(plane.rows, 0);
  EXPECT_FALSE(sectionImage(plane, 3).isNull());
}

TEST(SectionImage, FillsGrainsWithTheirColourAndDarkensBoundaries) {
  ensureApp();
  // Three rows, four columns: orientation 3 on the left half, 7 on the right, except
  // the bottom-right site, 9.
  SectionPlane plane{'Z', 1, 3, 4, {3, 3, 7, 7, 3, 3, 7, 7, 3, 3, 7, 9}};
  const int s = 4;
  const QImage img = sectionImage(plane, s);
  ASSERT_EQ(img.width(), 4 * s);
  ASSERT_EQ(img.height(), 3 * s);
  auto px = [&](int r, int c, int dy, int dx) { return img.pixel(c * s + dx, r * s + dy); };
  const QRgb c3 = orientationColour(3).rgb(), c7 = orientationColour(7).rgb();
  EXPECT_EQ(px(0, 0, 1, 1), c3);
  EXPECT_EQ(px(0, 0, s - 1, s - 1), c3);  // inside the grain: no line on either side
  EXPECT_EQ(px(0, 1, 1, s - 1), kBoundaryColour);  // 3 | 7 to the right
  EXPECT_EQ(px(0, 1, 1, s - 2), c3);               // the line is one pixel thin
  EXPECT_EQ(px(0, 2, 1, 0), c7);
  EXPECT_EQ(px(1, 3, s - 1, 1), kBoundaryColour);  // 7 above 9
  EXPECT_EQ(px(1, 2, s - 1, 1), c7);
  EXPECT_EQ(px(2, 2, 1, s - 1), kBoundaryColour);  // 7 | 9
  EXPECT_EQ(px(2, 3, s - 1, s - 1), orientationColour(9).rgb());  // image edge: no line
}

TEST(SectionImage, PaletteIsFixedAndKeepsOrientationsApart) {
  ensureApp();
  auto distance = [](QColor a, QColor b) {
    return std::sqrt(std::pow(a.red() - b.red(), 2) + std::pow(a.green() - b.green(), 2) +
                     std::pow(a.blue() - b.blue(), 2));
  };
  double closest = 1e9;
  for (int p = 1; p <= 48; ++p) {
    EXPECT_EQ(orientationColour(p).rgb(), orientationColour(p).rgb());
    EXPECT_GT(distance(orientationColour(p), QColor(kBoundaryColour)), 100) << p;
    for (int q = p + 1; q <= 48; ++q) {
      closest = std::min(closest, distance(orientationColour(p), orientationColour(q)));
    }
    // Neighbouring numbers, the ones most often side by side after a flip, differ a lot.
    if (p < 48) {
      EXPECT_GT(distance(orientationColour(p), orientationColour(p + 1)), 80) << p;
    }
  }
  EXPECT_GT(closest, 12);
}

TEST(SectionImage, TitleIsDrawnAboveThePlane) {
  ensureApp();
  SectionPlane plane{'Y', 33, 2, 2, {1, 1, 1, 1}};
  const QImage body = sectionImage(plane, 50);
  const QImage titled = titledSectionImage(plane, 50);
  EXPECT_GT(titled.height(), body.height());
  int dark = 0;
  for (int y = 0; y < titled.height() - body.height(); ++y)
    for (int x = 0; x < titled.width(); ++x) dark += qGray(titled.pixel(x, y)) < 128;
  EXPECT_GT(dark, 20);
}

TEST_F(ViewsFixture, SaverWritesSevenPicturesPerOutputStep) {
  ImageSaver saver;
  saver.runStarted(*prog);
  for (int step = 1; step <= 10; ++step) {
    prog->DAVG = 10.0f * std::sqrt(static_cast<float>(step));
    saver.stepDone(*prog, step);
    if (step % 5 == 0) saver.outputDone(*prog, step);
  }
  saver.runFinished(*prog);
  const auto folder = dir.path() / "MC" / "images";
  for (const char* name : {"section_X2_0005.png", "section_Y3_0005.png", "section_Z1_0005.png",
                           "section_X5_0005.png", "section_Y4_0005.png", "section_Z3_0005.png",
                           "growth_0005.png", "section_X2_0010.png", "growth_0010.png"}) {
    const auto path = folder / name;
    ASSERT_TRUE(std::filesystem::exists(path)) << name;
    QImage img(QString::fromStdString(path.string()));
    EXPECT_FALSE(img.isNull()) << name;
  }
  QImage x2(QString::fromStdString((folder / "section_X2_0010.png").string()));
  // 4 rows x 3 columns at the scale chosen for about 300 pixels, plus the title strip.
  const int s = 300 / 4;
  EXPECT_EQ(x2.width(), 3 * s);
  EXPECT_GT(x2.height(), 4 * s);
  EXPECT_EQ(x2.pixel(s / 2, x2.height() - 4 * s + s / 2), orientationColour(code(2, 1, 1)).rgb());
}

TEST_F(ViewsFixture, SaverReportsAFolderItCannotWriteAsIoError) {
  testing::spit(dir.path() / "MC", "not a folder");
  ImageSaver saver;
  saver.runStarted(*prog);
  try {
    saver.outputDone(*prog, 10);
    saver.runFinished(*prog);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), "c:\\MC\\images\\section_X2_0010.png");
  }
}

TEST(Plots, GrowthCurveShowsTheExponent) {
  ensureApp();
  std::vector<GrowthSample> s;
  for (int t = 1; t <= 50; ++t) s.push_back({t, static_cast<float>(4.0 * std::sqrt(t))});
  EXPECT_EQ(exponentText(s), QStringLiteral("n = 0.50"));
  EXPECT_EQ(exponentText({}), QStringLiteral("n = ?"));
  const QImage img = growthImage(s, QSize(400, 300));
  int coloured = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      coloured += c.saturation() > 80;
    }
  EXPECT_GT(coloured, 200);  // the curve and the fit, not only the frame
}

TEST(RunProgress, TextGivesStepsAndTimeLeft) {
  RunViewData d;
  d.NITER = 200;
  d.MCSTEP = 50;
  d.elapsedSeconds = 100;
  EXPECT_EQ(progressText(d), QStringLiteral("Step 50 of 200, about 5 min 0 s left"));
  d.MCSTEP = 199;
  d.elapsedSeconds = 19.9;
  EXPECT_EQ(progressText(d), QStringLiteral("Step 199 of 200, under a second left"));
  d.MCSTEP = 0;
  EXPECT_EQ(progressText(d), QStringLiteral("Step 0 of 200"));
  d.MCSTEP = 200;
  d.finished = true;
  EXPECT_EQ(progressText(d), QStringLiteral("Finished after step 200 of 200"));
}

// The engine's side runs on its own thread; every delivery must arrive on the GUI thread.
TEST_F(ViewsFixture, FeedDeliversCopiesOnTheGuiThread) {
  RunFeed feed(std::chrono::hours(1));  // step updates only at the first step
  std::vector<std::shared_ptr<const RunViewData>> got;
  bool allOnGui = true;
  QObject::connect(&feed, &RunFeed::updated, [&](std::shared_ptr<const RunViewData> d) {
    allOnGui = allOnGui && QThread::currentThread() == QCoreApplication::instance()->thread();
    got.push_back(std::move(d));
  });
  std::thread engine([&] {
    feed.runStarted(*prog);
    for (int step = 1; step <= 20; ++step) {
      prog->DAVG = static_cast<float>(step);
      feed.stepDone(*prog, step);
      if (step % 10 == 0) {
        prog->analysis.GSFREQ.fill(6.0f);
        prog->analysis.SDFREQ.fill(12.0f);
        prog->analysis.PERSUM = 3.0f * step;
        feed.outputDone(*prog, step);
      }
    }
    prog->IQ(2, 1, 1) = -1;  // copies taken earlier must not change with the lattice
    feed.runFinished(*prog);
  });
  engine.join();
  QElapsedTimer timer;
  timer.start();
  while (got.size() < 4 && timer.elapsed() < 5000) QCoreApplication::processEvents();
  ASSERT_EQ(got.size(), 4u);  // start, two output steps, finish: step updates throttled
  EXPECT_TRUE(allOnGui);
  const RunViewData& mid = *got[1];
  EXPECT_EQ(mid.analysisStep, 10);
  EXPECT_EQ(mid.growth.size(), 10u);
  EXPECT_FLOAT_EQ(mid.sizeClasses[4], 1.0f);
  EXPECT_FLOAT_EQ(mid.sideClasses[13], 2.0f);
  EXPECT_EQ(mid.planes[0].at(0, 0), code(2, 1, 1));
  const RunViewData& last = *got.back();
  EXPECT_TRUE(last.finished);
  EXPECT_EQ(last.NITER, 20);
  EXPECT_EQ(last.growth.size(), 20u);
  ASSERT_EQ(last.perimeter.size(), 2u);
  EXPECT_FLOAT_EQ(last.perimeter[1].perimeter, 10.0f);

  RunView view;
  view.resize(1000, 600);
  for (const auto& d : got) view.showData(d);
  EXPECT_EQ(view.shown(), got.back().get());
}

// A small run with the pictures and the view feed attached writes the same text and
// the same result files as without them.
TEST(ViewsInARun, LeaveTheTextWindowAndEveryResultFileAsTheyWere) {
  ensureApp();
  const testing::SmallRun plain = testing::smallRun({});
  ImageSaver saver;
  RunFeed feed(std::chrono::milliseconds(0));
  const testing::SmallRun viewed =
      testing::smallRun({&feed, &saver}, [] { QCoreApplication::processEvents(); });
  EXPECT_EQ(viewed.tree.pictures, 14);  // two output steps, seven pictures each
  EXPECT_GT(plain.tree.files.size(), 10u);
  EXPECT_EQ(viewed.lines, plain.lines);
  EXPECT_EQ(viewed.tree.files, plain.tree.files);
}

// The desktop window with the views: the View menu's items, the view appearing when a
// run starts, and the exports following their menu items.
TEST_F(ViewsFixture, DesktopViewsFollowTheViewMenu) {
  MainWindow window;
  RunViewController views(window, *prog, false, false);
  ASSERT_EQ(prog->observers.size(), 1u);
  QStringList items;
  for (QAction* a : window.menuBar()->actions())
    if (a->text() == QStringLiteral("&View"))
      for (QAction* b : a->menu()->actions()) items << b->text();
  EXPECT_TRUE(items.contains(QStringLiteral("Show run view")));
  EXPECT_TRUE(items.contains(QStringLiteral("Save pictures")));
  EXPECT_TRUE(items.contains(QStringLiteral("Export VTK")));
  EXPECT_TRUE(items.contains(QStringLiteral("3-D grain statistics")));
  EXPECT_FALSE(views.grainsAction()->isChecked());
  EXPECT_TRUE(views.grainsAction()->isCheckable());
  EXPECT_TRUE(views.showAction()->isChecked());
  EXPECT_FALSE(views.picturesAction()->isChecked());
  EXPECT_TRUE(views.view()->isHidden());

  RunObserver& engine = *prog->observers[0];
  engine.runStarted(*prog);
  QCoreApplication::processEvents();
  EXPECT_FALSE(views.view()->isHidden());  // shown while the run is in progress
  EXPECT_FALSE(views.progressBar()->isHidden());

  const auto orien = dir.path() / "MC" / "orien";
  const auto images = dir.path() / "MC" / "images";
  prog->DAVG = 5.0f;
  engine.stepDone(*prog, 1);
  engine.outputDone(*prog, 1);
  EXPECT_FALSE(std::filesystem::exists(orien / "lattice_0001.vti"));
  EXPECT_FALSE(std::filesystem::exists(images));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "MC" / "grains"));
  views.vtkAction()->setChecked(true);
  views.grainsAction()->setChecked(true);
  views.picturesAction()->setChecked(true);
  engine.stepDone(*prog, 2);
  engine.outputDone(*prog, 2);
  engine.runFinished(*prog);
  EXPECT_TRUE(std::filesystem::exists(orien / "lattice_0002.vti"));
  EXPECT_TRUE(std::filesystem::exists(images / "growth_0002.png"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "MC" / "grains" / "grains_0002.csv"));
  for (const char* stem : {"grainradius", "grainfaces", "meanfaces"})
    EXPECT_TRUE(std::filesystem::exists(images / (std::string(stem) + "_0002.png"))) << stem;
  QCoreApplication::processEvents();
  ASSERT_NE(views.view()->grainPlots()->shown(), nullptr);
  EXPECT_EQ(views.view()->grainPlots()->shown()->step, 2);
  EXPECT_FALSE(views.view()->grainPlots()->isHidden());
  ASSERT_NE(views.view()->shown(), nullptr);
  EXPECT_TRUE(views.view()->shown()->finished);
  views.showAction()->setChecked(false);
  EXPECT_TRUE(views.view()->isHidden());
}

}  // namespace
}  // namespace mc
