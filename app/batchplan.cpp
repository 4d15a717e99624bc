#include "app/batchplan.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <utility>

#include "app/checkmessages.h"
#include "app/dialogtexts.h"
#include "app/exitstatus.h"
#include "app/restartconflict.h"
#include "app/runidentity.h"
#include "engine/crystalweights.h"
#include "engine/particleplacement.h"
#include "ensemble/runparamsfile.h"
#include "input/latticefile.h"
#include "model/placeplanes.h"
#include "platform/textcase.h"
#include "model/reducedtemperature.h"
#include "output/runfiles.h"
#include "platform/drawseed.h"
#include "platform/memory.h"
#include "platform/usablecpus.h"
#include "runner/checkfilenames.h"
#include "runner/checkpointing.h"

namespace mc {

namespace {

// What a batch run keeps beside its result files; a replica's report, when the run is
// one of an ensemble's.
RunFileKinds batchFiles(const Options& options) {
  RunFileKinds k;
  k.record = true;
  k.successes = true;
  k.energy = true;
  k.identity = true;
  k.replicaReport = options.replicas.has_value();
  return k;
}

// The configuration of a run continued from `c`: the options' (threads, checkpoint
// interval), with the exports and the grain connectivity the run was writing unless
// the options name them (restartConflict lets them differ only on an extension).
RunConfig restartConfig(const Options& options, const Checkpoint& c) {
  RunConfig config = configFromOptions(options, c.params);
  config.engine = c.engine;
  config.boundary = c.boundary;
  config.seed = c.seeder.seed;
  config.checkpointEvery = options.checkpointEvery.value_or(c.checkpointEvery);
  config.crystals = c.crystals;
  if (c.recordsExports) {
    if (options.exports.empty()) config.exports = {c.exports.begin(), c.exports.end()};
    if (!options.grainConnectivityGiven) config.grainConnectivity = static_cast<Connectivity>(c.grainConnectivity);
  }
  // The file forms likewise (a file that records none counted grains from one site and
  // compressed its tables; its lattice files take the options' form).
  if (!options.grainMinVolume) config.grainMinVolume = c.grainMinVolume;
  if (!options.grainsUncompressed) config.grainsUncompressed = c.grainsUncompressed;
  if (c.recordsForms && !options.vtkFormatGiven) config.vtkAscii = c.vtkAscii;
  return config;
}

// The checkpoint a continued run starts from, checked against the options and the
// files below the root before anything is written. On a refusal: nothing, with the
// message in `error` and the exit status in `status`.
std::optional<Checkpoint> checkedRestart(const Options& options, const PathMapper& paths,
                                         std::string& error, int& status,
                                         std::shared_ptr<const MappedCheckpoint>& mapped,
                                         std::span<const uint8_t>& cells, std::string& note) {
  const std::string file = options.restart->string();
  status = kExitFailure;
  std::optional<Checkpoint> c;
  try {
    // Mapped once and read once: the checks go over the file's pages in one pass, and
    // the cells stay there until the run restores them into its lattice.
    auto map = std::make_shared<const MappedCheckpoint>(*options.restart, file);
    // The record and the box stand before the cells: a head that no checkpoint of this
    // program has, or a lattice that would not fit the memory, is refused on them
    // alone, before the cells are read or anything is made.
    const auto head = peekCheckpoint(map->bytes());
    if (head)
      if (std::string e = checkpointHeadProblem(*head); !e.empty()) {
        error = file + ": not a checkpoint this program wrote: " + e;
        return std::nullopt;
      }
    if (head && head->engine == EngineKind::kParallel &&
        optionCheckMessage(head->params, kMaxParallelSide).empty())
      if (std::string e = parallelCheckMessage(head->params, usableMemory(),
                                              restartConfig(options, *head).exports.contains("grains"));
          !e.empty()) {
        error = file + ": " + e;
        status = kExitParameter;
        return std::nullopt;
      }
    // The pages go back as the pass leaves them, and the run reads the cells again
    // from the page cache as it restores them, plane by plane.
    std::size_t released = 0;
    c = decodeCheckpoint(map->bytes(), false, &cells, [&](std::size_t done) {
      map->release(released, done);
      released = done;
    });
    map->release(map->bytes().size());
    mapped = std::move(map);
  } catch (const IoError& e) {
    error = e.what();
    return std::nullopt;
  } catch (const CheckpointError& e) {
    error = file + ": " + e.what();
    return std::nullopt;
  }
  if (c->engine != EngineKind::kExact && c->engine != EngineKind::kParallel) {
    error = file + ": holds a run of the " + engineName(c->engine) +
            " engine, which this program does not have";
    return std::nullopt;
  }
  const bool parallel = c->engine == EngineKind::kParallel;
  if (std::string e = optionCheckMessage(c->params, parallel ? kMaxParallelSide : kMaxExactSide);
      !e.empty()) {
    error = file + ": its parameters cannot run: " + e;
    return std::nullopt;
  }
  // The checkpoint goes on only in its own run's root: one holding another run's files
  // would end with both runs in them.
  std::string idError;
  const std::optional<std::string> rootId = rootRunIdentity(options.root, idError);
  if (!idError.empty()) {
    error = idError;
    return std::nullopt;
  }
  const std::string root = options.root.string();
  if (rootId && c->runId.empty()) {
    error = file + ": holds a run without an identity (an older checkpoint), but the root " + root +
            " holds run " + *rootId + "; it goes on only in its own run's root";
    status = kExitUsage;
    return std::nullopt;
  }
  // A root without run.id holds no run of this program's making since identities were
  // kept: an empty one, or one of an older run, whose files the checks below compare
  // with those the checkpoint records.
  if (rootId && !c->runId.empty() && *rootId != c->runId) {
    error = file + ": belongs to run " + c->runId + ", but the root " + root + " holds run " +
            *rootId + "; it goes on only in its own run's root";
    status = kExitUsage;
    return std::nullopt;
  }
  // The names of every file the run will write, an extension's steps included.
  const RunParams record = continuedRecord(options, *c);
  const RunConfig config = restartConfig(options, *c);
  if (const auto bad = checkFileNames(record, paths, runFiles(record, config, batchFiles(options)))) {
    error = file + ": its file name " + optionFieldName(DialogField::kName, bad->slot) + " \"" +
            printable(bad->name) + "\" " + bad->reason;
    return std::nullopt;
  }
  if (std::string e = restartConflict(options, *c, file); !e.empty()) {
    error = e;
    status = kExitUsage;
    return std::nullopt;
  }
  // An extension goes on with the longer record; a changed output interval starts after
  // the checkpoint's step, so that no step before it is analysed late.
  note = extensionNote(options, *c);
  if (!note.empty()) {
    if (record.param(kNOUTPUT) != c->params.param(kNOUTPUT)) c->NSTART = c->MCSTEP + 1;
    extendCheckpoint(*c, record);
  }
  if (parallel)
    if (std::string e = parallelCheckMessage(c->params, usableMemory(),
                                              config.exports.contains("grains"));
        !e.empty()) {
      error = file + ": " + e;
      status = kExitParameter;
      return std::nullopt;
    }
  if (std::string e = checkpointFilesProblem(*c, paths); !e.empty()) {
    error = file + ": " + e;
    return std::nullopt;
  }
  return c;
}


// The lattice of --initial, its box set on the record (or checked against NX, NY, NZ
// when they were set); false with the refusal when it cannot be the start.
// The option that names the lattice file of a new run, as typed.
std::string latticeOption(const Options& options) {
  return std::string(options.analyse.empty() ? "option --initial " : "option --analyse ") + printable(*options.initial) + ": ";
}

bool readInitial(const Options& options, bool parallel, BatchPlan& plan, BatchRefusal& refusal) {
  const std::string named = latticeOption(options);
  LatticeFile f;
  try {
    f = readLatticeFile(latticeSource(*options.initial), parallel ? kMaxParallelSide : kMaxExactSide);
  } catch (const IoError& e) {
    refusal = {named + e.reason(), kExitFailure};
    return false;
  } catch (const LatticeFormatError& e) {
    refusal = {named + e.what(), kExitParameter};
    return false;
  }
  const LatticeImage& im = f.image;
  const int32_t sides[3] = {im.NX, im.NY, im.NZ};
  const char* names[3] = {"NX", "NY", "NZ"};
  for (int a = 0; a < 3; ++a) {
    for (const auto& [name, value] : options.settings)
      if (upperCase(name) == names[a] && integerForm(plan.params.param(a == 0 ? kNX : a == 1 ? kNY : kNZ)) != sides[a]) {
        refusal = {named + "its lattice is " + std::to_string(im.NX) + " x " + std::to_string(im.NY) + " x " +
                       std::to_string(im.NZ) + ", where " + names[a] + "=" + value + " was set",
                   kExitParameter};
        return false;
      }
    applySetting(plan.params, names[a], std::to_string(sides[a]));
  }
  // Planes not set are placed on the lattice's box, whose sides the file chose.
  if (std::none_of(options.settings.begin(), options.settings.end(),
                   [](const auto& s) { return upperCase(s.first).starts_with("IPLANE"); }))
    placePlanesInThirds(plan.params);
  plan.initialRecord = "# initial " + *options.initial + " sha256 " + f.sha256 + "\n";
  plan.initial = std::make_shared<const LatticeImage>(std::move(f.image));
  return true;
}

// The values of the lattice of --initial against the record's NQ.
std::string initialRangeMessage(const Options& options, const LatticeImage& im, int32_t NQ) {
  const std::string named = latticeOption(options);
  if (im.lowest < 1)
    return named + "its lattice holds orientation " + std::to_string(im.lowest) + ", where 1.." + std::to_string(NQ) +
           " (NQ) are accepted";
  if (im.highest > NQ)
    return named + "its lattice holds orientation " + std::to_string(im.highest) + ", above NQ=" + std::to_string(NQ) +
           " (1.." + std::to_string(NQ) + " are accepted)";
  return {};
}

// The record of a new run: "Run Code" starts from the dialogs' texts, "Run Default"
// from the built-in table; settings go on top. With settings the table is loaded here,
// since the run would otherwise copy it over them.
std::optional<BatchPlan> planNewRun(const Options& options, const PathMapper& paths, BatchRefusal& refusal,
                                    int processes = 1) {
  BatchPlan plan;
  plan.USEDEF = options.useDefault;
  if (!plan.USEDEF)
    storeDialogDefaults(plan.params);
  else if (!options.settings.empty() || options.kT || options.initial) {
    loadBuiltinTable(plan.params);
    plan.USEDEF = false;
  }
  for (const auto& [name, value] : options.settings)
    if (const SettingError e = applySetting(plan.params, name, value); e) {
      refusal = {e.message, e.unknownName ? kExitUsage : kExitParameter};
      return std::nullopt;
    }
  if (options.kT)
    if (std::string e = applyReducedTemperature(plan.params, *options.kT); !e.empty()) {
      refusal = {e, kExitParameter};
      return std::nullopt;
    }
  const bool parallel = options.engine == EngineKind::kParallel;
  if (options.initial && !readInitial(options, parallel, plan, refusal)) return std::nullopt;
  RunParams probe = plan.params;
  if (plan.USEDEF) loadBuiltinTable(probe);
  plan.config = configFromOptions(options, probe);
  const bool shared = parallel && processes > 1;
  if (std::string e = optionCheckMessage(probe, shared ? kMaxProcessesSide : parallel ? kMaxParallelSide : kMaxExactSide);
      !e.empty()) {
    refusal = {e, kExitParameter};
    return std::nullopt;
  }
  if (plan.initial) {
    RunParams sized = probe;
    setIntegerForms(sized);
    if (std::string e = initialRangeMessage(options, *plan.initial, sized.NQ); !e.empty()) {
      refusal = {e, kExitParameter};
      return std::nullopt;
    }
  }
  if (const auto bad = checkFileNames(probe, paths, runFiles(probe, plan.config, batchFiles(options)))) {
    refusal = {optionFieldName(DialogField::kName, bad->slot) + ": \"" + printable(bad->name) + "\" " + bad->reason,
               kExitParameter};
    return std::nullopt;
  }
  // On several processes each one's share is weighed against its memory later.
  if (parallel)
    if (std::string e = shared ? parallelCheckMessage(probe, uint64_t{0})
                               : parallelCheckMessage(probe, usableMemory(), plan.config.exports.contains("grains"));
        !e.empty()) {
      refusal = {e, kExitParameter};
      return std::nullopt;
    }
  if (std::string e = particleProblem(plan.config.crystals.particles, integerForm(probe.param(kNX)),
                                      integerForm(probe.param(kNY)), integerForm(probe.param(kNZ)));
      !e.empty()) {
    refusal = {"option --particles: \"" + printable(options.particlesText) + "\": " + e, kExitParameter};
    return std::nullopt;
  }
  if (plan.config.crystals.crystalline() && integerForm(probe.param(kNQ)) > kMaxCrystalNQ) {
    refusal = {std::string("option --orientations ") + orientationModelName(plan.config.crystals.model) + ": NQ " +
                   std::to_string(integerForm(probe.param(kNQ))) + " is more than the " +
                   std::to_string(kMaxCrystalNQ) + " rotations a run with crystal orientations draws",
               kExitParameter};
    return std::nullopt;
  }
  plan.record = probe;
  // A run given no seed draws one, which its record keeps, so that it can be repeated.
  if (!plan.config.seed) plan.config.seed = drawSeed();
  plan.config.runId = newRunIdentity(probe, plan.config);
  return plan;
}

// The kT/J a continued run was given, from the run.params its root holds: kept when it
// still gives the checkpoint's TEMPK, so that the record goes on saying it.
std::optional<double> recordedReducedTemperature(const std::filesystem::path& root, const RunParams& p) {
  const std::filesystem::path file = root / kRunParamsFile;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::string text(kParamsFileLimit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  const std::optional<double> kT = parseParamsText(text).kT;
  const std::optional<float> TEMPK = kT ? tempkForReducedTemperature(*kT, p) : std::nullopt;
  if (!TEMPK || std::bit_cast<uint32_t>(*TEMPK) != std::bit_cast<uint32_t>(p.param(kTEMPK))) return std::nullopt;
  return kT;
}

// An analysis of lattice files: every file read and checked before anything is written,
// then the record planned as for a run started from the first file, on the built-in
// table with NITER the last file's step and every step an output step (settings go on
// top); the engine is the exact one up to its sides unless --engine says otherwise.
std::optional<BatchPlan> planAnalysis(const Options& options, const PathMapper& paths, BatchRefusal& refusal) {
  const int32_t maxSide = options.engineGiven && options.engine == EngineKind::kExact ? kMaxExactSide : kMaxParallelSide;
  std::vector<LatticeSource> sources;
  std::vector<LatticeImage> heads;  // each file's box, range and step, without its cells
  std::string record;
  std::vector<std::pair<std::string, LatticeSource>> listed;  // as typed, or as a collection lists it
  for (const std::string& text : options.analyse) {
    try {
      for (LatticeSource& s : latticeSources(text))
        listed.emplace_back(s.array.empty() && s.file.string() != text ? s.file.string() : text, std::move(s));
    } catch (const IoError& e) {
      refusal = {"option --analyse " + printable(text) + ": " + e.reason(), kExitFailure};
      return std::nullopt;
    } catch (const LatticeFormatError& e) {
      refusal = {"option --analyse " + printable(text) + ": " + e.what(), kExitParameter};
      return std::nullopt;
    }
  }
  std::vector<std::string> texts;
  for (auto& [text, source] : listed) {
    const std::string named = "option --analyse " + printable(text) + ": ";
    LatticeFile f;
    try {
      f = readLatticeFile(source, maxSide);
    } catch (const IoError& e) {
      refusal = {named + e.reason(), kExitFailure};
      return std::nullopt;
    } catch (const LatticeFormatError& e) {
      refusal = {named + e.what(), kExitParameter};
      return std::nullopt;
    }
    f.image.cells = {};
    if (!heads.empty() && (f.image.NX != heads[0].NX || f.image.NY != heads[0].NY || f.image.NZ != heads[0].NZ)) {
      refusal = {named + "its lattice is " + std::to_string(f.image.NX) + " x " + std::to_string(f.image.NY) + " x " +
                     std::to_string(f.image.NZ) + ", that of " + printable(texts[0]) + " " +
                     std::to_string(heads[0].NX) + " x " + std::to_string(heads[0].NY) + " x " + std::to_string(heads[0].NZ),
                 kExitParameter};
      return std::nullopt;
    }
    sources.push_back(source);
    texts.push_back(text);
    record += "# analysed " + text + " sha256 " + f.sha256 + "\n";
    heads.push_back(std::move(f.image));
  }
  Options fresh = options;
  fresh.initial = texts[0];
  fresh.useDefault = true;
  int32_t last = 1, NQ = 0;
  for (const LatticeImage& h : heads) {
    last = std::max(last, h.step.value_or(0));
    NQ = std::max(NQ, h.NQ);
  }
  if (!fresh.engineGiven)
    fresh.engine = std::max({heads[0].NX, heads[0].NY, heads[0].NZ}) > kMaxExactSide ? EngineKind::kParallel
                                                                                      : EngineKind::kExact;
  fresh.settings = {{"NITER", std::to_string(last)}, {"NOUTPUT", "1"}};
  if (NQ > 0) fresh.settings.emplace_back("NQ", std::to_string(NQ));
  fresh.settings.insert(fresh.settings.end(), options.settings.begin(), options.settings.end());
  std::optional<BatchPlan> plan = planNewRun(fresh, paths, refusal);
  if (!plan) return std::nullopt;
  RunParams sized = plan->record;
  setIntegerForms(sized);
  for (std::size_t n = 0; n < heads.size(); ++n) {
    Options one = fresh;
    one.initial = texts[n];
    if (std::string e = initialRangeMessage(one, heads[n], sized.NQ); !e.empty()) {
      refusal = {e, kExitParameter};
      return std::nullopt;
    }
  }
  plan->initial = nullptr;
  plan->initialRecord = record;
  plan->analyse = std::move(sources);
  return plan;
}

}  // namespace

int engineThreads(const Options& options) {
  return options.threads ? *options.threads : std::clamp(usableCpus(), 1, kMaxThreads);
}

RunConfig configFromOptions(const Options& options, const RunParams& record) {
  RunConfig c;
  c.engine = options.engine;
  c.boundary = options.periodic ? Boundary::kPeriodic : Boundary::kClamped;
  c.threads = engineThreads(options);
  c.seed = options.seed;
  c.checkpointEvery = options.checkpointEvery.value_or(0);
  c.exports = options.exports;
  c.grainConnectivity = options.grainConnectivityGiven ? static_cast<Connectivity>(options.grainConnectivity)
                                                       : defaultGrainConnectivity(record);
  c.crystals = options.crystals;
  c.grainsUncompressed = options.grainsUncompressed;
  c.vtkAscii = options.vtkAscii;
  if (options.initial) {
    // Absolute, so that the record starts the same lattice from any working folder.
    const std::string& typed = *options.initial;
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(typed, ec);
    c.initial = ec ? typed : whole.string();
  }
  c.reducedTemperature = options.kT;
  c.grainMinVolume = options.grainMinVolume.value_or(1);
  return c;
}

std::optional<BatchPlan> planBatch(const Options& options, const PathMapper& paths, BatchRefusal& refusal,
                                   int processes) {
  if (!options.analyse.empty()) return planAnalysis(options, paths, refusal);
  if (!options.restart) return planNewRun(options, paths, refusal, processes);
  // A continued run takes its record, engine and boundary from the checkpoint; the
  // options may only agree.
  BatchPlan plan;
  std::string error;
  int status = kExitFailure;
  std::optional<Checkpoint> c =
      checkedRestart(options, paths, error, status, plan.restartFile, plan.restartCells, plan.extension);
  if (!c) {
    refusal = {error, status};
    return std::nullopt;
  }
  plan.config = restartConfig(options, *c);
  plan.record = c->params;
  if (!options.kT) plan.config.reducedTemperature = recordedReducedTemperature(options.root, c->params);
  // A checkpoint of an older version names no run: the run takes an identity from here on.
  plan.config.runId = !c->runId.empty() ? c->runId : newRunIdentity(c->params, plan.config);
  plan.restart = std::move(c);
  return plan;
}

BatchRefusal checkBatchRecord(const Options& options) {
  BatchRefusal refusal;
  Options fresh = options;
  fresh.restart.reset();
  planNewRun(fresh, PathMapper(options.root), refusal);
  return refusal;
}

}  // namespace mc
