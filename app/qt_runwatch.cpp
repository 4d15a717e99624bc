#include "app/qt_runwatch.h"

#include <algorithm>

namespace mc {

RunWatch::RunWatch(Program& prog, RunWatchOptions options) : prog_(prog) {
  if (options.feedView) feed_ = std::make_unique<RunFeed>();
  pictures = options.pictures;
  vtk = options.vtk;
  grains = options.grains;
  grainExporter_.setConnectivity(options.grainConnectivity);
  grainFeed_ = std::make_unique<GrainFeed>();
  grainExporter_.onAnalysed = [this](const PathMapper& paths, std::shared_ptr<const GrainViewData> d) {
    if (pictures.load()) saveGrainPlots(paths, *d);
    grainFeed_->post(std::move(d));
  };
  prog_.observers.push_back(this);
}

RunWatch::~RunWatch() {
  auto& list = prog_.observers;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void RunWatch::runStarted(const Program& p) {
  if (feed_) feed_->runStarted(p);
  saver_.runStarted(p);
  exporter_.runStarted(p);
  grainExporter_.runStarted(p);
}

void RunWatch::stepDone(const Program& p, int32_t MCSTEP) {
  if (feed_) feed_->stepDone(p, MCSTEP);
  saver_.stepDone(p, MCSTEP);  // the curves are kept in case pictures are switched on
}

void RunWatch::outputDone(const Program& p, int32_t MCSTEP) {
  if (pictures.load()) saver_.outputDone(p, MCSTEP);
  else saver_.outputSkipped(p, MCSTEP);
  if (vtk.load()) exporter_.outputDone(p, MCSTEP);
  if (grains.load()) grainExporter_.outputDone(p, MCSTEP);
  if (feed_) feed_->outputDone(p, MCSTEP);
}

void RunWatch::runFinished(const Program& p) {
  if (feed_) feed_->runFinished(p);
  // Pictures and files still being written: done before the run returns.
  saver_.runFinished(p);
  exporter_.runFinished(p);
  grainExporter_.runFinished(p);
}

void RunWatch::runAborted(const Program& p) {
  // Pictures and files of earlier output steps are left to finish; the next run waits
  // for them.
  if (feed_) feed_->runAborted(p);
}

}  // namespace mc
