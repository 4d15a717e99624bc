// The pictures of a run: section images (axes, colours, boundaries), the PNG files of
// the image saver, and the feed that carries a run's state to the GUI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <atomic>
#include <QWheelEvent>
#include <QLabel>
#include <QThread>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <thread>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "runner/iqengine.h"
#include "app/qt_grainplots.h"
#include "app/qt_imagesaver.h"
#include "app/qt_mainwindow.h"
#include "app/qt_plots.h"
#include "app/qt_runview.h"
#include "app/qt_runwatch.h"
#include <QSlider>
#include <QtTest/QTest>
#include "app/qt_sectionimage.h"
#include "output/hdf5export.h"
#include "support/qt_driver.h"
#include "output/vtkexport.h"
#include "runner/grainvort.h"
#include "platform/clock.h"
#include "platform/tempdir.h"
#include "runner/smallrun.h"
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
    testing::showIQ(*prog);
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

// The picture around the sites: a title with the step, the in-plane axes of the plane
// file and a scale bar of a round length in micrometres.
TEST(SectionImage, PictureHasTitleAxesAndScaleBar) {
  ensureApp();
  EXPECT_EQ(inPlaneAxes('X').rows, 'y');
  EXPECT_EQ(inPlaneAxes('X').cols, 'z');
  EXPECT_EQ(inPlaneAxes('Y').rows, 'x');
  EXPECT_EQ(inPlaneAxes('Y').cols, 'z');
  EXPECT_EQ(inPlaneAxes('Z').rows, 'x');
  EXPECT_EQ(inPlaneAxes('Z').cols, 'y');
  struct Bar {
    double room, length;
    const char* text;
  };
  // 100 sites of 40 micrometres: half the width is 2000 micrometres, a 2 mm bar.
  for (const Bar& b : {Bar{2000, 2000, "2 mm"}, Bar{1999, 1000, "1 mm"}, Bar{740, 500, "500 \u00b5m"},
                       Bar{3.1, 2, "2 \u00b5m"}, Bar{0.35, 0.2, "200 nm"}}) {
    EXPECT_DOUBLE_EQ(scaleBarLength(b.room), b.length) << b.room;
    EXPECT_EQ(lengthText(b.length), QString::fromUtf8(b.text)) << b.room;
  }
  EXPECT_EQ(scaleBarLength(0), 0.0);
  EXPECT_EQ(scaleBarLength(NAN), 0.0);

  SectionPlane plane{'Y', 33, 20, 30, std::vector<int32_t>(600, 5)};
  const QImage bare = sectionPicture(plane, {}, 6);
  const QImage full = sectionPicture(plane, {120, 40e-6f}, 6);
  ASSERT_EQ(bare.size(), full.size());
  EXPECT_GE(full.width(), 30 * 6);
  EXPECT_GT(full.height(), 20 * 6);
  // The sites come out as whole pixels of their colour somewhere in the picture.
  int site = 0, inkTitle = 0, inkBare = 0, inkFull = 0;
  for (int y = 0; y < full.height(); ++y)
    for (int x = 0; x < full.width(); ++x) {
      site += full.pixel(x, y) == orientationColour(5).rgb();
      inkFull += qGray(full.pixel(x, y)) < 100;
      inkBare += qGray(bare.pixel(x, y)) < 100;
      if (y < 18) inkTitle += qGray(full.pixel(x, y)) < 100;
    }
  EXPECT_EQ(site, 30 * 6 * 20 * 6);
  EXPECT_GT(inkTitle, 20);
  EXPECT_GT(inkFull, inkBare + 40);  // the step in the title and the scale bar
}

TEST_F(ViewsFixture, SaverWritesEveryPlotAndSectionAtEachOutputStep) {
  ImageSaver saver;
  saver.runStarted(prog->snapshot());
  for (int step = 1; step <= 10; ++step) {
    prog->DAVG = 10.0f * std::sqrt(static_cast<float>(step));
    saver.stepDone(prog->snapshot(), step);
    if (step % 5 == 0) saver.outputDone(prog->snapshot(), step);
  }
  saver.runFinished(prog->snapshot());
  const auto folder = dir.path() / "MC" / "images";
  for (const char* name : {"section_X2_0005.png", "section_Y3_0005.png", "section_Z1_0005.png",
                           "section_X5_0005.png", "section_Y4_0005.png", "section_Z3_0005.png",
                           "growth_0005.png", "perimeter_0005.png", "sizes_0005.png",
                           "sides_0005.png", "section_X2_0010.png", "growth_0010.png",
                           "perimeter_0010.png", "sizes_0010.png", "sides_0010.png"}) {
    const auto path = folder / name;
    ASSERT_TRUE(std::filesystem::exists(path)) << name;
    QImage img(QString::fromStdString(path.string()));
    EXPECT_FALSE(img.isNull()) << name;
  }
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 2 * kPicturesPerOutputStep);
  // The X = 2 plane (4 rows, 3 columns) at the scale for about 300 pixels: the site
  // (j, k) = (1, 1) is a 75 x 75 square of its colour.
  QImage x2(QString::fromStdString((folder / "section_X2_0010.png").string()));
  const int s = 300 / 4;
  int first = 0;
  for (int y = 0; y < x2.height(); ++y)
    for (int x = 0; x < x2.width(); ++x) first += x2.pixel(x, y) == orientationColour(code(2, 1, 1)).rgb();
  EXPECT_EQ(first, (s - 1) * (s - 1));  // its last row and column are boundary-dark
}

