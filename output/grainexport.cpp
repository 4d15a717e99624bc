#include "output/grainexport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "grains/grainfiles.h"
#include "model/memorymodel.h"
#include "model/reducedtemperature.h"
#include "output/islandswarning.h"
#include "output/vtkexport.h"
#include "platform/memory.h"

namespace mc {

namespace {

// The lattice's boundary for the grains: the parallel engine's, or the exact engine's clamped box.
Boundary runBoundary(const RunSnapshot& prog) {
  return prog.config.boundary;
}

void appendToFile(const PathMapper& paths, const std::string& name, const std::string& text) {
  std::filesystem::path path;
  try {
    path = paths.resolve(name, true);
  } catch (const std::exception& e) {
    throw IoError(name, e.what());
  }
  std::string problem;
  const int fd = paths.open(path, O_WRONLY | O_APPEND | O_CREAT, problem);
  if (fd < 0) throw IoError(name, "cannot be opened for appending: " + problem);
  const bool ok = writeFully(fd, text.data(), text.size());
  const int err = errno;
  if (::close(fd) != 0 || !ok)
    throw IoError(name, std::string("cannot be written: ") + std::strerror(ok ? errno : err));
}

}  // namespace

GrainExporter::GrainExporter(std::optional<Connectivity> c, int threads) : connectivity_(c), threads_(threads) {}

GrainExporter::~GrainExporter() {
  job_.settle();
  if (relay_) relay_->waitForReaders();
}

void GrainExporter::wait() { job_.wait(); }

void GrainExporter::reportSkipped(const RunSnapshot& prog) {
  std::vector<std::string> lines;
  std::optional<std::string> islands;
  {
    std::lock_guard lock(skippedMutex_);
    lines.swap(skipped_);
    islands.swap(islandsWarning_);
  }
  if (islands) {
    if (!echoToStderr_) prog.window.writeLine(*islands);
    std::cerr << "mcgrain: " << *islands << "\n";
  }
  for (const std::string& line : lines) {
    prog.window.writeLine(line);
    if (echoToStderr_) std::cerr << "mcgrain: " << line << "\n";
  }
}

void GrainExporter::runFinished(const RunSnapshot& prog) {
  try {
    wait();
  } catch (...) {
    reportSkipped(prog);
    throw;
  }
  reportSkipped(prog);
}

// The files of the last output step are left to finish (the next run waits for them).
void GrainExporter::runAborted(const RunSnapshot& prog) { reportSkipped(prog); }

void GrainExporter::runStarted(const RunSnapshot& prog) {
  job_.settle();
  if (relay_) relay_->waitForReaders();
  const Connectivity c = connectivity_.value_or(defaultGrainConnectivity(prog.params));
  if (!analysis_ || analysis_->connectivity() != c)
    analysis_ = threads_ > 0 ? std::make_unique<GrainAnalysis>(c, threads_)
                             : std::make_unique<GrainAnalysis>(c, prog.team);
  else if (threads_ <= 0)
    analysis_->useTeam(prog.team);  // the program of this run may not be the last one's
  analysis_->reset();
  analysis_->setMinVolume(minVolume_);
  analysis_->setBudget(budgetOverride_ ? *budgetOverride_
                                       : static_cast<std::size_t>(grainBudgetBytes(prog.params, usableMemory().bytes)));
  {
    std::lock_guard lock(skippedMutex_);
    skipped_.clear();
    islandsWarning_.reset();
  }
  islandsWarned_ = false;
  facesHistory_.clear();
  classes_.reset();
  weights_.reset();
  if (prog.config.crystals.crystalline()) {
    // The disorientations do not depend on MISPAR; the weights are made for their angles.
    weights_ = makeCrystalWeights(prog.config.crystals, prog.params.NQ, 0.0f);
    classes_ = std::make_unique<DisorientationClasses>(*weights_);
  }
  summaryStarted_ = false;
  // A run continued from a checkpoint after step `from` keeps the summary lines of its
  // steps up to there (a later line came from the part after the checkpoint, which is
  // done again) and goes on appending; its first output step has nothing to track.
  const int32_t from = prog.run.MCSTEP;
  if (from <= 0) return;
  const PathMapper& paths = prog.paths;
  std::error_code ec;
  const std::filesystem::path path = paths.resolve(kGrainSummaryFile);
  if (!std::filesystem::is_regular_file(path, ec)) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IoError(kGrainSummaryFile, std::string("cannot be opened for reading: ") + std::strerror(errno ? errno : EIO));
  std::string line, kept;
  if (!std::getline(in, line) || line != kGrainSummaryHeader) return;  // not ours: started afresh
  kept = line + "\n";
  while (std::getline(in, line)) {
    const int32_t step = std::atoi(line.c_str());
    if (step <= 0 || step > from) continue;
    kept += line + "\n";
    // The mean faces are the sixth column.
    std::size_t at = 0;
    for (int comma = 0; comma < 5 && at != std::string::npos; ++comma) at = line.find(',', at + 1);
    double faces = std::nan("");
    if (at != std::string::npos) {
      const char* text = line.c_str() + at + 1;
      char* end = nullptr;
      const double v = std::strtod(text, &end);
      if (end != text) faces = v;
    }
    facesHistory_.emplace_back(step, faces);
  }
  writeWholeFile(paths, kGrainSummaryFile, kept);
  summaryStarted_ = true;
}

CellSource GrainExporter::checkpointing(const RunSnapshot& prog, Checkpoint& c) {
  if (!analysis_) return {};
  const int32_t NOUTPUT = integerForm(prog.params.param(kNOUTPUT));
  // After an output step the checkpoint's lattice is that step's: the continued run
  // analyses it again, with the same outcome (it fits the budget or it does not).
  if (NOUTPUT >= 1 && c.MCSTEP % NOUTPUT == 0) {
    c.trackedStep = c.MCSTEP;
    return {};
  }
  wait();
  const int32_t step = analysis_->analysedStep();
  if (step <= 0) return {};
  c.trackedStep = step;
  // The lattice of that step from its labels, row by row, as the checkpoint's cells go.
  const uint8_t width = c.cells.width;
  const std::size_t rowSites = static_cast<std::size_t>(c.cells.NX);
  const std::size_t rows = static_cast<std::size_t>(c.cells.NY) * static_cast<std::size_t>(c.cells.NZ);
  return [this, width, rowSites, rows](const ByteSink& sink) {
    std::vector<uint8_t> row(rowSites * width);
    std::size_t n = 0;
    for (std::size_t r = 0; r < rows; ++r) {
      uint8_t* b = row.data();
      for (std::size_t i = 0; i < rowSites; ++i, ++n) {
        const auto q = static_cast<uint32_t>(analysis_->analysedOrientation(n));
        for (int k = 0; k < width; ++k) *b++ = static_cast<uint8_t>(q >> (8 * k));
      }
      sink(row);
    }
  };
}

void GrainExporter::resumed(const RunSnapshot& prog, const Checkpoint& c) {
  if (!analysis_ || c.trackedStep <= 0) return;
  const RunParams& p = prog.params;
  std::span<int32_t> box = analysis_->input(p.NX, p.NY, p.NZ);
  if (c.trackedCells.empty()) {
    const BoxView view = prog.lattice;
    const std::size_t plane = static_cast<std::size_t>(p.NX) * static_cast<std::size_t>(p.NY);
    for (int32_t k = 1; k <= p.NZ; ++k) view.plane(k, box.subspan(plane * static_cast<std::size_t>(k - 1), plane));
  } else {
    const uint8_t width = c.cells.width;
    const uint8_t* b = c.trackedCells.data();
    for (int32_t& q : box) {
      uint32_t v = 0;
      for (int i = width - 1; i >= 0; --i) v = (v << 8) | b[i];
      b += width;
      q = static_cast<int32_t>(v);
    }
  }
  // Nothing is written: the step's files are there already.
  analysis_->analyse(c.trackedStep, runBoundary(prog));
}

void GrainExporter::outputDone(const RunSnapshot& prog, int32_t MCSTEP) {
  try {
    wait();  // the previous output step, done long since as a rule
  } catch (...) {
    reportSkipped(prog);
    throw;
  }
  reportSkipped(prog);
  if (!analysis_) runStarted(prog);
  if (relay_) relay_->waitForReaders();  // the lattice files of the last step, which read its labels
  const RunParams& p = prog.params;
  const Boundary b = runBoundary(prog);
  {
    // The box copied from the engine's lattice, x fastest, as the analysis takes it.
    const BoxView view = prog.lattice;
    std::span<int32_t> box = analysis_->input(p.NX, p.NY, p.NZ);
    const std::size_t plane = static_cast<std::size_t>(p.NX) * static_cast<std::size_t>(p.NY);
    for (int32_t k = 1; k <= p.NZ; ++k) view.plane(k, box.subspan(plane * static_cast<std::size_t>(k - 1), plane));
  }
  const double lowAngle = classes_ ? lowAngleFraction(misorientationCounts(prog.lattice, b, *classes_))
                                   : std::nan("");
  PathMapper paths = prog.paths;
  const double kT = reducedTemperature(p);
  if (relay_) relay_->announce(MCSTEP, analysis_.get());
  job_.start(prog.team, [this, paths = std::move(paths), MCSTEP, b, kT, lowAngle] {
    GrainAnalysis& g = *analysis_;
    const bool fits = g.analyse(MCSTEP, b);
    g.setLowAngleFraction(lowAngle);
    if (relay_) relay_->labelsMade();
    if (!fits) {
      // Nothing of this step is written; the run goes on, and a later step is analysed
      // when its grains fit.
      char line[320];
      std::snprintf(line, sizeof line,
                    "3-D grain statistics of step %d skipped: its %d grains need about %.0f MiB, "
                    "more than the %.0f MiB allowed them",
                    static_cast<int>(MCSTEP), static_cast<int>(g.summary().grains),
                    static_cast<double>(g.neededBytes()) / 1048576.0,
                    static_cast<double>(g.budget()) / 1048576.0);
      std::lock_guard lock(skippedMutex_);
      skipped_.emplace_back(line);
      return;
    }
    facesHistory_.emplace_back(MCSTEP, g.summary().meanFaces);
    if (!islandsWarned_)
      if (auto w = islandsWarning(MCSTEP, g.summary().singleSiteFraction, kT)) {
        islandsWarned_ = true;
        std::lock_guard lock(skippedMutex_);
        islandsWarning_ = std::move(w);
      }
    const std::string plainName = grainTableFileName(MCSTEP);
    const bool compressed = !uncompressedTables_ && static_cast<std::size_t>(g.labelledGrains()) > compressedAbove_;
    const std::string tableName = compressed ? plainName + ".gz" : plainName;
    const std::filesystem::path tablePath = paths.resolve(tableName, true);
    std::string problem;
    try {
      problem = replaceFileStreamed(tablePath, [&](const TextSink& sink) {
        if (compressed) grainTableCompressed(g, g.team(), sink);
        else grainTableText(g, g.team(), sink);
      }, paths.root());
    } catch (const std::exception& e) {
      // Memory for the text or the compression ran out (the part is removed).
      throw IoError(tableName, std::string("cannot be made: ") + e.what());
    }
    if (!problem.empty()) throw IoError(tableName, problem);
    {
      // The step's table in the other form, from an earlier run in this folder, goes:
      // a folder holds one table a step.
      std::filesystem::path other = tablePath;
      if (compressed) other.replace_extension();
      else other += ".gz";
      std::error_code ec;
      if (std::filesystem::is_regular_file(other, ec) && !std::filesystem::remove(other, ec) && ec)
        throw IoError(compressed ? plainName : plainName + ".gz", "cannot be removed: " + ec.message());
    }
    std::string text;
    grainDistributionsText(g.distributions(), text);
    writeWholeFile(paths, grainDistributionsFileName(MCSTEP), text);
    grainVnmText(g.vnm(), text);
    writeWholeFile(paths, grainVnmFileName(MCSTEP), text);
    const std::string line = grainSummaryLine(g.summary());
    if (!summaryStarted_) {
      writeWholeFile(paths, kGrainSummaryFile, std::string(kGrainSummaryHeader) + "\n" + line);
      summaryStarted_ = true;
    } else {
      appendToFile(paths, kGrainSummaryFile, line);
    }
    if (onAnalysed) {
      auto view = std::make_shared<GrainViewData>();
      view->step = MCSTEP;
      view->distributions = g.distributions();
      view->meanFaces = g.summary().meanFaces;
      view->facesHistory = facesHistory_;
      onAnalysed(paths, std::move(view));
    }
  });
}

}  // namespace mc
