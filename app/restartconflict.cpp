#include "app/restartconflict.h"

#include <set>

#include "model/reducedtemperature.h"
#include "platform/shortesttext.h"

namespace mc {

namespace {

// The export options of a list of export names ("--grains --vtk"), "no exports" for none.
std::string exportOptions(const std::set<std::string, std::less<>>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "--" : " --") + n;
  return text.empty() ? "no exports" : text;
}

std::set<std::string, std::less<>> checkpointExports(const Checkpoint& c) {
  return {c.exports.begin(), c.exports.end()};
}

// The record with NITER and NOUTPUT put back to those of `from`.
RunParams withRunLength(RunParams p, const RunParams& from) {
  p.param(kNITER) = from.param(kNITER);
  p.param(kNOUTPUT) = from.param(kNOUTPUT);
  setIntegerForms(p);
  return p;
}

std::string integerText(float v) { return std::to_string(integerForm(v)); }

}  // namespace

RunParams continuedRecord(const Options& o, const Checkpoint& c) {
  RunParams p = c.params;
  for (const auto& [name, value] : o.settings) {
    RunParams probe = c.params;
    if (applySetting(probe, name, value)) continue;
    p.param(kNITER) = probe.param(kNITER) != c.params.param(kNITER) ? probe.param(kNITER) : p.param(kNITER);
    p.param(kNOUTPUT) =
        probe.param(kNOUTPUT) != c.params.param(kNOUTPUT) ? probe.param(kNOUTPUT) : p.param(kNOUTPUT);
  }
  setIntegerForms(p);
  return p;
}

bool extendsRun(const Options& o, const Checkpoint& c) {
  return continuedRecord(o, c).NITER > c.params.NITER;
}

