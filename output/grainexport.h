// The 3-D grain statistics of a run on disk: at every output step the per-grain table,
// the distributions and the volume changes go to "c:\MC\grains\grains_<step>.csv",
// "distributions_<step>.csv" and "vnm_<step>.csv" (written aside and renamed into
// place; a table of more than ten million grains as "grains_<step>.csv.gz", compressed
// on the analysis' team, unless the plain file is asked for), and one line is appended to "c:\MC\grains\summary.csv" (started afresh, with
// its header line, at a run's first output step). The engine thread only copies the box;
// the analysis and the files are done on a helper thread. A failure (a file that cannot
// be written) is reported (IoError) at the next output step or at the end of the run.
// The first output step at which single sites are more than a quarter of the grains
// gives the run's one islands warning, shown the same way. With crystal orientations the
// summary line carries the boundary fraction below 15 degrees.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "grains/grainanalysis.h"
#include "grains/grainfiles.h"
#include "output/exportjob.h"
#include "output/labelrelay.h"
#include "output/misorientationcounts.h"
#include "runner/program.h"

namespace mc {

// What the views of the grain statistics show after an output step.
struct GrainViewData {
  int32_t step = 0;
  GrainDistributions distributions;
  double meanFaces = 0;  // of the interior grains at this step
  // Mean faces of the interior grains at every output step of the run so far.
  std::vector<std::pair<int32_t, double>> facesHistory;
};

class GrainExporter : public RunObserver {
 public:
  // The analysis runs on the run's team (threads 0) or on a team of its own. Without a
  // connectivity, each run's grains are joined as defaultGrainConnectivity of its NNEIGH.
  explicit GrainExporter(std::optional<Connectivity> c = std::nullopt, int threads = 0);
  ~GrainExporter() override;
  // The analysis of the run in progress (none before the first run); with the run's
  // team, its threads() only while the run's program lives.
  const GrainAnalysis* analysis() const { return analysis_.get(); }

  // Each takes effect at the next run.
  void setConnectivity(std::optional<Connectivity> c) { connectivity_ = c; }
  // The least volume of the grains the statistics take (1: every grain).
  void setMinVolume(int32_t v) { minVolume_ = v; }
  // The analysis' memory budget in bytes for the next runs; unset, each run takes what
  // the memory check allowed it (grainBudgetBytes of the machine's memory).
  void setBudget(std::optional<std::size_t> bytes) { budgetOverride_ = bytes; }
  // Writes every per-grain table as plain text, however many grains it has.
  void setUncompressedTables(bool on) { uncompressedTables_ = on; }
  // The number of grains above which a table is compressed (kCompressedTableGrains).
  void setCompressedAbove(std::size_t grains) { compressedAbove_ = grains; }
  // Also writes the line of a skipped output step to standard error (the batch run).
  void setEchoToStderr(bool on) { echoToStderr_ = on; }
  // Called on the helper thread after every output step's files are written, for the
  // views and their pictures (which go where `paths` says); what it throws ends the
  // run as a file failure does. Set it before the run starts.
  std::function<void(const PathMapper& paths, std::shared_ptr<const GrainViewData>)> onAnalysed;
  // Where each output step's labels are announced to the lattice exports (none: they
  // are not). Set it before the run starts.
  void setLabelRelay(std::shared_ptr<LabelRelay> relay) { relay_ = std::move(relay); }

  void runStarted(const RunSnapshot& prog) override;
  // Reads the engine's lattice at output steps only.
  bool readsLatticeEveryStep() const override { return false; }
  void outputDone(const RunSnapshot& prog, int32_t MCSTEP) override;
  // A checkpoint keeps the last analysed output step (its lattice, when the checkpoint
  // is taken after a later step), and a continued run analyses it again without writing
  // anything, so that its first output step tracks grains as the uninterrupted run does.
  CellSource checkpointing(const RunSnapshot& prog, Checkpoint& c) override;
  void resumed(const RunSnapshot& prog, const Checkpoint& c) override;
  void runFinished(const RunSnapshot& prog) override;
  void runAborted(const RunSnapshot& prog) override;
  // Waits until the files of the last output step are written; rethrows their failure.
  void wait();

 private:
  // The line of every output step whose grains did not fit in the budget, made on the
  // helper thread, shown on the run's thread at the next output step or at the end.
  void reportSkipped(const RunSnapshot& prog);
  std::optional<Connectivity> connectivity_;
  int32_t minVolume_ = 1;
  int threads_;
  std::optional<std::size_t> budgetOverride_;
  bool echoToStderr_ = false;
  bool uncompressedTables_ = false;
  std::size_t compressedAbove_ = kCompressedTableGrains;
  std::mutex skippedMutex_;
  std::vector<std::string> skipped_;  // guarded by skippedMutex_
  // The islands warning of the run, made on the helper thread, shown with the skipped
  // lines: on standard error, and in the text window of the desktop.
  std::optional<std::string> islandsWarning_;  // guarded by skippedMutex_
  bool islandsWarned_ = false;                 // helper thread only
  std::unique_ptr<GrainAnalysis> analysis_;
  std::vector<std::pair<int32_t, double>> facesHistory_;  // helper thread only
  bool summaryStarted_ = false;                             // helper thread only
  std::shared_ptr<LabelRelay> relay_;
  // With crystal orientations: the disorientation classes for the summary's low-angle
  // fraction, counted on the engine's thread at each output step.
  std::shared_ptr<const CrystalWeights> weights_;
  std::unique_ptr<DisorientationClasses> classes_;
  ExportJob job_;  // last: waited for before the other members go
};

}  // namespace mc
