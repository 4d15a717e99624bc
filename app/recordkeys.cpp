/*
 * Keeps one table, kKeys, through which the settings pass in both directions: a row's arguments
 * function turns the text of a key into command-line arguments, and its write function turns a
 * configuration into that text. The record, the model text and the whole file all end in
 * runParamsText and differ in the rows they take and in the comment lines put with them. In the
 * arguments functions an empty list is a success that adds nothing, while nullopt is a refusal.
 */
#include "app/recordkeys.h"

#include <array>
#include <charconv>
#include <ctime>

#include "output/exporters.h"
#include "platform/textcase.h"

namespace mc {

namespace {

using Arguments = std::optional<std::vector<std::string>>;

// The value as the option's own argument: the option checks it as it checks its text.
template <const char* kOption>
Arguments asValue(std::string_view value, std::string&) {
  // No check here, so the reason for a bad value comes from the option's own parser and `rule`
  // stays untouched.
  return std::vector<std::string>{kOption, std::string(value)};
}

// These are named arrays because a string literal cannot be a template argument:
// asValue<kSeedOption> given "7" yields {"--seed", "7"}.
constexpr char kSeedOption[] = "--seed";
constexpr char kEngineOption[] = "--engine";
constexpr char kConnectivityOption[] = "--grain-connectivity";
constexpr char kOrientationsOption[] = "--orientations";
constexpr char kTextureOption[] = "--texture";
constexpr char kMinVolumeOption[] = "--grain-min-volume";
constexpr char kVtkFormatOption[] = "--vtk-format";
constexpr char kInitialOption[] = "--initial";

// Clamped has no option of its own, so it gives an empty list. The match is exact, letter case
// included.
Arguments boundaryArguments(std::string_view value, std::string& rule) {
  if (value == boundaryName(Boundary::kClamped)) return std::vector<std::string>{};
  if (value == boundaryName(Boundary::kPeriodic)) return std::vector<std::string>{"--periodic"};
  rule = "is not one of clamped, periodic";
  return std::nullopt;
}

// "none", or the export table's names joined by commas.
Arguments exportArguments(std::string_view value, std::string& rule) {
  std::vector<std::string> out;
  if (value == "none") return out;
  while (true) {
    // For "grains,vtk" the comma is at 6: the first name is looked up, seven characters are
    // dropped, and "vtk" is left. Then find gives npos, substr takes the whole rest, and the loop
    // returns after adding it.
    const auto comma = value.find(',');
    const ExportRow* row = exportRowNamed(value.substr(0, comma));
    if (!row) {
      std::string names;
      for (const ExportRow& r : exportRows()) names += std::string(names.empty() ? "" : ", ") + std::string(r.name);
      rule = "is not none or a list of " + names + " joined by commas";
      return std::nullopt;
    }
    out.emplace_back(row->option);
    if (comma == std::string_view::npos) return out;
    value.remove_prefix(comma + 1);
  }
}

Arguments checkpointArguments(std::string_view value, std::string&) {
  // Only the exact text "0" means no option; other text, even if it is not a number, goes on for
  // --checkpoint-every to judge.
  if (value == "0") return std::vector<std::string>{};
  return std::vector<std::string>{"--checkpoint-every", std::string(value)};
}

Arguments uncompressedArguments(std::string_view value, std::string& rule) {
  if (value == "no") return std::vector<std::string>{};
  if (value == "yes") return std::vector<std::string>{"--grains-uncompressed"};
  rule = "is not one of yes, no";
  return std::nullopt;
}

// Shared by the rows that write a line only when the grains export is on.
bool grains(const RunConfig& c) { return c.exports.contains("grains"); }

// "none", or the fraction and radius as --particles takes them.
Arguments particleArguments(std::string_view value, std::string&) {
  if (value == "none") return std::vector<std::string>{};
  return std::vector<std::string>{"--particles", std::string(value)};
}

// The first three file names, which no setting names, are those of the table the
// record started from: the built-in one (--default, the research run) sets them, the
// dialogs' texts leave them empty.
bool fromBuiltinTable(const RunParams& record) {
  RunParams table;
  loadBuiltinTable(table);
  // All three names must match; a single different one makes DEFAULT read "no".
  for (int slot = 1; slot <= 3; ++slot)
    if (record.fname(slot) != table.fname(slot)) return false;
  return true;
}

Arguments defaultArguments(std::string_view value, std::string& rule) {
  if (value == "no") return std::vector<std::string>{};
  if (value == "yes") return std::vector<std::string>{"--default"};
  rule = "is not one of yes, no";
  return std::nullopt;
}

// The order of the rows is the order of the lines written. A write function that returns nullopt
// leaves its line out. The last field counts only in rows whose compared flag is true, so the
// others leave it "".
constexpr auto kKeys = std::to_array<RecordKey>({
    {"DEFAULT", "--default", defaultArguments,
     [](const RunParams& r, const RunConfig&) { return std::optional<std::string>(fromBuiltinTable(r) ? "yes" : "no"); },
     false, ""},
    {kSeedKey, kSeedOption, asValue<kSeedOption>,
     [](const RunParams&, const RunConfig& c) { return c.seed ? std::optional(std::to_string(*c.seed)) : std::nullopt; }, false, ""},
    {kEngineKey, kEngineOption, asValue<kEngineOption>,
     [](const RunParams&, const RunConfig& c) { return std::optional(engineName(c.engine)); }, true, "exact"},
    {kBoundaryKey, "--periodic", boundaryArguments,
     [](const RunParams&, const RunConfig& c) { return std::optional<std::string>(boundaryName(c.boundary)); }, true, "clamped"},
    {"EXPORTS", "", exportArguments,
     [](const RunParams&, const RunConfig& c) {
       // The names follow the export table, not the order in which they were asked for, so the
       // same set gives the same text. An empty set becomes "none", which exportArguments reads
       // back as no options.
       std::string list;
       for (const ExportRow& row : exportRows())
         if (c.exports.contains(row.name)) list += (list.empty() ? "" : ",") + std::string(row.name);
       return std::optional(list.empty() ? std::string("none") : list);
     },
     false, ""},
    {"CHECKPOINT_EVERY", "--checkpoint-every", checkpointArguments,
     [](const RunParams&, const RunConfig& c) { return std::optional(std::to_string(c.checkpointEvery)); }, false, ""},
    // The grain analysis' settings go with its export.
    {"GRAIN_CONNECTIVITY", kConnectivityOption, asValue<kConnectivityOption>,
     [](const RunParams&, const RunConfig& c) {
       // Written as the enumerator's number. Without the grains export there is no line, and a
       // comparison then assumes 6.
       return grains(c) ? std::optional(std::to_string(static_cast<int>(c.grainConnectivity))) : std::nullopt;
     },
     true, "6"},
    {"GRAIN_MIN_VOLUME", kMinVolumeOption, asValue<kMinVolumeOption>,
     [](const RunParams&, const RunConfig& c) {
       return grains(c) ? std::optional(std::to_string(c.grainMinVolume)) : std::nullopt;
     },
     true, "1"},
    {"VTK_FORMAT", kVtkFormatOption, asValue<kVtkFormatOption>,
     [](const RunParams&, const RunConfig& c) {
       return c.exports.contains("vtk") ? std::optional<std::string>(c.vtkAscii ? "ascii" : "compressed")
                                        : std::nullopt;
     },
     false, ""},
    {"GRAINS_UNCOMPRESSED", "--grains-uncompressed", uncompressedArguments,
     [](const RunParams&, const RunConfig& c) {
       return grains(c) ? std::optional<std::string>(c.grainsUncompressed ? "yes" : "no") : std::nullopt;
     },
     false, ""},
    // The crystal model, on lines of its own only where it is not the classic circle
    // without particles, so that a classic run's record stays as it was.
    {"ORIENTATIONS", kOrientationsOption, asValue<kOrientationsOption>,
     [](const RunParams&, const RunConfig& c) {
       return c.crystals.crystalline() ? std::optional<std::string>(orientationModelName(c.crystals.model))
                                       : std::nullopt;
     },
     true, "circle"},
    {"TEXTURE", kTextureOption, asValue<kTextureOption>,
     [](const RunParams&, const RunConfig& c) {
       return c.crystals.crystalline() ? std::optional(textureText(c.crystals.texture)) : std::nullopt;
     },
     true, "random"},
    // The lattice file of the start; its SHA-256 goes in a comment line beside it.
    {"INITIAL", kInitialOption, asValue<kInitialOption>,
     [](const RunParams&, const RunConfig& c) {
       return c.initial.empty() ? std::nullopt : std::optional(c.initial);
     },
     false, ""},
    {"PARTICLES", "--particles", particleArguments,
     [](const RunParams&, const RunConfig& c) {
       // Tested apart from crystalline(), so a circle run with particles still records them.
       return c.crystals.particles.any() ? std::optional(particlesText(c.crystals.particles)) : std::nullopt;
     },
     true, "none"},
});

std::string timeText() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // gmtime_r fills the caller's own struct, where gmtime would use a static one shared between
  // threads.
  gmtime_r(&now, &utc);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return buf;
}

}  // namespace