TEST_F(ViewsFixture, SaverReportsAFolderItCannotWriteAsIoError) {
  testing::spit(dir.path() / "MC", "not a folder");
  ImageSaver saver;
  saver.runStarted(prog->snapshot());
  try {
    saver.outputDone(prog->snapshot(), 10);
    saver.runFinished(prog->snapshot());
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), "c:\\MC\\images\\section_X2_0010.png");
  }
}

// A picture the disk refuses (full, or a folder in the way) ends the run with the
// file's name and the system's reason, like any other file of the run.
TEST_F(ViewsFixture, SaverReportsAPictureTheDiskRefuses) {
  struct Case {
    const char* what;
    void (*block)(const std::filesystem::path& file);
    const char* reason;
  };
  const Case cases[] = {
      {"full disk", [](const std::filesystem::path& f) { testing::makeFullDevice(f); },
       "No space left on device"},
      {"folder in the way", [](const std::filesystem::path& f) { std::filesystem::create_directory(f); },
       "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto images = dir.path() / "MC" / "images";
    std::filesystem::remove_all(dir.path() / "MC");
    std::filesystem::create_directories(images);
    c.block(images / "growth_0010.png");
    if (!std::filesystem::exists(images / "growth_0010.png")) continue;  // no device node here
    ImageSaver saver;
    saver.runStarted(prog->snapshot());
    saver.stepDone(prog->snapshot(), 10);
    try {
      saver.outputDone(prog->snapshot(), 10);
      saver.runFinished(prog->snapshot());
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_EQ(e.file(), "c:\\MC\\images\\growth_0010.png");
      EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
    }
  }
}

TEST(Plots, GrowthCurveShowsTheExponent) {
  ensureApp();
  std::vector<GrowthSample> s;
  for (int t = 1; t <= 50; ++t) s.push_back({t, static_cast<float>(4.0 * std::sqrt(t))});
  // The fit window and the standard error, its digits as many as the error needs.
  EXPECT_EQ(exponentText(s), QString::fromUtf8("n = 0.5000 \u00b1 0.0000 (steps 25-50)"));
  EXPECT_EQ(exponentText({}), QStringLiteral("n = ?"));
  EXPECT_EQ(exponentText(std::vector<GrowthSample>{{1, 3.0f}, {2, 6.0f}}),
            QStringLiteral("n = 1.00 (steps 1-2)"));
  std::vector<GrowthSample> noisy;
  for (int t = 1; t <= 200; ++t)
    noisy.push_back({t, static_cast<float>(2.0 * std::pow(t, 0.45) * (1.0 + 0.01 * ((t * 7919) % 13 - 6) / 6.0))});
  const auto fit = fitExponent(noisy, laterHalf(noisy));
  ASSERT_TRUE(fit);
  ASSERT_GT(fit->se, 0.001);
  ASSERT_LT(fit->se, 0.01);
  EXPECT_EQ(exponentText(noisy), QString::fromUtf8("n = %1 \u00b1 %2 (steps 100-200)")
                                     .arg(fit->n, 0, 'f', 3)
                                     .arg(fit->se, 0, 'f', 3));
  const QImage img = growthImage(s, QSize(400, 300));
  int coloured = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      coloured += c.saturation() > 80;
    }
  EXPECT_GT(coloured, 200);  // the curve and the fit, not only the frame
}

