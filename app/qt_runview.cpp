/*
 * Turns the run's updates into pictures: section tiles, plots, a slider over past output steps and
 * a progress bar. The controller takes each update from the feed and hands it to RunView, which
 * stores it, keeps a copy of the tables and planes if it is a new output step, and redraws through
 * render(). What render() shows depends on the newest update, the kept steps and the slider, whose
 * value is an index into the kept steps, so the two must change together. Tiles own a copy of
 * their plane and handle zoom, pan and clicks themselves.
 */
#include "app/qt_runview.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QSplitter>
#include <QStackedLayout>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/qt_grainplots.h"
#include "app/qt_mainwindow.h"
#include "app/qt_plots.h"
#include "app/qt_runwatch.h"

namespace mc {

QString progressText(const RunViewData& d) {
  if (d.finished) return QStringLiteral("Finished after step %1 of %2").arg(d.MCSTEP).arg(d.NITER);
  QString t = QStringLiteral("Step %1 of %2").arg(d.MCSTEP).arg(d.NITER);
  const double left = secondsLeft(d);
  if (left >= 0) {
    // Rounded to whole seconds first, so the parts agree: 3725 s reads "1 h 2 min", 125 s reads "2
    // min 5 s".
    const long s = std::lround(left);
    if (s >= 3600) t += QStringLiteral(", about %1 h %2 min left").arg(s / 3600).arg((s / 60) % 60);
    else if (s >= 60) t += QStringLiteral(", about %1 min %2 s left").arg(s / 60).arg(s % 60);
    else if (s >= 1) t += QStringLiteral(", about %1 s left").arg(s);
    else t += QStringLiteral(", under a second left");
  }
  return t;
}

SectionTile::SectionTile(QWidget* parent) : QWidget(parent) {
  setMinimumSize(120, 120);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  setCursor(Qt::PointingHandCursor);
}

void SectionTile::setPlane(const SectionPlane* plane, SectionLegend legend) {
  // The zoom survives an update with a plane of the same size, so a user can watch one spot while
  // the run goes on; a missing plane or a new size resets it, as the old centre may no longer fit.
  const bool resized = !plane || !has_ || plane->rows != plane_.rows || plane->cols != plane_.cols;
  has_ = plane != nullptr;
  if (plane) plane_ = *plane;
  legend_ = legend;
  if (resized) resetZoom();
  update();
}

void SectionTile::setZoomable(bool on) {
  zoomable_ = on;
  resetZoom();
}

void SectionTile::resetZoom() {
  zoom_ = 1.0;
  // The centre is in sites, not pixels: a plane of 200 columns and 100 rows starts at (100, 50).
  centre_ = QPointF(plane_.cols / 2.0, plane_.rows / 2.0);
  update();
}

QRectF SectionTile::room() const { return sectionRoom(QFontMetricsF(font()), QRectF(rect())); }

SectionWindow SectionTile::window() const {
  if (!has_) return {};
  return sectionWindow(room(), plane_, zoom_, centre_);
}

QPointF SectionTile::siteAt(QPointF pos) const {
  // Maps a widget position to a site through the rectangle of the last paint. With 100 columns
  // from column 40 drawn 400 pixels wide from x = 10, x = 110 gives 40 + 100 / 400 * 100 = 65.
  // Before a first paint there is no rectangle, and the centre stands in.
  const SectionWindow w = window();
  if (sites_.isEmpty() || w.cols <= 0 || w.rows <= 0) return centre_;
  return QPointF(w.col0 + (pos.x() - sites_.left()) / sites_.width() * w.cols,
                 w.row0 + (pos.y() - sites_.top()) / sites_.height() * w.rows);
}

void SectionTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!has_) {
    p.fillRect(rect(), Qt::white);
    sites_ = {};
    return;
  }
  const SectionWindow w = window();
  // The mouse handlers convert pixels to sites with this rectangle, so it has to be the one just
  // drawn.
  sites_ = paintSection(p, rect(), plane_, legend_, &w);
}

void SectionTile::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  dragged_ = false;
  pressAt_ = lastAt_ = e->position();
}

