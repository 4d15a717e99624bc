// Uniform random numbers of the generator computed ahead in blocks, for the Monte
// Carlo step: the step can look at the next few numbers (to prefetch the next site)
// and the generator is left exactly after the last number used. Invariant: the
// numbers are those of Lecuyer::uniform(), bit for bit.
#pragma once

#include <array>
#include <cstdint>

#include "model/boundary.h"
#include "platform/random.h"

namespace mc {

// What an attempt makes of its numbers, computed for every position of the buffer:
// the site (drawn from three numbers in a row) and the candidate entry (from one).
// The acceptance number, needed by uphill moves only, the step takes from the number.
struct AttemptGeometry {
  int32_t NX = 1, NY = 1, NZ = 1, NNEIGH = 1;
  int32_t sj = 0, sk = 0;  // strides of j and k in the padded lattice (i: 1)
  Boundary boundary = Boundary::kClamped;  // which sites have ghost copies
};

// Which code computes the numbers: the fastest the processor has, or the plain one
// (the same numbers; tests compare the two).
enum class DrawPath { Best, Plain };

class DrawBuffer {
 public:
  static constexpr int kAhead = 16;  // numbers that may be looked at beyond the next
  static constexpr int kFill = 1024;  // numbers computed at a time
  static constexpr int kCapacity = kFill + kAhead;

  explicit DrawBuffer(const Lecuyer& rng, DrawPath path = DrawPath::Best);
  // The same, with the per-position values of an attempt.
  DrawBuffer(const Lecuyer& rng, const AttemptGeometry& g, DrawPath path = DrawPath::Best);
  // Makes sure at least kAhead numbers lie ahead.
  void ensureAhead() {
    if (len_ - pos_ < kAhead) fill();
  }
  float next() { return value_[pos_++]; }
  float peek(int ahead) const { return value_[pos_ + ahead]; }
  void skip(int count) { pos_ += count; }
  // Site drawn from the numbers ahead, ahead + 1, ahead + 2: its padded-lattice index
  // times 2, plus 1 when the site has copies in the ghost layers (a face site).
  int32_t site(int ahead) const { return site_[pos_ + ahead]; }
  // trunc(NNEIGH x r x 0.999999 + 1) of number `ahead`.
  int32_t candidate(int ahead) const { return candidate_[pos_ + ahead]; }
  // The same as arrays from the next number on, valid for available() numbers (sites
  // for two fewer), until the next ensureAhead() or skip().
  int available() const { return len_ - pos_; }
  const int32_t* sites() const { return site_.data() + pos_; }
  const int32_t* candidates() const { return candidate_.data() + pos_; }
  const float* values() const { return value_.data() + pos_; }
  // The generator state after the last number used.
  SeedPair state() const;

 private:
  void fill();
  void derive(int from, int to);

  int pos_ = 0, len_ = 0;
  bool vector_ = false;  // the AVX2 code
  // The generator's state before number 0: number n's state is a^(n + 1) times it.
  SeedPair base_;
  alignas(32) std::array<float, kCapacity + 8> value_;
  bool derived_ = false;
  AttemptGeometry g_;
  alignas(32) std::array<int32_t, kCapacity + 8> site_;
  alignas(32) std::array<int32_t, kCapacity + 8> candidate_;
};

}  // namespace mc