std::string restartConflict(const Options& o, const Checkpoint& c, const std::string& file) {
  const std::string holds = ": the checkpoint " + file + " holds ";
  // The engine and the boundary go on as the run began: --engine and --periodic may
  // only say so again (without --engine, the checkpoint's engine and boundary count).
  const bool parallel = c.engine == EngineKind::kParallel;
  const std::string ran = "a run of the " + engineName(c.engine) + " engine";
  if (o.engineGiven && o.engine != c.engine)
    return "option --engine " + engineName(o.engine) + holds + ran;
  if (!parallel && o.periodic) return "option --periodic" + holds + ran + ", on the clamped box";
  if (parallel) {
    const Boundary wanted =
        o.periodic ? Boundary::kPeriodic : o.engineGiven ? Boundary::kClamped : c.boundary;
    if (wanted != c.boundary)
      return std::string(o.periodic ? "option --periodic" : "option --engine parallel") + holds +
             ran + " on the " + boundaryName(c.boundary) + " box";
  }
  // Without --seed the run goes on with the checkpoint's own seeding.
  if (o.seed && o.seed != c.seeder.seed)
    return "option --seed " + std::to_string(*o.seed) + holds +
           (c.seeder.seed ? "a run seeded with " + std::to_string(*c.seeder.seed)
                          : std::string("a run seeded from the clock"));

  // The crystal model goes on as the run began: its options (or the keys of a run's
  // record) may only say it again.
  const CrystalSettings& crystals = c.crystals;
  if (o.orientationsGiven && o.crystals.model != crystals.model)
    return "option --orientations " + std::string(orientationModelName(o.crystals.model)) + holds + "a run with " +
           orientationModelName(crystals.model) + " orientations";
  if (o.textureGiven && !(o.crystals.texture == crystals.texture))
    return "option --texture " + textureText(o.crystals.texture) + holds + "a run of the texture " +
           textureText(crystals.texture);
  if (!o.particlesText.empty() && !(o.crystals.particles == crystals.particles))
    return "option --particles " + printable(o.particlesText) + holds +
           (crystals.particles.any() ? "a run with the particles " + particlesText(crystals.particles)
                                     : std::string("a run without particles"));

  // Each setting alone on the checkpoint's record: one that changes it is named, NITER
  // and NOUTPUT aside, which are looked at together below.
  for (const auto& [name, value] : o.settings) {
    RunParams probe = c.params;
    if (const SettingError e = applySetting(probe, name, value); e) return e.message;
    if (std::string d = firstDifference(c.params, withRunLength(probe, c.params)); !d.empty())
      return "setting " + name + "=" + value + holds + d;
  }
  // --kT must give the checkpoint's TEMPK, to the bit, from the checkpoint's record.
  if (o.kT) {
    RunParams probe = c.params;
    if (std::string e = applyReducedTemperature(probe, *o.kT); !e.empty()) return e;
    if (std::string d = firstDifference(c.params, probe); !d.empty())
      return "option --kT " + shortestText(*o.kT) + holds + "a run at kT/J = " +
             reducedTemperatureText(reducedTemperature(c.params)) + " (" + d + ")";
  }
  const RunParams record = continuedRecord(o, c);
  const bool extension = record.NITER > c.params.NITER;
  const std::string NITER = integerText(c.params.param(kNITER));
  if (!extension) {
    if (record.NITER < c.params.NITER)
      return "setting NITER=" + integerText(record.param(kNITER)) + holds + "a run of NITER=" + NITER +
             ", which a restart may extend but not shorten";
    if (std::string d = firstDifference(c.params, record); !d.empty()) {
      const bool interval = record.param(kNOUTPUT) != c.params.param(kNOUTPUT);
      return "setting " + std::string(interval ? "NOUTPUT=" + integerText(record.param(kNOUTPUT)) : "NITER") + holds +
             "a run of " + d + (interval ? ", which changes only when the run is extended (NITER above " + NITER + ")" : "");
    }
  }
  // The built-in table with the settings on top must give the continued record.
  if (o.useDefault) {
    RunParams probe = c.params;
    loadBuiltinTable(probe);
    for (const auto& [name, value] : o.settings) applySetting(probe, name, value);
    if (o.kT) applyReducedTemperature(probe, *o.kT);
    if (std::string d = firstDifference(record, probe); !d.empty())
      return "option --default" + holds + "a run on other parameters (" + d + ")";
  }
  // A plain continuation writes what the run was writing; the options may only say so
  // again. A checkpoint of an older version does not record it.
  if (c.recordsExports && !extension) {
    const auto ranWith = checkpointExports(c);
    if (!o.exports.empty() && o.exports != ranWith)
      return "option" + std::string(o.exports.size() > 1 ? "s " : " ") + exportOptions(o.exports) + holds +
             "a run writing " + exportOptions(ranWith) + ", whose exports change only when the run is extended (NITER above " +
             NITER + ")";
    if (o.grainConnectivityGiven && o.grainConnectivity != c.grainConnectivity)
      return "option --grain-connectivity " + std::to_string(o.grainConnectivity) + holds +
             "a run analysing grains of connectivity " + std::to_string(c.grainConnectivity) +
             ", which changes only when the run is extended (NITER above " + NITER + ")";
  }
  // The forms of the grain and lattice files likewise: a file that does not record them
  // counted grains from one site and compressed its grain tables.
  if (!extension) {
    const std::string unless = ", which changes only when the run is extended (NITER above " + NITER + ")";
    if (o.grainMinVolume && *o.grainMinVolume != c.grainMinVolume)
      return "option --grain-min-volume " + std::to_string(*o.grainMinVolume) + holds +
             "a run counting grains of at least " + std::to_string(c.grainMinVolume) + " sites" + unless;
    if (o.grainsUncompressed && !c.grainsUncompressed)
      return "option --grains-uncompressed" + holds + "a run compressing its large grain tables" + unless;
    if (c.recordsForms && o.vtkFormatGiven && o.vtkAscii != c.vtkAscii)
      return std::string("option --vtk-format ") + (o.vtkAscii ? "ascii" : "compressed") + holds +
             "a run writing " + (c.vtkAscii ? "ASCII" : "compressed") + " lattice files" + unless;
  }
  return {};
}

std::string extensionNote(const Options& o, const Checkpoint& c) {
  if (!extendsRun(o, c)) return {};
  const RunParams record = continuedRecord(o, c);
  std::string note = "# extended after step " + std::to_string(c.MCSTEP) + " of a run of NITER=" +
                     integerText(c.params.param(kNITER));
  if (record.param(kNOUTPUT) != c.params.param(kNOUTPUT))
    note += ", NOUTPUT=" + integerText(c.params.param(kNOUTPUT));
  if (c.recordsExports && !o.exports.empty() && o.exports != checkpointExports(c))
  {
    const auto ranWith = checkpointExports(c);
    note += ranWith.empty() ? ", no exports" : ", exports " + exportOptions(ranWith);
  }
  if (c.recordsExports && o.grainConnectivityGiven && o.grainConnectivity != c.grainConnectivity)
    note += ", grain connectivity " + std::to_string(c.grainConnectivity);
  if (o.grainMinVolume && *o.grainMinVolume != c.grainMinVolume)
    note += ", grain min volume " + std::to_string(c.grainMinVolume);
  if (o.grainsUncompressed && !c.grainsUncompressed) note += ", grain tables compressed";
  if (c.recordsForms && o.vtkFormatGiven && o.vtkAscii != c.vtkAscii)
    note += std::string(", lattice files ") + (c.vtkAscii ? "ascii" : "compressed");
  return note;
}

}  // namespace mc
