// The ensemble statistics on hand-made replicas: means and standard errors worked out
// by hand, the exponent fit, the 3-D grain tables keyed by their headers, and the
// refusals when replicas do not match.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ensemble/buildensemble.h"

namespace mc {
namespace {

// Replica r (0, 1, 2) grows as DAVG = c t^n with c = 10, 12, 14 and n = 0.4, 0.5, 0.6
// over four steps; successes 3, 6, 9 at every step; two output steps (2 and 4) whose
// class j holds r + j (D/Davg) or 2 r + j (sides), perimeter 1, 2, 4.
std::vector<ReplicaData> threeReplicas() {
  std::vector<ReplicaData> reps(3);
  const double c[] = {10, 12, 14}, n[] = {0.4, 0.5, 0.6}, perim[] = {1, 2, 4};
  for (int r = 0; r < 3; ++r) {
    ReplicaData& d = reps[r];
    d.name = "folder/replica-00" + std::to_string(r + 1);
    d.label = "replica-00" + std::to_string(r + 1);
    d.seed = 40u + r;
    for (int t = 1; t <= 4; ++t) d.growth.push_back({t, c[r] * std::pow(t, n[r]), 3.0 * (r + 1)});
    for (int s : {2, 4}) {
      OutputRecord o;
      o.MCSTEP = s;
      for (int j = 0; j < 17; ++j) o.sizeFreq[j] = r + j;
      for (int j = 0; j < 14; ++j) o.sideFreq[j] = 2 * r + j;
      o.perimeter = perim[r] * s;
      d.outputs.push_back(o);
    }
  }
  return reps;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

const std::string& file(const Ensemble& e, const std::string& name) {
  for (const auto& [n, text] : e.files)
    if (n == name) return text;
  static const std::string none;
  ADD_FAILURE() << "no file " << name;
  return none;
}

Ensemble build(const std::vector<ReplicaData>& reps, std::optional<FitWindow> w = std::nullopt) {
  auto e = buildEnsemble(reps, w);
  if (auto* msg = std::get_if<std::string>(&e)) {
    ADD_FAILURE() << *msg;
    return {};
  }
  return std::get<Ensemble>(e);
}

TEST(BuildEnsemble, MeansAndStandardErrorsByHand) {
  const Ensemble e = build(threeReplicas());
  // Step 1: DAVG 10, 12, 14: mean 12, sd 2, se 2 / sqrt 3; successes 3, 6, 9: se 3 / sqrt 3.
  const auto growth = lines(file(e, "growth.csv"));
  ASSERT_EQ(growth.size(), 5u);
  EXPECT_EQ(growth[0], "step,replicas,davg_mean,davg_se,success_mean,success_se");
  EXPECT_EQ(growth[1], "1,3,12,1.15470054,6,1.73205081");
  ASSERT_EQ(e.growth.size(), 4u);
  const double d4[] = {10 * std::pow(4, 0.4), 12 * std::pow(4, 0.5), 14 * std::pow(4, 0.6)};
  const double m4 = (d4[0] + d4[1] + d4[2]) / 3;
  double ss = 0;
  for (double d : d4) ss += (d - m4) * (d - m4);
  EXPECT_NEAR(e.growth[3].davg.mean, m4, 1e-12);
  EXPECT_NEAR(e.growth[3].davg.se, std::sqrt(ss / 2) / std::sqrt(3.0), 1e-12);

  // Exact power laws: the fits give n exactly, with no scatter about the line; the
  // ensemble n is 0.5 with standard error 0.1 / sqrt 3. Default window: steps 2..4.
  const auto exponent = lines(file(e, "exponent.csv"));
  ASSERT_EQ(exponent.size(), 5u);
  EXPECT_EQ(exponent[0], "replica,seed,n,n_se,fit_first,fit_last");
  EXPECT_EQ(exponent[1].substr(0, 16), "replica-001,40,0");
  EXPECT_EQ(exponent[4], "ensemble,,0.5,0.0577350269,2,4");
  EXPECT_NEAR(e.n.mean, 0.5, 1e-12);
  EXPECT_EQ(e.window.first, 2);
  EXPECT_EQ(e.window.last, 4);

  // Class j of D/Davg holds 0 + j, 1 + j, 2 + j: mean j + 1, se 1 / sqrt 3; sides
  // 2 r + j: mean j + 2, se 2 / sqrt 3; perimeter 2, 4, 8 at step 2 and 4, 8, 16 at step 4.
  const auto dist = lines(file(e, "distributions.csv"));
  ASSERT_EQ(dist.size(), 1u + 2 * (17 + 14 + 1));
  EXPECT_EQ(dist[0], "step,quantity,class,replicas,mean,se");
  EXPECT_EQ(dist[1], "2,d_over_davg,0.2,3,1,0.577350269");
  EXPECT_EQ(dist[17], "2,d_over_davg,3.4,3,17,0.577350269");
  EXPECT_EQ(dist[18], "2,sides,0,3,2,1.15470054");
  EXPECT_EQ(dist[31], "2,sides,13,3,15,1.15470054");
  EXPECT_EQ(dist[32], "2,perimeter,,3,4.66666667,1.76383421");
  EXPECT_EQ(dist.back(), "4,perimeter,,3,9.33333333,3.52766841");
  EXPECT_EQ(e.files.size(), 3u);  // no 3-D grain statistics in these replicas
}

TEST(BuildEnsemble, FitWindowAndOneReplica) {
  auto reps = threeReplicas();
  // Replica 2 bends after step 2: over 1..2 it is the clean power law, over 1..4 it is not.
  reps[1].growth[2].DAVG *= 1.3;
  const Ensemble narrow = build(reps, FitWindow{1, 2});
  EXPECT_NEAR(narrow.n.mean, 0.5, 1e-12);
  const Ensemble wide = build(reps, FitWindow{1, 4});
  EXPECT_GT(std::fabs(wide.n.mean - 0.5), 0.01);
  const auto rows = lines(file(wide, "exponent.csv"));
  EXPECT_NE(rows[2].find(",1,4"), std::string::npos) << rows[2];

  // One replica: the mean is its value, the standard error is not defined.
  const std::vector<ReplicaData> one{threeReplicas()[0]};
  const Ensemble single = build(one);
  EXPECT_EQ(lines(file(single, "growth.csv"))[1], "1,1,10,nan,3,nan");

  auto bad = buildEnsemble(threeReplicas(), FitWindow{3, 9});
  ASSERT_TRUE(std::holds_alternative<std::string>(bad));
  EXPECT_EQ(std::get<std::string>(bad),
            "the fit window 3:9 does not lie within the steps 1..4 of the replicas");
}

TEST(BuildEnsemble, RefusesReplicasThatDoNotMatch) {
  struct Case {
    const char* what;
    void (*spoil)(std::vector<ReplicaData>&);
    const char* message;
  };
  const Case cases[] = {
      {"a step short", [](std::vector<ReplicaData>& r) { r[2].growth.pop_back(); },
       "replica folder/replica-003 has steps 1..3, replica folder/replica-001 has steps 1..4"},
      {"an output step short", [](std::vector<ReplicaData>& r) { r[1].outputs.pop_back(); },
       "replica folder/replica-002 has 1 output steps, replica folder/replica-001 has 2"},
      {"grain statistics in one only",
       [](std::vector<ReplicaData>& r) { r[0].grainSummary = KeyedTable{{"step"}, {"grains"}, {}}; },
       "replica folder/replica-002 has no 3-D grain statistics, replica folder/replica-001 has"},
  };
  for (const Case& c : cases) {
    auto reps = threeReplicas();
    c.spoil(reps);
    auto e = buildEnsemble(reps);
    ASSERT_TRUE(std::holds_alternative<std::string>(e)) << c.what;
    EXPECT_EQ(std::get<std::string>(e), c.message) << c.what;
  }
}

// The grain tables are averaged column by column under their own header line; the
// key columns of a distribution row (those before its first count) stay as they are.
TEST(BuildEnsemble, GrainTablesKeyedOnTheirHeaders) {
  auto reps = threeReplicas();
  for (int r = 0; r < 3; ++r) {
    // vnm_k is left empty at the first output step, and at step 4 by replica 1.
    const double nan = std::nan("");
    KeyedTable s{{"step"}, {"grains", "mean_faces", "vnm_k"}, {}};
    s.rows.push_back({{"2"}, {100.0 + r, 13.0 + r, nan}});
    s.rows.push_back({{"4"}, {50.0 + 2 * r, 13.5, r == 1 ? nan : 0.5 * r}});
    reps[r].grainSummary = s;
    for (int step : {2, 4}) {
      KeyedTable d{{"distribution", "class_low", "class_high"}, {"count", "frequency", "hillert"}, {}};
      d.rows.push_back({{"radius", "0.1", "0.2"}, {1.0 * r, 0.1 * r, 0.25}});
      d.rows.push_back({{"faces", "60", ""}, {3.0 * r + step, 0.2, std::nan("")}});
      reps[r].grainDistributions.push_back({step, d});
    }
  }
  const Ensemble e = build(reps);
  const auto summary = lines(file(e, "grains_summary.csv"));
  ASSERT_EQ(summary.size(), 3u);
  EXPECT_EQ(summary[0],
            "step,replicas,grains_mean,grains_se,mean_faces_mean,mean_faces_se,vnm_k_mean,vnm_k_se");
  EXPECT_EQ(summary[1], "2,3,101,0.577350269,14,0.577350269,,");
  EXPECT_EQ(summary[2], "4,3,52,1.15470054,13.5,0,0.5,0.5");
  const auto dist = lines(file(e, "grains_distributions.csv"));
  ASSERT_EQ(dist.size(), 5u);
  EXPECT_EQ(dist[0],
            "step,distribution,class_low,class_high,replicas,count_mean,count_se,frequency_mean,"
            "frequency_se,hillert_mean,hillert_se");
  EXPECT_EQ(dist[1], "2,radius,0.1,0.2,3,1,0.577350269,0.1,0.0577350269,0.25,0");
  EXPECT_EQ(dist[4], "4,faces,60,,3,7,1.73205081,0.2,0,,");

  // A row key that differs is refused, naming the step and the row.
  reps[2].grainDistributions[1].table.rows[1].key[1] = "59";
  auto bad = buildEnsemble(reps);
  ASSERT_TRUE(std::holds_alternative<std::string>(bad));
  EXPECT_EQ(std::get<std::string>(bad),
            "the grain distributions of step 4 of folder/replica-001 and folder/replica-003 differ: "
            "different rows (row 2)");
}

}  // namespace
}  // namespace mc
