// RUN: the dialog sequence of one set-up. It collects the run parameters, the result
// file names and the plane positions into the record, starts the run and afterwards
// offers another calculation. It talks to the user only through the Dialogs interface.
#pragma once

#include <functional>

#include "app/dialogbuttons.h"
#include "runner/program.h"
#include "platform/dialogs.h"

namespace mc {

// The call that performs one run; GRAINVORT in the program, a recorder in tests.
using RunCall = std::function<void(bool USEDEF, Program& prog)>;

inline constexpr const char* kOopsText = "You have exceeded the array limit of  100x100x100.";
inline constexpr const char* kOopsTitle = "OOPS!";
inline constexpr const char* kWarningText =
    "Please donot attempt to change the  directory structure! Only the filenames can be changed";
inline constexpr const char* kWarningTitle = "Warning!";
inline constexpr const char* kInvalidInputTitle = "Invalid input";
inline constexpr const char* kInvalidParameterTitle = "Invalid parameter";
inline constexpr const char* kRunStoppedTitle = "Run stopped";

// One run through `run`: a run error (a file, the tally, anything the run throws) is
// written to the text window and shown in a message box.
void startRun(bool USEDEF, Program& prog, Dialogs& dialogs, const RunCall& run);

// One set-up, from the welcome dialog to the end of the sequence. A run error (a file,
// the tally, anything the run throws) is shown in a message box and the sequence goes
// on to the review dialog. Ends early once prog.stopRequested is set.
void RUN(Program& prog, Dialogs& dialogs, const RunCall& run);
void RUN(Program& prog, Dialogs& dialogs);  // with lockedRun

// GRAINVORT while holding the lock on the root folder; throws std::runtime_error naming
// the root (and the process that holds it) when another run has it.
void lockedRun(bool USEDEF, Program& prog);

}  // namespace mc
