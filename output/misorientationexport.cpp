/*
 * Writes a table of boundary fractions beside those of random pairs at an output step. runStarted
 * prepares the classes and the random distribution once for the run, and outputDone counts the
 * lattice and writes the file; a run without crystals leaves classes_ empty, which makes
 * outputDone return at once.
 */
#include "output/misorientationexport.h"

#include <cmath>
#include <cstdio>

#include "crystal/mackenzie.h"
#include "output/vtkexport.h"

namespace mc {

std::string misorientationFileName(int32_t step) {
  char name[64];
  std::snprintf(name, sizeof name, "c:\\MC\\grains\\misorientation_%04d.csv", static_cast<int>(step));
  return name;
}

void MisorientationExporter::runStarted(const RunSnapshot& prog) {
  weights_.reset();
  classes_.reset();
  if (!prog.config.crystals.crystalline()) return;
  // The disorientations do not depend on MISPAR; the weights are made for their angles.
  weights_ = makeCrystalWeights(prog.config.crystals, prog.params.NQ, 0.0f);
  // The classes keep a reference to these weights, so weights_ has to live as long as they do.
  classes_ = std::make_unique<DisorientationClasses>(*weights_);
  mackenzie_ = randomDisorientationClasses(weights_->symmetry());
  // Up to the crystal's largest disorientation: 62.8 (cubic) or 93.8 (hexagonal) degrees.
  classCount_ = weights_->symmetry() == CrystalSymmetry::kCubic ? 63 : 94;
}

void MisorientationExporter::outputDone(const RunSnapshot& prog, int32_t MCSTEP) {
  if (!classes_) return;
  const std::vector<int64_t> counts = misorientationCounts(prog.lattice, prog.config.boundary, *classes_);
  int64_t total = 0;
  // The sum takes in all 180 classes, more than are written below.
  for (int64_t c : counts) total += c;
  std::string text = std::string(kMisorientationHeader) + "\n";
  char line[96];
  for (int c = 0; c < classCount_; ++c) {
    // A step without boundaries gets zeros, not a division by zero.
    const double f = total > 0 ? static_cast<double>(counts[static_cast<std::size_t>(c)]) / static_cast<double>(total)
                               : 0.0;
    std::snprintf(line, sizeof line, "%d,%d,%.6g,%.6g\n", c, c + 1, f, mackenzie_[static_cast<std::size_t>(c)]);
    text += line;
  }
  writeWholeFile(prog.paths, misorientationFileName(MCSTEP), text);
}

}  // namespace mc
