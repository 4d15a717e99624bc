/*
 * Tests a run's record in stages and returns the first failure as a ParamProblem, or nothing. The
 * stages build on each other: finiteness comes first because NaN slips through range comparisons,
 * the counts come before the plane positions that they bound, and the derived quantities come
 * last, from inputs already known to be in range. requireRunnable() turns the same result into an
 * exception.
 */
#include "model/checkrunparams.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "model/derived.h"

namespace mc {

namespace {

// In PARAM order: paramName() reads entry index - 1, so PARAM(1) is "NX" and PARAM(13) is
// "MISPAR".
constexpr std::array<std::string_view, 13> kParamNames = {
    "NX", "NY", "NZ", "NQ", "NITER", "NNEIGH", "TEMPK", "DX", "NOUTPUT", "GAMMA", "ZCOORD",
    "ATOMSPA", "MISPAR"};

std::string realText(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// An upper bound of 2147483647 counts as no limit and is left out of the text, so (0, 2147483647)
// reads "at least 0".
std::string rangeRule(int64_t lo, int64_t hi) {
  if (hi == std::numeric_limits<int32_t>::max())
    return "is outside the accepted range: at least " + std::to_string(lo);
  return "is outside the accepted range " + std::to_string(lo) + " to " + std::to_string(hi);
}

ParamProblem paramProblem(int index, std::string value, std::string rule) {
  ParamProblem pr;
  pr.kind = ParamProblem::Kind::kParam;
  pr.index = index;
  pr.value = std::move(value);
  pr.rule = std::move(rule);
  return pr;
}

ParamProblem derivedProblem(std::string quantity, float value, std::vector<int> involved) {
  ParamProblem pr;
  pr.kind = ParamProblem::Kind::kDerived;
  pr.quantity = std::move(quantity);
  pr.value = realText(value);
  pr.rule = "it must come out as a finite number other than zero";
  pr.involved = std::move(involved);
  return pr;
}

bool usable(float v) { return std::isfinite(v) && v != 0.0f; }

}  // namespace

std::string_view paramName(int index) {
  return index >= 1 && index <= 13 ? kParamNames[index - 1] : std::string_view();
}

std::optional<ParamProblem> checkRunParams(const RunParams& p, int32_t maxSide) {
  for (int index = 1; index <= 13; ++index)
    if (!std::isfinite(p.param(index)))
      return paramProblem(index, realText(p.param(index)),
                          "is not accepted: it must be a finite number");

  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Count {
    int index;
    int32_t lo, hi;
  };
  const Count kCounts[] = {
      {kNX, 1, maxSide}, {kNY, 1, maxSide}, {kNZ, 1, maxSide}, {kNQ, 1, kMax},
      {kNITER, 0, kMax}, {kNNEIGH, 1, 26}, {kNOUTPUT, 1, kMax},
  };
  for (const Count& c : kCounts) {
    // A count beyond the integers is refused as given, not taken at the nearest one.
    const float given = p.param(c.index);
    // 2147483648.0f is 2^31, the first float too large for int32_t; 2147483647 itself has no float
    // form. The lower test is strict because -2^31 still fits.
    if (given >= 2147483648.0f || given < -2147483648.0f)
      return paramProblem(c.index, realText(given),
                          "is outside the accepted range " + std::to_string(c.lo) + " to " +
                              std::to_string(c.hi));
    const int32_t v = integerForm(given);
    if (v < c.lo || v > c.hi) return paramProblem(c.index, std::to_string(v), rangeRule(c.lo, c.hi));
  }
  for (int index : {kTEMPK, kDX, kZCOORD, kATOMSPA})
    if (!(p.param(index) > 0.0f))
      return paramProblem(index, realText(p.param(index)),
                          "is not accepted: it must be greater than zero");
  for (int index : {kGAMMA, kMISPAR})
    if (!(p.param(index) >= 0.0f))
      return paramProblem(index, realText(p.param(index)),
                          "is not accepted: it must be zero or more");

  const int32_t bound[3] = {integerForm(p.param(kNX)), integerForm(p.param(kNY)),
                            integerForm(p.param(kNZ))};
  for (int n = 1; n <= 6; ++n) {
    const int32_t v = p.iplane(n);
    // Rows 1 to 6 run through the axes twice: rows 2 and 5 are both held to NY.
    const int32_t hi = bound[(n - 1) % 3];
    if (v < 1 || v > hi) {
      ParamProblem pr;
      pr.kind = ParamProblem::Kind::kPlane;
      pr.index = n;
      pr.value = std::to_string(v);
      pr.rule = rangeRule(1, hi);
      return pr;
    }
  }

  // A zero interfacial energy is a zero bond energy by intent; anything else must not
  // overflow or underflow on the way to the Boltzmann factor.
  const float EBOND = bondEnergy(p);
  // With GAMMA 0 a zero EBOND passes; should ATOMSPA x ZCOORD underflow to 0, 0 / 0 gives NaN,
  // which the BETAJ test below catches.
  if (p.param(kGAMMA) != 0.0f && !usable(EBOND))
    return derivedProblem("a bond energy", EBOND, {kGAMMA, kATOMSPA, kZCOORD});
  const float BETAJ = reducedBondEnergy(EBOND, p);
  // A TEMPK of 1e-30 times BOLTZ underflows to 0, so a positive EBOND divides to infinity and is
  // refused here.
  if (!std::isfinite(BETAJ) || (EBOND != 0.0f && BETAJ == 0.0f))
    return derivedProblem("a bond energy over kT", BETAJ, {kGAMMA, kATOMSPA, kZCOORD, kTEMPK});
  // DX is common to the axes, so if the longest side stays finite the shorter ones do too.
  const int32_t side = std::max({bound[0], bound[1], bound[2]});
  if (const float um = spacingMicrometres(p.param(kDX)) * static_cast<float>(side); !usable(um))
    return derivedProblem("a box side in micrometres", um, {kDX});
  // With sides of 1 or more the mean section holds at least 1 site, so a zero area comes from
  // squaring a tiny DX: 1e-30 becomes 1e-27 mm, whose square is below the float range.
  if (const float S = sectionAreaMm2(p.param(kDX), bound[0], bound[1], bound[2]); !usable(S))
    return derivedProblem("a section area in mm^2", S, {kDX, kNX, kNY, kNZ});
  return std::nullopt;
}

void requireRunnable(const RunParams& p, int32_t maxSide) {
  const auto pr = checkRunParams(p, maxSide);
  if (!pr) return;
  const std::string text = describe(
      *pr, [](int index) { return paramName(index); },
      [](int row) { return "IPLANE" + std::to_string(row); });
  throw std::invalid_argument("the run cannot start: " + text);
}

}  // namespace mc
