// Command-line options of mcgrain and the NAME=VALUE settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

std::optional<Options> parse(std::vector<std::string> args, std::string& error) {
  args.insert(args.begin(), "mcgrain");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return parseOptions(static_cast<int>(argv.size()), argv.data(), error);
}

using Settings = std::vector<std::pair<std::string, std::string>>;

TEST(Options, Accepted) {
  std::string error;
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
  EXPECT_EQ(o->settings, (Settings{{"TEMPK", "800"}, {"nx", "50"}}));
  EXPECT_FALSE(o->grains);
  EXPECT_EQ(o->grainConnectivity, 6);
  o = parse({"--grains", "--grain-connectivity", "26"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->grains);
  EXPECT_EQ(o->grainConnectivity, 26);
  o = parse({"--grain-connectivity=18"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->grainConnectivity, 18);
  o = parse({}, error);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->root, ".");
  EXPECT_FALSE(o->seed);
  EXPECT_FALSE(o->batch);
}

TEST(Options, Rejected) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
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
      {{"--grain-connectivity=06"}, "option --grain-connectivity: \"06\" is not one of 6, 18, 26"},
      {{"--grain-connectivity"}, "option --grain-connectivity needs a value"},
      {{"--params", "/nonexistent/mcgrain.params"},
       "cannot read the parameter file /nonexistent/mcgrain.params"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse(c.args, error)) << c.message;
    EXPECT_EQ(error, c.message);
  }
}

TEST(Options, ParamsFileInOrderWithSets) {
  testing::TempDir dir;
  const auto file = dir.path() / "sweep.params";
  testing::spit(file, "# a sweep\n\nTEMPK = 700   # kelvin\n  mispar=15\nFNAME9=c:\\MC\\size\\a.dat\n");
  std::string error;
  auto o = parse({"--set", "NX=10", "--params", file.string(), "--set", "TEMPK=900"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->settings, (Settings{{"NX", "10"}, {"TEMPK", "700"}, {"mispar", "15"},
                                   {"FNAME9", "c:\\MC\\size\\a.dat"}, {"TEMPK", "900"}}));
  testing::spit(file, "NX=10\nthis line has no setting\n");
  EXPECT_FALSE(parse({"--params", file.string()}, error));
  EXPECT_EQ(error, file.string() + ":2: \"this line has no setting\" is not a NAME=VALUE setting");
}

TEST(Settings, StoredAsTheDialogsConvert) {
  RunParams p;
  EXPECT_EQ(applySetting(p, "nx", "2.9"), "");
  EXPECT_EQ(p.param(kNX), 2.9f);
  EXPECT_EQ(applySetting(p, "DX", "40e-6"), "");
  EXPECT_EQ(p.param(kDX), 40e-6f);
  EXPECT_EQ(applySetting(p, "MisPar", " 15, ignored"), "");
  EXPECT_EQ(p.param(kMISPAR), 15.0f);
  EXPECT_EQ(applySetting(p, "IPLANE6", "7"), "");
  EXPECT_EQ(p.iplane(6), 7);
  EXPECT_EQ(applySetting(p, "fname16", "c:\\MC\\size\\my dist.dat"), "");
  EXPECT_EQ(p.fname(16), "c:\\MC\\size\\my");  // cut at the blank
  EXPECT_EQ(applySetting(p, "FNAME4", "c:\\MC\\topol\\g.dat"), "");
  EXPECT_EQ(p.fname(4), "c:\\MC\\topol\\g.dat");
}

TEST(Settings, Rejected) {
  struct Case {
    const char *name, *value, *message;
  };
  const Case cases[] = {
      {"NX", "abc", "setting NX=abc: \"abc\" cannot be read as a number"},
      {"TEMPK", "", "setting TEMPK=: \"\" cannot be read as a number"},
      {"IPLANE1", "3.5", "setting IPLANE1=3.5: \"3.5\" cannot be read as a whole number"},
      {"IPLANE7", "3", "setting IPLANE7=3: unknown parameter name \"IPLANE7\""},
      {"IPLANE0", "3", "setting IPLANE0=3: unknown parameter name \"IPLANE0\""},
      {"FNAME3", "x.dat", "setting FNAME3=x.dat: unknown parameter name \"FNAME3\""},
      {"FNAME17", "x.dat", "setting FNAME17=x.dat: unknown parameter name \"FNAME17\""},
      {"FNAME9", " ", "setting FNAME9= : \" \" cannot be read as a file name"},
      {"TEMP", "900", "setting TEMP=900: unknown parameter name \"TEMP\""},
  };
  for (const Case& c : cases) {
    RunParams p;
    const RunParams before = p;
    EXPECT_EQ(applySetting(p, c.name, c.value), c.message);
    EXPECT_EQ(p.PARAM, before.PARAM) << c.name;
  }
}

}  // namespace
}  // namespace mc
