// A fault on some of the processes becomes the same RankFault on every process, naming
// the lowest one that failed and its reason; with none, the agreement returns on all.
// The engine's planted faults (at start, in a step) end the call on every process, and
// the processes go on to the next run with nothing left unmatched between them.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "mpi/mpiengine.h"
#include "mpi/rankfault.h"

namespace mc {
namespace {

int rankOfWorld() {
  int r = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &r);
  return r;
}

int ranksOfWorld() {
  int n = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &n);
  return n;
}

TEST(RankFault, EveryProcessThrowsTheLowestFault) {
  const int ranks = ranksOfWorld(), me = rankOfWorld(), last = ranks - 1;
  const std::vector<std::set<int>> cases = {{}, {last}, {0, last}, {last, ranks / 2}};
  for (const std::set<int>& faulty : cases) {
    std::string ranksText;
    for (int r : faulty) ranksText += std::to_string(r) + " ";
    SCOPED_TRACE("faults on processes " + ranksText);
    const std::string mine = faulty.contains(me) ? "the fault of process " + std::to_string(me) : "";
    if (faulty.empty()) {
      EXPECT_NO_THROW(agreeOnFaults(MPI_COMM_WORLD, mine, " here"));
      continue;
    }
    const int lowest = *faulty.begin();
    try {
      agreeOnFaults(MPI_COMM_WORLD, mine, " here");
      ADD_FAILURE() << "no fault thrown";
    } catch (const RankFault& f) {
      EXPECT_EQ(f.rank(), lowest);
      EXPECT_EQ(std::string(f.what()), "process " + std::to_string(lowest) + " of " + std::to_string(ranks) +
                                           " failed here: the fault of process " + std::to_string(lowest));
    }
  }
}

RunParams smallBox() {
  RunParams p;
  p.NX = 16;
  p.NY = 12;
  p.NZ = 10;
  p.NQ = 48;
  for (int n = 1; n <= 6; ++n) p.iplane(n) = 2;
  return p;
}

RunState rule() {
  RunState run;
  run.NNEIGH = 26;
  run.DTHETA = 7.5f;
  run.BETAJ = 0.242f;
  return run;
}

// The planted fault of `text`, for the lifetime of the object.
struct Planted {
  explicit Planted(const std::string& text) { setenv("MCGRAIN_TEST_FAULT", text.c_str(), 1); }
  ~Planted() { unsetenv("MCGRAIN_TEST_FAULT"); }
};

TEST(RankFault, TheEngineStopsAliveOnEveryProcess) {
  const int last = ranksOfWorld() - 1;
  const ParallelSettings s{Boundary::kPeriodic, 2, 4, kRounds};
  struct Case {
    std::string fault;
    int32_t steps;  // the step that fails; 0: the start
    std::string where;
  };
  const Case cases[] = {
      {std::to_string(last) + ":0:alloc", 0, " as the run started: cannot allocate"},
      {std::to_string(last) + ":2:throw", 2, " in step 2: the test's planted fault at step 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const Planted planted(c.fault);
    RunState run = rule();
    MpiEngine engine(MPI_COMM_WORLD);
    try {
      engine.start(smallBox(), run, s, seedPairFor(3, 0));
      for (run.MCSTEP = 1; run.MCSTEP <= 3; ++run.MCSTEP) engine.step(run, seedPairFor(3, run.MCSTEP));
      ADD_FAILURE() << "no fault thrown";
    } catch (const RankFault& f) {
      EXPECT_EQ(f.rank(), last);
      EXPECT_EQ(run.MCSTEP, c.steps);
      const std::string prefix = "process " + std::to_string(last) + " of " + std::to_string(last + 1) + " failed";
      EXPECT_EQ(std::string(f.what()).substr(0, prefix.size() + c.where.size()), prefix + c.where);
    }
  }
  // Nothing of the failed runs is left between the processes: a new run steps alike.
  RunState run = rule();
  MpiEngine engine(MPI_COMM_WORLD);
  engine.start(smallBox(), run, s, seedPairFor(3, 0));
  engine.step(run, seedPairFor(3, 1));
  EXPECT_GT(run.NSUCC, 0);
}

}  // namespace
}  // namespace mc
