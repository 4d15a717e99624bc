// The refusals of a run on several MPI processes for what the processes have: the
// threads against the process with the fewest CPUs, each process's share against its
// own memory (process 0's with the gathered box and the section tables), and the
// shares of the processes of one machine together against that machine's memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/processesrefusal.h"

namespace mc {
namespace {

#ifdef MCGRAIN_MPI
constexpr uint64_t MiB = 1048576, GiB = 1024 * MiB;

// 256 x 256 x 128 sites in blocks of 32, 8-bit cells, output steps: on four processes
// each holds a quarter (10.1 MiB with its copy for a gather) and process 0 beside it
// the gathered box (64 MiB) and the section tables (15 MiB).
BatchPlan plan(int threads) {
  BatchPlan p;
  p.record.param(kNX) = 256;
  p.record.param(kNY) = 256;
  p.record.param(kNZ) = 128;
  p.record.param(kNQ) = 48;
  p.record.param(kNITER) = 10;
  p.record.param(kNOUTPUT) = 5;
  p.config.engine = EngineKind::kParallel;
  p.config.threads = threads;
  p.config.blockSide = 32;
  return p;
}

std::vector<ProcessResources> machines(std::vector<uint64_t> keys, uint64_t machineBytes) {
  std::vector<ProcessResources> r;
  for (uint64_t k : keys)
    r.push_back({4, 64 * GiB, "available memory (MemAvailable)", k, machineBytes, "available memory (MemAvailable)"});
  return r;
}

TEST(ProcessesRefusal, WhatEachProcessAndEachMachineHas) {
  struct Case {
    const char* what;
    int threads;
    std::vector<ProcessResources> resources;
    std::string expected;  // the start of the refusal, "" for none
  };
  std::vector<Case> cases;
  cases.push_back({"room everywhere", 4, machines({1, 2, 3, 4}, 64 * GiB), ""});
  auto fewCpus = machines({1, 2, 3, 4}, 64 * GiB);
  fewCpus[2].cpus = 2;
  fewCpus[3].cpus = 3;
  cases.push_back({"threads", 3, fewCpus, "option --threads 3: more than the 2 CPUs process 2 of 4 may use"});
  cases.push_back({"threads that fit the fewest", 2, fewCpus, ""});
  auto shortOne = machines({1, 2, 3, 4}, 64 * GiB);
  shortOne[3].memoryBytes = 10 * MiB;
  shortOne[3].memoryWhat = "address space left below the limit (RLIMIT_AS)";
  cases.push_back({"one process short", 1, shortOne,
                   "on 4 MPI processes, process 3 needs 10.1 MiB (its share of the box with its ghost layers), "
                   "more than three quarters of the 10.0 MiB of address space left below the limit (RLIMIT_AS) it "
                   "has"});
  // 50 MiB hold a share but not the gathered box and the section tables.
  auto shortRoot = machines({1, 2, 3, 4}, 64 * GiB);
  shortRoot[0].memoryBytes = 50 * MiB;
  cases.push_back({"process 0 short of the gathered box", 1, shortRoot,
                   "on 4 MPI processes, process 0 needs 89.0 MiB (its share of the box, the box gathered from the others "
                   "and the analyses), more than three quarters of the 50.0 MiB"});
  shortRoot[0].memoryBytes = 200 * MiB;
  cases.push_back({"process 0 with room for it", 1, shortRoot, ""});
  // Process 0 (89 MiB) and three shares of 10 MiB are more than three quarters of 100
  // MiB on one machine; process 0 and one share too; three shares are not.
  cases.push_back({"one machine", 1, machines({7, 7, 7, 7}, 100 * MiB),
                   "on 4 MPI processes, processes 0, 1, 2 and 3, on one machine, need 119.3 MiB together, more than "
                   "three quarters of the 100.0 MiB of available memory (MemAvailable) of their machine"});
  cases.push_back({"the machine of process 0", 1, machines({7, 7, 8, 8}, 100 * MiB),
                   "on 4 MPI processes, processes 0 and 1, on one machine"});
  cases.push_back({"two machines with room", 1, machines({7, 8, 8, 8}, 100 * MiB), ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string refusal = processesRefusal(plan(c.threads), 4, c.resources);
    if (c.expected.empty())
      EXPECT_EQ(refusal, "");
    else
      EXPECT_EQ(refusal.substr(0, c.expected.size()), c.expected) << refusal;
  }
}

TEST(ProcessesRefusal, ABoxProcessZeroCannotGather) {
  BatchPlan p = plan(1);
  p.record.param(kNX) = 8192;
  p.record.param(kNY) = 512;
  p.record.param(kNZ) = 512;
  EXPECT_EQ(processesRefusal(p, 2, machines({1, 2}, 0)),
            "on 2 MPI processes the box is gathered to process 0, which takes at most 2147483647 sites: "
            "8192 x 512 x 512 is 2147483648");
  p.record.param(kNZ) = 511;
  EXPECT_EQ(processesRefusal(p, 2, machines({1, 2}, 0)).find("gathered"), std::string::npos);
}
#endif

}  // namespace
}  // namespace mc