// The end labels of an axis stay whole inside the picture ("1500", not "150"): the
// last column of the picture holds no ink, while a label ends close to it.
TEST(Plots, EndTickLabelsAreNotClipped) {
  ensureApp();
  std::vector<QPointF> pts;
  for (int t = 100; t <= 1500; t += 100) pts.emplace_back(t, 5.0 - t / 1000.0);
  const CurveData curve = perimeterChart(pts);
  for (int width : {260, 331, 480}) {
    SCOPED_TRACE(width);
    const QImage img = plotImage([&](QPainter& p, const QRectF& r) { paintCurve(p, r, curve); }, QSize(width, 220));
    // The tick labels stand in the band just below the plot's frame, above the axis title.
    const int h = QFontMetrics(QFont()).height();
    int inkAtEdge = 0, inkNearEdge = 0;
    for (int y = img.height() - static_cast<int>(h * 2.6); y < img.height() - static_cast<int>(h * 1.4); ++y) {
      inkAtEdge += qGray(img.pixel(width - 1, y)) < 160;
      for (int x = width - 40; x < width; ++x) inkNearEdge += qGray(img.pixel(x, y)) < 160;
    }
    EXPECT_EQ(inkAtEdge, 0);
    EXPECT_GT(inkNearEdge, 10);
  }
  EXPECT_EQ(curve.text.xLabel, QStringLiteral("Monte Carlo steps"));
}

// At every size down to the smallest a plot gets in the window, with large counts and
// long runs, no text of a plot overprints another or leaves the picture.
TEST(Plots, NoTextOverlapsAnotherDownToTheSmallestPlot) {
  ensureApp();
  std::vector<float> many(17), few(14);
  for (std::size_t j = 0; j < many.size(); ++j) many[j] = 20000.0f + 900.0f * static_cast<float>(j % 5);
  for (std::size_t j = 0; j < few.size(); ++j) few[j] = 0.5f * static_cast<float>(j);
  std::vector<QPointF> perimeter;
  for (int t = 5000; t <= 150000; t += 5000) perimeter.emplace_back(t, 123456.0 / t);
  std::vector<GrowthSample> growth;
  for (int t = 1; t <= 150000; t += 7) growth.push_back({t, static_cast<float>(3.0 * std::pow(t, 0.45))});
  std::vector<GrowthSample> shortRun;
  for (int t = 1; t <= 20; ++t) shortRun.push_back({t, static_cast<float>(3.0 * std::pow(t, 0.45))});
  const BarChartData sizesMany = sizeDistributionChart(many), sidesFew = sidesDistributionChart(few);
  const CurveData curve = perimeterChart(perimeter);
  const struct {
    const char* name;
    std::function<void(QPainter&, const QRectF&, PlotTexts*)> paint;
  } plots[] = {
      {"sizes", [&](QPainter& p, const QRectF& r, PlotTexts* t) { paintBarChart(p, r, sizesMany, t); }},
      {"sides", [&](QPainter& p, const QRectF& r, PlotTexts* t) { paintBarChart(p, r, sidesFew, t); }},
      {"perimeter", [&](QPainter& p, const QRectF& r, PlotTexts* t) { paintCurve(p, r, curve, t); }},
      {"growth", [&](QPainter& p, const QRectF& r, PlotTexts* t) { paintGrowthCurve(p, r, growth, 0, nullptr, t); }},
      {"short growth", [&](QPainter& p, const QRectF& r, PlotTexts* t) { paintGrowthCurve(p, r, shortRun, 0, nullptr, t); }},
      {"empty", [&](QPainter& p, const QRectF& r, PlotTexts* t) { paintCurve(p, r, perimeterChart({}), t); }},
  };
  const PlotView smallest;
  for (QSize size : {smallest.minimumSize(), QSize(230, 140), QSize(320, 200), QSize(640, 480)}) {
    for (const auto& plot : plots) {
      SCOPED_TRACE(::testing::Message() << plot.name << " " << size.width() << "x" << size.height());
      PlotTexts texts;
      plotImage([&](QPainter& p, const QRectF& r) { plot.paint(p, r, &texts); }, size);
      ASSERT_GE(texts.size(), 3u);  // the title and the two axis titles at least
      const QRectF area(QPointF(0, 0), QSizeF(size));
      for (std::size_t a = 0; a < texts.size(); ++a) {
        EXPECT_TRUE(area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(texts[a])) << a;
        for (std::size_t b = a + 1; b < texts.size(); ++b)
          EXPECT_FALSE(texts[a].adjusted(0.5, 0.5, -0.5, -0.5).intersects(texts[b].adjusted(0.5, 0.5, -0.5, -0.5)))
              << a << " and " << b << ": (" << texts[a].x() << "," << texts[a].y() << " " << texts[a].width()
              << "x" << texts[a].height() << ") (" << texts[b].x() << "," << texts[b].y() << " "
              << texts[b].width() << "x" << texts[b].height() << ")";
      }
    }
  }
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
  // A run continued after step 150 goes by the pace of its own steps only.
  d.finished = false;
  d.startStep = 150;
  d.MCSTEP = 150;
  d.elapsedSeconds = 0;
  EXPECT_EQ(progressText(d), QStringLiteral("Step 150 of 200"));
  d.MCSTEP = 160;
  d.elapsedSeconds = 20;
  EXPECT_EQ(progressText(d), QStringLiteral("Step 160 of 200, about 1 min 20 s left"));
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
    feed.runStarted(prog->snapshot());
    for (int step = 1; step <= 20; ++step) {
      prog->DAVG = static_cast<float>(step);
      feed.stepDone(prog->snapshot(), step);
      if (step % 10 == 0) {
        prog->analysis.GSFREQ.fill(6.0f);
        prog->analysis.SDFREQ.fill(12.0f);
        prog->analysis.PERSUM = 3.0f * step;
        feed.outputDone(prog->snapshot(), step);
      }
    }
    prog->IQ(2, 1, 1) = -1;  // copies taken earlier must not change with the lattice
    feed.runFinished(prog->snapshot());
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
  // The energy from the start's step on, one sample a step.
  ASSERT_EQ(last.energy.size(), 21u);
  EXPECT_EQ(last.energy.front().x(), 0.0);
  EXPECT_EQ(last.energy.back().x(), 20.0);

  RunView view;
  view.resize(1000, 600);
  for (const auto& d : got) view.showData(d);
  EXPECT_EQ(view.shown(), got.back().get());
  EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("energyPlot")), nullptr);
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
  EXPECT_EQ(viewed.tree.pictures, 2 * kPicturesPerOutputStep);  // two output steps
  EXPECT_GT(plain.tree.files.size(), 10u);
  EXPECT_EQ(viewed.lines, plain.lines);
  EXPECT_EQ(viewed.tree.files, plain.tree.files);
}

