/*
 * Merges replica folders in stages that each give either a result or a message: the folder list is
 * expanded, the replicas are read and compared, the tables are built in memory and the picture is
 * drawn. The output root is not touched until all of that has worked. Unless the caller holds the
 * root's lock already, it is taken next and kept until the merge returns, which covers both the
 * writing and the removal of outdated files.
 */
#include "app/ensemblemerge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "app/exitstatus.h"
#include "app/recordkeys.h"
#include "output/replicafolder.h"
#include "output/replicalist.h"
#include "platform/rootlock.h"
#include "platform/standardoutput.h"

namespace mc {

std::string exponentCaption(const Ensemble& e) {
  // As the run view writes it: as many decimals as the error's first significant digit
  // needs, two to four.
  char buf[128];
  if (e.replicas > 1 && std::isfinite(e.n.se)) {
    int decimals = 4;
    // An error of 0.002 has a logarithm near -2.7, rounded down to -3, so three decimals. An error
    // of 0.5 would give one, which is raised to two. Zero has no logarithm and keeps the four set
    // above.
    if (e.n.se > 0) decimals = std::clamp(static_cast<int>(-std::floor(std::log10(e.n.se))), 2, 4);
    std::snprintf(buf, sizeof buf, "n = %.*f \u00b1 %.*f (steps %d-%d)", decimals, e.n.mean, decimals,
                  e.n.se, static_cast<int>(e.window.first), static_cast<int>(e.window.last));
  } else {
    std::snprintf(buf, sizeof buf, "n = %.2f (steps %d-%d)", e.n.mean, static_cast<int>(e.window.first),
                  static_cast<int>(e.window.last));
  }
  return buf;
}

int mergeReplicas(std::span<const std::filesystem::path> dirs, const std::filesystem::path& out,
                  std::optional<FitWindow> window, const GrowthPicture& picture,
                  bool rootLocked, bool completeOnly) {
  auto fail = [](const std::string& message) {
    std::cout.flush();
    std::cerr << "mcgrain: " << message << "\n";
    return 1;
  };
  const MergeFolders folders = expandReplicaRoots({dirs.begin(), dirs.end()});
  if (!folders.error.empty()) return fail(folders.error);
  if (!completeOnly && !folders.missing.empty())
    return fail(folders.missing.front() + " (--merge --complete-only merges the others)");
  // Stays empty without completeOnly, because the reader is then given no list to fill.
  std::vector<std::string> leftOut;
  // The replicas must agree in every setting of the model; how each was carried out
  // (its seed, exports, checkpoints) may differ.
  auto data = readReplicaFolders(folders.folders, completeOnly ? &leftOut : nullptr, recordComparison());
  if (auto* e = std::get_if<std::string>(&data)) return fail(*e);
  for (const std::filesystem::path& f : folders.missingFolders)
    std::cerr << "mcgrain: left out " << f.string() << ": missing\n";
  for (const std::string& why : leftOut) std::cerr << "mcgrain: left out " << why << "\n";
  auto built = buildEnsemble(std::get<std::vector<ReplicaData>>(data), window);
  if (auto* e = std::get_if<std::string>(&built)) return fail(*e);
  Ensemble& ensemble = std::get<Ensemble>(built);
  if (picture) {
    if (auto png = picture(ensemble)) ensemble.files.emplace_back("growth.png", std::move(*png));
    else return fail("the growth picture could not be drawn");
  } else {
    std::cerr << "mcgrain: growth.png needs the Qt build; no picture\n";
  }
  std::string lockError;
  std::error_code ec;
  if (!rootLocked) std::filesystem::create_directories(out, ec);
  // An empty lock can mean that the caller holds it or that it could not be had, so the test below
  // asks for rootLocked as well.
  const std::optional<RootLock> lock =
      rootLocked ? std::optional<RootLock>() : RootLock::acquire(PathMapper(out), lockError);
  if (!rootLocked && !lock) {
    fail(lockError);
    return kExitRootInUse;
  }
    if (std::string e = writeEnsembleFiles(out, ensemble.files); !e.empty()) return fail(e);
  // A file of an earlier merge that this one does not make would no longer belong to
  // the tables beside it.
  for (const char* name : {"growth.png", "grains_summary.csv", "grains_distributions.csv"})
    if (std::none_of(ensemble.files.begin(), ensemble.files.end(), [&](const auto& f) { return f.first == name; })) {
      // Comes after the new files are written, so a failed write removes nothing here. A name that
      // does not exist is no error, and passing ec keeps other failures from throwing.
      std::filesystem::remove(out / kEnsembleFolder / name, ec);
    }
  const std::size_t left = folders.missingFolders.size() + leftOut.size();
  std::cout << "ensemble of " << ensemble.replicas << " replicas"
            << (left ? " (" + std::to_string(left) + " left out)" : std::string()) << " in "
            << (out / kEnsembleFolder).string()
            << ": " << exponentCaption(ensemble) << "\n";
  // The files are in place by now, so the message says that just the report was lost, though the
  // status is still 1.
  if (const std::string why = flushStandardOutput(); !why.empty())
    return fail("standard output: cannot write the report (" + why + "); every file is complete");
  return 0;
}

}  // namespace mc
