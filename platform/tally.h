// One-way frequency tally with cutpoints: class 1 counts values <= cut(1), class j
// counts cut(j-1) < v <= cut(j) for j = 2..K-1, class K counts v > cut(K-1); cut(K)
// is not used. A violated precondition raises TallyError with the tally's message.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>

namespace mc {

class TallyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Counts the first nobs values of x into table[0..K-1] (K = table.size() = cuts.size()),
// after clearing it. Needs nobs >= 1, K >= 2, cuts 1..K-1 strictly increasing, no NaN.
void frequencyTally(int32_t nobs, std::span<const float> x, std::span<const float> cuts,
                    std::span<float> table);

}  // namespace mc