// The View menu's export items are the export table's rows with a menu item, in their
// places after "Show run &view"; each starts as the options say and switches its export.
TEST_F(ViewsFixture, ExportItemsOfTheViewMenuFollowTheExportTable) {
  QtTextWindow text;
  RunWatchOptions on;
  on.exports = {"vtk"};
  RunWatch watch(*prog, on);
  MainWindow window(*prog, text, [](bool, Program&) {});
  auto& views = *new RunViewController(window, watch);  // belongs to the window
  QStringList items;
  for (QAction* a : window.viewMenu()->actions())
    if (!a->isSeparator()) items << a->text();
  QStringList expected{QStringLiteral("Show run &view"), QStringLiteral("Save &pictures"),
                       QStringLiteral("Export &VTK"), QStringLiteral("3-D &grain statistics")};
  if (hdf5Available()) expected << QStringLiteral("Export &HDF5");  // a build without it has no item
  EXPECT_EQ(items.mid(items.indexOf(QStringLiteral("Show run &view"))), expected);
  int rows = 0;
  for (const ExportRow& row : exportRows()) {
    if (row.menuText.empty() || !views.exportAction(row.name)) continue;
    ++rows;
    const std::string name(row.name);
    QAction* item = views.exportAction(row.name);
    ASSERT_NE(item, nullptr) << name;
    EXPECT_EQ(item->text().toStdString(), std::string(row.menuText));
    EXPECT_EQ(item->objectName().toStdString(), std::string(row.menuObject));
    EXPECT_TRUE(item->isCheckable());
    EXPECT_EQ(item->isChecked(), name == "vtk") << name;
    EXPECT_EQ(watch.exporting(row.name), name == "vtk") << name;
    item->setChecked(!item->isChecked());
    EXPECT_EQ(watch.exporting(row.name), name != "vtk") << name;
  }
  EXPECT_EQ(rows, hdf5Available() ? 4 : 3);
  EXPECT_EQ(views.exportAction("none"), nullptr);
  EXPECT_FALSE(watch.exporting("none"));
}

// The progress bar gives the new run's "Step 0 of N" as soon as the run is called,
// before the engine has made its lattice (here: before the run does anything at all),
// and takes it back if the run ends without a step.
TEST_F(ViewsFixture, TheProgressBarShowsStepZeroAsSoonAsTheRunStarts) {
  QtTextWindow text;
  RunWatch watch(*prog);
  std::atomic<bool> go{false};
  MainWindow window(*prog, text, [&](bool, Program&) {
    while (!go) QThread::msleep(1);
  });
  auto& views = *new RunViewController(window, watch);  // belongs to the window
  DialogDriver driver(window.dialogs(), {{109, {}, 1040, {}},
                                         {101, {}, 1027, {}},
                                         {0, {}, 0, {}},
                                         {102, {}, 1034, {}},
                                         {114, {}, 1047, {}}});
  window.show();
  window.start();
  RunParams builtin;
  loadBuiltinTable(builtin);
  const QString expected = QStringLiteral("Step 0 of %1").arg(integerForm(builtin.param(kNITER)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return views.progressBar()->isVisible(); }, 20000));
  EXPECT_EQ(views.progressBar()->format(), expected);
  EXPECT_TRUE(window.simulating());
  go = true;
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.setUpActive(); }, 20000));
  EXPECT_TRUE(driver.done());
  // This run never got to its first step (as one refused at its start): no "Step 0" stays.
  EXPECT_EQ(views.progressBar()->format(), QStringLiteral("No run"));
}

