// The dialog sequence of one set-up, driven by scripted button presses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/run.h"
#include "support/scripteddialogs.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/tally.h"
#include "platform/rootlock.h"
#include "platform/tempdir.h"
#include "platform/textwindow.h"

namespace mc {
namespace {

// Each test queues scripted answers (dialog number, button, typed texts) and then lets RUN walk
// through them on one Program. Where a run is due, RUN calls the function it was handed, usually
// the recorder, which stores a copy of the parameters instead of computing anything. The checks
// then read what was left behind: the trace of dialogs and message boxes, the starting texts of
// each showing, the recorded runs and the window lines. The script has to be queued before RUN is
// called.
struct RunRecord {
  bool USEDEF = false;
  RunParams params;  // the record as the run saw it (after its own table load)
};

// Members are built in declaration order, so window and clock must stay above prog, whose
// construction uses both. They also outlive it on destruction.
class RunFixture : public ::testing::Test {
 protected:
  RunFixture()
      : prog(std::make_unique<Program>(window, clock, std::filesystem::temp_directory_path(),
                                       1u)) {}

  // Stands in for GRAINVORT: loads the table as it does, writes one line, records.
  RunCall recorder() {
    // The lambda reaches runs through this, so it must not be used after the fixture is gone.
    return [this](bool USEDEF, Program& p) {
      if (USEDEF) loadBuiltinTable(p.params);
      // Has to follow the table load, since the integer members are derived from the parameter
      // values: 2.9 stored for the iterations becomes NITER 2.
      setIntegerForms(p.params);
      p.window.writeLine(" run");
      runs.push_back({USEDEF, p.params});
    };
  }
  void run() { RUN(*prog, dialogs, recorder()); }

