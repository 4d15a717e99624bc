#include "app/qt_runview.h"

#include <QAction>
#include <QGridLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaType>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/qt_grainplots.h"
#include "app/qt_plots.h"

namespace mc {

namespace {
const int kRegistered = qRegisterMetaType<std::shared_ptr<const RunViewData>>();
}

double secondsLeft(const RunViewData& d) {
  if (d.MCSTEP <= 0 || d.NITER <= 0 || d.elapsedSeconds <= 0) return -1.0;
  return d.elapsedSeconds / d.MCSTEP * std::max(0, d.NITER - d.MCSTEP);
}

QString progressText(const RunViewData& d) {
  if (d.finished) return QStringLiteral("Finished after step %1 of %2").arg(d.MCSTEP).arg(d.NITER);
  QString t = QStringLiteral("Step %1 of %2").arg(d.MCSTEP).arg(d.NITER);
  const double left = secondsLeft(d);
  if (left >= 0) {
    const long s = std::lround(left);
    if (s >= 3600) t += QStringLiteral(", about %1 h %2 min left").arg(s / 3600).arg((s / 60) % 60);
    else if (s >= 60) t += QStringLiteral(", about %1 min %2 s left").arg(s / 60).arg(s % 60);
    else if (s >= 1) t += QStringLiteral(", about %1 s left").arg(s);
    else t += QStringLiteral(", under a second left");
  }
  return t;
}

RunFeed::RunFeed(std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), interval_(interval) {
  (void)kRegistered;
  connect(this, &RunFeed::published, this, &RunFeed::deliver, Qt::QueuedConnection);
}

void RunFeed::runStarted(const Program& prog) {
  data_ = RunViewData{};
  data_.NITER = prog.params.NITER;
  data_.growth.reserve(static_cast<std::size_t>(std::max(0, prog.params.NITER)));
  start_ = std::chrono::steady_clock::now();
  last_ = start_ - interval_;
  publish(prog, true);
}

void RunFeed::stepDone(const Program& prog, int32_t MCSTEP) {
  data_.MCSTEP = MCSTEP;
  data_.growth.push_back({MCSTEP, prog.DAVG});
  publish(prog, false);
}

void RunFeed::outputDone(const Program& prog, int32_t MCSTEP) {
  data_.MCSTEP = MCSTEP;
  data_.analysisStep = MCSTEP;
  const AnalysisTables& a = prog.analysis;
  for (std::size_t j = 0; j < a.GSFREQ.size(); ++j) data_.sizeClasses[j] = a.GSFREQ[j] / static_cast<float>(kSections);
  for (std::size_t j = 0; j < a.SDFREQ.size(); ++j) data_.sideClasses[j] = a.SDFREQ[j] / static_cast<float>(kSections);
  data_.perimeter.push_back({MCSTEP, a.PERSUM / static_cast<float>(kSections)});
  publish(prog, true);
}

void RunFeed::runFinished(const Program& prog) {
  data_.finished = true;
  publish(prog, true);
}

void RunFeed::publish(const Program& prog, bool always) {
  const auto now = std::chrono::steady_clock::now();
  if (!always && (now - last_ < interval_ || inFlight_.load() > 0)) return;
  last_ = now;
  data_.elapsedSeconds = std::chrono::duration<double>(now - start_).count();
  data_.havePlanes = true;
  for (int n = 1; n <= 6; ++n) extractPlane(prog.IQ, prog.params, n, data_.planes[n - 1]);
  ++inFlight_;
  emit published(std::make_shared<const RunViewData>(data_));
}

void RunFeed::deliver(std::shared_ptr<const RunViewData> data) {
  --inFlight_;
  emit updated(std::move(data));
}

RunView::RunView(QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  status_ = new QLabel(QStringLiteral("No run yet"), this);
  outer->addWidget(status_);
  // The six sections on top, three columns X, Y, Z: planes 1..3 in the first row,
  // 4..6 in the second; the four plots in one row below.
  auto* grid = new QGridLayout;
  for (int n = 0; n < 6; ++n) {
    auto* label = new QLabel(this);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumSize(120, 120);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    sections_[n] = label;
    grid->addWidget(label, n / 3, n % 3);
  }
  outer->addLayout(grid, 3);
  auto* plots = new QHBoxLayout;
  growth_ = new GrowthPlot(this);
  perimeter_ = new CurvePlot(QStringLiteral("Perimeter per unit area"), QStringLiteral("MCSTEP"),
                             QStringLiteral("mm/sq.mm"), this);
  sizes_ = new BarChart(QStringLiteral("Grain size distribution"), QStringLiteral("D/Davg"),
                        sizeClassLabels(), this);
  sides_ = new BarChart(QStringLiteral("Number of sides"), QStringLiteral("sides"),
                        sideClassLabels(), this);
  for (QWidget* w : {static_cast<QWidget*>(growth_), static_cast<QWidget*>(perimeter_),
                     static_cast<QWidget*>(sizes_), static_cast<QWidget*>(sides_)}) {
    w->setMinimumSize(200, 170);
    plots->addWidget(w, 1);
  }
  outer->addLayout(plots, 2);
  grainPlots_ = new GrainPlots(this);
  grainPlots_->setObjectName("grainPlots");
  grainPlots_->hide();
  outer->addWidget(grainPlots_, 2);
}

void RunView::showData(std::shared_ptr<const RunViewData> data) {
  if (!data) return;
  shown_ = data;
  status_->setText(progressText(*data));
  if (data->havePlanes) {
    for (int n = 0; n < 6; ++n) {
      const SectionPlane& plane = data->planes[n];
      QLabel* label = sections_[n];
      // Sites as squares of whole pixels, as large as the cell allows.
      const int side = std::max(1, std::max(plane.rows, plane.cols));
      const int room = std::max(1, std::min(label->width(), label->height() - 24));
      label->setPixmap(QPixmap::fromImage(titledSectionImage(plane, std::max(1, room / side))));
    }
  }
  growth_->setSamples(data->growth);
  if (data->analysisStep > 0) {
    sizes_->setValues({data->sizeClasses.begin(), data->sizeClasses.end()});
    sides_->setValues({data->sideClasses.begin(), data->sideClasses.end()});
  }
  std::vector<QPointF> pts;
  for (const auto& p : data->perimeter) pts.emplace_back(p.MCSTEP, p.perimeter);
  perimeter_->setPoints(std::move(pts));
}

RunProgressBar::RunProgressBar(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(true);
  setMinimumWidth(320);
  setRange(0, 1);
  setValue(0);
  setFormat(QStringLiteral("No run"));
}

void RunProgressBar::showData(std::shared_ptr<const RunViewData> data) {
  if (!data) return;
  setRange(0, std::max(1, data->NITER));
  setValue(std::min(std::max(0, data->MCSTEP), std::max(1, data->NITER)));
  setFormat(progressText(*data));
}

void RunViewController::Observers::runStarted(const Program& p) {
  if (feed_) feed_->runStarted(p);
  saver_.runStarted(p);
  exporter_.runStarted(p);
  grainExporter.runStarted(p);
}

void RunViewController::Observers::stepDone(const Program& p, int32_t MCSTEP) {
  if (feed_) feed_->stepDone(p, MCSTEP);
  saver_.stepDone(p, MCSTEP);  // the growth curve is kept in case pictures are switched on
}

void RunViewController::Observers::outputDone(const Program& p, int32_t MCSTEP) {
  if (pictures.load()) saver_.outputDone(p, MCSTEP);
  if (vtk.load()) exporter_.outputDone(p, MCSTEP);
  if (grains.load()) grainExporter.outputDone(p, MCSTEP);
  if (feed_) feed_->outputDone(p, MCSTEP);
}

void RunViewController::Observers::runFinished(const Program& p) {
  if (feed_) feed_->runFinished(p);
  // Pictures and files still being written: done before the run returns.
  saver_.runFinished(p);
  exporter_.runFinished(p);
  grainExporter.runFinished(p);
}

void RunViewController::Observers::runAborted(const Program& p) {
  // Pictures and files of earlier output steps are left to finish; the next run waits
  // for them.
  if (feed_) feed_->runAborted(p);
}

RunViewController::RunViewController(QMainWindow& window, Program& prog, bool savePictures,
                                     bool exportVtk, bool grainStatistics,
                                     Connectivity grainConnectivity)
    : QObject(&window), prog_(prog) {
  const char* env = std::getenv("MCGRAIN_RUNVIEW");
  const bool fed = !(env && std::strcmp(env, "0") == 0);
  if (fed) feed_ = new RunFeed(std::chrono::milliseconds(100), this);

  // The text window and the run view side by side.
  QWidget* text = window.takeCentralWidget();
  auto* split = new QSplitter(Qt::Horizontal, &window);
  split->setObjectName("runSplitter");
  if (text) split->addWidget(text);
  view_ = new RunView(split);
  view_->setObjectName("runView");
  split->addWidget(view_);
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 3);
  view_->hide();
  window.setCentralWidget(split);