// The desktop window with the views: the View menu's items, the view appearing when a
// run starts, and the exports following their menu items.
TEST_F(ViewsFixture, DesktopViewsFollowTheViewMenu) {
  QtTextWindow text;
  RunWatch watch(*prog);
  MainWindow window(*prog, text, [](bool, Program&) {});
  auto& views = *new RunViewController(window, watch);  // belongs to the window
  ASSERT_EQ(prog->observers.size(), 1u);
  EXPECT_EQ(views.showAction()->parent(), window.viewMenu());
  QStringList items;
  for (QAction* a : window.menuBar()->actions())
    if (a->text() == QStringLiteral("&View"))
      for (QAction* b : a->menu()->actions()) items << b->text();
  EXPECT_TRUE(items.contains(QStringLiteral("Show run &view")));
  EXPECT_TRUE(items.contains(QStringLiteral("Save &pictures")));
  EXPECT_TRUE(items.contains(QStringLiteral("Export &VTK")));
  EXPECT_TRUE(items.contains(QStringLiteral("3-D &grain statistics")));
  EXPECT_FALSE(views.grainsAction()->isChecked());
  EXPECT_TRUE(views.grainsAction()->isCheckable());
  EXPECT_TRUE(views.showAction()->isChecked());
  EXPECT_FALSE(views.picturesAction()->isChecked());
  EXPECT_TRUE(views.view()->isHidden());

  RunObserver& engine = *prog->observers[0];
  engine.runStarted(prog->snapshot());
  QCoreApplication::processEvents();
  EXPECT_FALSE(views.view()->isHidden());  // shown while the run is in progress
  EXPECT_FALSE(views.progressBar()->isHidden());

  const auto orien = dir.path() / "MC" / "orien";
  const auto images = dir.path() / "MC" / "images";
  prog->DAVG = 5.0f;
  engine.stepDone(prog->snapshot(), 1);
  engine.outputDone(prog->snapshot(), 1);
  EXPECT_FALSE(std::filesystem::exists(orien / "lattice_0001.vti"));
  EXPECT_FALSE(std::filesystem::exists(images));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "MC" / "grains"));
  views.vtkAction()->setChecked(true);
  views.grainsAction()->setChecked(true);
  views.picturesAction()->setChecked(true);
  if (hdf5Available()) views.exportAction("hdf5")->setChecked(true);
  engine.stepDone(prog->snapshot(), 2);
  engine.outputDone(prog->snapshot(), 2);
  engine.runFinished(prog->snapshot());
  EXPECT_TRUE(std::filesystem::exists(orien / "lattice_0002.vti"));
  EXPECT_TRUE(std::filesystem::exists(images / "growth_0002.png"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "MC" / "grains" / "grains_0002.csv"));
  EXPECT_EQ(std::filesystem::exists(dir.path() / "MC" / "lattice.h5"), hdf5Available());
  EXPECT_EQ(std::filesystem::exists(dir.path() / "MC" / "lattice.xdmf"), hdf5Available());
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
  views.showAction()->setChecked(true);

  // "Yes" for another calculation clears the text window: the view starts empty.
  text.clear();
  QCoreApplication::processEvents();
  EXPECT_EQ(views.view()->shown(), nullptr);
  EXPECT_TRUE(views.view()->kept().empty());
  EXPECT_FALSE(views.view()->tile(0)->hasPlane());
  EXPECT_EQ(views.view()->grainPlots()->shown(), nullptr);
  EXPECT_TRUE(views.view()->grainPlots()->isHidden());
}

