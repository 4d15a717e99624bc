// The memory check of a parallel run, as a process meets it: a run that the machine's
// total memory would hold but the process's own limit would not is refused before
// anything is made, the limit named.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/addressspacecap.h"
#include "platform/tempdir.h"

namespace mc {
namespace {

namespace fs = std::filesystem;

TEST(MemoryLimit, AnAddressSpaceLimitRefusesTheRunBeforeAnythingIsMade) {
  if (testing::kSanitized) GTEST_SKIP() << "a sanitized program cannot start under an address-space cap";
  testing::TempDir dir;
  const fs::path root = dir.path() / "run", out = dir.path() / "out.txt";
  // A lattice of 0.9 GiB in 8-bit cells under an address space of 1 GiB.
  const std::vector<std::string> args = {"--batch", "--default", "--engine", "parallel", "--threads", "1",
                                         "--set", "NX=1000", "--set", "NY=1000", "--set", "NZ=1000",
                                         "--set", "NITER=1", "--set", "NOUTPUT=5", "--root", root.string()};
  const pid_t pid = testing::startProgram(args, out.string(), [] {
    const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
    return setrlimit(RLIMIT_AS, &limit) == 0;
  });
  EXPECT_EQ(testing::exitStatus(pid), 3);
  const std::string err = testing::slurp(out.string() + ".err");
  EXPECT_NE(err.find("mcgrain: the lattice of 1000 x 1000 x 1000 sites needs 0.9 GiB in 8-bit cells, "
                     "more than three quarters of the "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(" GiB of address space left below the limit (RLIMIT_AS)\n"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(root));
}

}  // namespace
}  // namespace mc
