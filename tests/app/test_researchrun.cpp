// The research run dialog's logic without windows: the texts it opens with, reading
// them into the record and the engine settings, the refusals worded with its labels
// and in step with what a batch run of the parallel engine refuses, and the flow of
// the dialog with a bad field, Default, Cancel, the run and the root lock.
#include <gtest/gtest.h>

#include <set>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/checkmessages.h"
#include "app/options.h"
#include "app/recordkeys.h"
#include "app/researchrun.h"
#include "ensemble/runparamsfile.h"
#include "platform/clock.h"
#include "platform/rootlock.h"
#include "platform/tempdir.h"
#include "platform/textwindow.h"
#include "support/scripteddialogs.h"

namespace mc {
namespace {

constexpr uint64_t kGiB = 1ull << 30;
constexpr uint64_t kMemory = 16 * kGiB;

int controlOf(int paramIndex) {
  for (const ResearchField& f : kResearchFields)
    if (f.kind == ResearchKind::kParam && f.index == paramIndex) return f.control;
  return 0;
}

// The dialog's texts for a small box that runs.
ControlTexts smallBox() {
  ControlTexts t = researchDefaults(2, std::nullopt);
  t[controlOf(kNX)] = "12";
  t[controlOf(kNY)] = "12";
  t[controlOf(kNZ)] = "12";
  t[controlOf(kNITER)] = "4";
  t[controlOf(kNOUTPUT)] = "2";
  return t;
}

TEST(ResearchRunDialog, OpensWithTheBuiltInTableAndReadsItBack) {
  const ControlTexts t = researchDefaults(15, 7u);
  EXPECT_EQ(t.size(), kResearchFields.size());
  EXPECT_EQ(t.at(2015), "clamped");
  EXPECT_EQ(t.at(2016), "15");
  EXPECT_EQ(t.at(2026), "7");
  EXPECT_EQ(researchDefaults(1, std::nullopt).at(2026), "");
  // The temperature as kT/J 0.75, with the TEMPK it gives the table's bond energy.
  EXPECT_EQ(t.at(2027), "0.75");
  EXPECT_EQ(t.at(2020), "167.22408");

  testing::TempDir dir;
  const ResearchRead r = readResearchRun(t, kMemory, PathMapper(dir.path()));
  ASSERT_TRUE(r.setUp) << r.problem;
  RunParams table;
  loadBuiltinTable(table);
  ASSERT_FALSE(applyReducedTemperature(table, 0.75).size());
  EXPECT_EQ(r.setUp->params.PARAM, table.PARAM);  // every text gives back its value
  EXPECT_EQ(r.setUp->config.reducedTemperature, 0.75);
  EXPECT_EQ(r.setUp->params.FNAME, table.FNAME);
  EXPECT_EQ(r.setUp->params.IPLANE, (std::array<int32_t, 6>{33, 33, 33, 66, 66, 66}));
  EXPECT_EQ(r.setUp->config.boundary, Boundary::kClamped);
  EXPECT_EQ(r.setUp->config.threads, 15);
  EXPECT_EQ(r.setUp->config.seed, std::optional<uint32_t>(7u));
}

TEST(ResearchRunDialog, ReadsBoundaryThreadsSeedAndPlacesThePlanesInTheBox) {
  ControlTexts t = smallBox();
  t[controlOf(kNY)] = "30";
  t[controlOf(kNZ)] = "2";
  t[2015] = "periodic";
  t[2016] = " 7 ";
  t[2026] = "4294967295";
  testing::TempDir dir;
  const ResearchRead r = readResearchRun(t, kMemory, PathMapper(dir.path()));
  ASSERT_TRUE(r.setUp) << r.problem;
  EXPECT_EQ(r.setUp->config.boundary, Boundary::kPeriodic);
  EXPECT_EQ(r.setUp->config.threads, 7);
  EXPECT_EQ(r.setUp->config.seed, std::optional<uint32_t>(4294967295u));
  EXPECT_EQ(r.setUp->params.IPLANE, (std::array<int32_t, 6>{4, 10, 1, 8, 20, 1}));
  EXPECT_FLOAT_EQ(r.setUp->params.param(kNITER), 4.0f);
}

// The grains are joined as the energy sees them, as a batch run without
// --grain-connectivity joins them: all 26 neighbours only with NNEIGH 26.
TEST(ResearchRunDialog, JoinsGrainsAsTheEnergySeesThem) {
  testing::TempDir dir;
  for (const auto& [nneigh, expected] : {std::pair{"26", Connectivity::k26}, std::pair{"6", Connectivity::k6},
                                         std::pair{"25", Connectivity::k6}}) {
    ControlTexts t = smallBox();
    t[controlOf(kNNEIGH)] = nneigh;
    const ResearchRead r = readResearchRun(t, kMemory, PathMapper(dir.path()));
    ASSERT_TRUE(r.setUp) << r.problem;
    EXPECT_EQ(r.setUp->config.grainConnectivity, expected) << "NNEIGH " << nneigh;
  }
}

// The crystal fields open on the classic run (orientations on the circle, random
// texture, no particles) and are read as --orientations, --texture and --particles read
// them, blanks around aside; an empty particles field is none.
TEST(ResearchRunDialog, ReadsTheOrientationModelTextureAndParticles) {
  const ControlTexts opened = researchDefaults(2, std::nullopt);
  EXPECT_EQ(opened.at(2028), "circle");
  EXPECT_EQ(opened.at(2029), "random");
  EXPECT_EQ(opened.at(2030), "none");
  struct Case {
    const char *model, *texture, *particles;
    OrientationModel expectedModel;
    Texture expectedTexture;
    ParticleSettings expectedParticles;
  };
  Texture fibre;
  fibre.kind = TextureKind::kFibre;
  fibre.direction = {1, 1, 1};
  fibre.spread = 10;
  const Case cases[] = {
      {"circle", "random", "none", OrientationModel::kCircle, {}, {}},
      {"circle", "random", "0.05", OrientationModel::kCircle, {}, {0.05, 0}},
      {" cubic ", "random", "", OrientationModel::kCubic, {}, {}},
      {"cubic", " fibre:1,1,1:10", "0.05:1 ", OrientationModel::kCubic, fibre, {0.05, 1}},
      {"hexagonal", "fibre:1,1,1:10", " none", OrientationModel::kHexagonal, fibre, {}},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " | " + c.texture + " | " + c.particles);
    ControlTexts t = smallBox();
    t[2028] = c.model;
    t[2029] = c.texture;
    t[2030] = c.particles;
    const ResearchRead r = readResearchRun(t, kMemory, PathMapper(dir.path()));
    ASSERT_TRUE(r.setUp) << r.problem;
    const CrystalSettings& got = r.setUp->config.crystals;
    EXPECT_EQ(got.model, c.expectedModel);
    EXPECT_EQ(got.texture, c.expectedTexture);
    EXPECT_EQ(got.particles, c.expectedParticles);
    EXPECT_EQ(got.seed, 0u);  // drawn at run start from the run's seed
  }
  // The texts it opens with are the classic run.
  const ResearchRead classic = readResearchRun(opened, kMemory, PathMapper(dir.path()));
  ASSERT_TRUE(classic.setUp) << classic.problem;
  EXPECT_TRUE(classic.setUp->config.crystals == CrystalSettings{});
}

// Each refusal names the field by its label, with the text and what is accepted.
TEST(ResearchRunDialog, RefusesABadFieldNamingItsLabel) {
  struct Case {
    std::vector<std::pair<int, std::string>> typed;
    uint64_t memory;
    bool unreadable;
    std::string message;
  };
  const int NX = controlOf(kNX), NQ = controlOf(kNQ), NNEIGH = controlOf(kNNEIGH),
            NOUTPUT = controlOf(kNOUTPUT), KT = 2027;
  const std::vector<Case> cases = {
      {{{NX, "ten"}}, kMemory, true,
       "The field \"Number of X Grid Points\" holds \"ten\", which cannot be read as a number."},
      {{{NX, "2049"}}, kMemory, false,
       "Number of X Grid Points: 2049 is outside the accepted range 1 to 2048"},
      {{{NQ, "65536"}}, kMemory, false,
       "Maximum Number of Orientations: 65536 is outside the accepted range 1 to 65535 of the "
       "parallel engine"},
      {{{NNEIGH, "27"}}, kMemory, false, "Number of Neighbors: 27 is outside the accepted range"},
      {{{KT, ""}}, kMemory, true, "The field \"Temperature (kT/J)\" holds \"\", which cannot be read as a number."},
      {{{KT, "hot"}}, kMemory, true, "The field \"Temperature (kT/J)\" holds \"hot\""},
      {{{KT, "-0.75"}}, kMemory, false,
       "The field \"Temperature (kT/J)\" holds \"-0.75\", which is outside the accepted range of finite "
       "numbers greater than zero."},
      {{{KT, "inf"}}, kMemory, false, "The field \"Temperature (kT/J)\" holds \"inf\", which is outside"},
      {{{controlOf(kGAMMA), "0"}}, kMemory, false,
       "The field \"Temperature (kT/J)\" holds \"0.75\", for which this Interfacial Energy (J/m^2), "
       "Coordination Number and Number of atoms/unit area (/m^2) give no bond energy (it must be finite "
       "and greater than zero)."},
      {{{KT, "1e-300"}}, kMemory, false,
       "The field \"Temperature (kT/J)\" holds \"1e-300\", which needs a temperature in kelvin beyond the "
       "32-bit reals."},
      {{{controlOf(kGAMMA), "-1"}}, kMemory, false,
       "Interfacial Energy (J/m^2): -1 is not accepted: it must be zero or more"},
      // The TEMPK field is shown, not read.
      {{{controlOf(kTEMPK), "hot"}, {KT, "0"}}, kMemory, false, "\"Temperature (kT/J)\" holds \"0\""},
      {{{2015, "wrapped"}}, kMemory, true,
       "The field \"Boundary\" holds \"wrapped\", which is neither \"clamped\" nor \"periodic\"."},
      {{{2016, "0"}}, kMemory, false,
       "The field \"Threads\" holds \"0\", which is outside the accepted range 1 to 1024."},
      {{{2016, "1025"}}, kMemory, false, "outside the accepted range 1 to 1024"},
      {{{2016, "two"}}, kMemory, true,
       "The field \"Threads\" holds \"two\", which cannot be read as a whole number."},
      {{{2026, "-1"}}, kMemory, true, "The field \"Seed\" holds \"-1\", which cannot be read"},
      {{{2026, "4294967296"}}, kMemory, false,
       "The field \"Seed\" holds \"4294967296\", which is outside the accepted range 0 to "
       "4294967295."},
      // The crystal fields, with the command line's checks.
      {{{2028, "tetragonal"}}, kMemory, true,
       "The field \"Orientation Model\" holds \"tetragonal\", which is not one of circle, cubic, hexagonal."},
      {{{2028, "cubic"}, {2029, "sheet"}}, kMemory, true,
       "The field \"Texture\" holds \"sheet\", which is not one of random, fibre:H,K,L:S."},
      {{{2028, "cubic"}, {2029, "fibre:0,0,0:5"}}, kMemory, false,
       "The field \"Texture\" holds \"fibre:0,0,0:5\", which has the direction 0,0,0; a fibre needs a "
       "direction other than zero."},
      {{{2028, "hexagonal"}, {2029, "fibre:0,0,1:190"}}, kMemory, false,
       "which has a spread that is not a number of degrees in 0..180."},
      {{{2029, "fibre:1,1,1:10"}}, kMemory, false,
       "The field \"Texture\" holds \"fibre:1,1,1:10\", which needs the \"Orientation Model\" cubic or "
       "hexagonal (on the circle the texture is random)."},
      {{{2030, "0.5"}}, kMemory, false,
       "The field \"Particles\" holds \"0.5\", which has a fraction that is not a number between 0 and 0.5 "
       "(both left out)."},
      {{{2030, "0.1:-1"}}, kMemory, false, "which has a radius that is not a whole number of sites, 0 or more."},
      // Spheres too large for the 12^3 box, or for the fraction's sites.
      {{{2030, "0.1:10"}}, kMemory, false,
       "The field \"Particles\" holds \"0.1:10\", for which spheres of radius 10 do not fit a box side of 12 "
       "(at most radius 5)."},
      {{{2030, "0.001:2"}}, kMemory, false,
       "for which one sphere of radius 2 holds 33 sites, more than the fraction's 2 of the box (at most "
       "radius 0)."},
      // The lattice beyond three quarters of memory: 8-bit cells, then 16-bit ones.
      {{{NX, "1024"}, {controlOf(kNY), "1024"}, {controlOf(kNZ), "1024"}, {NOUTPUT, "5"}},
       kGiB, false, "the lattice of 1024 x 1024 x 1024 sites needs"},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    ControlTexts t = smallBox();
    for (const auto& [control, text] : c.typed) t[control] = text;
    SCOPED_TRACE(c.message);
    const ResearchRead r = readResearchRun(t, c.memory, PathMapper(dir.path()));
    EXPECT_FALSE(r.setUp);
    EXPECT_EQ(r.unreadable, c.unreadable);
    EXPECT_NE(r.problem.find(c.message), std::string::npos) << r.problem;
  }
}

// With the 3-D grain statistics on (View menu), their buffers count in the memory check
// as --grains counts them in batch: a box whose lattice alone fits is refused.
TEST(ResearchRunDialog, CountsTheGrainBuffersWhenTheGrainStatisticsAreOn) {
  ControlTexts t = smallBox();
  t[controlOf(kNX)] = t[controlOf(kNY)] = t[controlOf(kNZ)] = "512";
  RunParams probe;
  loadBuiltinTable(probe);
  for (int index : {kNX, kNY, kNZ}) ASSERT_FALSE(applySetting(probe, std::string(paramName(index)), "512"));
  // The least memory that takes the lattice without the grain buffers.
  uint64_t refused = 1, memory = 64 * kGiB;
  while (memory - refused > 1) {
    const uint64_t mid = refused + (memory - refused) / 2;
    (parallelCheckMessage(probe, mid).empty() ? memory : refused) = mid;
  }
  ASSERT_TRUE(parallelCheckMessage(probe, memory).empty());
  ASSERT_FALSE(parallelCheckMessage(probe, memory, true).empty());
  testing::TempDir dir;
  EXPECT_TRUE(readResearchRun(t, memory, PathMapper(dir.path())).setUp);
  const ResearchRead r = readResearchRun(t, memory, PathMapper(dir.path()), true);
  EXPECT_FALSE(r.setUp);
  EXPECT_NE(r.problem.find("needs"), std::string::npos) << r.problem;
}

// What the dialog accepts is what `--batch --engine parallel --kT` with the same
// settings accepts, for boxes on both sides of 100 and of the limits.
TEST(ResearchRunDialog, AcceptsExactlyWhatABatchRunAccepts) {
  struct Case {
    std::vector<std::pair<int, std::string>> settings;  // PARAM index, text
    const char* kT = "0.75";
  };
  const std::vector<Case> cases = {
      {{}},
      {{{kNX, "100"}, {kNOUTPUT, "2"}}},
      {{{kNX, "101"}, {kNOUTPUT, "2"}}},
      {{{kNX, "101"}, {kNOUTPUT, "5"}}},
      {{{kNX, "2048"}, {kNY, "4"}, {kNZ, "4"}, {kNOUTPUT, "5"}}},
      {{{kNX, "2049"}, {kNOUTPUT, "5"}}},
      {{{kNQ, "65535"}}},
      {{{kNQ, "65536"}}},
      {{{kNQ, "0"}}},
      {{{kNNEIGH, "0"}}},
      {{{kNITER, "0"}}},
      {{}, "-5"},
      {{}, "8"},
      {{{kGAMMA, "0"}}},
      {{{kDX, "0"}}},
      {{{kGAMMA, "1e38"}, {kATOMSPA, "1e-38"}}},
      {{{kNX, "1500"}, {kNY, "1500"}, {kNZ, "1500"}, {kNOUTPUT, "5"}}},
  };
  testing::TempDir dir;
  int accepted = 0;
  for (const Case& c : cases) {
    ControlTexts t = smallBox();
    RunParams probe;
    loadBuiltinTable(probe);
    for (const auto& [index, text] : c.settings) t[controlOf(index)] = text;
    t[2027] = c.kT;
    for (const auto& [control, text] : t)
      for (const ResearchField& f : kResearchFields) {
        if (f.control == control && f.kind == ResearchKind::kParam) {
          ASSERT_FALSE(applySetting(probe, std::string(paramName(f.index)), text)) << text;
        }
      }
    const ResearchRead r = readResearchRun(t, kMemory, PathMapper(dir.path()));
    if (r.setUp) probe.IPLANE = r.setUp->params.IPLANE;  // the planes the dialog places
    const double kT = std::strtod(c.kT, nullptr);
    const bool batch = kT > 0 && applyReducedTemperature(probe, kT).empty() &&
                       optionCheckMessage(probe, kMaxParallelSide).empty() &&
                       parallelCheckMessage(probe, kMemory).empty();
    SCOPED_TRACE(r.problem);
    EXPECT_EQ(r.setUp.has_value(), batch);
    accepted += batch;
  }
  // 12^3, kT/J 8, 100 and 101 with output steps, 101 without, 2048 x 4 x 4, NQ 65535,
  // NITER 0, 1500^3
  EXPECT_EQ(accepted, 9);
}

struct Seen {
  bool parallel = false;
  RunConfig config;
  std::optional<uint32_t> seed;
  RunParams params;
};

class ResearchFlow : public ::testing::Test {
 protected:
  ResearchFlow() : prog(window, clock, dir.path(), 3u) {}
  RunCall recorder() {
    return [this](bool USEDEF, Program& p) {
      EXPECT_FALSE(USEDEF);
      runs.push_back({p.config.parallel(), p.config, p.seeder.seed(), p.params});
    };
  }
  testing::TempDir dir;
  RecordingTextWindow window;
  FakeClock clock;
  Program prog;
  std::vector<Seen> runs;
};

TEST_F(ResearchFlow, ABadFieldGivesAMessageAndTheDialogAgainWithWhatWasTyped) {
  ScriptedDialogs d;
  d.then(kDlgResearch, kResearchRun, {{2011, "12"}, {2016, "0"}})
      .then(kDlgResearch, kResearchRun, {{2016, "3"}, {2015, "periodic"}, {2026, ""},
                                         {2012, "12"}, {2013, "12"}, {2017, "4"}});
  RESEARCH(prog, d, recorder(), kMemory);
  EXPECT_TRUE(d.scriptUsedUp());
  EXPECT_EQ(d.trace, (std::vector<std::string>{"D201", "MInvalid parameter", "D201"}));
  EXPECT_EQ(d.messages[0].text,
            "The field \"Threads\" holds \"0\", which is outside the accepted range 1 to 1024.");
  EXPECT_EQ(d.shown[0].initial.at(2026), "3");  // the program's seed
  EXPECT_EQ(d.shown[1].initial.at(2011), "12");
  EXPECT_EQ(d.shown[1].initial.at(2016), "0");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].parallel);
  EXPECT_EQ(runs[0].config.threads, 3);
  EXPECT_EQ(runs[0].config.boundary, Boundary::kPeriodic);
  ASSERT_TRUE(runs[0].seed);  // emptied: drawn, so that the record repeats the run
  EXPECT_EQ(runs[0].config.seed, runs[0].seed);
  EXPECT_EQ(runs[0].params.param(kNX), 12.0f);
  // Afterwards the classic runs go on as before.
  EXPECT_FALSE(prog.config.parallel());
  EXPECT_EQ(prog.seeder.seed(), std::optional<uint32_t>(3u));
}

