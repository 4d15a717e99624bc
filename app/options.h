// Command-line options of mcgrain, shared by the batch run and the desktop program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checkpoint/checkpoint.h"
#include "model/runconfig.h"
#include "model/runparams.h"

namespace mc {

// The engine of a run: EngineKind (exact or parallel), as the checkpoints name it.

struct Options {
  bool batch = false;       // --batch: one run without windows
  bool useDefault = false;  // --default: "Run Default" instead of "Run Code"
  bool help = false;        // --help, -h
  bool version = false;     // --version, -V
  bool quiet = false;       // --quiet: no progress line on standard error
  // The exports asked for, by the names of their rows in the export table (--images:
  // "images", PNG pictures of the sections and the plots; --vtk: "vtk", the lattice as
  // VTK image data; --grains: "grains", the 3-D grain statistics; each at every output step).
  std::set<std::string, std::less<>> exports;
  int grainConnectivity = 6;  // --grain-connectivity 6|18|26: neighbours joining a grain
  bool grainConnectivityGiven = false;  // --grain-connectivity was on the command line
  std::optional<int32_t> grainMinVolume;  // --grain-min-volume V: V >= 1
  bool grainsUncompressed = false;  // --grains-uncompressed: no grains_NNNN.csv.gz
  bool vtkAscii = false;        // --vtk-format ascii: the lattice files as Int32 text
  bool vtkFormatGiven = false;  // --vtk-format was on the command line
  std::filesystem::path root = ".";  // --root DIR: stands for the drive and working folder
  std::optional<uint32_t> seed;      // --seed N: reproducible run
  EngineKind engine = EngineKind::kExact;  // --engine exact|parallel
  bool engineGiven = false;          // --engine was on the command line
  std::optional<int> threads;        // --threads N (parallel engine; default every core)
  bool periodic = false;             // --periodic: periodic box (parallel engine)
  std::optional<int32_t> checkpointEvery;        // --checkpoint-every K: K >= 1
  std::optional<std::filesystem::path> restart;  // --restart FILE: continue a checkpoint
  // --initial FILE[:ARRAY]: a lattice file (VTK image data) as the initial structure.
  std::optional<std::string> initial;
  // --analyse FILE...: lattice files (FILE[:ARRAY], or checkpoints) analysed in order,
  // each as an output step, without simulating.
  std::vector<std::string> analyse;
  // --set NAME=VALUE and the lines of --params FILE, in the order given.
  std::vector<std::pair<std::string, std::string>> settings;
  bool setGiven = false;     // --set was on the command line
  // --kT VALUE: the temperature as kT/J (J the energy of one unlike bond); the run's
  // TEMPK is derived from it. Never with a TEMPK setting.
  std::optional<double> kT;
  bool paramsGiven = false;  // --params was on the command line
  // The run's settings among the lines of the --params files (SEED=..., the keys of
  // the record's table, app/recordkeys.h), each with its file: read as the options they
  // stand for unless the command line gives those.
  struct FileKey {
    std::string file, name, value;
  };
  std::vector<FileKey> fileKeys;
  std::set<std::string, std::less<>> optionsGiven;  // each option on the command line, as typed
  // Ensembles: --replicas N runs N replicas, --jobs J at a time; --merge DIR... builds
  // the ensemble files of replica folders made elsewhere; --fit-steps A:B is the window
  // of the growth exponent fit.
  std::optional<int32_t> replicas;
  std::optional<int32_t> jobs;
  std::vector<std::filesystem::path> merge;
  bool mergeGiven = false;
  bool completeOnly = false;  // --complete-only: a merge leaves out incomplete replicas
  std::optional<std::pair<int32_t, int32_t>> fitSteps;
  bool rootGiven = false;
};

// Parses the arguments (argv[0] is the program); the run's settings in --params files
// count as their options where the command line gives none of its own. On a bad
// argument, or keys that contradict each other or the command line, returns nothing
// and sets `error` to a one-line message.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error);

std::string usageText();

// "" when the options suit the desktop program; otherwise why not (one line).
std::string desktopOptionError(const Options& o);

// A setting that cannot be applied: a one-line message naming the setting and its
// text; `unknownName` when the name is none of the record's.
struct SettingError {
  std::string message;
  bool unknownName = false;
  explicit operator bool() const { return !message.empty(); }
};

// Applies one NAME=VALUE setting to the record: NAME is one of NX NY NZ NQ NITER NNEIGH
// TEMPK DX NOUTPUT GAMMA ZCOORD ATOMSPA MISPAR, IPLANE1..IPLANE6 or FNAME4..FNAME16 (any
// letter case); VALUE is read as the dialogs read their texts. A file name that would
// lead outside the root is refused here.
SettingError applySetting(RunParams& p, const std::string& name, const std::string& value);

// Sets TEMPK so that the record runs at kT/J = kT (with its GAMMA, ZCOORD, ATOMSPA);
// "" or a one-line message naming --kT when no temperature gives it.
std::string applyReducedTemperature(RunParams& p, double kT);

// The largest parameter file read.
inline constexpr std::size_t kParamsFileLimit = 1 << 20;

// The first field in which two records differ, as NAME=VALUE with a's value (PARAM
// compared bit for bit, then IPLANE1..6, then FNAME1..16); "" when they agree.
std::string firstDifference(const RunParams& a, const RunParams& b);

// Reads the NAME=VALUE lines of a parameter file ('#' starts a comment, blank lines
// are skipped, a byte-order mark at the start is passed over) onto `settings`; "" or a
// one-line message naming the file and the system's reason.
std::string readParamsFile(const std::filesystem::path& file,
                           std::vector<std::pair<std::string, std::string>>& settings);

// Text from outside as it may be echoed in a message: at most 60 characters, bytes
// that do not print shown as \xNN.
std::string printable(std::string_view text);

}  // namespace mc
