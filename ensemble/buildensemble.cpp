/*
 * Merges replica runs into one set of CSV texts and the figures of a fitted line. It first checks
 * each replica against the first one, then fits a growth exponent per replica and averages these,
 * and only then calls the table writers. That order matters, because the writers index all
 * replicas by the first one's row numbers without checking sizes. An error text takes the place of
 * the whole result, so a caller never receives a partly filled Ensemble.
 */
#include "ensemble/buildensemble.h"

#include <cmath>

#include "ensemble/ensembletables.h"

namespace mc {

namespace {

std::string stepsText(const std::vector<GrowthRecord>& g) {
  if (g.empty()) return "no steps";
  return "steps " + std::to_string(g.front().MCSTEP) + ".." + std::to_string(g.back().MCSTEP);
}

bool sameSteps(const std::vector<GrowthRecord>& a, const std::vector<GrowthRecord>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].MCSTEP != b[i].MCSTEP) return false;
  return true;
}

// Comparing the step numbers is enough here, since the class counts have fixed array sizes in
// OutputRecord.
bool sameOutputs(const std::vector<OutputRecord>& a, const std::vector<OutputRecord>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].MCSTEP != b[i].MCSTEP) return false;
  return true;
}

// "" when the tables have the same columns and the same row keys in the same order.
std::string compareTables(const KeyedTable& a, const KeyedTable& b) {
  // Columns are compared first because values are later averaged by column number, not by name.
  if (a.keyColumns != b.keyColumns || a.valueColumns != b.valueColumns) return "different columns";
  if (a.rows.size() != b.rows.size())
    return std::to_string(b.rows.size()) + " rows against " + std::to_string(a.rows.size());
  // Row numbers in the message start at 1 and do not count the header line.
  for (std::size_t i = 0; i < a.rows.size(); ++i)
    if (a.rows[i].key != b.rows[i].key) return "different rows (row " + std::to_string(i + 1) + ")";
  return {};
}

// Returns "" when the grain tables of both replicas can be averaged row by row, otherwise the
// first difference found.
std::string checkGrainTables(const ReplicaData& a, const ReplicaData& b) {
  if (a.grainSummary.has_value() != b.grainSummary.has_value())
    return "replica " + (a.grainSummary ? b.name : a.name) +
           " has no 3-D grain statistics, replica " + (a.grainSummary ? a.name : b.name) + " has";
  // Both replicas have a summary or neither has one by now, so testing one of them is enough
  // before dereferencing both.
  if (a.grainSummary)
    if (std::string e = compareTables(*a.grainSummary, *b.grainSummary); !e.empty())
      return "the grain summaries of " + a.name + " and " + b.name + " differ: " + e;
  if (a.grainDistributions.size() != b.grainDistributions.size())
    return "replica " + b.name + " has " + std::to_string(b.grainDistributions.size()) +
           " grain distribution files, replica " + a.name + " has " +
           std::to_string(a.grainDistributions.size());
  // Distributions are paired by position, so both replicas must hold them in the same step order.
  for (std::size_t d = 0; d < a.grainDistributions.size(); ++d) {
    const auto& da = a.grainDistributions[d];
    const auto& db = b.grainDistributions[d];
    if (da.MCSTEP != db.MCSTEP)
      return "the grain distributions of " + a.name + " and " + b.name + " are of different steps";
    if (std::string e = compareTables(da.table, db.table); !e.empty())
      return "the grain distributions of step " + std::to_string(da.MCSTEP) + " of " + a.name +
             " and " + b.name + " differ: " + e;
  }
  return {};
}

}  // namespace

std::variant<Ensemble, std::string> buildEnsemble(std::span<const ReplicaData> replicas,
                                                  std::optional<FitWindow> window) {
  if (replicas.empty()) return std::string("no replicas to merge");
  const ReplicaData& first = replicas[0];
  if (first.growth.size() < 2) return "replica " + first.name + " has fewer than two steps";
  // Checking each replica against the first suffices, since equality with it carries over to every
  // pair.
  for (const auto& r : replicas.subspan(1)) {
    if (!sameSteps(first.growth, r.growth))
      return "replica " + r.name + " has " + stepsText(r.growth) + ", replica " + first.name +
             " has " + stepsText(first.growth);
    if (!sameOutputs(first.outputs, r.outputs))
      return "replica " + r.name + " has " + std::to_string(r.outputs.size()) +
             " output steps, replica " + first.name + " has " + std::to_string(first.outputs.size());
    if (std::string e = checkGrainTables(first, r); !e.empty()) return e;
  }

  const int32_t lastStep = first.growth.back().MCSTEP;
  const FitWindow w = window.value_or(laterHalf(lastStep));
  // A window of a single step is refused too, as no slope can be drawn through it. For a last step
  // of 100 the default is 50..100.
  if (w.first < 1 || w.last > lastStep || w.first >= w.last)
    return "the fit window " + std::to_string(w.first) + ":" + std::to_string(w.last) +
           " does not lie within the steps 1.." + std::to_string(lastStep) + " of the replicas";

  Ensemble e;
  e.window = w;
  e.replicas = static_cast<int32_t>(replicas.size());
  std::vector<ExponentFit> fits;
  std::vector<double> ns;
  for (const auto& r : replicas) {
    // A window within range can still fail here, when fewer than two of its recorded steps have a
    // positive DAVG.
    const auto fit = fitExponent(r.growth, w);
    if (!fit)
      return "replica " + r.name + ": no growth exponent over steps " + std::to_string(w.first) +
             ".." + std::to_string(w.last);
    fits.push_back(*fit);
    ns.push_back(fit->n);
  }
  // The error of e.n comes from the scatter between replicas; the standard errors of the single
  // fits do not enter it.
  e.n = meanAndSe(ns);

  e.files.emplace_back("growth.csv", growthTable(replicas, e.growth));
  e.files.emplace_back("exponent.csv", exponentTable(replicas, fits, e.n, w));
  e.files.emplace_back("distributions.csv", distributionTable(replicas));
  // The first replica speaks for all here, because checkGrainTables has matched the presence and
  // number of their grain tables.
  if (first.grainSummary) e.files.emplace_back("grains_summary.csv", grainSummaryTable(replicas));
  if (!first.grainDistributions.empty())
    e.files.emplace_back("grains_distributions.csv", grainDistributionTable(replicas));

  // The line of slope n through the mean curve over the window, for the picture.
  double sum = 0;
  int m = 0;
  for (const auto& p : e.growth)
    if (p.MCSTEP >= w.first && p.MCSTEP <= w.last && p.davg.mean > 0) {
      // With the slope held at n, the best offset is the mean of ln D - n ln t. For n = 0.5, a
      // point D = 20 at step 100 gives 2.996 - 2.303 = 0.693, that is D = 2 t^0.5.
      sum += std::log(p.davg.mean) - e.n.mean * std::log(static_cast<double>(p.MCSTEP));
      ++m;
    }
  e.logC = m > 0 ? sum / m : 0.0;
  return e;
}

}  // namespace mc
