// The parameter record of a run as the text of its "run.params" file: NAME=VALUE lines
// in the --params format, so that --params FILE reads the same record back (reals in
// the shortest form that reads back to the same 32-bit value), with the run's seed on a
// comment line. The merge compares two such files setting by setting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/boundary.h"
#include "model/runparams.h"

namespace mc {

inline constexpr const char* kRunParamsFile = "run.params";

// `engine` is "exact" or "parallel"; `kT`, the kT/J the run was asked for, goes on a
// comment line after the seed's.
std::string runParamsText(const RunParams& p, std::optional<uint32_t> seed,
                          std::string_view engine = "exact",
                          Boundary boundary = Boundary::kClamped,
                          std::optional<double> kT = std::nullopt);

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
  std::vector<std::pair<std::string, std::string>> settings;  // in file order
  std::optional<uint32_t> seed;
  // From the comment lines; a file without them is of an exact run on the clamped box.
  std::string engine = "exact";
  std::string boundary = "clamped";
  std::optional<double> kT;  // the kT/J the run was given, when it was
};

// Reads NAME=VALUE lines ('#' starts a comment) and the seed comment; lines that are
// not settings are skipped here (--params itself refuses them).
ParamsFile parseParamsText(std::string_view text);

// The name of the first setting whose value differs between the two (or that only one
// of them has), and both values ("" for a missing one); nothing when they agree. The
// engine and the boundary come first, named "engine" and "boundary".
struct ParamDifference {
  std::string name, first, second;
};
std::optional<ParamDifference> firstDifference(const ParamsFile& a, const ParamsFile& b);

// The value of a setting (any letter case of the name), or nothing.
std::optional<std::string> settingValue(const ParamsFile& f, std::string_view name);

}  // namespace mc
