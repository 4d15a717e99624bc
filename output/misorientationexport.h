// The misorientation distribution of a run with crystal orientations and --grains, at
// every output step: "c:\MC\grains\misorientation_<step>.csv", header exactly
// class_low,class_high,boundary_fraction,mackenzie, one line per 1-degree class up to
// the crystal's largest disorientation: the fraction of the grain-boundary area (face-
// sharing site pairs of different grains) in the class, and the fraction of random
// pairs of orientations in it. A run on the circle writes none.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "output/misorientationcounts.h"
#include "runner/program.h"

namespace mc {

inline constexpr const char* kMisorientationHeader = "class_low,class_high,boundary_fraction,mackenzie";

std::string misorientationFileName(int32_t step);

class MisorientationExporter : public RunObserver {
 public:
  void runStarted(const RunSnapshot& prog) override;
  bool readsLatticeEveryStep() const override { return false; }
  void outputDone(const RunSnapshot& prog, int32_t MCSTEP) override;

 private:
  std::shared_ptr<const CrystalWeights> weights_;
  std::unique_ptr<DisorientationClasses> classes_;
  std::vector<double> mackenzie_;
  int classCount_ = 0;
};

}  // namespace mc
