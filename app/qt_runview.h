// The run view beside the text window while a run goes: the six analysed sections
// (a click enlarges one, a second click brings back all six), a slider back through
// the output steps seen so far, the growth curve with its fit, the boundary energy of
// every step beside it, the perimeter curve and the two distributions. The data comes from RunFeed (qt_runfeed.h) as plain copies.
#pragma once

#include <QObject>
#include <QProgressBar>
#include <QWidget>
#include <array>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "app/qt_runfeed.h"
#include "app/qt_sectionimage.h"

class QAction;
class QGridLayout;
class QLabel;
class QSlider;
class QStackedLayout;

namespace mc {

class GrainPlots;
class MainWindow;
class PlotView;
class RunWatch;

// One section, drawn to fill the widget with square sites; emits clicked() on a left
// click. A zoomable tile (the enlarged one) zooms with the mouse wheel about the site
// under the pointer, up to kMaxSitePixels a site, and pans when dragged; the zoom
// stays while the plane keeps its size.
class SectionTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMaxSitePixels = 8.0;

  explicit SectionTile(QWidget* parent = nullptr);
  // Nothing shown while `plane` is null.
  void setPlane(const SectionPlane* plane, SectionLegend legend);
  bool hasPlane() const { return has_; }
  const SectionPlane& plane() const { return plane_; }
  const SectionLegend& legend() const { return legend_; }
  void setZoomable(bool on);
  double zoom() const { return zoom_; }
  // Back to the whole plane.
  void resetZoom();
  // The sites shown now, and where they are drawn (empty before the first paint).
  SectionWindow window() const;
  QRectF sitesRect() const { return sites_; }

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  QRectF room() const;
  // The site (column, row) under a point of the widget.
  QPointF siteAt(QPointF pos) const;

  SectionPlane plane_;
  SectionLegend legend_;
  bool has_ = false;
  bool zoomable_ = false;
  double zoom_ = 1.0;
  QPointF centre_;  // column, row, in sites
  QRectF sites_;
  QPointF pressAt_, lastAt_;
  bool pressed_ = false, dragged_ = false;
};

// One output step as the view keeps it for the slider.
struct KeptOutputStep {
  int32_t MCSTEP = 0;
  std::array<SectionPlane, 6> planes;
  SizeClasses sizeClasses{};
  SideClasses sideClasses{};
};

class RunView : public QWidget {
  Q_OBJECT
 public:
  // Kept output steps take at most this much memory; beyond it every other one of the
  // older half goes, so the most recent steps stay at full density and a long run can
  // still be looked back through, more sparsely the further back.
  static constexpr std::size_t kKeptBytes = std::size_t(64) << 20;

  // Below this width the five plots stand in rows of two.
  static constexpr int kWidePlots = 1000;

  explicit RunView(QWidget* parent = nullptr);
  // The data last shown, for tests; nothing after clear().
  const RunViewData* shown() const { return shown_.get(); }
  const std::vector<KeptOutputStep>& kept() const { return kept_; }
  // Output steps seen in this run, kept or not.
  int outputSteps() const { return seen_; }
  // What the slider says of them: "10 of 30 output steps kept".
  QLabel* keptLabel() const { return keptLabel_; }
  // Another budget for the kept steps than kKeptBytes (tests).
  void setKeptBytes(std::size_t bytes) { keptBytes_ = bytes; }
  QSlider* stepSlider() const { return slider_; }
  SectionTile* tile(int n) const { return tiles_[n]; }
  SectionTile* enlargedTile() const { return big_; }
  // The section shown large (0..5), or -1 while all six are shown.
  int enlarged() const { return enlarged_; }
  void enlarge(int n);
  // The output step the slider has chosen, or 0 while the view follows the run.
  int32_t stepLookedAt() const;
  // The plots of the 3-D grain statistics, shown once there is something in them.
  GrainPlots* grainPlots() const { return grainPlots_; }

 public slots:
  void showData(std::shared_ptr<const RunViewData> data);
  // Empty, as before any run.
  void clear();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void arrangePlots(bool wide);
  void applyStretch();
  void keep(const RunViewData& d);
  void render();
  void updateSlider(bool follow);

  QLabel* status_ = nullptr;
  QStackedLayout* sections_ = nullptr;
  std::array<SectionTile*, 6> tiles_{};
  SectionTile* big_ = nullptr;
  int enlarged_ = -1;
  QSlider* slider_ = nullptr;
  QLabel* stepLabel_ = nullptr;
  QLabel* keptLabel_ = nullptr;
  int seen_ = 0;
  std::size_t keptBytes_ = kKeptBytes;
  PlotView* growth_ = nullptr;
  PlotView* energy_ = nullptr;
  PlotView* perimeter_ = nullptr;
  PlotView* sizes_ = nullptr;
  PlotView* sides_ = nullptr;
  QGridLayout* plots_ = nullptr;
  int plotsWide_ = -1;
  GrainPlots* grainPlots_ = nullptr;
  std::shared_ptr<const RunViewData> shown_;
  std::vector<KeptOutputStep> kept_;
};

// Step, number of steps and the time left, for the status bar.
class RunProgressBar : public QProgressBar {
  Q_OBJECT
 public:
  explicit RunProgressBar(QWidget* parent = nullptr);
 public slots:
  void showData(std::shared_ptr<const RunViewData> data);
  void clear();
};

// "Step 12 of 200, about 3 min 20 s left".
QString progressText(const RunViewData& d);

// The views in the desktop window: the run view beside the text window (in a splitter),
// the progress bar in the status bar, and in the window's View menu "Show run view"
// (on by default: the view appears when a run starts) and the items of the exports of
// `watch` ("Save pictures", "Export VTK" and "3-D grain statistics", from the export
// table), which switch them from the next output step on. The widgets
// and menu items belong to the window; the controller only links them to `watch`.
// When the text window is cleared (a new calculation), the view is emptied too.
class RunViewController : public QObject {
  Q_OBJECT
 public:
  RunViewController(MainWindow& window, RunWatch& watch);

  RunView* view() const { return view_; }
  RunProgressBar* progressBar() const { return progress_; }
  QAction* showAction() const { return show_; }
  // The menu item of an export by its name in the export table; nothing for another.
  QAction* exportAction(std::string_view name) const;
  QAction* picturesAction() const { return exportAction("images"); }
  QAction* vtkAction() const { return exportAction("vtk"); }
  QAction* grainsAction() const { return exportAction("grains"); }

 private:
  void onUpdate(const std::shared_ptr<const RunViewData>& data);

  RunView* view_ = nullptr;
  RunProgressBar* progress_ = nullptr;
  bool announced_ = false;  // "Step 0 of N" shown, nothing from the run yet
  QAction* show_ = nullptr;
  std::vector<std::pair<std::string_view, QAction*>> exports_;  // the actions by export name
};

}  // namespace mc
