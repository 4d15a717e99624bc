/*
 * Averages the replicas' grain tables cell by cell and writes them under one header. Key texts are
 * copied from the first replica and each value column becomes a mean and an error column. Both
 * writers share appendHeader and appendRows, which must agree on whether a step column leads the
 * row.
 */
#include <cmath>

#include "ensemble/ensembletables.h"
#include "ensemble/csvtext.h"

namespace mc {

namespace {

// withStep adds a leading step column for tables whose keys do not hold the step themselves.
void appendHeader(std::string& out, const KeyedTable& t, bool withStep) {
  bool first = true;
  auto sep = [&] {
    if (!first) out += ',';
    first = false;
  };
  if (withStep) {
    sep();
    out += "step";
  }
  for (const auto& k : t.keyColumns) {
    sep();
    out += k;
  }
  sep();
  out += "replicas";
  for (const auto& c : t.valueColumns) out += ',' + c + "_mean," + c + "_se";
  out += '\n';
}

// One output row per row of the tables, which share their keys row by row.
void appendRows(std::string& out, const std::vector<const KeyedTable*>& tables, const std::string& step) {
  std::vector<double> v;
  v.reserve(tables.size());
  const KeyedTable& t0 = *tables[0];
  for (std::size_t i = 0; i < t0.rows.size(); ++i) {
    // An empty step means no leading field, so the first key must not be preceded by a comma.
    bool first = step.empty();
    out += step;
    for (const auto& k : t0.rows[i].key) {
      if (!first) out += ',';
      first = false;
      appendField(out, k);
    }
    if (!first) out += ',';
    out += std::to_string(tables.size());
    for (std::size_t c = 0; c < t0.valueColumns.size(); ++c) {
      // A value a replica left empty (a fit without data, say) is left out; with none
      // left the fields stay empty too.
      v.clear();
      // Values 4, NaN and 6 give mean 5 and error 1 from two values, while the replicas column
      // still says 3. A single remaining value gets the error "nan".
      for (const KeyedTable* t : tables)
        if (const double x = t->rows[i].values[c]; !std::isnan(x)) v.push_back(x);
      out += ',';
      if (v.empty()) {
        // With the comma already written, this keeps two empty fields, so later columns stay
        // aligned.
        out += ',';
        continue;
      }
      const MeanSe m = meanAndSe(v);
      appendNumber(out, m.mean);
      out += ',';
      appendNumber(out, m.se);
    }
    out += '\n';
  }
}

}  // namespace

std::string grainSummaryTable(std::span<const ReplicaData> replicas) {
  std::string out;
  if (replicas.empty() || !replicas[0].grainSummary) return out;
  std::vector<const KeyedTable*> tables;
  // The pointers refer into the caller's replicas, so no table is copied.
  for (const auto& r : replicas) tables.push_back(&*r.grainSummary);
  appendHeader(out, *tables[0], false);
  // The summary is keyed by step already, hence the empty step text.
  appendRows(out, tables, "");
  return out;
}

std::string grainDistributionTable(std::span<const ReplicaData> replicas) {
  std::string out;
  if (replicas.empty() || replicas[0].grainDistributions.empty()) return out;
  // The header is written once, from the first distribution, and serves the rows of all steps.
  appendHeader(out, replicas[0].grainDistributions[0].table, true);
  std::vector<const KeyedTable*> tables(replicas.size());
  for (std::size_t d = 0; d < replicas[0].grainDistributions.size(); ++d) {
    for (std::size_t r = 0; r < replicas.size(); ++r) tables[r] = &replicas[r].grainDistributions[d].table;
    appendRows(out, tables, std::to_string(replicas[0].grainDistributions[d].MCSTEP));
  }
  return out;
}

}  // namespace mc
