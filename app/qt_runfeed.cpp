/*
 * Each engine callback updates one running record, data_, and publish() sends an immutable copy of
 * it as a queued signal, which deliver() receives in the feed's own thread and passes on as
 * updated. Callbacks must start with runStarted, which resets the record and the clock the others
 * rely on. A step update may be dropped, but its numbers stay in data_ and travel with the next
 * one sent.
 */
#include "app/qt_runfeed.h"

#include <QMetaType>
#include <algorithm>

#include "engine/bondweights.h"

namespace mc {

namespace {
const int kRegistered = qRegisterMetaType<std::shared_ptr<const RunViewData>>();
}

double secondsLeft(const RunViewData& d) {
  // Only steps done in this run count: from step 100 to 150 of 200 in 25 s gives 0.5 s a step, so
  // 25 s left.
  const int32_t done = d.MCSTEP - d.startStep;
  if (done <= 0 || d.NITER <= 0 || d.elapsedSeconds <= 0) return -1.0;
  return d.elapsedSeconds / done * std::max(0, d.NITER - d.MCSTEP);
}

RunFeed::RunFeed(std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), interval_(interval) {
  (void)kRegistered;
  connect(this, &RunFeed::published, this, &RunFeed::deliver, Qt::QueuedConnection);
}

void RunFeed::runStarted(const RunSnapshot& prog) {
  data_ = RunViewData{};
  data_.NITER = prog.params.NITER;
  // A continued run has its counters from the checkpoint already.
  data_.MCSTEP = data_.startStep = prog.run.MCSTEP;
  data_.DX = prog.params.param(kDX);
  data_.growth.reserve(static_cast<std::size_t>(std::max(0, prog.params.NITER)));
  data_.energy.reserve(static_cast<std::size_t>(std::max(0, prog.params.NITER)) + 1);
  data_.energy.emplace_back(prog.run.MCSTEP, energyInJ(prog.energy));
  start_ = std::chrono::steady_clock::now();
  last_ = start_ - interval_;
  publish(prog, true);
}

void RunFeed::stepDone(const RunSnapshot& prog, int32_t MCSTEP) {
  data_.MCSTEP = MCSTEP;
  data_.growth.push_back({MCSTEP, prog.DAVG});
  data_.energy.emplace_back(MCSTEP, energyInJ(prog.energy));
  publish(prog, false);
}

void RunFeed::outputDone(const RunSnapshot& prog, int32_t MCSTEP) {
  data_.MCSTEP = MCSTEP;
  data_.analysisStep = MCSTEP;
  const AnalysisTables& a = prog.analysis;
  for (std::size_t j = 0; j < a.GSFREQ.size(); ++j) data_.sizeClasses[j] = a.GSFREQ[j] / static_cast<float>(kSections);
  for (std::size_t j = 0; j < a.SDFREQ.size(); ++j) data_.sideClasses[j] = a.SDFREQ[j] / static_cast<float>(kSections);
  data_.perimeter.push_back({MCSTEP, a.PERSUM / static_cast<float>(kSections)});
  publish(prog, true);
}

void RunFeed::runFinished(const RunSnapshot& prog) {
  data_.finished = true;
  publish(prog, true);
}

void RunFeed::publish(const RunSnapshot& prog, bool always) {
  const auto now = std::chrono::steady_clock::now();
  // Returning before extractPlanes spares a dropped step the copying of six planes.
  if (!always && (now - last_ < interval_ || inFlight_.load() > 0)) return;
  last_ = now;
  data_.elapsedSeconds = std::chrono::duration<double>(now - start_).count();
  data_.havePlanes = true;
  extractPlanes(prog, data_.planes);
  // Raised before the emit, so that deliver() cannot lower the count first.
  ++inFlight_;
  emit published(std::make_shared<const RunViewData>(data_));
}

void RunFeed::deliver(std::shared_ptr<const RunViewData> data) {
  --inFlight_;
  emit updated(std::move(data));
}

}  // namespace mc