void SectionTile::mouseMoveEvent(QMouseEvent* e) {
  if (!pressed_ || !zoomable_ || zoom_ <= 1.0) return;
  const QPointF pos = e->position();
  // A shake of under 4 pixels remains a click. lastAt_ is left at the press position until then,
  // so the first pan step covers the whole distance and the site grabbed stays under the pointer.
  if (!dragged_ && (pos - pressAt_).manhattanLength() < 4) return;
  dragged_ = true;
  const SectionWindow w = window();
  if (w.cols > 0 && !sites_.isEmpty()) {
    // The sites follow the pointer.
    const double site = sites_.width() / w.cols;
    // At 4 pixels a site, a drag of 20 pixels to the right moves the centre 5 columns to the left.
    centre_ -= (pos - lastAt_) / site;
    // Keeps the window inside the plane: with 100 of 200 columns visible the centre may run from
    // 50 to 150. std::clamp needs the lower bound not above the upper, so the window must not be
    // wider than the plane.
    centre_.setX(std::clamp(centre_.x(), w.cols / 2.0, plane_.cols - w.cols / 2.0));
    centre_.setY(std::clamp(centre_.y(), w.rows / 2.0, plane_.rows - w.rows / 2.0));
    update();
  }
  lastAt_ = pos;
}

