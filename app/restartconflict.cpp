#include "app/restartconflict.h"

#include <charconv>

#include "model/reducedtemperature.h"

namespace mc {

namespace {

std::string shortestText(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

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

  // Each setting alone on the checkpoint's record: one that changes it is named.
  for (const auto& [name, value] : o.settings) {
    RunParams probe = c.params;
    if (const SettingError e = applySetting(probe, name, value); e) return e.message;
    if (std::string d = firstDifference(c.params, probe); !d.empty())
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
  // The built-in table with the settings on top must give the checkpoint's record.
  if (o.useDefault) {
    RunParams probe = c.params;
    loadBuiltinTable(probe);
    for (const auto& [name, value] : o.settings) applySetting(probe, name, value);
    if (o.kT) applyReducedTemperature(probe, *o.kT);
    if (std::string d = firstDifference(c.params, probe); !d.empty())
      return "option --default" + holds + "a run on other parameters (" + d + ")";
  }
  return {};
}

}  // namespace mc
