#include "app/run.h"

#include <array>
#include <exception>
#include <string>

#include "app/checks.h"
#include "engine/grainvort.h"
#include "platform/files.h"
#include "platform/freeform.h"
#include "platform/tally.h"

namespace mc {

namespace {

// One edit field: its control, its label (as the dialog shows it) and where its
// converted text goes in the record.
enum class Kind { Real, Integer, Name };
struct Field {
  int control;
  const char* label;
  Kind kind;
  int index;  // PARAM index, IPLANE index or FNAME slot
  const char* where = "";  // which of several equal labels
};

constexpr std::array<Field, 13> kParameterFields{{
    {1011, "Number of X Grid Points", Kind::Real, kNX},
    {1014, "Number of Y Grid Points", Kind::Real, kNY},
    {1015, "Number of Z Grid Points", Kind::Real, kNZ},
    {1016, "Maximum Number of Orientations", Kind::Real, kNQ},
    {1017, "Number of Iterations ", Kind::Real, kNITER},
    {1018, "Number of Neighbors", Kind::Real, kNNEIGH},
    {1019, "Temperature (K)", Kind::Real, kTEMPK},
    {1020, "Grid Spacing (m)", Kind::Real, kDX},
    {1021, "Number of Iterations After Which Output is Written", Kind::Real, kNOUTPUT},
    {1080, "Interfacial Energy (J/m^2)", Kind::Real, kGAMMA},
    {1081, "Coordination Number", Kind::Real, kZCOORD},
    {1082, "Number of atoms/unit area (/m^2)", Kind::Real, kATOMSPA},
    {1083, "Misorientation Parameter", Kind::Real, kMISPAR},
}};

constexpr std::array<Field, 6> kNameFields{{
    {1030, "Mean grain size ", Kind::Name, 9},
    {1027, "Grain size distribution", Kind::Name, 16},
    {1023, "Grain serial number", Kind::Name, 4},
    {1024, "Grain perimeter ", Kind::Name, 5},
    {1025, "Average number of sides ", Kind::Name, 6},
    {1026, "Angle between sides", Kind::Name, 7},
}};

constexpr std::array<Field, 12> kPlaneFields{{
    {1050, "Plane X = ", Kind::Integer, 1, " in row 1"},
    {1051, "Plane Y = ", Kind::Integer, 2, " in row 2"},
    {1052, "Plane Z = ", Kind::Integer, 3, " in row 3"},
    {1053, "Plane X = ", Kind::Integer, 4, " in row 4"},
    {1054, "Plane Y = ", Kind::Integer, 5, " in row 5"},
    {1055, "Plane Z = ", Kind::Integer, 6, " in row 6"},
    {1056, "Filenames", Kind::Name, 10, " in row 1"},
    {1057, "Filenames", Kind::Name, 11, " in row 2"},
    {1058, "Filenames", Kind::Name, 12, " in row 3"},
    {1059, "Filenames", Kind::Name, 13, " in row 4"},
    {1060, "Filenames", Kind::Name, 14, " in row 5"},
    {1061, "Filenames", Kind::Name, 15, " in row 6"},
}};

// The texts each dialog shows when it opens.
ControlTexts initialTexts(int templ) {
  switch (templ) {
    case kDlgParameters:
      return {{1011, "100"}, {1014, "100"}, {1015, "100"}, {1016, "48"},  {1017, "100"},
              {1018, "26"},  {1019, "923"}, {1020, "40e-6"}, {1021, "10"}, {1080, "0.8"},
              {1081, "3"},   {1082, "2.0e19"}, {1083, "0.0"}};
    case kDlgFileNames:
      return {{1030, "c:\\MC\\size\\Mgsize.dat"},      {1027, "c:\\MC\\size\\Gsdist.dat"},
              {1023, "c:\\MC\\topol\\Gridindex.dat"},  {1024, "c:\\MC\\topol\\Perimeter.dat"},
              {1025, "c:\\MC\\topol\\Nosides.dat"},    {1026, "c:\\MC\\topol\\Anglesides.dat"}};
    case kDlgPlanes:
      return {{1050, "33"}, {1051, "33"}, {1052, "33"}, {1053, "66"}, {1054, "66"}, {1055, "66"},
              {1056, "c:\\MC\\orien\\OrienX33.dat"}, {1057, "c:\\MC\\orien\\OrienY33.dat"},
              {1058, "c:\\MC\\orien\\OrienZ33.dat"}, {1059, "c:\\MC\\orien\\OrienX66.dat"},
              {1060, "c:\\MC\\orien\\OrienY66.dat"}, {1061, "c:\\MC\\orien\\OrienZ66.dat"}};
    default:
      return {};
  }
}

std::string textOf(const ControlTexts& texts, int control) {
  auto it = texts.find(control);
  return it == texts.end() ? std::string() : cutControlText(it->second);
}

// Converts and stores every readable field; a field that cannot be read keeps its
// value in the record. Returns the message for the first unreadable field, or "".
template <std::size_t N>
std::string storeFields(const std::array<Field, N>& fields, const ControlTexts& texts,
                        RunParams& p) {
  std::string problem;
  for (const Field& f : fields) {
    const std::string text = textOf(texts, f.control);
    const char* needed = nullptr;
    switch (f.kind) {
      case Kind::Real:
        if (auto v = firstReal(text)) p.param(f.index) = *v;
        else needed = "a number";
        break;
      case Kind::Integer:
        if (auto v = firstInteger(text)) p.iplane(f.index) = *v;
        else needed = "a whole number";
        break;
      case Kind::Name: {
        std::string name = firstName(text);
        if (!name.empty()) p.setFname(f.index, name);
        else needed = "a file name";
        break;
      }
    }
    if (needed && problem.empty())
      problem = "The field \"" + std::string(f.label) + "\"" + f.where + " holds \"" + text +
                "\", which cannot be read as " + needed + ".";
  }
  return problem;
}

bool exceedsArrayLimit(const RunParams& p) {
  return p.param(kNZ) > 100.0f || p.param(kNX) > 100.0f || p.param(kNY) > 100.0f;
}

// The checks of the 13 parameters alone: the planes and names the dialogs have not
// collected yet are taken from the built-in table, which fits any box.
std::string checkParameters(const RunParams& p) {
  RunParams probe;
  loadBuiltinTable(probe);
  probe.PARAM = p.PARAM;
  for (int i = 1; i <= 6; ++i) probe.iplane(i) = 1;
  return checkRunParams(probe);
}

void startRun(bool USEDEF, Program& prog, Dialogs& dialogs, const RunCall& run) {
  std::string problem;
  try {
    run(USEDEF, prog);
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
    prog.files.flushAll();
  } catch (const std::exception&) {
    // The report below already names the fault.
  }
  prog.window.writeLine(" " + problem);
  dialogs.messageBox(problem, kRunStoppedTitle);
}

}  // namespace

int cancelButton(int templ) {
  switch (templ) {
    case kDlgWelcome: return kWelcomeCancel;
    case kDlgParameters: return kParamsCancel;
    case kDlgFileNames: return kNamesCancel;
    case kDlgPlanes: return kPlanesCancel;
    case kDlgReview: return kReviewNo;
    default: return 0;
  }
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
        if (prog.stopRequested) return;
        const std::string unreadable = storeFields(kParameterFields, r.texts, p);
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
        const std::string unreadable = storeFields(kNameFields, r.texts, p);
        if (r.button == kNamesBack) {
          state = State::Parameters;
        } else if (r.button == kNamesCancel) {
          state = State::End;
        } else if (r.button == kNamesDefault) {
          // shown again with its default texts
        } else if (r.button == kNamesRunDefault) {
          // The built-in table replaces every name, so an empty field does not matter.
          startRun(true, prog, dialogs, run);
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
        const std::string unreadable = storeFields(kPlaneFields, r.texts, p);
        if (r.button == kPlanesCancel) {
          state = State::End;
        } else if (r.button == kPlanesDefault) {
          // shown again with its default texts
        } else if (r.button == kPlanesBack) {
          state = State::FileNames;
        } else if (!unreadable.empty()) {
          dialogs.messageBox(unreadable, kInvalidInputTitle);
        } else if (const std::string bad = checkRunParams(p); !bad.empty()) {
          dialogs.messageBox(bad, kInvalidParameterTitle);
        } else {
          startRun(false, prog, dialogs, run);
          state = State::Review;
        }
        break;
      }
      case State::Review: {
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
        break;
    }
  }
}

void RUN(Program& prog, Dialogs& dialogs) { RUN(prog, dialogs, GRAINVORT); }

}  // namespace mc