// Looking back: every output step is kept for the slider, which follows the run at its
// right end and stays on an earlier step while the run goes on; a click on a section
// enlarges it, a click on the large one brings the six back.
TEST_F(ViewsFixture, TheSliderGoesBackThroughOutputStepsAndASectionEnlarges) {
  RunFeed feed(std::chrono::hours(1));
  RunView view;
  view.resize(1000, 700);
  view.show();
  QObject::connect(&feed, &RunFeed::updated, &view, &RunView::showData);
  auto output = [&](int step) {
    prog->IQ(2, 1, 1) = 1000 + step;  // site (j, k) = (1, 1) of the X = 2 plane
    prog->analysis.GSFREQ.fill(0.0f);
    prog->analysis.GSFREQ[0] = 6.0f * step;
    feed.stepDone(prog->snapshot(), step);
    feed.outputDone(prog->snapshot(), step);
    QCoreApplication::processEvents();
  };
  feed.runStarted(prog->snapshot());
  QCoreApplication::processEvents();
  EXPECT_FALSE(view.stepSlider()->isEnabled());
  output(5);
  output(10);
  output(15);
  ASSERT_EQ(view.kept().size(), 3u);
  EXPECT_TRUE(view.stepSlider()->isEnabled());
  EXPECT_EQ(view.stepLookedAt(), 0);  // following
  EXPECT_EQ(view.tile(0)->plane().at(0, 0), 1015);
  EXPECT_EQ(view.tile(0)->legend().MCSTEP, 15);

  view.stepSlider()->setValue(1);
  EXPECT_EQ(view.stepLookedAt(), 10);
  EXPECT_EQ(view.tile(0)->plane().at(0, 0), 1010);
  EXPECT_EQ(view.tile(0)->legend().MCSTEP, 10);
  EXPECT_FLOAT_EQ(view.kept()[1].sizeClasses[0], 10.0f);
  output(20);  // the run goes on; the view stays where it was put
  EXPECT_EQ(view.kept().size(), 4u);
  EXPECT_EQ(view.stepLookedAt(), 10);
  EXPECT_EQ(view.tile(0)->plane().at(0, 0), 1010);
  view.stepSlider()->setValue(view.stepSlider()->maximum());
  EXPECT_EQ(view.stepLookedAt(), 0);
  output(25);
  EXPECT_EQ(view.tile(0)->plane().at(0, 0), 1025);  // following again

  EXPECT_EQ(view.enlarged(), -1);
  QTest::mouseClick(view.tile(4), Qt::LeftButton);
  EXPECT_EQ(view.enlarged(), 4);
  EXPECT_TRUE(view.enlargedTile()->isVisible());
  EXPECT_FALSE(view.tile(0)->isVisible());
  EXPECT_EQ(view.enlargedTile()->plane().axis, 'Y');
  EXPECT_EQ(view.enlargedTile()->plane().position, 4);
  EXPECT_GT(view.enlargedTile()->width(), 2 * view.width() / 3);
  QTest::mouseClick(view.enlargedTile(), Qt::LeftButton);
  EXPECT_EQ(view.enlarged(), -1);
  EXPECT_TRUE(view.tile(0)->isVisible());

  // A new run starts with nothing kept.
  feed.runStarted(prog->snapshot());
  QCoreApplication::processEvents();
  EXPECT_TRUE(view.kept().empty());
}