TEST_F(ResearchFlow, UnreadableTextDefaultAndCancel) {
  ScriptedDialogs d;
  d.then(kDlgResearch, kResearchRun, {{2027, "hot"}})
      .then(kDlgResearch, kResearchDefault, {{2011, "50"}})
      .then(kDlgResearch, kResearchCancel);
  RESEARCH(prog, d, recorder(), kMemory);
  EXPECT_EQ(d.trace, (std::vector<std::string>{"D201", "MInvalid input", "D201", "D201"}));
  EXPECT_EQ(d.shown[1].initial.at(2027), "hot");
  EXPECT_EQ(d.shown[2].initial.at(2011), "100");  // Default: the built-in table again
  EXPECT_TRUE(runs.empty());
}

// The run leaves its record in the root as a batch run of the same set-up does: the
// parameters, the seed (drawn when the field is empty), the engine, the boundary, the
// exports on at its start and the program's grain settings.
TEST_F(ResearchFlow, TheRunRecordsItselfAsABatchRunDoes) {
  struct Case {
    const char* seed;
    const char* boundary;
    std::set<std::string, std::less<>> exports;
  };
  for (const Case& c : {Case{"", "clamped", {}}, Case{"77", "periodic", {"grains", "vtk"}}}) {
    prog.config.grainConnectivity = Connectivity::k26;
    std::filesystem::remove(dir.path() / kRunParamsFile);
    ControlTexts t = smallBox();
    t[2026] = c.seed;
    t[2015] = c.boundary;
    ScriptedDialogs d;
    d.then(kDlgResearch, kResearchRun, t).then(kDlgReview, kReviewNo);
    std::optional<RunParams> ran;
    std::optional<uint32_t> seed;
    RESEARCH(prog, d, [&](bool USEDEF, Program& p) {
      lockedRun(USEDEF, p);
      ran = p.params;
      seed = p.config.seed;
    }, kMemory, [&] { return c.exports; });
    ASSERT_TRUE(ran) << d.trace.back();
    ASSERT_TRUE(seed);
    if (*c.seed) {
      EXPECT_EQ(*seed, 77u);
    }
    const Boundary b = std::string_view(c.boundary) == "periodic" ? Boundary::kPeriodic : Boundary::kClamped;
    const ResearchRead read = readResearchRun(t, kMemory, prog.files.paths());
    ASSERT_TRUE(read.setUp) << read.problem;
    std::ifstream in(dir.path() / kRunParamsFile, std::ios::binary);
    ASSERT_TRUE(in) << "no run.params";
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    // The record a batch run of the same set-up writes, so that --params repeats it.
    RunConfig config = read.setUp->config;
    config.seed = seed;
    config.exports = c.exports;
    config.grainConnectivity = Connectivity::k26;
    config.reducedTemperature = 0.75;
    config.checkpointEvery = 4;  // a research run ends on a checkpoint
    EXPECT_NE(text.find("\n# kT/J = 0.75\n"), std::string::npos) << text;
    ASSERT_NE(text.find("\nDEFAULT=yes\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find("\nDEFAULT=") + 1), runRecordText(read.setUp->params, config));
    EXPECT_EQ(config.boundary, b);
    const ParamsFile f = parseParamsText(text);
    EXPECT_EQ(f.seed, seed);
    EXPECT_EQ(f.engine, "parallel");
    EXPECT_EQ(f.boundary, c.boundary);
    // The energy of every step from the start, as a batch run writes it.
    std::ifstream energy(dir.path() / "MC" / "energy.csv");
    std::string line;
    int rows = 0;
    ASSERT_TRUE(std::getline(energy, line));
    EXPECT_EQ(line, "step,energy");
    for (; std::getline(energy, line); ++rows) EXPECT_EQ(line.rfind(std::to_string(rows) + ",", 0), 0u) << line;
    EXPECT_EQ(rows, 5);  // steps 0 to 4
  }
}

TEST_F(ResearchFlow, ALockedRootStopsTheRunWithAMessage) {
  std::string error;
  const auto held = RootLock::acquire(prog.files.paths(), error);
  ASSERT_TRUE(held) << error;
  ScriptedDialogs d;
  d.then(kDlgResearch, kResearchRun, smallBox());
  RESEARCH(prog, d, lockedRun, kMemory);
  EXPECT_EQ(d.trace, (std::vector<std::string>{"D201", "MRun stopped"}));
  EXPECT_NE(d.messages[0].text.find("is in use by another run"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / kRunParamsFile));  // written under the lock only
  EXPECT_FALSE(prog.config.parallel());
}

}  // namespace
}  // namespace mc
