// The pair weights of a run with crystal orientations: every orientation number 1..NQ
// stands for a rotation, and two of them weigh the Read-Shockley weight of their
// disorientation, MISPAR the cut-off; orientation 0 (a particle) weighs 1 against every
// other. Weights are multiples of 2^-15 (exact in 32-bit reals, 1 exactly 1), the same
// whether taken from the table (NQ up to kCrystalTableNQ) or computed per pair.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "crystal/crystalsymmetry.h"
#include "crystal/quaternion.h"
#include "model/crystalsettings.h"

namespace mc {

// The largest NQ with a table of all pairs, (NQ + 1)^2 weights of 16 bits (32 MiB).
inline constexpr int32_t kCrystalTableNQ = 4096;
inline constexpr float kWeightUnit = 0x1.0p-15f;
// The most orientations a run with crystal orientations draws (32 MiB of rotations).
inline constexpr int32_t kMaxCrystalNQ = 1048576;

class CrystalWeights {
 public:
  // orientations[q] for q = 1..NQ (entry 0 unused).
  CrystalWeights(CrystalSymmetry s, std::vector<Quat> orientations, float MISPAR);

  int32_t NQ() const { return NQ_; }
  // The weight of a and b in 0..NQ; 0 when a == b.
  float operator()(int32_t a, int32_t b) const {
    if (!table_.empty()) return static_cast<float>(table_[static_cast<std::size_t>(a) * stride_ + b]) * kWeightUnit;
    return static_cast<float>(code(a, b)) * kWeightUnit;
  }
  // The same weight in units of kWeightUnit, as an integer.
  uint16_t weightCode(int32_t a, int32_t b) const {
    return !table_.empty() ? table_[static_cast<std::size_t>(a) * stride_ + b] : code(a, b);
  }
  // The table by a (NQ + 1) + b, or null above kCrystalTableNQ.
  const uint16_t* table() const { return table_.empty() ? nullptr : table_.data(); }
  std::size_t stride() const { return stride_; }
  const std::vector<Quat>& orientations() const { return q_; }
  CrystalSymmetry symmetry() const { return s_; }
  // The disorientation of a and b in 1..NQ, degrees.
  double disorientation(int32_t a, int32_t b) const;

 private:
  uint16_t code(int32_t a, int32_t b) const;
  CrystalSymmetry s_;
  std::vector<Quat> q_;
  float MISPAR_;
  int32_t NQ_;
  std::size_t stride_;
  std::vector<uint16_t> table_;
};

// The weights of a run: its NQ orientations drawn from the settings' texture and seed.
// Null for the circle model.
std::shared_ptr<const CrystalWeights> makeCrystalWeights(const CrystalSettings& c, int32_t NQ, float MISPAR);

// The orientations of 1..NQ (entry 0 unused) that makeCrystalWeights draws.
std::vector<Quat> drawRunOrientations(const CrystalSettings& c, int32_t NQ);

}  // namespace mc