  progress_ = new RunProgressBar(&window);
  progress_->setObjectName("runProgress");
  progress_->hide();
  window.statusBar()->addPermanentWidget(progress_);

  QMenu* menu = nullptr;
  for (QAction* a : window.menuBar()->actions())
    if (a->menu() && a->text() == QStringLiteral("&View")) menu = a->menu();
  if (!menu) menu = window.menuBar()->addMenu(QStringLiteral("&View"));
  if (!menu->isEmpty()) menu->addSeparator();
  show_ = menu->addAction(QStringLiteral("Show run view"));
  show_->setObjectName("showRunViewAction");
  show_->setCheckable(true);
  show_->setChecked(true);
  pictures_ = menu->addAction(QStringLiteral("Save pictures"));
  pictures_->setObjectName("savePicturesAction");
  pictures_->setCheckable(true);
  pictures_->setChecked(savePictures);
  vtk_ = menu->addAction(QStringLiteral("Export VTK"));
  vtk_->setObjectName("exportVtkAction");
  vtk_->setCheckable(true);
  vtk_->setChecked(exportVtk);
  grains_ = menu->addAction(QStringLiteral("3-D grain statistics"));
  grains_->setObjectName("grainStatisticsAction");
  grains_->setCheckable(true);
  grains_->setChecked(grainStatistics);