void SectionTile::mouseReleaseEvent(QMouseEvent* e) {
  // Read before the flags are cleared, since it decides whether this release counts as a click.
  const bool drag = dragged_;
  pressed_ = dragged_ = false;
  if (drag) return;  // a pan, not a click
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

void SectionTile::wheelEvent(QWheelEvent* e) {
  // Tiles that do not zoom leave the event to QWidget.
  if (!zoomable_ || !has_ || e->angleDelta().y() == 0) {
    QWidget::wheelEvent(e);
    return;
  }
  const QPointF at = e->position();
  // Has to be taken before zoom_ changes, because siteAt() works from the current window.
  const QPointF under = siteAt(at);
  const double top = maxSectionZoom(room(), plane_, kMaxSitePixels);
  // One wheel notch is 120 units and zooms by 1.25, two by 1.5625; finer wheels give fractions of
  // that. At 1.0 the zoom is back to where resetZoom() puts it.
  const double next = std::clamp(zoom_ * std::pow(1.25, e->angleDelta().y() / 120.0), 1.0, top);
  if (next == zoom_) return;
  // The site under the pointer stays there.
  centre_ = under + (centre_ - under) * (zoom_ / next);
  // The distance from centre to pointer shrinks as the zoom grows: with the pointer on column 20,
  // the centre on 60 and the zoom going from 1 to 2, the new centre is 20 + 40 / 2 = 40.
  zoom_ = next;
  // Computed anew, as the limits of the centre follow from the window size at the new zoom. Near
  // an edge these limits win over holding the site under the pointer.
  const SectionWindow w = window();
  centre_.setX(std::clamp(centre_.x(), w.cols / 2.0, plane_.cols - w.cols / 2.0));
  centre_.setY(std::clamp(centre_.y(), w.rows / 2.0, plane_.rows - w.rows / 2.0));
  update();
  e->accept();
}

namespace {

std::size_t bytesOf(const KeptOutputStep& k) {
  // An estimate for the memory limit in keep(): the struct itself and the site values of its
  // planes, which are on the heap.
  std::size_t b = sizeof k;
  for (const auto& p : k.planes) b += p.iq.size() * sizeof(int32_t);
  return b;
}

}  // namespace

RunView::RunView(QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  status_ = new QLabel(QStringLiteral("No run yet"), this);
  outer->addWidget(status_);

  // The six sections, three columns X, Y, Z: planes 1..3 in the first row, 4..6 in the
  // second; or one of them alone, large.
  auto* sectionArea = new QWidget(this);
  // Page 0 is the grid and page 1 the large tile; enlarge() switches by these numbers, so the
  // order of the two addWidget calls matters.
  sections_ = new QStackedLayout(sectionArea);
  auto* gridPage = new QWidget(sectionArea);
  auto* grid = new QGridLayout(gridPage);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(2);
  for (int n = 0; n < 6; ++n) {
    auto* tile = new SectionTile(gridPage);
    tile->setObjectName(QStringLiteral("section%1").arg(n + 1));
    tile->setToolTip(QStringLiteral("Click to enlarge"));
    connect(tile, &SectionTile::clicked, this, [this, n] { enlarge(n); });
    tiles_[n] = tile;
    // Row and column follow from the index: n = 4 (plane 5) goes to row 1, column 1.
    grid->addWidget(tile, n / 3, n % 3);
  }
  sections_->addWidget(gridPage);
  big_ = new SectionTile(sectionArea);
  big_->setObjectName(QStringLiteral("sectionEnlarged"));
  big_->setToolTip(QStringLiteral("Click to show all six sections; wheel to zoom, drag to pan"));
  big_->setZoomable(true);
  connect(big_, &SectionTile::clicked, this, [this] { enlarge(-1); });
  sections_->addWidget(big_);
  outer->addWidget(sectionArea, 5);

  // Back through the output steps: the right end follows the run.
  auto* steps = new QHBoxLayout;
  auto* stepName = new QLabel(QStringLiteral("Output step:"), this);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(QStringLiteral("stepSlider"));
  slider_->setEnabled(false);
  slider_->setPageStep(1);
  slider_->setToolTip(QStringLiteral("Earlier output steps; the right end follows the run"));
  stepLabel_ = new QLabel(this);
  // Room for a long text from the start, so that the slider beside it does not change its width
  // with every step.
  stepLabel_->setMinimumWidth(stepLabel_->fontMetrics().horizontalAdvance(
      QStringLiteral("step 00000 (output 0000 of 0000)")));
  steps->addWidget(stepName);
  steps->addWidget(slider_, 1);
  steps->addWidget(stepLabel_);
  keptLabel_ = new QLabel(this);
  keptLabel_->setObjectName(QStringLiteral("keptLabel"));
  steps->addWidget(keptLabel_);
  outer->addLayout(steps);
  // Only the user's moves arrive here; the code's own changes block the signal and leave the
  // drawing to their caller.
  connect(slider_, &QSlider::valueChanged, this, [this] { render(); });

  plots_ = new QGridLayout;
  growth_ = new PlotView(this);
  energy_ = new PlotView(this);
  perimeter_ = new PlotView(this);
  sizes_ = new PlotView(this);
  sides_ = new PlotView(this);
  growth_->setObjectName(QStringLiteral("growthPlot"));
  energy_->setObjectName(QStringLiteral("energyPlot"));
  perimeter_->setObjectName(QStringLiteral("perimeterPlot"));
  sizes_->setObjectName(QStringLiteral("sizesPlot"));
  sides_->setObjectName(QStringLiteral("sidesPlot"));
  // This is item 3 of the outer layout and the section area is item 1. applyStretch() addresses
  // both by number, so a row inserted above them shifts its targets.
  outer->addLayout(plots_, 2);
  grainPlots_ = new GrainPlots(this);
  grainPlots_->setObjectName(QStringLiteral("grainPlots"));
  outer->addWidget(grainPlots_, 2);
  arrangePlots(true);
  // Comes last because it draws through render(), which needs every tile, label and plot to exist.
  clear();
}

void RunView::arrangePlots(bool wide) {
  // Resize events come in quick succession; the plots are taken out and put back only when the
  // arrangement really changes.
  if (plotsWide_ == wide) return;
  plotsWide_ = wide;
  PlotView* plots[5] = {growth_, energy_, perimeter_, sizes_, sides_};
  for (PlotView* w : plots) plots_->removeWidget(w);
  // The fourth plot (j = 3) goes to row 0, column 3 when wide, otherwise to row 1, column 1.
  for (int j = 0; j < 5; ++j) plots_->addWidget(plots[j], wide ? 0 : j / 2, wide ? j : j % 2);
  applyStretch();
}

void RunView::applyStretch() {
  // Five plots in a row take about a third of the height, rows of two half of it;
  // an enlarged section takes three quarters, the plots in one row below it.
  auto* outer = static_cast<QVBoxLayout*>(layout());
  const bool wide = plotsWide_ == 1 && enlarged_ < 0;
  outer->setStretch(1, enlarged_ >= 0 ? 3 : wide ? 5 : 1);
  outer->setStretch(3, enlarged_ >= 0 ? 1 : wide ? 2 : 1);
}

void RunView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  arrangePlots(width() >= kWidePlots || enlarged_ >= 0);
}

