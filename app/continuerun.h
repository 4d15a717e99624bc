// "Continue...": a finished (or stopped) research run taken on from the final
// checkpoint in its root (the program's, or one the user picks) to more steps, as `mcgrain --batch --restart
// ROOT/MC/restart/checkpoint.bin --set NITER=M [--set NOUTPUT=K]` takes it on: the
// dialog's two numbers become those settings, and the batch plan makes every check and
// words every refusal. The dialog's logic lives here without Qt.
// Invariant: a continuation that starts is one the batch command would start, on the
// same checkpoint, with the same record and note in run.params.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/batchplan.h"
#include "app/run.h"
#include "platform/dialogs.h"
#include "runner/program.h"

namespace mc {

// The fields of the continuation dialog: the root and the steps done, shown; the new
// number of steps and the output interval, typed.
inline constexpr int kContinueRootField = 2111;
inline constexpr int kContinueDoneField = 2112;
inline constexpr int kContinueNITERField = 2113;
inline constexpr int kContinueNOUTPUTField = 2114;
inline constexpr std::string_view kContinueNITERLabel = "Number of Iterations";
inline constexpr std::string_view kContinueNOUTPUTLabel =
    "Number of Iterations After Which Output is Written";

// What the root's checkpoint says of the run it holds, read from its head.
struct ContinueOffer {
  std::filesystem::path root;
  std::filesystem::path checkpoint;  // ROOT/MC/restart/checkpoint.bin
  int32_t MCSTEP = 0, NITER = 0, NOUTPUT = 0;
  // Why there is nothing to continue (no checkpoint, or none this program reads); ""
  // when there is.
  std::string problem;
};
ContinueOffer continueOffer(const PathMapper& paths);

// The texts the dialog opens with: the root, "K of N" steps done, twice the steps for a
// finished run (the steps it was given for a stopped one), the run's interval.
ControlTexts continueTexts(const ContinueOffer& offer);

// The typed texts read, checked and planned as the batch command plans them. A problem
// is one line: a field named by its label with the text and the accepted range, or the
// batch plan's refusal.
struct ContinueRead {
  std::optional<BatchPlan> plan;
  std::string problem;
  bool unreadable = false;
};
ContinueRead readContinue(const ControlTexts& texts, const ContinueOffer& offer, const PathMapper& paths);

// The dialog until it is cancelled or the run has been continued: a refused continuation
// gives a message box and the dialog again with what was typed; a root without a
// checkpoint, one message box. The run goes through `run` as a research run does, in
// `root` (the program's files go below it for the run, and back below the program's
// own root afterwards).
void CONTINUE(Program& prog, Dialogs& dialogs, const RunCall& run, const std::filesystem::path& root);

}  // namespace mc
