#include "app/restartconflict.h"

namespace mc {

std::string restartConflict(const Options& o, const Checkpoint& c, const std::string& file) {
  const std::string holds = ": the checkpoint " + file + " holds ";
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
  // The built-in table with the settings on top must give the checkpoint's record.
  if (o.useDefault) {
    RunParams probe = c.params;
    loadBuiltinTable(probe);
    for (const auto& [name, value] : o.settings) applySetting(probe, name, value);
    if (std::string d = firstDifference(c.params, probe); !d.empty())
      return "option --default" + holds + "a run on other parameters (" + d + ")";
  }
  return {};
}

}  // namespace mc
