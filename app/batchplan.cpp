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
#include "ensemble/runparamsfile.h"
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
  if (c.recordsExports) {
    if (options.exports.empty()) config.exports = {c.exports.begin(), c.exports.end()};
    if (!options.grainConnectivityGiven) config.grainConnectivity = static_cast<Connectivity>(c.grainConnectivity);
  }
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


// The record of a new run: "Run Code" starts from the dialogs' texts, "Run Default"
// from the built-in table; settings go on top. With settings the table is loaded here,
// since the run would otherwise copy it over them.
std::optional<BatchPlan> planNewRun(const Options& options, const PathMapper& paths, BatchRefusal& refusal) {
  BatchPlan plan;
  plan.USEDEF = options.useDefault;
  if (!plan.USEDEF)
    storeDialogDefaults(plan.params);
  else if (!options.settings.empty() || options.kT) {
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
  RunParams probe = plan.params;
  if (plan.USEDEF) loadBuiltinTable(probe);
  plan.config = configFromOptions(options, probe);
  const bool parallel = plan.config.parallel();
  if (std::string e = optionCheckMessage(probe, parallel ? kMaxParallelSide : kMaxExactSide); !e.empty()) {
    refusal = {e, kExitParameter};
    return std::nullopt;
  }
  if (const auto bad = checkFileNames(probe, paths, runFiles(probe, plan.config, batchFiles(options)))) {
    refusal = {optionFieldName(DialogField::kName, bad->slot) + ": \"" + printable(bad->name) + "\" " + bad->reason,
               kExitParameter};
    return std::nullopt;
  }
  if (parallel)
    if (std::string e = parallelCheckMessage(probe, usableMemory(), plan.config.exports.contains("grains")); !e.empty()) {
      refusal = {e, kExitParameter};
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
  c.grainsUncompressed = options.grainsUncompressed;
  c.vtkAscii = options.vtkAscii;
  c.reducedTemperature = options.kT;
  c.grainMinVolume = options.grainMinVolume.value_or(1);
  return c;
}

std::optional<BatchPlan> planBatch(const Options& options, const PathMapper& paths, BatchRefusal& refusal) {
  if (!options.restart) return planNewRun(options, paths, refusal);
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