// A long box (2048 x 100 x 100): its sections keep their shape in the grid, and the
// enlarged one zooms with the wheel about the pointer up to several pixels a site and
// pans when dragged; a click that is no drag still brings back all six.
TEST(RunViewSections, KeepTheirShapeAndTheEnlargedOneZoomsAndPans) {
  ensureApp();
  auto data = std::make_shared<RunViewData>();
  data->MCSTEP = data->analysisStep = 10;
  data->NITER = 20;
  data->havePlanes = true;
  const struct {
    char axis;
    int32_t rows, cols;
  } shapes[6] = {{'X', 100, 100}, {'Y', 2048, 100}, {'Z', 2048, 100},
                 {'X', 100, 100}, {'Y', 2048, 100}, {'Z', 2048, 100}};
  for (int n = 0; n < 6; ++n) {
    SectionPlane& plane = data->planes[n];
    plane.axis = shapes[n].axis;
    plane.position = 50;
    plane.rows = shapes[n].rows;
    plane.cols = shapes[n].cols;
    plane.iq.resize(static_cast<std::size_t>(plane.rows) * plane.cols);
    for (std::size_t j = 0; j < plane.iq.size(); ++j) plane.iq[j] = static_cast<int32_t>(j / 7 % 50);
  }
  RunView view;
  view.resize(1000, 800);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.showData(data);
  view.tile(1)->repaint();
  const QRectF strip = view.tile(1)->sitesRect();
  ASSERT_FALSE(strip.isEmpty());
  EXPECT_NEAR(strip.width() / strip.height(), 100.0 / 2048.0, 1.0 / strip.height());

  QTest::mouseClick(view.tile(1), Qt::LeftButton);
  ASSERT_EQ(view.enlarged(), 1);
  SectionTile* big = view.enlargedTile();
  big->repaint();
  EXPECT_EQ(big->window(), (SectionWindow{0, 0, 2048, 100}));
  const QRectF whole = big->sitesRect();
  auto wheel = [&](QPointF at, int notches) {
    QWheelEvent e(at, big->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(big, &e);
    big->repaint();
  };
  // The site under the pointer (a quarter down the strip) stays under it.
  const QPointF at(whole.center().x(), whole.top() + whole.height() / 4);
  const double rowAt = (at.y() - whole.top()) / whole.height() * 2048;
  wheel(at, 3);
  EXPECT_GT(big->zoom(), 1.5);
  SectionWindow w = big->window();
  EXPECT_LT(w.rows, 2048);
  EXPECT_NEAR(w.row0 + (at.y() - big->sitesRect().top()) / big->sitesRect().height() * w.rows, rowAt, 3.0);
  wheel(at, 40);  // as far as it goes: several pixels a site
  w = big->window();
  const double site = big->sitesRect().height() / w.rows;
  EXPECT_GE(site, SectionTile::kMaxSitePixels - 1.0);
  EXPECT_LE(site, SectionTile::kMaxSitePixels + 1.0);
  EXPECT_NEAR(big->sitesRect().width() / w.cols, site, 0.01);  // still square

  // A drag down by 80 pixels shows the sites 80 / site rows further up.
  const QPoint from = big->sitesRect().center().toPoint();
  QTest::mousePress(big, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(big, from + QPoint(0, 40));
  QTest::mouseMove(big, from + QPoint(0, 80));
  QTest::mouseRelease(big, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 80));
  big->repaint();
  EXPECT_EQ(view.enlarged(), 1);  // a pan, not a click
  EXPECT_NEAR(w.row0 - big->window().row0, 80.0 / site, 2.0);
  wheel(at, -60);  // out again: the whole strip
  EXPECT_EQ(big->window(), (SectionWindow{0, 0, 2048, 100}));
  QTest::mouseClick(big, Qt::LeftButton);
  EXPECT_EQ(view.enlarged(), -1);
}

// Beyond its memory budget the slider thins the older steps only: the most recent
// ones stay at full density, the first stays, and the slider says how many it kept.
TEST_F(ViewsFixture, TheSliderKeepsTheRecentStepsAndSaysHowManyOfHowMany) {
  RunFeed feed(std::chrono::hours(1));
  RunView view;
  QObject::connect(&feed, &RunFeed::updated, &view, &RunView::showData);
  feed.runStarted(prog->snapshot());
  QCoreApplication::processEvents();
  auto output = [&](int step) {
    feed.stepDone(prog->snapshot(), step);
    feed.outputDone(prog->snapshot(), step);
    QCoreApplication::processEvents();
  };
  output(5);
  ASSERT_EQ(view.kept().size(), 1u);
  std::size_t one = sizeof(KeptOutputStep);
  for (const auto& plane : view.kept()[0].planes) one += plane.iq.size() * sizeof(int32_t);
  view.setKeptBytes(10 * one);
  for (int step = 10; step <= 150; step += 5) output(step);  // 30 output steps
  const auto& kept = view.kept();
  ASSERT_LE(kept.size(), 10u);
  ASSERT_GE(kept.size(), 5u);
  EXPECT_EQ(view.outputSteps(), 30);
  EXPECT_EQ(view.keptLabel()->text(), QStringLiteral("%1 of 30 output steps kept").arg(kept.size()));
  EXPECT_EQ(kept.front().MCSTEP, 5);
  EXPECT_EQ(kept.back().MCSTEP, 150);
  // The newest steps without a gap, the older ones ever sparser.
  for (std::size_t j = kept.size() - 3; j < kept.size(); ++j)
    EXPECT_EQ(kept[j].MCSTEP - kept[j - 1].MCSTEP, 5) << j;
  std::string steps;
  for (const auto& k : kept) steps += std::to_string(k.MCSTEP) + " ";
  for (std::size_t j = 2; j < kept.size(); ++j)
    EXPECT_LE(kept[j].MCSTEP - kept[j - 1].MCSTEP, kept[j - 1].MCSTEP - kept[j - 2].MCSTEP) << steps;
  EXPECT_EQ(view.stepSlider()->maximum() + 1, static_cast<int>(kept.size()));
  // All kept while they fit.
  feed.runStarted(prog->snapshot());
  QCoreApplication::processEvents();
  output(5);
  output(10);
  EXPECT_EQ(view.keptLabel()->text(), QStringLiteral("2 of 2 output steps kept"));
}

}  // namespace
}  // namespace mc

