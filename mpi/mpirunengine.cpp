/*
 * Runs the distributed engine from process 0: each operation that involves the other processes
 * first broadcasts a command, then makes the matching collective call on this process's own
 * engine. The sites stay spread over the processes, and a whole-box copy is gathered only when a
 * reader asks for a current one. The boundary energy is counted once over that copy at the
 * beginning and then kept by adding each step's change.
 */
#include "mpi/mpirunengine.h"

#include <stdexcept>

#include "engine/boundaryenergy.h"
#include "engine/runstart.h"
#include "mpi/distributedmeangrainsize.h"

namespace mc {

MpiRunEngine::~MpiRunEngine() {
  if (started_) command(RunCommandKind::kRelease);
}

RunCommand MpiRunEngine::startCommand(RunCommandKind k, const RunParams& p, const RunState& run) const {
  RunCommand c = commandOf(k);
  c.NX = p.NX;
  c.NY = p.NY;
  c.NZ = p.NZ;
  c.NQ = p.NQ;
  for (int n = 0; n < 6; ++n) c.IPLANE[n] = p.IPLANE[static_cast<std::size_t>(n)];
  c.NNEIGH = run.NNEIGH;
  c.MISPAR = run.MISPAR;
  c.DTHETA = run.DTHETA;
  c.BETAJ = run.BETAJ;
  c.boundary = static_cast<int32_t>(settings_.boundary);
  c.threads = settings_.threads;
  c.blockSide = settings_.blockSide;
  c.rounds = settings_.rounds;
  c.crystals = crystals_;
  return c;
}

// Needs the engine started, since it uses the engine's bond weights; after a random start, box()
// gathers here.
void MpiRunEngine::countEnergy() {
  const std::vector<int32_t>& b = box();
  const std::ptrdiff_t sj = NX_, sk = static_cast<std::ptrdiff_t>(NX_) * NY_;
  // The negative base makes 1-based coordinates land on the array: with NX_ = 4 and NY_ = 3, sj =
  // 4 and sk = 12, so site (1, 1, 1) is at -17 + 1 + 4 + 12 = 0.
  const BoxView v{b.data(), CellWidth::k32, -(1 + sj + sk), 1, sj, sk, NX_, NY_, NZ_};
  energy_ = boundaryEnergy(v, settings_.boundary, engine_.bondWeights());
}

RunCommand MpiRunEngine::beginShare(RunCommandKind k, const RunParams& p, const RunState& run, SeedPair seed) {
  RunCommand c = startCommand(k, p, run);
  c.seed = seed;
  command(c);
  started_ = true;
  // Stays false until the engine's own start or restore returns, so view() and copyTo() show
  // nothing if that throws.
  ready_ = false;
  NX_ = p.NX;
  NY_ = p.NY;
  NZ_ = p.NZ;
  boxCurrent_ = false;
  return c;
}

void MpiRunEngine::start(const RunParams& p, RunState& run, SeedPair first) {
  runStartCounters(p, run);
  const RunCommand c = beginShare(RunCommandKind::kStart, p, run, first);
  engine_.start(paramsOf(c), ruleOf(c), settings_, first);
  ready_ = true;
  // One count of the whole box; from here on the steps keep it.
  countEnergy();
}

void MpiRunEngine::restore(const RunParams& p, RunState& run, const PlaneSource& planes, std::span<const SeedPair>) {
  // The whole box is read before the others are told anything, so that a fault in the
  // source ends the restore on process 0 alone, with no collective begun.
  const std::size_t plane = static_cast<std::size_t>(p.NX) * static_cast<std::size_t>(p.NY);
  std::vector<int32_t> whole(plane * static_cast<std::size_t>(p.NZ));
  for (int32_t k = 1; k <= p.NZ; ++k)
    planes(k, std::span<int32_t>(whole.data() + plane * static_cast<std::size_t>(k - 1), plane));
  const RunCommand c = beginShare(RunCommandKind::kRestore, p, run, {});
  engine_.restore(paramsOf(c), ruleOf(c), settings_, whole);
  ready_ = true;
  // The box read is the box: no gather needed for its energy or the first readers.
  box_ = std::move(whole);
  // Set before countEnergy(), whose box() would otherwise begin a gather.
  boxCurrent_ = true;
  countEnergy();
}

void MpiRunEngine::step(RunState& run, SeedPair seed) {
  RunCommand c = commandOf(RunCommandKind::kStep);
  c.seed = seed;
  c.MCSTEP = run.MCSTEP;
  command(c);
  energy_ += engine_.step(run, seed);
  // Only marks the copy stale; steps with no reader between them cost no gather.
  boxCurrent_ = false;
}

void MpiRunEngine::measureGrainSize(int32_t& MCSTEP, const RunParams& p, float& DAVG, Files& files) const {
  RunCommand c = commandOf(RunCommandKind::kMeasure);
  c.MCSTEP = MCSTEP;
  command(c);
  GRNSIZOf(MCSTEP, p, DAVG, files,
           [&](TraceSink* trace) { return distributedMeanGrainSize(engine_, p, MCSTEP, trace); });
}

// Const, yet collective when the copy is stale. The next gather or restore replaces the contents
// behind the returned reference.
const std::vector<int32_t>& MpiRunEngine::box() const {
  if (!boxCurrent_) {
    command(RunCommandKind::kGather);
    box_ = engine_.gather();
    boxCurrent_ = true;
  }
  return box_;
}

BoxView MpiRunEngine::view() const {
  if (!ready_) return {};
  // When wanted_ is set and answers false, the view shows the last copy, which may be steps old,
  // rather than gathering.
  const std::vector<int32_t>& b = boxCurrent_ || !wanted_ || wanted_() ? box() : box_;
  const std::ptrdiff_t sj = NX_, sk = static_cast<std::ptrdiff_t>(NX_) * NY_;
  return {b.data(), CellWidth::k32, -(1 + sj + sk), 1, sj, sk, NX_, NY_, NZ_};
}

void MpiRunEngine::copyTo(Lattice& IQ) const {
  if (!ready_) return;
  const std::vector<int32_t>& b = box();
  std::size_t n = 0;
  for (int32_t k = 1; k <= NZ_; ++k)
    for (int32_t j = 1; j <= NY_; ++j)
      for (int32_t i = 1; i <= NX_; ++i) IQ(i, j, k) = b[n++];
}

void endRun(MPI_Comm world, int status) {
  RunCommand c = commandOf(RunCommandKind::kEnd);
  c.status = status;
  broadcastCommand(c, world);
}

}  // namespace mc