  observers_ = std::make_unique<Observers>(feed_);
  observers_->pictures = savePictures;
  observers_->vtk = exportVtk;
  observers_->grains = grainStatistics;
  observers_->grainExporter.setConnectivity(grainConnectivity);
  connect(grains_, &QAction::toggled, this, [this](bool on) { observers_->grains = on; });
  grainFeed_ = new GrainFeed(this);
  observers_->grainExporter.onAnalysed = [feed = grainFeed_, o = observers_.get()](
                                             const PathMapper& paths, std::shared_ptr<const GrainViewData> d) {
    if (o->pictures.load()) saveGrainPlots(paths, *d);
    feed->post(std::move(d));
  };
  connect(grainFeed_, &GrainFeed::updated, this, [this](std::shared_ptr<const GrainViewData> d) {
    view_->grainPlots()->showData(std::move(d));
    view_->grainPlots()->show();
  });
  connect(pictures_, &QAction::toggled, this, [this](bool on) { observers_->pictures = on; });
  connect(vtk_, &QAction::toggled, this, [this](bool on) { observers_->vtk = on; });
  connect(show_, &QAction::toggled, this, [this](bool on) {
    // Shown only once there is something to show.
    view_->setVisible(on && view_->shown());
  });
  if (feed_) {
    connect(feed_, &RunFeed::updated, this, &RunViewController::onUpdate);
    connect(feed_, &RunFeed::updated, progress_, &RunProgressBar::showData);
  }
  prog_.observers.push_back(observers_.get());
}

RunViewController::~RunViewController() {
  auto& list = prog_.observers;
  list.erase(std::remove(list.begin(), list.end(), observers_.get()), list.end());
}

void RunViewController::onUpdate(const std::shared_ptr<const RunViewData>& data) {
  if (data->MCSTEP == 0 && !data->finished) {  // a run has started
    progress_->show();
    view_->grainPlots()->showData(nullptr);
    view_->grainPlots()->hide();
    if (show_->isChecked() && !view_->isVisible()) {
      view_->show();
      // A third of the width for the text window, the rest for the pictures.
      if (auto* split = qobject_cast<QSplitter*>(view_->parentWidget())) {
        const int w = std::max(split->width(), 600);
        split->setSizes({w / 3, w - w / 3});
      }
    }
  }
  if (view_->isVisible() || show_->isChecked()) view_->showData(data);
}

}  // namespace mc
