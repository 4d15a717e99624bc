/*
 * Gathers the names of the files a run may write into one RunFiles, from fixed names chosen by the
 * configuration and the kinds, and from the rows of the export table.
 */
#include "output/runfiles.h"

#include <string>

#include "checkpoint/checkpoint.h"
#include "ensemble/runparamsfile.h"
#include "output/energylog.h"
#include "output/exporters.h"
#include "output/replicafolder.h"
#include "platform/rootlock.h"

namespace mc {

RunFiles runFiles(const RunParams& p, const RunConfig& c, const RunFileKinds& kinds) {
  RunFiles f;
  f.fixed.emplace_back(RootLock::kName);
  // An interval of zero or less means no checkpoint, so neither of its two names is taken.
  if (c.checkpointEvery > 0) {
    f.fixed.emplace_back(kCheckpointFile);
    f.fixed.push_back(std::string(kCheckpointFile) + ".new");  // written aside first
  }
  if (kinds.record) f.fixed.emplace_back(kRunParamsFile);
  if (kinds.identity) f.fixed.emplace_back(kRunIdFile);
  if (kinds.successes) f.fixed.emplace_back(kSuccessesFile);
  if (kinds.energy) f.fixed.emplace_back(kEnergyFile);
  if (kinds.replicaReport) f.fixed.emplace_back(kReplicaReportFile);
  for (const ExportRow& row : exportRows())
    if (kinds.allExports || c.exports.contains(row.name)) row.files(p, c, f);
  return f;
}

}  // namespace mc