  RecordingTextWindow window;
  FakeClock clock;
  std::unique_ptr<Program> prog;
  ScriptedDialogs dialogs;
  std::vector<RunRecord> runs;
};

using Trace = std::vector<std::string>;

struct FlowCase {
  const char* name;
  std::vector<ScriptedDialogs::Step> script;
  // "D" plus the number for a dialog, "M" plus the title for a message box, in the order they
  // appeared.
  Trace trace;
  std::vector<bool> runs;  // USEDEF of each run call
};

// One above the limit of 100. The row ExactlyHundredIsAccepted covers the other side of that
// boundary.
const ControlTexts kBigX = {{1011, "101"}};

class RunFlow : public RunFixture, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(RunFlow, FollowsTheDialogTable) {
  for (const auto& step : GetParam().script) dialogs.then(step.templ, step.button, step.typed);
  run();
  EXPECT_EQ(dialogs.trace, GetParam().trace);
  // A step left over would mean that the sequence ended before the script did.
  EXPECT_TRUE(dialogs.scriptUsedUp());
  std::vector<bool> usedef;
  for (const auto& r : runs) usedef.push_back(r.USEDEF);
  EXPECT_EQ(usedef, GetParam().runs);
}

// The rows differ mainly in which button closes which dialog. In 101, button 1027 goes on, 1002
// shows it again and 1030 ends the sequence, yet all three check the sizes first, so a 101 brings
// "OOPS!" in place of "Warning!" even on 1030. In 102, 1013 leads to the planes in 117, while 1034
// runs at once with USEDEF true. After a run, 1046 in dialog 114 leads back to 101 without passing
// 109.
INSTANTIATE_TEST_SUITE_P(
    EveryRow, RunFlow,
    ::testing::Values(
        FlowCase{"WelcomeCancel", {{109, 1041, {}}}, {"D109"}, {}},
        FlowCase{"ParametersCancelStillWarns",
                 {{109, 1040, {}}, {101, 1030, {}}},
                 {"D109", "D101", "MWarning!"}, {}},
        FlowCase{"ParametersDefaultWarnsAndShowsAgain",
                 {{109, 1040, {}}, {101, 1002, {}}, {101, 1030, {}}},
                 {"D109", "D101", "MWarning!", "D101", "MWarning!"}, {}},
        FlowCase{"BigXOnCancelShowsOopsAndParametersAgain",
                 {{109, 1040, {}}, {101, 1030, kBigX}, {101, 1030, {}}},
                 {"D109", "D101", "MOOPS!", "D101", "MWarning!"}, {}},
        FlowCase{"BigZOnNextShowsOops",
                 {{109, 1040, {}}, {101, 1027, {{1015, "100.5"}}}, {101, 1030, {}}},
                 {"D109", "D101", "MOOPS!", "D101", "MWarning!"}, {}},
        FlowCase{"ExactlyHundredIsAccepted",
                 {{109, 1040, {}}, {101, 1027, {{1011, "100"}, {1014, "100"}, {1015, "100"}}},
                  {102, 1028, {}}},
                 {"D109", "D101", "MWarning!", "D102"}, {}},
        FlowCase{"FileNamesBack",
                 {{109, 1040, {}}, {101, 1027, {}}, {102, 1014, {}}, {101, 1030, {}}},
                 {"D109", "D101", "MWarning!", "D102", "D101", "MWarning!"}, {}},
        FlowCase{"FileNamesDefault",
                 {{109, 1040, {}}, {101, 1027, {}}, {102, 1029, {}}, {102, 1028, {}}},
                 {"D109", "D101", "MWarning!", "D102", "D102"}, {}},
        FlowCase{"RunDefault",
                 {{109, 1040, {}}, {101, 1027, {}}, {102, 1034, {}}, {114, 1047, {}}},
                 {"D109", "D101", "MWarning!", "D102", "D114"}, {true}},
        FlowCase{"PlanesCancel",
                 {{109, 1040, {}}, {101, 1027, {}}, {102, 1013, {}}, {117, 1078, {}}},
                 {"D109", "D101", "MWarning!", "D102", "D117"}, {}},
        FlowCase{"PlanesDefault",
                 {{109, 1040, {}}, {101, 1027, {}}, {102, 1013, {}}, {117, 1002, {}},
                  {117, 1078, {}}},
                 {"D109", "D101", "MWarning!", "D102", "D117", "D117"}, {}},
        FlowCase{"PlanesBack",
                 {{109, 1040, {}}, {101, 1027, {}}, {102, 1013, {}}, {117, 1079, {}},
                  {102, 1028, {}}},
                 {"D109", "D101", "MWarning!", "D102", "D117", "D102"}, {}},
        FlowCase{"RunCodeThenYesSkipsWelcome",
                 {{109, 1040, {}}, {101, 1027, {}}, {102, 1013, {}}, {117, 1080, {}},
                  {114, 1046, {}}, {101, 1030, {}}},
                 {"D109", "D101", "MWarning!", "D102", "D117", "D114", "D101", "MWarning!"},
                 {false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunFixture, EveryShowingStartsFromTheDefaultTexts) {
  // Gives seven showings, numbered from 0: 109, 101, 102, 101, 102, 117, 102. Text is typed into
  // the first showing of 101 and of 102, so the later ones would reveal anything carried over.
  dialogs.then(109, 1040)
      .then(101, 1027, {{1011, "50"}, {1017, "7"}})
      .then(102, 1014, {{1030, "c:\\MC\\size\\mine.dat"}})
      .then(101, 1027)
      .then(102, 1013)
      .then(117, 1079, {{1050, "5"}})
      .then(102, 1028);
  run();
  // Stops the test here on a mismatch, because the checks below index into shown.
  ASSERT_EQ(dialogs.shown.size(), 7u);
  EXPECT_TRUE(dialogs.shown[0].initial.empty());
  // Both showings of 101. The 50 and the 7 typed at index 1 must not turn up at index 3.
  for (int i : {1, 3}) {
    EXPECT_EQ(dialogs.shown[i].initial.at(1011), "100");
    EXPECT_EQ(dialogs.shown[i].initial.at(1017), "100");
    EXPECT_EQ(dialogs.shown[i].initial.at(1081), "3");
    EXPECT_EQ(dialogs.shown[i].initial.size(), 13u);
  }
  // The three showings of 102. The name mine.dat was typed at index 2, and indexes 4 and 6 must
  // still start from Mgsize.dat.
  for (int i : {2, 4, 6}) {
    EXPECT_EQ(dialogs.shown[i].initial.at(1030), "c:\\MC\\size\\Mgsize.dat");
    EXPECT_EQ(dialogs.shown[i].initial.at(1027), "c:\\MC\\size\\Gsdist.dat");
  }
  EXPECT_EQ(dialogs.shown[5].initial.at(1050), "33");
  EXPECT_EQ(dialogs.shown[5].initial.at(1061), "c:\\MC\\orien\\OrienZ66.dat");
}

TEST_F(RunFixture, RunDefaultRunsTheBuiltInTableWhateverWasTyped) {
  dialogs.then(109, 1040)
      .then(101, 1027, {{1011, "50"}, {1014, "50"}, {1081, "7"}})
      .then(102, 1034)
      .then(114, 1047);
  run();
  ASSERT_EQ(runs.size(), 1u);
  const RunParams& p = runs[0].params;
  EXPECT_EQ(p.NX, 100);
  EXPECT_EQ(p.NY, 100);
  EXPECT_EQ(p.NZ, 100);
  EXPECT_EQ(p.NITER, 200);
  // Tells the two sources apart: the table gives 13 here, while a run from untouched dialog texts
  // gives 3. The folder of file 16 differs in the same way, topol in the table and size in the
  // dialog.
  EXPECT_EQ(p.param(kZCOORD), 13.0f);
  EXPECT_EQ(p.fname(16), "c:\\MC\\topol\\Gsdist.dat");
}

TEST_F(RunFixture, RunCodeStoresEveryDialogText) {
  // The odd spellings exercise the number reader: blanks around 12, a comma ending 14, a d
  // exponent and a plus sign. The planes typed are 5 to 9 so that they fit a box whose smallest
  // side is 10; a default of 33 would lead back to dialog 117 instead of to a run.
  dialogs.then(109, 1040)
      .then(101, 1027, {{1011, "10"}, {1014, " 12 "}, {1015, "14,"}, {1017, "2.9"},
                        {1020, "1.5d-5"}})
      .then(102, 1013, {{1030, "c:\\MC\\size\\my file.dat"}, {1025, "c:/MC/topol/sides.dat"}})
      .then(117, 1080, {{1050, "5"}, {1051, "6"}, {1052, "7"}, {1053, "8"}, {1054, "+9"},
                        {1055, " 9"}, {1061, "c:\\MC\\orien\\z9.dat,x"}})
      .then(114, 1047);
  run();
  ASSERT_EQ(runs.size(), 1u);
  const RunParams& p = runs[0].params;
  EXPECT_FALSE(runs[0].USEDEF);
  EXPECT_EQ(p.param(kNX), 10.0f);
  EXPECT_EQ(p.param(kNY), 12.0f);
  EXPECT_EQ(p.param(kNZ), 14.0f);
  // The fraction stays in the parameter and is dropped only in the integer form.
  EXPECT_EQ(p.param(kNITER), 2.9f);
  EXPECT_EQ(p.NITER, 2);
  EXPECT_EQ(p.param(kDX), 1.5e-5f);
  EXPECT_EQ(p.param(kATOMSPA), 2.0e19f);
  EXPECT_EQ(p.param(kZCOORD), 3.0f);
  EXPECT_EQ(p.fname(9), "c:\\MC\\size\\my");            // cut at the blank
  EXPECT_EQ(p.fname(6), "c:/MC/topol/sides.dat");        // a slash separates folders
  EXPECT_EQ(p.fname(4), "c:\\MC\\topol\\Gridindex.dat");  // the dialog's letter case
  EXPECT_EQ(p.fname(7), "c:\\MC\\topol\\Anglesides.dat");
  EXPECT_EQ(p.fname(16), "c:\\MC\\size\\Gsdist.dat");
  EXPECT_EQ(p.iplane(1), 5);
  EXPECT_EQ(p.iplane(2), 6);
  EXPECT_EQ(p.iplane(6), 9);
  EXPECT_EQ(p.fname(10), "c:\\MC\\orien\\OrienX33.dat");
  // The comma ends a file name just as it ends a number, so ",x" is lost.
  EXPECT_EQ(p.fname(15), "c:\\MC\\orien\\z9.dat");
  // The report of the run stays in the window while the review dialog is open.
  EXPECT_EQ(window.lines(), std::vector<std::string>{" run"});
  // Only the answer 1046 in dialog 114 clears the window, and this script closes it with 1047.
  EXPECT_EQ(window.clears(), 0);
}

TEST_F(RunFixture, TextsAreStoredWhateverButtonClosesTheDialog) {
  // Dialog 102 is closed once with the default button and 117 with cancel, so storing cannot
  // depend on a button that goes forward.
  dialogs.then(109, 1040)
      .then(101, 1027, {{1011, "20"}})
      .then(102, 1029, {{1024, "c:\\MC\\topol\\p.dat"}})
      .then(102, 1013)
      .then(117, 1078, {{1053, "7"}, {1057, "c:\\MC\\orien\\y.dat"}});
  run();
  // Read from prog because the sequence ends without a run, which leaves runs empty.
  EXPECT_EQ(prog->params.param(kNX), 20.0f);
  EXPECT_EQ(prog->params.param(kNY), 100.0f);
  EXPECT_EQ(prog->params.iplane(4), 7);
  EXPECT_EQ(prog->params.fname(11), "c:\\MC\\orien\\y.dat");
  // The second showing of 102 stored the default over the name typed first.
  EXPECT_EQ(prog->params.fname(5), "c:\\MC\\topol\\Perimeter.dat");
}

TEST_F(RunFixture, YesClearsTheWindowAndStartsAtTheParameters) {
  dialogs.then(109, 1040)
      .then(101, 1027)
      .then(102, 1034)
      .then(114, 1046)
      .then(101, 1027)
      .then(102, 1034)
      .then(114, 1047);
  run();
  EXPECT_EQ(runs.size(), 2u);
  EXPECT_EQ(window.clears(), 1);
  // Two runs wrote a line each, but the clearing between them removed the first. Clearing before
  // the first run or after the second would leave two lines or none.
  EXPECT_EQ(window.lines(), std::vector<std::string>{" run"});
}

struct UnreadableCase {
  const char* name;
  int templ;
  int control;
  std::string text;
  // Matched together with its surrounding quotes, so the trailing blank in labels such as "Plane Z
  // = " counts.
  std::string label;
};

class Unreadable : public RunFixture, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(Unreadable, NamesTheFieldAndShowsTheDialogAgain) {
  const auto& c = GetParam();
  dialogs.then(109, 1040);
  // Each branch walks through the earlier dialogs to reach the one under test, types the bad text
  // there, and closes the second showing with its cancel button.
  if (c.templ == 101) {
    dialogs.then(101, 1027, {{c.control, c.text}}).then(101, 1030);
  } else if (c.templ == 102) {
    dialogs.then(101, 1027).then(102, 1013, {{c.control, c.text}}).then(102, 1028);
  } else {
    dialogs.then(101, 1027).then(102, 1013).then(117, 1080, {{c.control, c.text}}).then(117, 1078);
  }
  run();
  EXPECT_TRUE(dialogs.scriptUsedUp());
  EXPECT_TRUE(runs.empty());
  ASSERT_FALSE(dialogs.messages.empty());
  // Searched by title because the "Warning!" box from dialog 101 comes first when the bad text is
  // in 102 or 117.
  const auto it = std::find_if(dialogs.messages.begin(), dialogs.messages.end(),
                               [](const auto& m) { return m.title == kInvalidInputTitle; });
  ASSERT_NE(it, dialogs.messages.end());
  EXPECT_NE(it->text.find("\"" + c.label + "\""), std::string::npos) << it->text;
  EXPECT_NE(it->text.find("\"" + c.text + "\""), std::string::npos) << it->text;
  // The same dialog came again, with its default texts.
  EXPECT_EQ(dialogs.shown.back().templ, c.templ);
}

// A plane must be a whole number, so 2.5 is refused there although 2.9 is accepted for the
// iterations. Names that climb out of the root with ".." are reported in the same way as blank
// ones.
INSTANTIATE_TEST_SUITE_P(
    Fields, Unreadable,
    ::testing::Values(UnreadableCase{"Letters", 101, 1011, "abc", "Number of X Grid Points"},
                      UnreadableCase{"Empty", 101, 1017, "", "Number of Iterations "},
                      UnreadableCase{"Fraction", 117, 1052, "2.5", "Plane Z = "},
                      UnreadableCase{"BlankName", 117, 1058, "   ", "Filenames"},
                      UnreadableCase{"EmptyName", 102, 1025, "", "Average number of sides "},
                      UnreadableCase{"NameLeavingTheRoot", 102, 1030, "c:\\..\\canary.txt",
                                     "Mean grain size "},
                      UnreadableCase{"PlaneFileLeavingTheRoot", 117, 1056, "../../../tmp/x",
                                     "Filenames"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunFixture, UnreadableTextDoesNotHoldUpCancelOrRunDefault) {
  dialogs.then(109, 1040).then(101, 1030, {{1016, "many"}});
  run();
  EXPECT_EQ(dialogs.trace, (Trace{"D109", "D101", "MWarning!"}));

  // A fresh script and trace for the second sequence. The recorder still appends to the fixture's
  // runs, which is empty so far because the first sequence was cancelled.
  ScriptedDialogs d;
  d.then(109, 1040).then(101, 1027).then(102, 1034, {{1023, " "}}).then(114, 1047);
  RUN(*prog, d, recorder());
  EXPECT_EQ(d.trace, (Trace{"D109", "D101", "MWarning!", "D102", "D114"}));
  ASSERT_EQ(runs.size(), 1u);
  // The small g marks the table's spelling; the default text of the dialog would give
  // Gridindex.dat.
  EXPECT_EQ(runs[0].params.fname(4), "c:\\MC\\topol\\gridindex.dat");
}

TEST_F(RunFixture, OutOfRangeParameterGoesBackToTheParameters) {
  // Zero is readable and not above 100, so it passes the size check and brings the usual warning
  // before the range check rejects it.
  dialogs.then(109, 1040).then(101, 1027, {{1011, "0"}}).then(101, 1030);
  run();
  EXPECT_EQ(dialogs.trace, (Trace{"D109", "D101", "MWarning!", "MInvalid parameter", "D101",
                                  "MWarning!"}));
}

TEST_F(RunFixture, PlaneOutsideTheBoxGoesBackToThePlanes) {
  dialogs.then(109, 1040)
      .then(101, 1027, {{1011, "10"}})
      .then(102, 1013)
      .then(117, 1080)
      .then(117, 1078);
  run();
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(dialogs.trace, (Trace{"D109", "D101", "MWarning!", "D102", "D117",
                                  "MInvalid parameter", "D117"}));
}

TEST_F(RunFixture, TwoFieldsNamingOneFileGoBackToThePlanes) {
  dialogs.then(109, 1040)
      .then(101, 1027)
      .then(102, 1013)
      .then(117, 1080, {{1057, "c:\\mc\\ORIEN\\orienx33.dat"}})
      .then(117, 1078);
  run();
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(dialogs.trace, (Trace{"D109", "D101", "MWarning!", "D102", "D117",
                                  "MInvalid parameter", "D117"}));
  ASSERT_EQ(dialogs.messages.size(), 2u);
  // Index 0 holds the warning from dialog 101. The message quotes the typed spelling and sets it
  // against the other field's own spelling.
  EXPECT_EQ(dialogs.messages[1].text,
            "The file name of the field \"Filenames\" in row 2, \"c:\\mc\\ORIEN\\orienx33.dat\", "
            "names the same file as c:\\MC\\orien\\OrienX33.dat.");
}

TEST(LockedRun, ARootInUseIsRefusedWithItsHolder) {
  testing::TempDir dir;
  RecordingTextWindow window;
  FakeClock clock;
  Program prog(window, clock, dir.path(), 1u);
  std::string error;
  // Takes its paths from prog, so that lockedRun competes for the very same root, and stays in
  // scope until after that call.
  const auto held = RootLock::acquire(prog.files.paths(), error);
  ASSERT_TRUE(held) << error;
  try {
    lockedRun(true, prog);
    FAIL() << "ran on a locked root";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("is in use by another run"), std::string::npos);
  }
  // The refusal comes before anything is written to the window.
  EXPECT_TRUE(window.lines().empty());
}

TEST_F(RunFixture, RunErrorIsReportedAndTheReviewFollows) {
  struct Case {
    std::function<void()> fail;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {[] { throw IoError("c:\\MC\\temp\\side.dat", "cannot open"); }, "c:\\MC\\temp\\side.dat"},
      {[] { throw TallyError("cutpoints not increasing"); }, "cutpoints not increasing"},
      {[] { throw std::runtime_error("odd"); }, "odd"},
  };
  for (const auto& c : cases) {
    ScriptedDialogs d;
    d.then(109, 1040).then(101, 1027).then(102, 1034).then(114, 1047);
    // The exception must not leave RUN: it becomes a "Run stopped" box between 102 and the review
    // dialog 114. Using one prog for all three cases also shows that a failed run does not block
    // the next sequence.
    RUN(*prog, d, [&](bool, Program&) { c.fail(); });
    EXPECT_EQ(d.trace, (Trace{"D109", "D101", "MWarning!", "D102", "MRun stopped", "D114"}));
    ASSERT_EQ(d.messages.size(), 2u);
    EXPECT_NE(d.messages[1].text.find(c.expected), std::string::npos) << d.messages[1].text;
  }
}

TEST_F(RunFixture, StopRequestEndsTheSequenceAfterTheRun) {
  // No step for 114 is queued, since a stop request has to end the sequence before the review
  // dialog.
  dialogs.then(109, 1040).then(101, 1027).then(102, 1034);
  RUN(*prog, dialogs, [](bool, Program& p) { p.stopRequested = true; });
  EXPECT_EQ(dialogs.trace, (Trace{"D109", "D101", "MWarning!", "D102"}));
}

TEST(ScriptedDialogsTest, CutsTextsAndRefusesTheWrongDialog) {
  ScriptedDialogs d;
  d.then(101, 1027, {{1011, std::string(80, '7')}});
  const DialogResult r = d.showDialog(101, {{1011, "100"}, {1014, "100"}});
  EXPECT_EQ(r.button, 1027);
  // Of the 80 typed characters 60 are kept, while control 1014, absent from the script, returns
  // its starting text.
  EXPECT_EQ(r.texts.at(1011), std::string(60, '7'));
  EXPECT_EQ(r.texts.at(1014), "100");
  d.then(102, 1013);
  EXPECT_THROW(d.showDialog(117, {}), std::logic_error);
  // Asking again must fail as well; one refusal does not let the next call through.
  EXPECT_THROW(d.showDialog(117, {}), std::logic_error);
}

}  // namespace
}  // namespace mc
