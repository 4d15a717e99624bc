/*
 * Refuses a planned batch run that several MPI processes cannot carry, answering with the reason
 * or with an empty string. The checks go in a fixed order and the first that fails gives the
 * message: unsupported inputs, the split into blocks, threads, the size of the gathered box, then
 * memory. Later checks build on earlier ones, since the memory estimate needs the block layout and
 * the process grid.
 */
#include "app/processesrefusal.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/allocationerror.h"
#ifdef MCGRAIN_MPI
#include "mpi/rankgrid.h"
#endif

namespace mc {

namespace {

#ifdef MCGRAIN_MPI
// What each process needs of memory: its share, and on process 0 the gathered box,
// the section tables of the output steps and the grain statistics.
std::vector<uint64_t> processNeeds(const RunParams& r, const RunConfig& c, const BlockLayout& layout,
                                   const RankGrid& grid, int processes) {
  const RunMemory whole = runMemory(r);
  std::vector<uint64_t> need(static_cast<std::size_t>(processes));
  for (int p = 0; p < processes; ++p) {
    const std::array<Range, 3> b = subBoxOf(layout, grid, coordsOfRank(grid, p));
    need[static_cast<std::size_t>(p)] = processShareBytes(b[0].size(), b[1].size(), b[2].size(), whole.cellBytes);
  }
  // Added to process 0's own share, not in place of it; the grain statistics count only when that
  // export was asked for.
  need[0] += gatheredBoxBytes(whole.NX, whole.NY, whole.NZ) + whole.tables +
             (c.exports.contains("grains") ? whole.grains : 0);
  return need;
}

std::string memoryRefusal(const std::string& on, const std::vector<uint64_t>& need,
                          std::span<const ProcessResources> resources) {
  const auto of = [](uint64_t has, const std::string& what) {
    return "more than three quarters of the " + sizeText(has) + " of " + what;
  };
  // Indexes resources by process, so the caller must pass one entry for each need. A memoryBytes
  // of 0 skips the check for that process.
  for (std::size_t p = 0; p < need.size(); ++p) {
    const ProcessResources& r = resources[p];
    if (r.memoryBytes > 0 && need[p] > allowedRunBytes(r.memoryBytes))
      return on.substr(0, on.size() - 1) + ", process " + std::to_string(p) + " needs " + sizeText(need[p]) +
             (p == 0 ? " (its share of the box, the box gathered from the others and the analyses)"
                     : " (its share of the box with its ghost layers)") +
             ", " + of(r.memoryBytes, r.memoryWhat) + " it has";
  }
  // The processes of one machine share its memory; each saw it at about one time.
  std::vector<bool> weighed(need.size(), false);
  // Each pass gathers the processes on p's machine that are not yet weighed. With machines A, B,
  // A, the first pass takes 0 and 2, the second takes 1 alone, and the third skips 2.
  for (std::size_t p = 0; p < need.size(); ++p) {
    if (weighed[p]) continue;
    std::vector<std::size_t> machine;
    uint64_t total = 0, has = resources[p].machineBytes;
    for (std::size_t q = p; q < need.size(); ++q)
      if (!weighed[q] && resources[q].machine == resources[p].machine) {
        weighed[q] = true;
        machine.push_back(q);
        total += need[q];
        // The smallest reading counts, so a single 0 among them turns the check off for this
        // machine.
        has = std::min(has, resources[q].machineBytes);
      }
    // A process alone on its machine is left to the loop above.
    if (machine.size() < 2 || has == 0 || total <= allowedRunBytes(has)) continue;
    std::string names;
    // Joins the numbers as "0, 2 and 5".
    for (std::size_t n = 0; n < machine.size(); ++n)
      names += (n == 0 ? "" : n + 1 == machine.size() ? " and " : ", ") + std::to_string(machine[n]);
    return on.substr(0, on.size() - 1) + ", processes " + names + ", on one machine, need " + sizeText(total) +
           " together, " +
           of(has, resources[p].machineWhat) + " of their machine";
  }
  return "";
}
#endif

}  // namespace

std::string processesRefusal(const BatchPlan& plan, int processes, std::span<const ProcessResources> resources) {
  if (processes <= 1) return "";
  const std::string on = "on " + std::to_string(processes) + " MPI processes ";
  if (plan.initial) return on + "a run cannot start from a lattice file (--initial) yet";
  if (!plan.analyse.empty()) return on + "lattice files cannot be analysed (--analyse) yet";
#ifdef MCGRAIN_MPI
  const RunConfig& c = plan.config;
  const RunParams& r = plan.record;
  const BlockLayout layout = makeBlockLayout(integerForm(r.param(kNX)), integerForm(r.param(kNY)),
                                             integerForm(r.param(kNZ)), c.blockSide > 0 ? c.blockSide : kBlockSide);
  RankGrid grid;
  try {
    // The exception's text becomes the refusal, so a box that cannot be divided does not end the
    // program here.
    grid = chooseRankGrid(layout, processes);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  // The process with the fewest CPUs bounds the threads of all.
  std::size_t fewest = 0;
  // A tie keeps the lowest process number: CPUs 8, 4, 4 name process 1.
  for (std::size_t p = 1; p < resources.size(); ++p)
    if (resources[p].cpus < resources[fewest].cpus) fewest = p;
  if (!resources.empty() && c.threads > resources[fewest].cpus) {
    const int cpus = resources[fewest].cpus;
    return "option --threads " + std::to_string(c.threads) + ": more than the " + std::to_string(cpus) +
           (cpus == 1 ? " CPU" : " CPUs") + " process " + std::to_string(fewest) + " of " + std::to_string(processes) +
           " may use (its CPU affinity, as mpirun's --bind-to and --map-by set it); 1 to " + std::to_string(cpus) +
           " are accepted " + on.substr(0, on.size() - 1);
  }
  // Widened before multiplying, so the product is not computed in int. With a 32-bit int, 1290
  // cubed (2146689000) passes and 1291 cubed (2151685171) is refused.
  const int64_t sites = static_cast<int64_t>(layout.NX) * layout.NY * layout.NZ;
  if (sites > std::numeric_limits<int>::max())
    return on + "the box is gathered to process 0, which takes at most " +
           std::to_string(std::numeric_limits<int>::max()) + " sites: " + std::to_string(layout.NX) + " x " +
           std::to_string(layout.NY) + " x " + std::to_string(layout.NZ) + " is " + std::to_string(sites);
  // A list of any other length skips the memory check, which looks up an entry for every process.
  if (resources.size() == static_cast<std::size_t>(processes))
    if (std::string e = memoryRefusal(on, processNeeds(r, c, layout, grid, processes), resources); !e.empty())
      return e;
#else
  (void)resources;
#endif
  return "";
}

}  // namespace mc