void RunView::enlarge(int n) {
  // Any index outside 0 to 5, or the one already enlarged, leads back to the grid.
  enlarged_ = (n >= 0 && n < 6 && enlarged_ != n) ? n : -1;
  big_->resetZoom();
  sections_->setCurrentIndex(enlarged_ < 0 ? 0 : 1);
  arrangePlots(width() >= kWidePlots || enlarged_ >= 0);
  // Needed even after arrangePlots(), which returns early when the plots already stand in one row
  // and would then leave the old stretch in place.
  applyStretch();
  // render() fills the large tile only for the enlarged section, so without this it would show the
  // plane of an earlier one.
  render();
}

int32_t RunView::stepLookedAt() const {
  // 0 means "follow the run": nothing is kept, or the slider is at its right end. Otherwise the
  // slider value must be a valid index into kept_.
  if (kept_.empty() || slider_->value() >= slider_->maximum()) return 0;
  return kept_[static_cast<std::size_t>(slider_->value())].MCSTEP;
}

void RunView::clear() {
  grainPlots_->showData(nullptr);
  grainPlots_->hide();
  shown_.reset();
  kept_.clear();
  seen_ = 0;
  updateSlider(true);
  render();
}

void RunView::keep(const RunViewData& d) {
  // Read before kept_ changes, because the slider still refers to the old list.
  const int32_t looked = stepLookedAt();
  KeptOutputStep k;
  k.MCSTEP = d.analysisStep;
  k.planes = d.planes;
  k.sizeClasses = d.sizeClasses;
  k.sideClasses = d.sideClasses;
  kept_.push_back(std::move(k));
  // Counts steps that are thinned out later as well, for the "kept of seen" label.
  ++seen_;
  std::size_t bytes = 0;
  for (const auto& e : kept_) bytes += bytesOf(e);
  while (bytes > keptBytes_ && kept_.size() > 2) {
    // Every other one of the older half goes (the oldest stays); the newer half keeps
    // every step.
    const std::size_t older = kept_.size() / 2;
    std::vector<KeptOutputStep> thinned;
    thinned.reserve(kept_.size());
    for (std::size_t j = 0; j < kept_.size(); ++j) {
      if (j < older && j % 2 == 1) bytes -= bytesOf(kept_[j]);
      else thinned.push_back(std::move(kept_[j]));
    }
    kept_ = std::move(thinned);
    // With three steps the older half is just index 0, so a round removes nothing, bytes stays the
    // same and the loop would not end. The limit can therefore be exceeded by a few large steps.
    if (older < 2) break;  // nothing more to thin without losing the newest
  }
  // The slider stays where the user put it (the nearest kept step), or follows.
  const bool follow = looked == 0;
  updateSlider(follow);
  if (!follow) {
    // Takes the last kept step not after the one looked at: if 200 was thinned out of 100, 200,
    // 300, the slider goes to 100.
    int best = 0;
    for (std::size_t j = 0; j < kept_.size(); ++j)
      if (kept_[j].MCSTEP <= looked) best = static_cast<int>(j);
    const QSignalBlocker block(slider_);
    slider_->setValue(best);
  }
}

void RunView::updateSlider(bool follow) {
  // setRange() may itself move the value and emit valueChanged, which would draw a half-updated
  // state; the callers draw once when they are done.
  const QSignalBlocker block(slider_);
  const int top = std::max(0, static_cast<int>(kept_.size()) - 1);
  slider_->setRange(0, top);
  slider_->setEnabled(kept_.size() > 1);
  if (follow) slider_->setValue(top);
}

void RunView::showData(std::shared_ptr<const RunViewData> data) {
  if (!data) return;
  // A new run starts with nothing kept.
  if (data->MCSTEP == 0 && !data->finished && (!shown_ || shown_->MCSTEP != 0 || shown_->finished)) {
    kept_.clear();
    seen_ = 0;
    updateSlider(true);
  }
  shown_ = std::move(data);
  // A step can arrive twice, for instance when the run finishes right after an output step, so it
  // is compared with the newest one kept.
  if (shown_->isOutputStep() && (kept_.empty() || kept_.back().MCSTEP != shown_->analysisStep))
    keep(*shown_);
  render();
}

