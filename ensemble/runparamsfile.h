// The parameter record of a run as the text of its "run.params" file: NAME=VALUE lines
// in the --params format, so that --params FILE reads the same record back (reals in
// the shortest form that reads back to the same 32-bit value), after the keys of the
// run's configuration (SEED, ENGINE, BOUNDARY, ...) and comment lines. The merge
// compares two such files setting by setting; files of older versions, with the seed,
// engine and boundary on comment lines, read as before.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/boundary.h"
#include "model/runparams.h"

namespace mc {

inline constexpr const char* kRunParamsFile = "run.params";

// The keys that the merge reads as the seed, the engine and the boundary.
inline constexpr std::string_view kSeedKey = "SEED";
inline constexpr std::string_view kEngineKey = "ENGINE";
inline constexpr std::string_view kBoundaryKey = "BOUNDARY";
// The comment line of the kT/J a run was given (its TEMPK, derived from it, is a
// setting); a continued run takes it from there.
inline constexpr std::string_view kReducedTemperatureComment = "# kT/J = ";

// The file's text: `comments` as they are (lines starting with '#'), then `keys` as
// NAME=VALUE lines in their order, then the record's 13 parameters, six planes and
// the file names it holds.
std::string runParamsText(const RunParams& p,
                          const std::vector<std::pair<std::string, std::string>>& keys,
                          std::string_view comments = {});

// A file name as the value of its run.params line: as it is, or, when it holds '#' or
// '"', between double quotes with every '"' in it doubled, so that it reads back as
// itself.
std::string paramsFileValue(std::string_view name);

// The setting of one line of a parameter file, as NAME=VALUE with blanks around it
// trimmed: a value in double quotes is taken as written between them ('#' kept, a
// doubled '"' as one), then blanks and a comment may follow; otherwise '#' starts a
// comment. "" for a line without a setting.
std::string paramsLineSetting(std::string_view line);

struct ParamsFile {
  // In file order, without the seed, engine and boundary.
  std::vector<std::pair<std::string, std::string>> settings;
  std::optional<uint32_t> seed;
  // From their keys or, in older files, comment lines; a file without them is of an
  // exact run on the clamped box.
  std::string engine = "exact";
  std::string boundary = "clamped";
  std::optional<double> kT;  // the kT/J the run was given, when it was
};

// Reads NAME=VALUE lines ('#' starts a comment) and the seed, engine and boundary;
// lines that are not settings are skipped here (--params itself refuses them).
ParamsFile parseParamsText(std::string_view text);

// What a merge compares besides the engine and the boundary: every setting but those
// `ignored` (names in upper case), a missing one taken as its value in `absentAs` when
// it has one there (a file of an older version that lacks the key).
struct ParamComparison {
  std::set<std::string, std::less<>> ignored;
  std::map<std::string, std::string, std::less<>> absentAs;
};

// The name of the first setting whose value differs between the two (or that only one
// of them has), and both values ("" for a missing one); nothing when they agree. The
// engine and the boundary come first, named "engine" and "boundary".
struct ParamDifference {
  std::string name, first, second;
};
std::optional<ParamDifference> firstDifference(const ParamsFile& a, const ParamsFile& b,
                                               const ParamComparison& compare = {});

// The value of a setting (any letter case of the name), or nothing.
std::optional<std::string> settingValue(const ParamsFile& f, std::string_view name);

}  // namespace mc
