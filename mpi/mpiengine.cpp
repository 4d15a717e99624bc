#include "mpi/mpiengine.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "engine/crystalweights.h"
#include "engine/particleplacement.h"
#include "engine/siteblock.h"
#include "mpi/rankfault.h"
#include "mpi/scatterbox.h"
#include "parallel/parallelengine.h"
#include "parallel/sectorattempts.h"

namespace mc {

namespace {

// The sector loop of one rule type, made for both instruction sets, as the
// one-process engine makes it.
template <class Cell, class Rule, class Bonds>
MC_STEP_CLONES int64_t clonedSectorAttempts(PaddedLattice<Cell>& L, const std::array<Range, 3>& sector,
                                            const Rule& rule, const Bonds& bonds, int64_t& energy,
                                            int32_t NNEIGH, BlockStream& rng, int round, int rounds) {
  return sectorAttempts(L, sector, rule, bonds, energy, NNEIGH, rng, round, rounds);
}

}  // namespace

void MpiEngine::prepare(const RunParams& p, const RunState& run, const ParallelSettings& s) {
  if (p.NQ < 1 || p.NQ > kMaxParallelNQ)
    throw std::invalid_argument("the run cannot start: the parallel engine holds 1..65535 orientations");
  settings_ = s;
  layout_ = makeBlockLayout(p.NX, p.NY, p.NZ, s.blockSide);
  domain_ = MpiDomain(world_, layout_, s.boundary);
  RunState rule;
  rule.NNEIGH = run.NNEIGH;
  rule.MISPAR = run.MISPAR;
  rule.DTHETA = run.DTHETA;
  rule.BETAJ = run.BETAJ;
  // The orientation table is a function of the settings alone: every process builds
  // the same one.
  rules_.crystals = makeCrystalWeights(crystals_, p.NQ, run.MISPAR);
  rules_.particles = crystals_.particles.any();
  prepareSiteRule(p.NQ, rule, rules_, bondWeights_);
  // Per sector, the blocks whose sector reads no neighbour's layer (they can work while
  // the last phase's cells travel) and the others.
  for (int sector = 0; sector < 8; ++sector) {
    std::vector<int32_t>& inner = inner_[static_cast<std::size_t>(sector)];
    std::vector<int32_t>& border = border_[static_cast<std::size_t>(sector)];
    inner.clear();
    border.clear();
    for (std::size_t m = 0; m < domain_.blocks().size(); ++m)
      (domain_.readsLayers(layout_.sector(domain_.blocks()[m], sector)) ? border : inner)
          .push_back(static_cast<int32_t>(m));
  }
  rounds_ = s.rounds < 1 ? 1 : s.rounds;
  wide_ = p.NQ > 255;
  const std::array<int32_t, 3>& n = domain_.extent();
  geometry_ = siteGeometry(1, n[0] + 2, (n[0] + 2) * (n[1] + 2), run.NNEIGH);
  // What one process alone may fail at (its memory, its threads) is agreed on before
  // the first exchange, so that no process waits for one that has given up.
  std::string fault;
  try {
    hook_ = faultHookFromEnvironment();
    steps_ = 0;
    hook_.fire(domain_.rank(), 0);
    blocks_.assign(domain_.blocks().size(), BlockState{});
    if (!pool_) pool_ = (ownPool_ = std::make_unique<ThreadTeam>(s.threads)).get();
    pool_->resize(s.threads);
    l8_ = {};
    l16_ = {};
    if (wide_)
      l16_.allocate(n[0], n[1], n[2], s.boundary);
    else
      l8_.allocate(n[0], n[1], n[2], s.boundary);
  } catch (...) {
    fault = faultReason(std::current_exception());
  }
  agreeOnFaults(domain_.comm(), fault, " as the run started");
}

void MpiEngine::start(const RunParams& p, const RunState& run, const ParallelSettings& s, SeedPair seed) {
  prepare(p, run, s);
  const uint64_t key = stepKey(seed);
  if (wide_) {
    fill(l16_, p.NQ, key);
    placeParticlesIn(l16_);
  } else {
    fill(l8_, p.NQ, key);
    placeParticlesIn(l8_);
  }
}

// The particles of the whole box from the seed, as the one-process engine places them
// after its random fill; this process keeps those of its sub-box.
template <class Cell>
void MpiEngine::placeParticlesIn(PaddedLattice<Cell>& L) {
  if (!crystals_.particles.any()) return;
  const ParticleSites sites =
      placeParticles(crystals_.particles, crystals_.seed, layout_.NX, layout_.NY, layout_.NZ, settings_.boundary);
  const std::array<Range, 3>& b = domain_.subBox();
  const std::array<int32_t, 3>& o = domain_.offset();
  const int64_t NX = layout_.NX, NY = layout_.NY;
  for (int32_t k = b[2].lo; k <= b[2].hi; ++k)
    for (int32_t j = b[1].lo; j <= b[1].hi; ++j)
      for (int32_t i = b[0].lo; i <= b[0].hi; ++i)
        if (sites.at((i - 1) + NX * ((j - 1) + NY * (k - 1)))) L.cells[L.index(i - o[0], j - o[1], k - o[2])] = 0;
  L.refreshGhosts();
  domain_.exchange(L);
}

template <class Cell>
void MpiEngine::fill(PaddedLattice<Cell>& L, int32_t NQ, uint64_t key) {
  const std::vector<int32_t>& mine = domain_.blocks();
  pool_->run(static_cast<int32_t>(mine.size()), [&](int32_t m) {
    const int32_t b = mine[static_cast<std::size_t>(m)];
    fillBlock(L, domain_.local(layout_.block(b)), key, b, NQ);
  });
  L.refreshGhosts();
  domain_.exchange(L);
}

template <class Cell>
void MpiEngine::sweep(PaddedLattice<Cell>& L, uint64_t key) {
  const int32_t NNEIGH = rules_.run.NNEIGH;
  const std::vector<int32_t>& mine = domain_.blocks();
  // The rule is shared by the threads, so the thresholds below one bond are computed
  // each time rather than remembered, as in the one-process engine.
  const auto bonds = makeBondChange<Cell, MC_HAVE_SSE2 != 0>(geometry_.off, geometry_.rowOff, L.boundary, L.NX,
                                                            L.NY, L.NZ, NNEIGH, bondWeights_);
  selectSiteRule<Cell, MC_HAVE_SSE2 != 0>(
      rules_, geometry_, ComputedThresholds{&rules_.run}, [&](const auto& rule) {
        using Rule = std::decay_t<decltype(rule)>;
        for (int round = 0; round < rounds_; ++round) {
          // The order of the whole box's step: it depends on the box's block count.
          const std::array<int, 8> order = sectorOrder(key, layout_.blocks(), round);
          for (int phase = 0; phase < 8; ++phase) {
            const int sector = order[phase];
            const auto attempts = [&](int32_t m) {
              const int32_t b = mine[static_cast<std::size_t>(m)];
              BlockState& st = blocks_[static_cast<std::size_t>(m)];
              if (round == 0 && phase == 0) {
                st.rng.seed(key, static_cast<uint64_t>(b));
                st.accepted = 0;
                st.energyChange = 0;
              }
              st.accepted += clonedSectorAttempts<Cell, Rule, std::decay_t<decltype(bonds)>>(
                  L, domain_.local(layout_.sector(b, sector)), rule, bonds, st.energyChange, NNEIGH, st.rng,
                  round, rounds_);
            };
            // A process that failed goes on exchanging without attempts, so that its
            // neighbours' exchanges complete and the step's sum tells every process.
            const auto work = [&](const std::vector<int32_t>& list) {
              try {
                if (fault_.empty() && !list.empty())
                  pool_->run(static_cast<int32_t>(list.size()),
                             [&](int32_t n) { attempts(list[static_cast<std::size_t>(n)]); });
              } catch (...) {
                fault_ = faultReason(std::current_exception());
              }
            };
            // The blocks whose sector reads no layer go while the last phase's cells
            // travel; the others once they have arrived.
            work(inner_[static_cast<std::size_t>(sector)]);
            domain_.complete(L);
            work(border_[static_cast<std::size_t>(sector)]);
            domain_.post(L, sector);
          }
        }
      });
  domain_.complete(L);
}

int64_t MpiEngine::step(RunState& run, SeedPair seed) {
  const uint64_t key = stepKey(seed);
  fault_.clear();
  try {
    hook_.fire(domain_.rank(), ++steps_);
  } catch (...) {
    fault_ = faultReason(std::current_exception());
  }
  if (wide_)
    sweep(l16_, key);
  else
    sweep(l8_, key);
  // Integer sums, so the totals do not depend on how the blocks are shared out; the
  // third counts the processes that failed in the step.
  int64_t mine[3] = {0, 0, fault_.empty() ? 0 : 1}, all[3] = {0, 0, 0};
  for (const BlockState& st : blocks_) {
    mine[0] += st.accepted;
    mine[1] += st.energyChange;
  }
  MPI_Allreduce(mine, all, 3, MPI_INT64_T, MPI_SUM, domain_.comm());
  if (all[2] > 0) raiseAgreedFault(domain_.comm(), fault_, " in step " + std::to_string(run.MCSTEP));
  run.NSUCC += all[0];
  return all[1];
}

// The sub-box's sites, i fastest.
template <class Cell>
void MpiEngine::pack(const PaddedLattice<Cell>& L, std::vector<int32_t>& out) const {
  const std::array<Range, 3> box = domain_.local(domain_.subBox());
  out.clear();
  for (int32_t k = box[2].lo; k <= box[2].hi; ++k)
    for (int32_t j = box[1].lo; j <= box[1].hi; ++j)
      for (int32_t i = box[0].lo; i <= box[0].hi; ++i) out.push_back(L.at(i, j, k));
}

// The sub-box's sites, i fastest, as pack gives them.
template <class Cell>
void MpiEngine::unpack(PaddedLattice<Cell>& L, const std::vector<int32_t>& in) {
  const std::array<Range, 3> box = domain_.local(domain_.subBox());
  std::size_t n = 0;
  for (int32_t k = box[2].lo; k <= box[2].hi; ++k)
    for (int32_t j = box[1].lo; j <= box[1].hi; ++j)
      for (int32_t i = box[0].lo; i <= box[0].hi; ++i) L.cells[L.index(i, j, k)] = static_cast<Cell>(in[n++]);
  L.refreshGhosts();
  domain_.exchange(L);
}

void MpiEngine::restore(const RunParams& p, const RunState& run, const ParallelSettings& s,
                        std::span<const int32_t> box) {
  prepare(p, run, s);
  const std::vector<int32_t> mine = scatterBox(domain_, p.NX, p.NY, p.NZ, box);
  if (wide_)
    unpack(l16_, mine);
  else
    unpack(l8_, mine);
}

std::vector<int32_t> MpiEngine::gather() const {
  // MPI counts and displacements are int: the same refusal on every process.
  const int64_t sites = static_cast<int64_t>(layout_.NX) * layout_.NY * layout_.NZ;
  if (sites > std::numeric_limits<int>::max())
    throw std::length_error("the lattice cannot be gathered: " + std::to_string(sites) +
                            " sites, at most " + std::to_string(std::numeric_limits<int>::max()));
  const MPI_Comm comm = domain_.comm();
  const int ranks = domain_.ranks();
  const bool root = domain_.rank() == 0;
  std::vector<int32_t> mine, pieces;
  std::vector<int> counts, starts;
  std::vector<std::array<Range, 3>> boxes;
  std::string fault;
  try {
    if (wide_)
      pack(l16_, mine);
    else
      pack(l8_, mine);
    counts.resize(root ? static_cast<std::size_t>(ranks) : 0);
    starts.resize(counts.size());
    boxes.resize(counts.size());
    int total = 0;
    for (int r = 0; root && r < ranks; ++r) {
      boxes[static_cast<std::size_t>(r)] = domain_.subBoxOfRank(r);
      const auto& b = boxes[static_cast<std::size_t>(r)];
      counts[static_cast<std::size_t>(r)] = b[0].size() * b[1].size() * b[2].size();
      starts[static_cast<std::size_t>(r)] = total;
      total += counts[static_cast<std::size_t>(r)];
    }
    pieces.resize(static_cast<std::size_t>(total));
  } catch (...) {
    fault = faultReason(std::current_exception());
  }
  agreeOnFaults(comm, fault, " as the box was gathered");
  MPI_Gatherv(mine.data(), static_cast<int>(mine.size()), MPI_INT32_T, pieces.data(), counts.data(),
              starts.data(), MPI_INT32_T, 0, comm);
  if (!root) return {};
  const std::size_t NX = static_cast<std::size_t>(layout_.NX), NY = static_cast<std::size_t>(layout_.NY);
  std::vector<int32_t> box(NX * NY * static_cast<std::size_t>(layout_.NZ));
  for (int r = 0; r < ranks; ++r) {
    const auto& b = boxes[static_cast<std::size_t>(r)];
    std::size_t m = static_cast<std::size_t>(starts[static_cast<std::size_t>(r)]);
    for (int32_t k = b[2].lo; k <= b[2].hi; ++k)
      for (int32_t j = b[1].lo; j <= b[1].hi; ++j)
        for (int32_t i = b[0].lo; i <= b[0].hi; ++i)
          box[static_cast<std::size_t>(i - 1) + NX * (static_cast<std::size_t>(j - 1) +
                                                      NY * static_cast<std::size_t>(k - 1))] = pieces[m++];
  }
  return box;
}

}  // namespace mc