namespace mc {
namespace {

// Every file below `folder`, with its bytes.
std::map<std::string, std::string> filesIn(const std::filesystem::path& folder) {
  std::map<std::string, std::string> out;
  if (!std::filesystem::is_directory(folder)) return out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file()) out[e.path().filename().string()] = testing::slurp(e.path());
  return out;
}

struct ExportedBox {
  std::map<std::string, std::string> lattice;   // MC/orien/lattice*
  std::map<std::string, std::string> pictures;  // MC/images
  std::vector<int32_t> sites;                   // the lattice at the end, x fastest
  std::array<SectionPlane, 6> planes;           // the planes at the end, from the view
  float DX = 0.0f;
};

// A seeded parallel run of 4 steps, output every 2, with the pictures and the VTK
// files; `viaView` reads the lattice through the engine's view as a box beyond 100
// per side always does.
ExportedBox exportRun(int32_t NX, int32_t NY, int32_t NZ, bool viaView) {
  testing::TempDir dir;
  RecordingTextWindow window;
  FakeClock clock;
  ImageSaver saver;
  VtkExporter vtk(VtkFormat::kAscii);  // its text is compared with the lattice below
  ExportedBox out;
  {
    Program prog(window, clock, dir.path(), 5u);
    loadBuiltinTable(prog.params);
    prog.params.param(kNX) = static_cast<float>(NX);
    prog.params.param(kNY) = static_cast<float>(NY);
    prog.params.param(kNZ) = static_cast<float>(NZ);
    prog.params.param(kNITER) = 4;
    prog.params.param(kNOUTPUT) = 2;
    prog.params.IPLANE = {2, 3, 4, 7, 6, 5};
    prog.config = parallelRun(Boundary::kPeriodic, 3, 8);
    prog.boxSizedTables = viaView;
    prog.observers = {&saver, &vtk};
    GRAINVORT(false, prog);
    prog.files.closeAll();
    for (int32_t k = 1; k <= NZ; ++k)
      for (int32_t j = 1; j <= NY; ++j)
        for (int32_t i = 1; i <= NX; ++i) out.sites.push_back(prog.engine->view()(i, j, k));
    out.DX = prog.params.param(kDX);
    const BoxView view = prog.engine->view();
    for (int n = 1; n <= 6; ++n) extractPlane(view, prog.params, n, out.planes[n - 1]);
  }
  for (auto& [name, bytes] : filesIn(dir.path() / "MC" / "orien"))
    if (name.rfind("lattice", 0) == 0) out.lattice[name] = std::move(bytes);
  out.pictures = filesIn(dir.path() / "MC" / "images");
  return out;
}

// The pictures and VTK files made from the engine's lattice (any box beyond 100 per
// side) are byte for byte those made from the classic lattice; a 128 x 24 x 24 box gets
// them too, holding its whole lattice and its sections.
TEST(ExportsOfTheEngineLattice, AreThoseOfTheClassicLatticeAndWorkBeyondOneHundred) {
  ensureApp();
  const ExportedBox classic = exportRun(20, 18, 16, false);
  EXPECT_EQ(classic.pictures.size(), 2u * kPicturesPerOutputStep);
  EXPECT_EQ(classic.lattice.size(), 3u);  // two steps and the collection
  const ExportedBox viaView = exportRun(20, 18, 16, true);
  EXPECT_TRUE(viaView.pictures == classic.pictures);
  EXPECT_TRUE(viaView.lattice == classic.lattice);
  EXPECT_FALSE(classic.pictures.empty());

  const ExportedBox big = exportRun(128, 24, 24, false);
  ASSERT_EQ(big.pictures.size(), 2u * kPicturesPerOutputStep);
  ASSERT_EQ(big.lattice.count("lattice_0004.vti"), 1u);
  EXPECT_EQ(big.lattice.count("lattice.pvd"), 1u);
  std::string expected;
  latticeImageText(big.sites, 128, 24, 24, big.DX, expected);
  EXPECT_TRUE(big.lattice.at("lattice_0004.vti") == expected);
  EXPECT_NE(expected.find("WholeExtent=\"0 128 0 24 0 24\""), std::string::npos);
  // The section of the last step as the picture shows it: the Y = 3 plane has 128 rows
  // (x) and 24 columns (z).
  const SectionPlane& y3 = big.planes[1];
  ASSERT_EQ(y3.rows, 128);
  ASSERT_EQ(y3.cols, 24);
  EXPECT_EQ(y3.at(9, 4), big.sites[9 + 128 * (2 + 24 * 4)]);
  const QImage saved = QImage::fromData(
      QByteArray::fromStdString(big.pictures.at("section_Y3_0004.png")), "png");
  const QImage drawn = sectionPicture(y3, {4, big.DX}, sectionScale(y3));
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), drawn.convertToFormat(QImage::Format_RGB32));
  std::set<int32_t> orientations(y3.iq.begin(), y3.iq.end());
  EXPECT_GT(orientations.size(), 10u);  // a grown lattice, not an empty one
}

}  // namespace
}  // namespace mc