void RunView::render() {
  const RunViewData* d = shown_.get();
  const int32_t looked = stepLookedAt();
  const KeptOutputStep* k = nullptr;
  // Points into kept_, so it is good only within this call; whatever the plots need later is
  // copied into their painters.
  if (looked > 0) k = &kept_[static_cast<std::size_t>(slider_->value())];

  status_->setText(d ? progressText(*d) : QStringLiteral("No run yet"));
  if (kept_.empty()) stepLabel_->setText(QStringLiteral("none yet"));
  else if (k)
    stepLabel_->setText(QStringLiteral("step %1 (output %2 of %3)")
                            .arg(k->MCSTEP).arg(slider_->value() + 1).arg(kept_.size()));
  else stepLabel_->setText(QStringLiteral("latest (step %1)").arg(d ? d->MCSTEP : 0));
  keptLabel_->setText(kept_.empty() ? QString()
                                    : QStringLiteral("%1 of %2 output steps kept").arg(kept_.size()).arg(seen_));

  // Sections: those of the step looked at, or the newest ones.
  const float DX = d ? d->DX : 0.0f;
  for (int n = 0; n < 6; ++n) {
    const SectionPlane* plane = k ? &k->planes[n] : (d && d->havePlanes ? &d->planes[n] : nullptr);
    const int32_t step = k ? k->MCSTEP : (d ? d->MCSTEP : 0);
    tiles_[n]->setPlane(plane, {step, DX});
    if (n == enlarged_) big_->setPlane(plane, {step, DX});
  }

  std::vector<GrowthSample> growth = d ? d->growth : std::vector<GrowthSample>{};
  // The painter runs at later paint events, when shown_ may already be another update, so it owns
  // its samples.
  growth_->setPainter([growth = std::move(growth), looked](QPainter& p, const QRectF& r) {
    paintGrowthCurve(p, r, growth, looked);
  });
  CurveData energy = energyChart(d ? d->energy : std::vector<QPointF>{});
  if (looked > 0) energy.markX = looked;
  energy_->setPainter([c = std::move(energy)](QPainter& p, const QRectF& r) { paintCurve(p, r, c); });
  std::vector<QPointF> pts;
  if (d)
    for (const auto& s : d->perimeter) pts.emplace_back(s.MCSTEP, s.perimeter);
  CurveData perimeter = perimeterChart(std::move(pts));
  if (looked > 0) perimeter.markX = looked;
  perimeter_->setPainter([c = std::move(perimeter)](QPainter& p, const QRectF& r) { paintCurve(p, r, c); });

  BarChartData sizes = sizeDistributionChart({});
  BarChartData sides = sidesDistributionChart({});
  int32_t tablesStep = 0;
  if (k) {
    sizes = sizeDistributionChart(k->sizeClasses);
    sides = sidesDistributionChart(k->sideClasses);
    // The tables can be older than the sections: at step 130 with the last output at 100 the tiles
    // show 130 and the bar charts say "step 100".
    tablesStep = k->MCSTEP;
  } else if (d && d->analysisStep > 0) {
    sizes = sizeDistributionChart(d->sizeClasses);
    sides = sidesDistributionChart(d->sideClasses);
    tablesStep = d->analysisStep;
  }
  if (tablesStep > 0) {
    sizes.text.title += QStringLiteral(", step %1").arg(tablesStep);
    sides.text.title += QStringLiteral(", step %1").arg(tablesStep);
  }
  sizes_->setPainter([c = std::move(sizes)](QPainter& p, const QRectF& r) { paintBarChart(p, r, c); });
  sides_->setPainter([c = std::move(sides)](QPainter& p, const QRectF& r) { paintBarChart(p, r, c); });
}

RunProgressBar::RunProgressBar(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(true);
  setMinimumWidth(320);
  clear();
}

void RunProgressBar::clear() {
  // Not 0 to 0, which QProgressBar shows as a busy indicator.
  setRange(0, 1);
  setValue(0);
  setFormat(QStringLiteral("No run"));
}

void RunProgressBar::showData(std::shared_ptr<const RunViewData> data) {
  if (!data) return;
  setRange(0, std::max(1, data->NITER));
  // QProgressBar ignores a value outside its range, so the step is clamped to it.
  setValue(std::min(std::max(0, data->MCSTEP), std::max(1, data->NITER)));
  setFormat(progressText(*data));
}

