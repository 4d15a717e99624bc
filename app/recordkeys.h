// The run's settings beside its parameter record as keys of run.params, one row each:
// the key, the option it stands for, how --params turns its value into that option's
// arguments, and how a run's configuration writes it. A new setting is one row here.
// Invariant: what a row writes for a configuration reads back, through its arguments,
// into the same configuration, so that --params A/run.params repeats run A.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ensemble/runparamsfile.h"
#include "model/runconfig.h"
#include "model/runparams.h"

namespace mc {

struct RecordKey {
  std::string_view name;  // as written ("SEED"); read in any letter case
  // The option the key stands for: given on the command line, it counts and the key is
  // passed over ("" for one that only adds, as the exports do).
  std::string_view option;
  // The command-line arguments that set what `value` says ({"--seed", "7"}; none for
  // the default), or nothing, with the rule the value breaks in `rule`.
  std::optional<std::vector<std::string>> (*arguments)(std::string_view value, std::string& rule);
  // The value for a run of this record and configuration; nothing: no line.
  std::optional<std::string> (*write)(const RunParams& record, const RunConfig& config);
  // A merge refuses replicas that differ in it (a setting of the model, not of how
  // the run was carried out); a file without the key is taken to hold `absentAs`.
  bool compared;
  std::string_view absentAs;
};

std::span<const RecordKey> recordKeys();

// The row of a key in any letter case; nothing when it is none of them.
const RecordKey* recordKeyNamed(std::string_view name);

// The keys of a run of this record and configuration, in the table's order.
std::vector<std::pair<std::string, std::string>> recordKeyLines(const RunParams& record,
                                                                const RunConfig& config);

// The run's record as run.params holds it without its comment lines (the version and
// the time): what repeats the run and what its identity is made from.
std::string runRecordText(const RunParams& record, const RunConfig& config);

// The part of runRecordText that decides the run's results: the seed and the keys a
// merge compares, with the record; the run's identity is made from it.
std::string runModelText(const RunParams& record, const RunConfig& config);

// The whole file: a heading, "# mcgrain VERSION", the time it was written (UTC) and,
// when the run was given it, its kT/J as comment lines, then runRecordText.
std::string runRecordFile(const RunParams& record, const RunConfig& config);

// What a merge compares, from the table.
ParamComparison recordComparison();

}  // namespace mc
