/*
 * Turns a run's orientation settings into pair weights held as 16-bit codes. The factory draws the
 * rotations and hands them to the constructor, which codes every pair ahead while NQ is small
 * enough; otherwise the table stays empty and lookups compute the same code per pair.
 */
#include "engine/crystalweights.h"

#include <cmath>

#include "crystal/disorientation.h"
#include "crystal/draworientation.h"
#include "engine/pairweight.h"
#include "engine/readshockley.h"
#include "platform/allocationerror.h"

namespace mc {

// NQ_ is read from q_ after the move, so q_ must stay declared before NQ_, and NQ_ before stride_.
CrystalWeights::CrystalWeights(CrystalSymmetry s, std::vector<Quat> orientations, float MISPAR)
    : s_(s), q_(std::move(orientations)), MISPAR_(MISPAR), NQ_(static_cast<int32_t>(q_.size()) - 1),
      stride_(static_cast<std::size_t>(NQ_) + 1) {
  if (NQ_ > kCrystalTableNQ) return;
  try {
    table_.assign(stride_ * stride_, 0);
  } catch (const std::bad_alloc&) {
    throw AllocationError("the table of crystal pair weights", stride_ * stride_ * sizeof(uint16_t));
  }
  // Each unlike pair is computed once and mirrored; the diagonal keeps its 0. NQ = 3 takes 6
  // computations for 16 entries.
  for (int32_t a = 0; a <= NQ_; ++a)
    for (int32_t b = a + 1; b <= NQ_; ++b)
      table_[static_cast<std::size_t>(a) * stride_ + b] = table_[static_cast<std::size_t>(b) * stride_ + a] =
          code(a, b);
}

double CrystalWeights::disorientation(int32_t a, int32_t b) const {
  return disorientationDegrees(q_[static_cast<std::size_t>(a)], q_[static_cast<std::size_t>(b)], s_);
}

uint16_t CrystalWeights::code(int32_t a, int32_t b) const {
  if (a == b) return 0;
  constexpr uint16_t kOne = 32768;
  // Entry 0 holds no drawn rotation, so this must return before disorientation reads it.
  if (a == 0 || b == 0 || MISPAR_ < kMisparOff) return kOne;
  const float w = readShockley(static_cast<float>(disorientation(a, b)), MISPAR_);
  // A weight of 0.5 gives 16384; 1 gives 32768, which still fits 16 bits.
  return static_cast<uint16_t>(std::lround(static_cast<double>(w) * 32768.0));
}

std::vector<Quat> drawRunOrientations(const CrystalSettings& c, int32_t NQ) {
  std::vector<Quat> q(static_cast<std::size_t>(NQ) + 1);
  OrientationStream s(c.seed);
  // One stream serves all draws in ascending n, so changing the order would give the numbers other
  // rotations.
  for (int32_t n = 1; n <= NQ; ++n) q[static_cast<std::size_t>(n)] = drawOrientation(c.texture, s);
  return q;
}

std::shared_ptr<const CrystalWeights> makeCrystalWeights(const CrystalSettings& c, int32_t NQ, float MISPAR) {
  if (!c.crystalline() || NQ < 1) return nullptr;
  const CrystalSymmetry s = c.model == OrientationModel::kCubic ? CrystalSymmetry::kCubic : CrystalSymmetry::kHexagonal;
  return std::make_shared<const CrystalWeights>(s, drawRunOrientations(c, NQ), MISPAR);
}

}  // namespace mc