std::span<const RecordKey> recordKeys() { return kKeys; }

const RecordKey* recordKeyNamed(std::string_view name) {
  // The key is raised to upper case but the table's names are not, so a new row needs an
  // upper-case name or it is never found.
  const std::string key = upperCase(trimSpace(name));
  for (const RecordKey& k : kKeys)
    if (k.name == key) return &k;
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> recordKeyLines(const RunParams& record, const RunConfig& config) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const RecordKey& k : kKeys)
    if (std::optional<std::string> v = k.write(record, config)) out.emplace_back(std::string(k.name), std::move(*v));
  return out;
}

std::string runRecordText(const RunParams& record, const RunConfig& config) {
  return runParamsText(record, recordKeyLines(record, config));
}

std::string runModelText(const RunParams& record, const RunConfig& config) {
  std::vector<std::pair<std::string, std::string>> keys;
  // The seed is not compared, since the replicas of an ensemble differ in it, but it does shape
  // the results and so is let in by name. Two runs that differ only in CHECKPOINT_EVERY give the
  // same text.
  for (const RecordKey& k : kKeys)
    if (k.compared || k.name == kSeedKey)
      if (std::optional<std::string> v = k.write(record, config)) keys.emplace_back(std::string(k.name), std::move(*v));
  return runParamsText(record, keys);
}

std::string runRecordFile(const RunParams& record, const RunConfig& config) {
  std::string comments = "# mcgrain run parameters (read back with --params)\n"
                         "# mcgrain " MCGRAIN_VERSION "\n"
                         "# written " + timeText() + "\n";
  // The temperature as it was given; TEMPK, derived from it, is the setting.
  if (config.reducedTemperature) {
    char buf[32];
    // to_chars writes the shortest text that reads back as the same number, whatever the locale.
    // It adds no terminating zero, so the end comes from r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, *config.reducedTemperature);
    comments += std::string(kReducedTemperatureComment) + std::string(buf, r.ptr) + "\n";
  }
  return runParamsText(record, recordKeyLines(record, config), comments);
}

ParamComparison recordComparison() {
  ParamComparison c;
  for (const RecordKey& k : kKeys) {
    // A row goes into `ignored` or, if it is compared and has a default, into `absentAs`. So a
    // record without a PARTICLES line agrees with one that says "none".
    if (!k.compared) c.ignored.emplace(k.name);
    else if (!k.absentAs.empty()) c.absentAs.emplace(std::string(k.name), std::string(k.absentAs));
  }
  return c;
}

}  // namespace mc
