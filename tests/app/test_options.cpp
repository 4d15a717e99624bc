// Command-line options of mcgrain and the NAME=VALUE settings.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string_view>
#include <string>
#include <vector>

#include "app/dialogtexts.h"
#include "app/options.h"
#include "model/checkrunparams.h"
#include "platform/textcase.h"
#include "output/exporters.h"
#include "output/hdf5export.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

// Runs parseOptions on a list of arguments as main would receive them. The list is taken by value
// because the program name is put in front and argv needs writable char pointers. The result is
// empty on a refusal, with the reason in error.
std::optional<Options> parse(std::vector<std::string> args, std::string& error) {
  // Slot 0 is the program name, so the tests list just the options. The insertion has to come
  // before the pointers are taken: it moves the strings and would leave earlier pointers dangling.
  args.insert(args.begin(), "mcgrain");
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must stay unchanged until parseOptions
  // returns. No null pointer closes argv, so the count passed along is the one bound on it.
  for (auto& a : args) argv.push_back(a.data());
  return parseOptions(static_cast<int>(argv.size()), argv.data(), error);
}

using Settings = std::vector<std::pair<std::string, std::string>>;

// Goes through accepted command lines one after another, each parse giving a fresh Options. The
// error text is printed when a parse fails unexpectedly.
TEST(Options, Accepted) {
  std::string error;
  // The seed is the largest accepted, 2^32 - 1. The last setting comes as one argument, "--set=nx
  // = 50", so the option ends at the first "=" and the setting itself is split at the second.
  auto o = parse({"--batch", "--default", "--root", "runs/T1", "--seed", "4294967295", "--set",
                  "TEMPK=800", "--set=nx = 50", "--version"},
                 error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->batch);
  EXPECT_TRUE(o->useDefault);
  EXPECT_TRUE(o->version);
  EXPECT_FALSE(o->help);
  EXPECT_EQ(o->root, "runs/T1");
  EXPECT_EQ(o->seed, 4294967295u);
  // Settings keep the order of the command line and the case of the name as typed ("nx"), while
  // the blanks around "=" are dropped. Matching a name to a parameter is left to applySetting.
  EXPECT_EQ(o->settings, (Settings{{"TEMPK", "800"}, {"nx", "50"}}));
  // Without --grains the options that go with it hold their defaults: connectivity 6 and
  // compressed output.
  EXPECT_FALSE(o->exports.contains("grains"));
  EXPECT_EQ(o->grainConnectivity, 6);
  EXPECT_FALSE(o->grainsUncompressed);
  o = parse({"--grains", "--grain-connectivity", "26", "--grains-uncompressed"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->exports.contains("grains"));
  EXPECT_EQ(o->grainConnectivity, 26);
  EXPECT_TRUE(o->grainsUncompressed);
  EXPECT_EQ(o->exports.size(), 1u);  // a switch of the grains' export, no export of its own
  // A switch as the exports' are: no value, named in the synopsis and the option list.
  EXPECT_FALSE(parse({"--grains-uncompressed=1"}, error));
  // With "=1" attached the whole argument is looked up as an option name, so the message repeats
  // it in full instead of speaking of a value.
  EXPECT_EQ(error, "unknown option: --grains-uncompressed=1");
  // The closing bracket right after the name shows a switch without a value in the synopsis. In
  // the option list the name stands alone on its line, hence the line break on both sides.
  EXPECT_NE(usageText().find(" [--grains-uncompressed]"), std::string::npos);
  EXPECT_NE(usageText().find("\n  --grains-uncompressed\n"), std::string::npos);
  // The connectivity comes before --grains here and still passes, so whether the two go together
  // can be judged only after the whole command line is read.
  o = parse({"--grain-connectivity=18", "--grains"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->grainConnectivity, 18);
  EXPECT_FALSE(o->grainMinVolume);
  o = parse({"--grains", "--grain-min-volume", "50"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->grainMinVolume, 50);
  // The connectivity is 6 both by default and when asked for, so a separate flag records whether
  // it was given. Asking for a minimum volume alone leaves that flag unset.
  EXPECT_FALSE(o->grainConnectivityGiven);
  o = parse({"--periodic", "--threads=7", "--engine", "parallel"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->engine, EngineKind::kParallel);
  EXPECT_EQ(o->threads, 7);
  EXPECT_TRUE(o->periodic);
  // An empty command line is valid and shows the defaults: the exact engine, the current folder as
  // root, and optionals left empty where the user made no choice.
  o = parse({}, error);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->engine, EngineKind::kExact);
  EXPECT_FALSE(o->threads);
  EXPECT_FALSE(o->periodic);
  EXPECT_EQ(o->root, ".");
  EXPECT_FALSE(o->seed);
  EXPECT_FALSE(o->batch);
  EXPECT_FALSE(o->checkpointEvery);
  EXPECT_FALSE(o->restart);
  // Both options are refused without --batch, so it is part of the line. One value follows as its
  // own argument and the other after "=", and both forms must give the same kind of result.
  o = parse({"--batch", "--checkpoint-every", "25", "--restart=MC/restart/checkpoint.bin"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->checkpointEvery, 25);
  EXPECT_EQ(o->restart, "MC/restart/checkpoint.bin");
}

// Each command line must be refused with exactly the message given, so a change of wording in
// parseOptions has to be made here too.
TEST(Options, Rejected) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The numeric cases sit just outside the ranges: 4294967296 is 2^32, one above the largest seed,
  // and 2147483648 is 2^31, one above the largest count. An option that ends the line "needs a
  // value", whereas "--grain-min-volume=" does have one, the empty text, and is refused as not a
  // number. The choice of connectivity is matched as text, so "06" is not 6.
  const Case cases[] = {
      {{"--bogus"}, "unknown option: --bogus"},
      {{"--seed", "4294967296"}, "option --seed: \"4294967296\" is not a whole number in 0..4294967295"},
      {{"--seed", "-1"}, "option --seed: \"-1\" is not a whole number in 0..4294967295"},
      {{"--seed", "12x"}, "option --seed: \"12x\" is not a whole number in 0..4294967295"},
      {{"--seed"}, "option --seed needs a value"},
      {{"--root"}, "option --root needs a value"},
      {{"--set", "TEMPK"}, "option --set: \"TEMPK\" is not a NAME=VALUE setting"},
      {{"--grains", "--grain-connectivity", "8"},
       "option --grain-connectivity: \"8\" is not one of 6, 18, 26"},
      {{"--grain-connectivity=18"}, "option --grain-connectivity: goes with --grains"},
      {{"--batch", "--grain-connectivity", "26", "--images", "--vtk"},
       "option --grain-connectivity: goes with --grains"},
      {{"--grain-connectivity=06"}, "option --grain-connectivity: \"06\" is not one of 6, 18, 26"},
      {{"--grain-connectivity"}, "option --grain-connectivity needs a value"},
      {{"--grains", "--grain-min-volume", "0"},
       "option --grain-min-volume: \"0\" is not a whole number of sites in 1..2147483647"},
      {{"--grains", "--grain-min-volume=-5"},
       "option --grain-min-volume: \"-5\" is not a whole number of sites in 1..2147483647"},
      {{"--grains", "--grain-min-volume", "2.5"},
       "option --grain-min-volume: \"2.5\" is not a whole number of sites in 1..2147483647"},
      {{"--grains", "--grain-min-volume", "fifty"},
       "option --grain-min-volume: \"fifty\" is not a whole number of sites in 1..2147483647"},
      {{"--grains", "--grain-min-volume", "2147483648"},
       "option --grain-min-volume: \"2147483648\" is not a whole number of sites in 1..2147483647"},
      {{"--grains", "--grain-min-volume="},
       "option --grain-min-volume: \"\" is not a whole number of sites in 1..2147483647"},
      {{"--grain-min-volume", "50"}, "option --grain-min-volume: goes with --grains"},
      {{"--grains", "--grain-min-volume"}, "option --grain-min-volume needs a value"},
      {{"--vtk", "--vtk-format", "binary"}, "option --vtk-format: \"binary\" is not one of compressed, ascii"},
      {{"--vtk-format=ascii", "--grains"}, "option --vtk-format: goes with --vtk"},
      {{"--vtk", "--vtk-format"}, "option --vtk-format needs a value"},
      {{"--params", "/nonexistent/mcgrain.params"},
       "cannot read the parameter file /nonexistent/mcgrain.params: No such file or directory"},
      {{"--params", "/"}, "cannot read the parameter file /: Is a directory"},
      {{"--params", "/dev/zero"}, "cannot read the parameter file /dev/zero: not a regular file"},
      {{"--batch", "--checkpoint-every", "0"},
       "option --checkpoint-every: \"0\" is not a whole number of steps in 1..2147483647"},
      {{"--batch", "--checkpoint-every", "-3"},
       "option --checkpoint-every: \"-3\" is not a whole number of steps in 1..2147483647"},
      {{"--batch", "--checkpoint-every", "ten"},
       "option --checkpoint-every: \"ten\" is not a whole number of steps in 1..2147483647"},
      {{"--batch", "--checkpoint-every", "2.5"},
       "option --checkpoint-every: \"2.5\" is not a whole number of steps in 1..2147483647"},
      {{"--batch", "--checkpoint-every", "2147483648"},
       "option --checkpoint-every: \"2147483648\" is not a whole number of steps in "
       "1..2147483647"},
      {{"--batch", "--checkpoint-every="},
       "option --checkpoint-every: \"\" is not a whole number of steps in 1..2147483647"},
      {{"--batch", "--checkpoint-every"}, "option --checkpoint-every needs a value"},
      {{"--checkpoint-every", "5"}, "option --checkpoint-every works with --batch only"},
      {{"--restart", "ck.bin"}, "option --restart works with --batch only"},
      {{"--batch", "--restart="}, "option --restart needs a checkpoint file"},
  };
  for (const Case& c : cases) {
    // A new string for each case, so a message left by an earlier case cannot make a later one
    // pass.
    std::string error;
    EXPECT_FALSE(parse(c.args, error)) << c.message;
    EXPECT_EQ(error, c.message);
  }
}

// Every row of the export table is a switch of the command line, named by its option
// in the synopsis and in the option list of --help, and refused with a value.
TEST(Options, EveryExportOfTheTableIsASwitchListedInHelp) {
  const std::string help = usageText();
  // The sets hold views, not copies, so the text of the table's rows must outlive them. They are
  // there to find a name or an option that two rows share.
  std::set<std::string_view> names, options;
  // With an empty table the loop below would check nothing and the test would pass.
  ASSERT_FALSE(exportRows().empty());
  for (const ExportRow& row : exportRows()) {
    SCOPED_TRACE(std::string(row.option));
    // The second member of insert's result is false when the value was already there, so a
    // duplicate row fails here.
    EXPECT_TRUE(names.insert(row.name).second);
    EXPECT_TRUE(options.insert(row.option).second);
    std::string error;
    const auto o = parse({"--batch", std::string(row.option)}, error);
    // Whether this row is usable depends on the build, so the test asks hdf5Available() and
    // expects either the refusal or the normal result.
    if (row.name == "hdf5" && !hdf5Available()) {
      // A build without the library refuses the option in one line.
      EXPECT_FALSE(o);
      EXPECT_EQ(error, "option --hdf5: needs a build with the HDF5 library (libhdf5-dev); this build has none");
      continue;
    }
    ASSERT_TRUE(o) << error;
    // The set is keyed by the row's name, not by its option, and must hold that one entry: a
    // switch may not turn on another export as well. The type is spelled out because the
    // comparator has to match that of the field.
    EXPECT_EQ(o->exports, (std::set<std::string, std::less<>>{std::string(row.name)}));
    EXPECT_FALSE(parse({std::string(row.option) + "=1"}, error));
    EXPECT_EQ(error, "unknown option: " + std::string(row.option) + "=1");
    // The bracket is left open because more text may follow the option. In the list below, the
    // blank after the option keeps a longer name from matching: "--grains " is not found in
    // "--grains-uncompressed".
    EXPECT_NE(help.find("[" + std::string(row.option)), std::string::npos);
    EXPECT_NE(help.find("\n  " + std::string(row.option) + " "), std::string::npos);
  }
  // All at once, each once however often it is given.
  std::vector<std::string> all;
  // Counts the exports this build can make, which is the size the set must have in the end. The
  // arguments are twice as many.
  std::size_t made = 0;
  for (const ExportRow& row : exportRows())
    if (row.name != "hdf5" || hdf5Available()) {
      // Puts the option in twice. An export the build lacks is left out, since it would have the
      // whole command line refused.
      all.insert(all.end(), 2, std::string(row.option));
      ++made;
    }
  std::string error;
  const auto o = parse(all, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->exports.size(), made);
}

// The settings of a --params file take their place among the --set options where the file is
// named, so file and command line form one ordered list.
TEST(Options, ParamsFileInOrderWithSets) {
  testing::TempDir dir;
  const auto file = dir.path() / "sweep.params";
  // One line for each thing the reader must cope with: a comment, an empty line, blanks around
  // "=", a comment after a value, leading blanks, and backslashes that must stay as they are.
  testing::spit(file, "# a sweep\n\nTEMPK = 700   # kelvin\n  mispar=15\nFNAME9=c:\\MC\\size\\a.dat\n");
  std::string error;
  auto o = parse({"--set", "NX=10", "--params", file.string(), "--set", "TEMPK=900"}, error);
  ASSERT_TRUE(o) << error;
  // TEMPK is listed twice, 700 from the file and then 900 from the later --set. Repeated names are
  // neither merged nor refused at this stage.
  EXPECT_EQ(o->settings, (Settings{{"NX", "10"}, {"TEMPK", "700"}, {"mispar", "15"},
                                   {"FNAME9", "c:\\MC\\size\\a.dat"}, {"TEMPK", "900"}}));
  // A byte-order mark is passed over; an offending line is echoed cut and escaped.
  testing::spit(file, "\xEF\xBB\xBFNX=10\n");
  o = parse({"--params", file.string()}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->settings, (Settings{{"NX", "10"}}));
  testing::spit(file, "NX=10\n\x1b[31m" + std::string(100, 'x') + "\n");
  EXPECT_FALSE(parse({"--params", file.string()}, error));
  // The cut counts the characters of the line before escaping: the escape character, the 4 of
  // "[31m" and 55 of the x's make 60. The escape character is then written as the four characters
  // \x1b. The number after the file name is that of the offending line, counted from 1.
  EXPECT_EQ(error, file.string() + ":2: \"\\x1b[31m" + std::string(55, 'x') +
                       "...\" is not a NAME=VALUE setting");
  // One byte over the limit. The content is a single comment, which has no bad setting in it, so
  // the size alone can be the reason for the refusal.
  testing::spit(file, std::string(kParamsFileLimit + 1, '#'));
  EXPECT_FALSE(parse({"--params", file.string()}, error));
  EXPECT_NE(error.find("larger than 1 MiB"), std::string::npos);
  testing::spit(file, "NX=10\nthis line has no setting\n");
  EXPECT_FALSE(parse({"--params", file.string()}, error));
  EXPECT_EQ(error, file.string() + ":2: \"this line has no setting\" is not a NAME=VALUE setting");
}

// --kT: a finite kT/J above zero, and never beside a TEMPK setting, from --set or from
// a --params file, in either order.
TEST(Options, TemperatureAsKT) {
  testing::TempDir dir;
  const auto file = dir.path() / "hot.params";
  // The name is in lower case with blanks around it, so the clash with --kT must be found whatever
  // the case and spacing.
  testing::spit(file, "NX=10\n tempk = 700 # kelvin\n");
  const auto cold = dir.path() / "cold.params";
  // Here TEMPK stands in a comment, which sets nothing, so this file may go together with --kT.
  testing::spit(cold, "NX=10\n# TEMPK=700\n");
  std::string error;
  auto o = parse({"--batch", "--kT", "0.75", "--set", "NX=10", "--params", cold.string()}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->kT, 0.75);
  o = parse({"--batch", "--kT=1e-3"}, error);
  ASSERT_TRUE(o) << error;
  // 1e-3 has no exact binary form, so this equality also requires that kT is kept in double
  // precision.
  EXPECT_EQ(o->kT, 1e-3);
  EXPECT_FALSE(parse({}, error)->kT);

  const std::string notAccepted = " is not accepted: kT/J must be a finite number greater than zero";
  // "1e999" is too large for a double and is refused like "inf", and "0.75K" fails because the
  // number must be the whole text. A clash with --set repeats the setting as typed, while a clash
  // with a file names the file and not the value.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--kT", "0"}, "option --kT: \"0\"" + notAccepted},
      {{"--kT", "-0.75"}, "option --kT: \"-0.75\"" + notAccepted},
      {{"--kT", "nan"}, "option --kT: \"nan\"" + notAccepted},
      {{"--kT", "inf"}, "option --kT: \"inf\"" + notAccepted},
      {{"--kT", "1e999"}, "option --kT: \"1e999\"" + notAccepted},
      {{"--kT", "0.75K"}, "option --kT: \"0.75K\"" + notAccepted},
      {{"--kT="}, "option --kT: \"\"" + notAccepted},
      {{"--kT"}, "option --kT needs a value"},
      {{"--kT", "0.75", "--set", "TEMPK=900"},
       "option --kT: cannot go with --set TEMPK=900 (both set the temperature)"},
      {{"--set=tempk = 900", "--kT", "0.75"},
       "option --kT: cannot go with --set tempk = 900 (both set the temperature)"},
      {{"--params", file.string(), "--kT", "0.75"},
       "option --kT: cannot go with the TEMPK line of --params " + file.string() +
           " (both set the temperature)"},
      {{"--merge", "r1", "--kT", "0.75"},
       "option --kT: cannot go with --merge (which makes no run, it reads the replicas' files)"},
  };
  for (const auto& [args, message] : refused) {
    EXPECT_FALSE(parse(args, error)) << message;
    EXPECT_EQ(error, message);
  }
  // The desktop takes kT/J in its research dialog.
  o = parse({"--kT", "0.75"}, error);
  // parseOptions itself accepts --kT without --batch, unlike --checkpoint-every and --restart. The
  // refusal comes from desktopOptionError, which looks at the options already parsed.
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(desktopOptionError(*o),
            "option --kT needs --batch: the desktop program takes kT/J in its research dialog, "
            "File > Research run...");
}

// A value is read whole: one number with nothing after it (a whole one for the counts
// and the planes) or one file name; what the dialogs would read in part is refused,
// naming the setting, the text and the rule, and the record keeps what it held.
TEST(Settings, ValuesReadWhole) {
  // One setting and its outcome. A case that expects a file name must use FNAME16, because the
  // check below stores fname under that number.
  struct Case {
    std::string name, value;
    std::string refused;  // the message; "": accepted
    float param = 0;      // accepted: the value stored (PARAM, or IPLANE as a number)
    const char* fname = nullptr;
  };
  // Counts are judged by value, so "2.5e1" is a good NNEIGH (25) and "1e-1" is not. Planes are
  // judged by form, so "3.0" is refused although it is whole. A "d" may mark the exponent, as in
  // Fortran. The last name has 3 + 58 = 61 characters, one too many, and its echo is cut to 3 + 57
  // = 60.
  const Case cases[] = {
      {"nx", "10", "", 10},
      {"NITER", "1e+06", "", 1e6f},  // as run.params writes large counts
      {"NOUTPUT", " 2.0 ", "", 2},
      {"DX", "40e-6", "", 40e-6f},
      {"ATOMSPA", "2.0d19", "", 2.0e19f},
      {"TEMPK", "+923.5", "", 923.5f},
      {"MisPar", "15", "", 15},
      {"IPLANE6", "+7", "", 7},
      {"fname16", " c:\\MC\\size\\dist.dat ", "", 0, "c:\\MC\\size\\dist.dat"},
      {"TEMPK", "923,5", "TEMPK (Temperature (K)): \"923,5\" is not one number: nothing may follow it"},
      {"TEMPK", "923 5", "TEMPK (Temperature (K)): \"923 5\" is not one number: nothing may follow it"},
      {"MISPAR", "15, ignored",
       "MISPAR (Misorientation Parameter): \"15, ignored\" is not one number: nothing may follow it"},
      {"DX", "40e-6m", "DX (Grid Spacing (m)): \"40e-6m\" cannot be read as a number"},
      {"NX", "10.7", "NX (Number of X Grid Points): \"10.7\" is not a whole number"},
      {"NQ", "48.5", "NQ (Maximum Number of Orientations): \"48.5\" is not a whole number"},
      {"NNEIGH", "2.5e1", "", 25},
      {"NNEIGH", "2.5", "NNEIGH (Number of Neighbors): \"2.5\" is not a whole number"},
      {"NOUTPUT", "1e-1",
       "NOUTPUT (Number of Iterations After Which Output is Written): \"1e-1\" is not a whole number"},
      {"IPLANE2", "3,4", "IPLANE2 (Plane Y, row 2): \"3,4\" is not one whole number: nothing may follow it"},
      {"IPLANE3", "3.0", "IPLANE3 (Plane Z, row 3): \"3.0\" cannot be read as a whole number"},
      {"FNAME9", "c:\\MC\\my size.dat",
       "FNAME9 (Mean grain size): \"c:\\MC\\my size.dat\" is not one file name: it may hold no blank "
       "and no comma"},
      {"FNAME4", "a.dat,b.dat",
       "FNAME4 (Grain serial number): \"a.dat,b.dat\" is not one file name: it may hold no blank and "
       "no comma"},
      {"FNAME5", "c:\\" + std::string(58, 'p'),
       "FNAME5 (Grain perimeter): \"c:\\" + std::string(57, 'p') + "...\" is longer than 60 characters"},
  };
  for (const Case& c : cases) {
    // Each case starts from the built-in table, so no value stored by one case can hide a failure
    // in the next.
    RunParams p;
    loadBuiltinTable(p);
    const RunParams before = p;
    const SettingError e = applySetting(p, c.name, c.value);
    if (!c.refused.empty()) {
      EXPECT_EQ(e.message, c.refused) << c.name << "=" << c.value;
      // The name was known and the value was at fault; unknownName keeps the two kinds of refusal
      // apart.
      EXPECT_FALSE(e.unknownName);
      EXPECT_EQ(p, before) << c.name << "=" << c.value;
      continue;
    }
    ASSERT_FALSE(e) << e.message;
    // The expected record is the old one with a single field changed. Comparing whole records then
    // also shows that applySetting wrote nowhere else.
    RunParams want = before;
    const std::string key = upperCase(c.name);
    // The form of the name picks the table to change. For a plane the last character is the row,
    // '6' - '0' = 6, which works because rows have one digit. Any other name is looked up among
    // the parameters, numbered 1 to 13.
    if (c.fname) want.setFname(16, c.fname);
    else if (key.rfind("IPLANE", 0) == 0) want.iplane(key.back() - '0') = static_cast<int32_t>(c.param);
    else
      for (int n = 1; n <= 13; ++n)
        if (key == paramName(n)) want.param(n) = c.param;
    EXPECT_EQ(p, want) << c.name << "=" << c.value;
  }
  // The dialogs keep the classic reading of the same texts.
  RunParams d;
  // The dialog reading stops at the first character that does not fit, so "923,5" gives 923 and
  // the file name ends at its blank. It also lets 10.7 through for NX, which applySetting refuses.
  EXPECT_TRUE(storeDialogText(d, DialogField::kParam, kTEMPK, "923,5"));
  EXPECT_EQ(d.param(kTEMPK), 923.0f);
  EXPECT_TRUE(storeDialogText(d, DialogField::kParam, kNX, "10.7"));
  EXPECT_EQ(d.param(kNX), 10.7f);
  EXPECT_TRUE(storeDialogText(d, DialogField::kName, 9, "c:\\MC\\my size.dat"));
  EXPECT_EQ(d.fname(9), "c:\\MC\\my");
}

// firstDifference gives NAME=VALUE for the first field in which two records differ, or an empty
// text when they are equal.
TEST(Settings, FirstDifferenceNamesTheFieldWithTheFirstRecordsValue) {
  RunParams a;
  loadBuiltinTable(a);
  RunParams b = a;
  EXPECT_EQ(firstDifference(a, b), "");
  // Two fields differ at once, which fixes the order of the search: the parameters come before the
  // planes. The text shows 200, from the first record, and not the 300 set here.
  b.param(kNITER) = 300;
  b.iplane(2) = 7;
  EXPECT_EQ(firstDifference(a, b), "NITER=200");
  // With NITER equal again, the plane is the first difference left.
  b.param(kNITER) = a.param(kNITER);
  EXPECT_EQ(firstDifference(a, b), "IPLANE2=33");
  b = a;
  // The step is the smallest a float can take, so the comparison must be exact and may not go by
  // the printed text, which would be too coarse to show it.
  b.param(kTEMPK) = std::nextafter(a.param(kTEMPK), 0.0f);  // one bit apart
  EXPECT_EQ(firstDifference(a, b), "TEMPK=923");
  b = a;
  b.setFname(9, "c:\\MC\\size\\other.dat");
  EXPECT_EQ(firstDifference(a, b), "FNAME9=c:\\MC\\size\\mgsize.dat");
}

TEST(Settings, Rejected) {
  struct Case {
    std::string name, value;
    const char* message;  // nullptr: only refused
  };
  // The numbered names are tried just outside their ranges: IPLANE0 and IPLANE7, FNAME3 and
  // FNAME17. For the climbing paths depth counts, not the mere presence of "..": in
  // "C:\MC\..\..\x" the folder goes one down, the first ".." returns to the root and the second
  // leaves it. The run of a's is added as a separate string because "a" is a hex digit and would
  // be read as part of \x7f.
  const Case cases[] = {
      {"NX", "abc", "NX (Number of X Grid Points): \"abc\" cannot be read as a number"},
      {"TEMPK", "", "TEMPK (Temperature (K)): \"\" cannot be read as a number"},
      {"IPLANE1", "3.5", "IPLANE1 (Plane X, row 1): \"3.5\" cannot be read as a whole number"},
      {"IPLANE7", "3", "IPLANE7=3: unknown parameter name \"IPLANE7\""},
      {"IPLANE0", "3", "IPLANE0=3: unknown parameter name \"IPLANE0\""},
      {"FNAME3", "x.dat", "FNAME3=x.dat: unknown parameter name \"FNAME3\""},
      {"FNAME17", "x.dat", "FNAME17=x.dat: unknown parameter name \"FNAME17\""},
      {"FNAME9", " ", "FNAME9 (Mean grain size): \" \" cannot be read as a file name"},
      {"TEMP", "900", "TEMP=900: unknown parameter name \"TEMP\""},
      // Names that would climb out of the root, in either separator and any case.
      {"FNAME9", "c:\\..\\canary.txt",
       "FNAME9 (Mean grain size): \"c:\\..\\canary.txt\" leads outside the root folder (a "
       "\"..\" climbs above it)"},
      {"fname12", "../../../../tmp/x",
       "FNAME12 (plane file, row 3): \"../../../../tmp/x\" leads outside the root folder (a "
       "\"..\" climbs above it)"},
      {"FNAME4", "C:\\MC\\..\\..\\x", nullptr},
      // Echoes are cut and escaped.
      {"NX", "\x01\x7f" + std::string(80, 'a'), nullptr},
  };
  for (const Case& c : cases) {
    RunParams p;
    const RunParams before = p;
    const SettingError e = applySetting(p, c.name, c.value);
    EXPECT_TRUE(e) << c.name;
    if (c.message) {
      EXPECT_EQ(e.message, c.message);
    }
    // The longest value has 82 characters, two of them control characters. The bound shows that
    // the echo stays short even after escaping, and the next check that the raw character is not
    // passed on to the terminal.
    EXPECT_LT(e.message.size(), 200u);
    EXPECT_EQ(e.message.find('\x01'), std::string::npos);
    // A refused setting may not leave a partly stored value behind, so both tables are compared in
    // full with the copy made before the call.
    EXPECT_EQ(p.PARAM, before.PARAM) << c.name;
    EXPECT_EQ(p.FNAME, before.FNAME) << c.name;
  }
}

}  // namespace
}  // namespace mc
