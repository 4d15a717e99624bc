// What watches a run from the engine's thread in the desktop program: the feed of the
// run view and the exports (pictures, VTK files, grain statistics), switched on and off
// from the GUI thread. It is one observer of the program for its whole life, so it
// must outlive every thread that runs the program (in Desktop it is made before the
// window, whose destructor ends the worker thread, and so destroyed after it).
#pragma once

#include <atomic>
#include <memory>

#include "output/grainexport.h"
#include "app/qt_grainplots.h"
#include "app/qt_imagesaver.h"
#include "app/qt_runfeed.h"
#include "output/vtkexport.h"
#include "runner/program.h"

namespace mc {

struct RunWatchOptions {
  bool feedView = true;    // false: the run view gets nothing (to measure what it costs)
  bool pictures = false;   // "Save pictures" at start
  bool vtk = false;        // "Export VTK" at start
  bool grains = false;     // "3-D grain statistics" at start
  Connectivity grainConnectivity = Connectivity::k6;
};

class RunWatch final : public RunObserver {
 public:
  explicit RunWatch(Program& prog, RunWatchOptions options = {});
  ~RunWatch() override;
  RunWatch(const RunWatch&) = delete;
  RunWatch& operator=(const RunWatch&) = delete;

  // Nothing when the view is not fed.
  RunFeed* feed() const { return feed_.get(); }
  // The analysed output steps of the grain statistics, in the GUI thread.
  GrainFeed* grainFeed() const { return grainFeed_.get(); }
  // Read at every output step; set from any thread.
  std::atomic<bool> pictures{false}, vtk{false}, grains{false};

  void runStarted(const Program& p) override;
  void stepDone(const Program& p, int32_t MCSTEP) override;
  void outputDone(const Program& p, int32_t MCSTEP) override;
  void runFinished(const Program& p) override;
  void runAborted(const Program& p) override;

 private:
  Program& prog_;
  std::unique_ptr<RunFeed> feed_;
  ImageSaver saver_;
  VtkExporter exporter_;
  std::unique_ptr<GrainFeed> grainFeed_;  // outlives the exporter, which posts to it
  GrainExporter grainExporter_;
};

}  // namespace mc