RunViewController::RunViewController(MainWindow& window, RunWatch& watch) : QObject(&window) {
  // The text window and the run view side by side.
  QWidget* text = window.takeCentralWidget();
  auto* split = new QSplitter(Qt::Horizontal, &window);
  split->setObjectName("runSplitter");
  // takeCentralWidget() gave up the text widget's ownership and the splitter takes it over;
  // setting a new central widget without that would delete the old one.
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

  QMenu* menu = window.viewMenu();
  if (!menu->isEmpty()) menu->addSeparator();
  show_ = menu->addAction(QStringLiteral("Show run &view"));
  show_->setObjectName("showRunViewAction");
  show_->setCheckable(true);
  show_->setChecked(true);
  for (const ExportRow* row : watch.exportRows()) {
    const std::string_view name = row->name;
    QAction* item = menu->addAction(QString::fromUtf8(row->menuText.data(), static_cast<qsizetype>(row->menuText.size())));
    item->setObjectName(QString::fromUtf8(row->menuObject.data(), static_cast<qsizetype>(row->menuObject.size())));
    item->setCheckable(true);
    // Set before the toggled signals are connected below, so filling the menu does not call
    // setExporting().
    item->setChecked(watch.exporting(name));
    exports_.emplace_back(name, item);
  }
  for (const auto& [name, item] : exports_)
    connect(item, &QAction::toggled, this, [&watch, name = name](bool on) { watch.setExporting(name, on); });
  connect(watch.grainFeed(), &GrainFeed::updated, this, [this](std::shared_ptr<const GrainViewData> d) {
    view_->grainPlots()->showData(std::move(d));
    view_->grainPlots()->show();
  });
  connect(show_, &QAction::toggled, this, [this](bool on) {
    // Shown only once there is something to show.
    view_->setVisible(on && view_->shown());
  });
  if (RunFeed* feed = watch.feed()) {
    connect(feed, &RunFeed::updated, this, &RunViewController::onUpdate);
    connect(feed, &RunFeed::updated, progress_, &RunProgressBar::showData);
  }
  // The new run's steps at once, before its lattice is made (which takes a while for a
  // large box); the run's own updates follow.
  connect(&window, &MainWindow::runStarting, this, [this](int32_t MCSTEP, int32_t NITER) {
    auto d = std::make_shared<RunViewData>();
    d->MCSTEP = d->startStep = MCSTEP;
    d->NITER = NITER;
    progress_->showData(std::move(d));
    progress_->show();
    // Remains set until the first real update, which clears it in onUpdate(); runEnded then resets
    // the bar only for a run that never sent one.
    announced_ = true;
  });
  // A run refused before its first step leaves no "Step 0" behind.
  connect(&window, &MainWindow::runEnded, this, [this] {
    if (announced_) progress_->clear();
    announced_ = false;
  });
  // A new calculation ("Yes" in the review dialog) starts with an empty view.
  connect(&window.textWindow(), &QtTextWindow::cleared, this, [this] {
    // Queued, so the views are emptied only after the code that emitted the signal has returned to
    // the event loop.
    view_->clear();
    progress_->clear();
  }, Qt::QueuedConnection);
}

QAction* RunViewController::exportAction(std::string_view name) const {
  for (const auto& [n, item] : exports_)
    if (n == name) return item;
  return nullptr;
}

void RunViewController::onUpdate(const std::shared_ptr<const RunViewData>& data) {
  announced_ = false;
  // Comparing with startStep rather than 0 also recognises the start of a continued run.
  if (data->MCSTEP == data->startStep && !data->finished) {  // a run has started
    progress_->show();
    if (show_->isChecked() && !view_->isVisible()) {
      view_->show();
      // A third of the width for the text window, the rest for the pictures.
      if (auto* split = qobject_cast<QSplitter*>(view_->parentWidget())) {
        // The lower bound gives usable sizes to a splitter not laid out yet: 600 splits into 200
        // and 400, a width of 900 into 300 and 600.
        const int w = std::max(split->width(), 600);
        split->setSizes({w / 3, w - w / 3});
      }
    }
  }
  // While the view is switched off and hidden it is spared the copying and drawing, and it keeps
  // no output steps from that time.
  if (view_->isVisible() || show_->isChecked()) view_->showData(data);
}

}  // namespace mc
