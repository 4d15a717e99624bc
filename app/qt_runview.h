// The run view: the six section pictures, the growth curve, the perimeter curve and the
// two distributions of the latest output step, beside the text window while a run goes.
// RunFeed watches the run from the engine's thread and hands copies of what the view
// needs to the GUI thread through a queued signal; the engine never touches a widget
// and never waits for the GUI.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QProgressBar>
#include <QWidget>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "app/grainexport.h"
#include "app/growthfit.h"
#include "app/qt_imagesaver.h"
#include "app/qt_sectionimage.h"
#include "app/vtkexport.h"
#include "runner/program.h"

class QAction;
class QLabel;
class QMainWindow;
class QSplitter;

namespace mc {

class GrowthPlot;
class GrainPlots;
class GrainFeed;
class BarChart;
class CurvePlot;

struct PerimeterSample {
  int32_t MCSTEP = 0;
  float perimeter = 0.0f;  // mm/mm^2, mean over the six sections
};

// What the view shows, copied out of the run.
struct RunViewData {
  int32_t MCSTEP = 0, NITER = 0;
  double elapsedSeconds = 0.0;  // since the run started
  bool finished = false;
  std::vector<GrowthSample> growth;
  bool havePlanes = false;
  std::array<SectionPlane, 6> planes;
  int32_t analysisStep = 0;  // 0: no output step yet
  std::array<float, 17> sizeClasses{};  // GSFREQ / 6
  std::array<float, 14> sideClasses{};  // SDFREQ / 6
  std::vector<PerimeterSample> perimeter;
};

// Seconds left at the pace so far, or a negative value when there is nothing to go by.
double secondsLeft(const RunViewData& d);

class RunFeed : public QObject, public RunObserver {
  Q_OBJECT
 public:
  // Step updates closer together than `interval` are dropped (output steps never are).
  explicit RunFeed(std::chrono::milliseconds interval = std::chrono::milliseconds(100),
                   QObject* parent = nullptr);

  void runStarted(const Program& prog) override;
  void stepDone(const Program& prog, int32_t MCSTEP) override;
  void outputDone(const Program& prog, int32_t MCSTEP) override;
  void runFinished(const Program& prog) override;
  void runAborted(const Program& prog) override { runFinished(prog); }

 signals:
  // In the GUI thread: the latest state of the run.
  void updated(std::shared_ptr<const RunViewData> data);
  // Internal hop from the engine thread to the GUI thread.
  void published(std::shared_ptr<const RunViewData> data);

 private:
  void publish(const Program& prog, bool always);
  void deliver(std::shared_ptr<const RunViewData> data);

  std::chrono::milliseconds interval_;
  // Engine thread only, from runStarted to runFinished.
  RunViewData data_;
  std::chrono::steady_clock::time_point start_, last_;
  // Updates sent and not yet delivered: a step update is skipped while one is on its way.
  std::atomic<int> inFlight_{0};
};

class RunView : public QWidget {
  Q_OBJECT
 public:
  explicit RunView(QWidget* parent = nullptr);
  // The data last shown, for tests.
  const RunViewData* shown() const { return shown_.get(); }
  // The plots of the 3-D grain statistics, shown once there is something in them.
  GrainPlots* grainPlots() const { return grainPlots_; }

 public slots:
  void showData(std::shared_ptr<const RunViewData> data);

 private:
  std::array<QLabel*, 6> sections_{};
  GrowthPlot* growth_ = nullptr;
  CurvePlot* perimeter_ = nullptr;
  BarChart* sizes_ = nullptr;
  BarChart* sides_ = nullptr;
  QLabel* status_ = nullptr;
  GrainPlots* grainPlots_ = nullptr;
  std::shared_ptr<const RunViewData> shown_;
};

// Step, number of steps and the time left, for the status bar.
class RunProgressBar : public QProgressBar {
  Q_OBJECT
 public:
  explicit RunProgressBar(QWidget* parent = nullptr);
 public slots:
  void showData(std::shared_ptr<const RunViewData> data);
};

// "Step 12 of 200, about 3 min 20 s left".
QString progressText(const RunViewData& d);

// The views in the desktop window: the run view beside the text window (in a splitter),
// the progress bar in the status bar, and in the "&View" menu "Show run view" (on by
// default: the view appears when a run starts), "Save pictures", "Export VTK" and
// "3-D grain statistics".
// Attaches one observer to `prog` for its whole life; the menu items take effect at
// the next step, without touching the list the engine reads. With the environment
// variable MCGRAIN_RUNVIEW=0 the view is not fed at all (to measure what it costs).
class RunViewController : public QObject {
  Q_OBJECT
 public:
  RunViewController(QMainWindow& window, Program& prog, bool savePictures = false,
                    bool exportVtk = false, bool grainStatistics = false,
                    Connectivity grainConnectivity = Connectivity::k6);
  ~RunViewController() override;

  RunView* view() const { return view_; }
  RunFeed* feed() const { return feed_; }
  RunProgressBar* progressBar() const { return progress_; }
  QAction* showAction() const { return show_; }
  QAction* picturesAction() const { return pictures_; }
  QAction* vtkAction() const { return vtk_; }
  QAction* grainsAction() const { return grains_; }

 private:
  // Called on the engine's thread: the feed always, the exports when their items are on.
  class Observers : public RunObserver {
   public:
    explicit Observers(RunFeed* feed) : feed_(feed) {}
    void runStarted(const Program& p) override;
    void stepDone(const Program& p, int32_t MCSTEP) override;
    void outputDone(const Program& p, int32_t MCSTEP) override;
    void runFinished(const Program& p) override;
    void runAborted(const Program& p) override;

    std::atomic<bool> pictures{false}, vtk{false}, grains{false};
    GrainExporter grainExporter;

   private:
    RunFeed* feed_;  // null when the view is not fed
    ImageSaver saver_;
    VtkExporter exporter_;
  };

  void onUpdate(const std::shared_ptr<const RunViewData>& data);

  Program& prog_;
  RunFeed* feed_ = nullptr;
  RunView* view_ = nullptr;
  RunProgressBar* progress_ = nullptr;
  QAction* show_ = nullptr;
  QAction* pictures_ = nullptr;
  QAction* vtk_ = nullptr;
  QAction* grains_ = nullptr;
  GrainFeed* grainFeed_ = nullptr;
  std::unique_ptr<Observers> observers_;
};

}  // namespace mc
