// What watches a run from the engine's thread in the desktop program: the feed of the
// run view and the exports of the export table that have a View menu item (pictures,
// VTK files, grain statistics), switched on and off from the GUI thread. It is one
// observer of the program for its whole life, so it must outlive every thread that runs
// the program (in Desktop it is made before the window, whose destructor ends the worker
// thread, and so destroyed after it).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/qt_grainplots.h"
#include "app/qt_imagesaver.h"
#include "app/qt_runfeed.h"
#include "output/exporters.h"
#include "runner/program.h"

namespace mc {

struct RunWatchOptions {
  bool feedView = true;  // false: the run view gets nothing (to measure what it costs)
  // The exports on at start, by their names in the export table ("images", "vtk", "grains").
  std::set<std::string, std::less<>> exports;
  // The grains' connectivity (none: each run's default by its NNEIGH) and least volume.
  std::optional<Connectivity> grainConnectivity;
  int32_t grainMinVolume = 1;
  bool grainsUncompressed = false;  // every per-grain table as plain text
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

  // The rows of the exports watched, in the order of their menu items.
  std::vector<const ExportRow*> exportRows() const;
  // Whether an export (by its row's name) is on: read at every output step, set from
  // any thread. Unknown names are off and stay so.
  bool exporting(std::string_view name) const;
  void setExporting(std::string_view name, bool on);

  void runStarted(const RunSnapshot& p) override;
  void stepDone(const RunSnapshot& p, int32_t MCSTEP) override;
  void outputDone(const RunSnapshot& p, int32_t MCSTEP) override;
  void runFinished(const RunSnapshot& p) override;
  void runAborted(const RunSnapshot& p) override;

 private:
  struct Watched {
    const ExportRow* row;
    Exporter exporter;
    std::atomic<bool> on{false};
  };
  Watched* watched(std::string_view name) const;

  Program& prog_;
  std::unique_ptr<RunFeed> feed_;
  std::unique_ptr<GrainFeed> grainFeed_;  // outlives the exports, which post to it
  std::vector<std::unique_ptr<Watched>> exports_;
};

}  // namespace mc
