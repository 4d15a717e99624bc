#include "app/qt_runwatch.h"

#include <algorithm>

namespace mc {

RunWatch::RunWatch(Program& prog, RunWatchOptions options) : prog_(prog) {
  if (options.feedView) feed_ = std::make_unique<RunFeed>();
  grainFeed_ = std::make_unique<GrainFeed>();
  ExportSettings settings;
  settings.grainConnectivity = options.grainConnectivity;
  settings.grainMinVolume = options.grainMinVolume;
  settings.grainsUncompressed = options.grainsUncompressed;
  settings.makePictures = pictureExporter;
  settings.grainsAnalysed = [this](const PathMapper& paths, std::shared_ptr<const GrainViewData> d) {
    if (exporting("images")) saveGrainPlots(paths, *d);
    grainFeed_->post(std::move(d));
  };
  // In the table's order, in which they hear of each step.
  for (const ExportRow& row : mc::exportRows()) {
    if (row.menuText.empty()) continue;
    auto w = std::make_unique<Watched>();
    w->row = &row;
    w->exporter = row.make(settings);
    if (!w->exporter.observer) continue;
    w->on = options.exports.contains(row.name);
    exports_.push_back(std::move(w));
  }
  prog_.observers.push_back(this);
}

RunWatch::~RunWatch() {
  auto& list = prog_.observers;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<const ExportRow*> RunWatch::exportRows() const {
  std::vector<const ExportRow*> rows;
  for (const auto& w : exports_) rows.push_back(w->row);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ExportRow* a, const ExportRow* b) { return a->menuPlace < b->menuPlace; });
  return rows;
}

RunWatch::Watched* RunWatch::watched(std::string_view name) const {
  for (const auto& w : exports_)
    if (w->row->name == name) return w.get();
  return nullptr;
}

bool RunWatch::exporting(std::string_view name) const {
  const Watched* w = watched(name);
  return w && w->on.load();
}

void RunWatch::setExporting(std::string_view name, bool on) {
  if (Watched* w = watched(name)) w->on = on;
}

void RunWatch::runStarted(const RunSnapshot& p) {
  if (feed_) feed_->runStarted(p);
  for (const auto& w : exports_) w->exporter.observer->runStarted(p);
}

void RunWatch::stepDone(const RunSnapshot& p, int32_t MCSTEP) {
  if (feed_) feed_->stepDone(p, MCSTEP);
  // Every step, also to exports switched off: the pictures keep the curves in case
  // they are switched on.
  for (const auto& w : exports_) w->exporter.observer->stepDone(p, MCSTEP);
}

void RunWatch::outputDone(const RunSnapshot& p, int32_t MCSTEP) {
  for (const auto& w : exports_) {
    if (w->on.load()) w->exporter.observer->outputDone(p, MCSTEP);
    else if (w->exporter.outputSkipped) w->exporter.outputSkipped(p, MCSTEP);
  }
  if (feed_) feed_->outputDone(p, MCSTEP);
}

void RunWatch::runFinished(const RunSnapshot& p) {
  if (feed_) feed_->runFinished(p);
  // Pictures and files still being written: done before the run returns.
  for (const auto& w : exports_) w->exporter.observer->runFinished(p);
}

void RunWatch::runAborted(const RunSnapshot& p) {
  // Pictures and files of earlier output steps are left to finish; the next run waits
  // for them.
  if (feed_) feed_->runAborted(p);
}

}  // namespace mc
