// RunFeed watches a run from the engine's thread and hands copies of what the run view
// needs to the GUI thread through a queued signal; the engine never touches a widget
// and never waits for the GUI. RunViewData is that copy: plain data, no widgets.
#pragma once

#include <QObject>
#include <QPointF>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "app/qt_sectionimage.h"
#include "ensemble/exponentfit.h"
#include "runner/program.h"

namespace mc {

struct PerimeterSample {
  int32_t MCSTEP = 0;
  float perimeter = 0.0f;  // mm/mm^2, mean over the six sections
};

// What the view shows, copied out of the run.
struct RunViewData {
  int32_t MCSTEP = 0, NITER = 0;
  int32_t startStep = 0;        // the step the run went on from (0: a new run)
  float DX = 0.0f;              // grid spacing in metres, for the scale bars
  double elapsedSeconds = 0.0;  // since the run started
  bool finished = false;
  std::vector<GrowthSample> growth;
  bool havePlanes = false;
  std::array<SectionPlane, 6> planes;
  int32_t analysisStep = 0;  // 0: no output step yet
  SizeClasses sizeClasses{};  // GSFREQ / 6
  SideClasses sideClasses{};  // SDFREQ / 6
  std::vector<PerimeterSample> perimeter;
  std::vector<QPointF> energy;  // step, total boundary energy in J; from the start's step

  // The planes and tables are those of the output step just done.
  bool isOutputStep() const { return analysisStep > 0 && analysisStep == MCSTEP && havePlanes; }
};

// Seconds left at the pace of this run's steps so far, or a negative value when there
// is nothing to go by.
double secondsLeft(const RunViewData& d);

class RunFeed : public QObject, public RunObserver {
  Q_OBJECT
 public:
  // Step updates closer together than `interval` are dropped (output steps never are).
  explicit RunFeed(std::chrono::milliseconds interval = std::chrono::milliseconds(100),
                   QObject* parent = nullptr);

  void runStarted(const RunSnapshot& prog) override;
  void stepDone(const RunSnapshot& prog, int32_t MCSTEP) override;
  void outputDone(const RunSnapshot& prog, int32_t MCSTEP) override;
  void runFinished(const RunSnapshot& prog) override;
  void runAborted(const RunSnapshot& prog) override { runFinished(prog); }

 signals:
  // In the GUI thread: the latest state of the run.
  void updated(std::shared_ptr<const RunViewData> data);
  // Internal hop from the engine thread to the GUI thread.
  void published(std::shared_ptr<const RunViewData> data);

 private:
  void publish(const RunSnapshot& prog, bool always);
  void deliver(std::shared_ptr<const RunViewData> data);

  std::chrono::milliseconds interval_;
  // Engine thread only, from runStarted to runFinished.
  RunViewData data_;
  std::chrono::steady_clock::time_point start_, last_;
  // Updates sent and not yet delivered: a step update is skipped while one is on its way.
  std::atomic<int> inFlight_{0};
};

}  // namespace mc
