// The settings of a run given by keyword from Python, turned into the command line's
// options: record fields (nx, tempk, ...) become --set NAME=VALUE, kT, engine, initial,
// periodic, threads and seed their options. The command line then checks them, so a refused
// value is worded as the command line words it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/options.h"

namespace mc::py {

// What a keyword stands for.
enum class KeywordKind {
  kNone,     // no setting of this call
  kRecord,   // a field of the parameter record, as --set
  kOption,   // an option of the run (engine, periodic, threads, seed, ...)
  kFlag,     // an option without a value (periodic, vtk, ...): true or false
};

// Which keywords a call accepts: a Simulation steps on demand, so the record fields of
// a whole run (steps, output interval, planes, file names) and the exports are the
// batch run's alone.
enum class KeywordSet { kSimulation, kBatch };

KeywordKind keywordKind(std::string_view keyword, KeywordSet set);

// The keywords of a set, in the order help texts list them.
std::vector<std::string> keywords(KeywordSet set);

// One keyword's value as text (a number as Python writes it, a flag as "1" or "0").
struct Keyword {
  std::string name;
  std::string text;
};

// The options of a headless run of the built-in table (as --batch --default) with the
// keywords on top. Nothing, with the command line's one-line message in `error`, when
// the command line would refuse them. Every keyword must be one of `set`.
std::optional<Options> optionsFromKeywords(const std::vector<Keyword>& given, KeywordSet set,
                                           std::string& error);

}  // namespace mc::py
