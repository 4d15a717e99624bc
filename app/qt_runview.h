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

#include "app/growthfit.h"
#include "app/qt_sectionimage.h"
#include "engine/program.h"

class QLabel;

namespace mc {

class GrowthPlot;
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

 public slots:
  void showData(std::shared_ptr<const RunViewData> data);

 private:
  std::array<QLabel*, 6> sections_{};
  GrowthPlot* growth_ = nullptr;
  CurvePlot* perimeter_ = nullptr;
  BarChart* sizes_ = nullptr;
  BarChart* sides_ = nullptr;
  QLabel* status_ = nullptr;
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

}  // namespace mc
