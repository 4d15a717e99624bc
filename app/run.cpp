/*
 * Runs the set-up as a state machine: each state but End shows one dialog and picks the next state
 * from the button pressed, and a state left unchanged shows its dialog again. Typed texts gather
 * in prog.params through storeFields, so the parameters can be checked alone first and the full
 * record before a run on typed values. startRun turns the exceptions of a run into a message,
 * which lets the sequence reach the review after a failed run too. The run itself is passed in as
 * a call; the shorter RUN supplies lockedRun.
 */
#include "app/run.h"

#include <array>
#include <exception>
#include <stdexcept>
#include <string>

#include "app/checkmessages.h"
#include "app/dialogtexts.h"
#include "output/runfiles.h"
#include "platform/rootlock.h"
#include "runner/checkfilenames.h"
#include "runner/grainvort.h"
#include "platform/files.h"
#include "platform/freeform.h"
#include "platform/tally.h"

namespace mc {

namespace {

// Where a field stands when several fields of dialog 117 share a label.
std::string_view rowOf(int templ, int control) {
  static constexpr std::string_view kRows[6] = {" in row 1", " in row 2", " in row 3",
                                                " in row 4", " in row 5", " in row 6"};
  // Controls 1050 to 1055 and 1056 to 1061 both count rows 1 to 6: 1058 gives index 2, " in row
  // 3". Any other control or dialog gives an empty text, which adds nothing to the message.
  if (templ != kDlgPlanes) return {};
  if (control >= 1050 && control <= 1055) return kRows[control - 1050];
  if (control >= 1056 && control <= 1061) return kRows[control - 1056];
  return {};
}

// The texts a dialog shows when it opens.
template <std::size_t N>
ControlTexts textsOf(const std::array<DialogText, N>& table) {
  ControlTexts texts;
  for (const DialogText& t : table) texts[t.control] = std::string(t.text);
  return texts;
}

ControlTexts initialTexts(int templ) {
  switch (templ) {
    case kDlgParameters: return textsOf(kParameterTexts);
    case kDlgFileNames: return textsOf(kFileNameTexts);
    case kDlgPlanes: return textsOf(kPlaneTexts);
    default: return {};
  }
}

// A control missing from the returned texts reads as empty, so storeFields handles it like a field
// left blank.
std::string textOf(const ControlTexts& texts, int control) {
  auto it = texts.find(control);
  return it == texts.end() ? std::string() : cutControlText(it->second);
}

// Converts and stores every readable field; a field that cannot be read keeps its
// value in the record. Returns the message for the first unreadable field, or "".
template <std::size_t N>
std::string storeFields(int templ, const std::array<DialogText, N>& fields,
                        const ControlTexts& texts, RunParams& p) {
  // Only the first fault is kept for the message, but the loop runs on so that later readable
  // fields still reach the record.
  std::string problem;
  for (const DialogText& f : fields) {
    const std::string text = textOf(texts, f.control);
    // A name that climbs out of the root is never stored; the record keeps the name it had.
    if (f.field == DialogField::kName && !rootRelativeKey(firstName(text))) {
      if (problem.empty())
        problem = "The field \"" + std::string(f.label) + "\"" +
                  std::string(rowOf(templ, f.control)) + " holds \"" + text +
                  "\", which leads outside the root folder (a \"..\" climbs above it).";
      continue;
    }
    // The store must stay the first operand: with the test of problem in front, short-circuiting
    // would leave every field after the first fault unstored.
    if (storeDialogText(p, f.field, f.index, text) || !problem.empty()) continue;
    const char* needed = f.field == DialogField::kParam   ? "a number"
                         : f.field == DialogField::kPlane ? "a whole number"
                                                          : "a file name";
    problem = "The field \"" + std::string(f.label) + "\"" + std::string(rowOf(templ, f.control)) +
              " holds \"" + text + "\", which cannot be read as " + needed + ".";
  }
  return problem;
}

bool exceedsArrayLimit(const RunParams& p) {
  return p.param(kNZ) > 100.0f || p.param(kNX) > 100.0f || p.param(kNY) > 100.0f;
}

// The checks of the 13 parameters alone: the planes and names the dialogs have not
// collected yet are taken from the built-in table, which fits any box.
std::string checkParameters(const RunParams& p) {
  // The check runs on a separate record, so p keeps its own names and planes. The planes are set
  // to 1 because the table's positions could lie outside a smaller box typed here.
  RunParams probe;
  loadBuiltinTable(probe);
  probe.PARAM = p.PARAM;
  for (int i = 1; i <= 6; ++i) probe.iplane(i) = 1;
  return dialogCheckMessage(probe);
}

}  // namespace

void startRun(bool USEDEF, Program& prog, Dialogs& dialogs, const RunCall& run) {
  std::string problem;
  try {
    run(USEDEF, prog);
    // Flushed inside the try, so that a write failing only now is reported like any other fault of
    // the run.
    prog.files.flushAll();
  } catch (const IoError& e) {
    problem = std::string("A file could not be used: ") + e.what();
  } catch (const TallyError& e) {
    problem = std::string("The frequency tally failed: ") + e.what();
  } catch (const std::exception& e) {
    problem = std::string("The run failed: ") + e.what();
  }
  if (problem.empty()) return;
  try {
    // After a fault, what the run had already written is still pushed out; a second failure here
    // must not replace the first message.
    prog.files.flushAll();
  } catch (const std::exception&) {
    // The report below already names the fault.
  }
  prog.window.writeLine(" " + problem);
  dialogs.messageBox(problem, kRunStoppedTitle);
}

void RUN(Program& prog, Dialogs& dialogs, const RunCall& run) {
  enum class State { Welcome, Parameters, FileNames, Planes, Review, End };
  RunParams& p = prog.params;
  State state = State::Welcome;
  while (state != State::End) {
    if (prog.stopRequested) return;
    switch (state) {
      case State::Welcome: {
        const DialogResult r = dialogs.showDialog(kDlgWelcome, {});
        state = r.button == kWelcomeCancel ? State::End : State::Parameters;
        break;
      }
      case State::Parameters: {
        const DialogResult r = dialogs.showDialog(kDlgParameters, initialTexts(kDlgParameters));
        // The stop may have been requested while the dialog was open; its texts then stay out of
        // the record.
        if (prog.stopRequested) return;
        const std::string unreadable = storeFields(kDlgParameters, kParameterTexts, r.texts, p);
        // Cancel and Default do not go on with the typed values, so an unreadable field is
        // reported only for the other buttons.
        const bool forward = r.button != kParamsCancel && r.button != kParamsDefault;
        if (forward && !unreadable.empty()) {
          dialogs.messageBox(unreadable, kInvalidInputTitle);
          break;
        }
        if (exceedsArrayLimit(p)) {
          dialogs.messageBox(kOopsText, kOopsTitle);
          break;
        }
        dialogs.messageBox(kWarningText, kWarningTitle);
        if (r.button == kParamsCancel) {
          state = State::End;
        } else if (r.button == kParamsDefault) {
          // shown again with its default texts
        } else if (const std::string bad = checkParameters(p); !bad.empty()) {
          dialogs.messageBox(bad, kInvalidParameterTitle);
        } else {
          state = State::FileNames;
        }
        break;
      }
      case State::FileNames: {
        const DialogResult r = dialogs.showDialog(kDlgFileNames, initialTexts(kDlgFileNames));
        if (prog.stopRequested) return;
        const std::string unreadable = storeFields(kDlgFileNames, kFileNameTexts, r.texts, p);
        if (r.button == kNamesBack) {
          state = State::Parameters;
        } else if (r.button == kNamesCancel) {
          state = State::End;
        } else if (r.button == kNamesDefault) {
          // shown again with its default texts
        } else if (r.button == kNamesRunDefault) {
          // The built-in table replaces every name, so an empty field does not matter.
          startRun(true, prog, dialogs, run);
          // The review follows whether or not the run succeeded, since startRun has already
          // reported a fault.
          state = State::Review;
        } else if (!unreadable.empty()) {
          dialogs.messageBox(unreadable, kInvalidInputTitle);
        } else {
          state = State::Planes;
        }
        break;
      }
      case State::Planes: {
        const DialogResult r = dialogs.showDialog(kDlgPlanes, initialTexts(kDlgPlanes));
        if (prog.stopRequested) return;
        const std::string unreadable = storeFields(kDlgPlanes, kPlaneTexts, r.texts, p);
        if (r.button == kPlanesCancel) {
          state = State::End;
        } else if (r.button == kPlanesDefault) {
          // shown again with its default texts
        } else if (r.button == kPlanesBack) {
          state = State::FileNames;
        } else if (!unreadable.empty()) {
          // Unreadable fields are reported before the record is checked: they left older values in
          // it, and the checks below would judge numbers the user did not type.
          dialogs.messageBox(unreadable, kInvalidInputTitle);
        } else if (const std::string bad = dialogCheckMessage(p); !bad.empty()) {
          dialogs.messageBox(bad, kInvalidParameterTitle);
        } else if (const auto name = checkFileNames(
                       p, prog.files.paths(), runFiles(p, prog.config, {.allExports = true}))) {
          dialogs.messageBox(dialogFileNameMessage(*name), kInvalidParameterTitle);
        } else {
          startRun(false, prog, dialogs, run);
          state = State::Review;
        }
        break;
      }
      case State::Review: {
        // The stop may also have been requested during the run that led here; the review dialog is
        // then not opened.
        if (prog.stopRequested) return;
        const DialogResult r = dialogs.showDialog(kDlgReview, {});
        if (prog.stopRequested) return;
        if (r.button == kReviewYes) {
          prog.window.clear();
          state = State::Parameters;
        } else {
          state = State::End;
        }
        break;
      }
      case State::End:
        // The loop condition ends the sequence before this case is reached; it completes the
        // switch over the states.
        break;
    }
  }
}

void lockedRun(bool USEDEF, Program& prog) {
  std::string error;
  // The lock is taken before GRAINVORT starts and kept in a local, so it is held until the run
  // returns or throws. A refusal is thrown as an exception, which startRun shows like any other
  // run error.
  const auto lock = RootLock::acquire(prog.files.paths(), error);
  if (!lock) throw std::runtime_error(error);
  GRAINVORT(USEDEF, prog);
}

void RUN(Program& prog, Dialogs& dialogs) { RUN(prog, dialogs, lockedRun); }

}  // namespace mc
