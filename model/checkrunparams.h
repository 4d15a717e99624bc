// The checks a run's parameters must pass before anything is written: ranges of the
// counts, finite and positive physical values, plane positions inside the box, and
// physical quantities derived from them that come out finite and non-zero. The result
// says what is wrong in terms of the record; each caller words it for its own user
// (the dialogs with their labels, the command line with the option names).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/runparams.h"

namespace mc {

struct ParamProblem {
  enum class Kind {
    kParam,    // PARAM(index) breaks `rule`
    kPlane,    // IPLANE(index) breaks `rule`
    kDerived,  // `quantity`, derived from PARAM(involved...), comes out as `value`
  };
  Kind kind = Kind::kParam;
  int index = 0;
  std::string value;  // the offending value as text
  std::string rule;   // e.g. "is outside the accepted range 1 to 100"
  std::string quantity;
  std::vector<int> involved;
};

// Box sides the exact engine's fixed tables hold.
inline constexpr int32_t kMaxExactSide = 100;
// The parallel engine's largest orientation count (its cells hold 16 bits) and box side.
inline constexpr int32_t kMaxParallelNQ = 65535;
inline constexpr int32_t kMaxParallelSide = 2048;
// The box side of the parallel engine on several MPI processes, each holding a share.
inline constexpr int32_t kMaxProcessesSide = 8192;

// The first problem of the record, or nothing when it can run; box sides must lie in
// 1..maxSide.
std::optional<ParamProblem> checkRunParams(const RunParams& p, int32_t maxSide = kMaxExactSide);

// The short name of PARAM(index) as parameter files and --set spell it ("NX").
std::string_view paramName(int index);

// A problem in words, fields named by `name` (PARAM index for kParam and kDerived,
// IPLANE row for kPlane): "<field>: <value> <rule>".
template <class ParamNamer, class PlaneNamer>
std::string describe(const ParamProblem& pr, ParamNamer paramField, PlaneNamer planeField) {
  switch (pr.kind) {
    case ParamProblem::Kind::kParam:
      return std::string(paramField(pr.index)) + ": " + pr.value + " " + pr.rule;
    case ParamProblem::Kind::kPlane:
      return std::string(planeField(pr.index)) + ": " + pr.value + " " + pr.rule;
    case ParamProblem::Kind::kDerived: {
      std::string from;
      for (std::size_t n = 0; n < pr.involved.size(); ++n) {
        if (n > 0) from += n + 1 == pr.involved.size() ? " and " : ", ";
        from += paramField(pr.involved[n]);
      }
      return from + (pr.involved.size() == 1 ? " gives " : " give ") + pr.quantity + " of " + pr.value + ": " + pr.rule;
    }
  }
  return {};
}

// The run's own guard: throws std::invalid_argument naming the problem with the short
// parameter names, so that no caller can start a run the tables cannot hold.
void requireRunnable(const RunParams& p, int32_t maxSide = kMaxExactSide);

}  // namespace mc
