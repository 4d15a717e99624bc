// The figure of memory a run is checked against: the smallest of what the system has
// available, what the cgroup still allows and what the address-space limit leaves,
// named after the limit that binds.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/memory.h"

namespace mc {
namespace {

constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
constexpr uint64_t GiB = uint64_t{1} << 30;

TEST(UsableMemory, TheSmallestLimitBindsAndIsNamed) {
  // 64 GiB in all, 8 GiB available.
  const std::string meminfo =
      "MemTotal:       67108864 kB\nMemFree:         1048576 kB\nMemAvailable:    8388608 kB\n";
  const struct {
    const char* name;
    uint64_t cgroup, address;
    uint64_t bytes;
    std::string what;
  } cases[] = {
      {"available memory, not the total", kNone, kNone, 8 * GiB, "available memory (MemAvailable)"},
      {"a cgroup below it", 2 * GiB, kNone, 2 * GiB, "memory left below the cgroup's limit (memory.max)"},
      {"a cgroup above it", 16 * GiB, kNone, 8 * GiB, "available memory (MemAvailable)"},
      {"the address space below both", 2 * GiB, 1 * GiB, 1 * GiB,
       "address space left below the limit (RLIMIT_AS)"},
      {"a cgroup already full refuses everything", 0, kNone, 1,
       "memory left below the cgroup's limit (memory.max)"},
  };
  for (const auto& c : cases) {
    const MemoryLimit m = smallestMemoryLimit(meminfo, c.cgroup, c.address);
    EXPECT_EQ(m.bytes, c.bytes) << c.name;
    EXPECT_EQ(m.what, c.what) << c.name;
  }
}

TEST(UsableMemory, WithoutMemAvailableTheMachinesMemoryStandsIn) {
  const MemoryLimit m = smallestMemoryLimit("MemTotal:       67108864 kB\n", kNone, kNone);
  EXPECT_EQ(m.bytes, physicalMemoryBytes());
  EXPECT_EQ(smallestMemoryLimit("", kNone, 3 * GiB).bytes, std::min(physicalMemoryBytes(), 3 * GiB));
}

TEST(UsableMemory, ThisProcessIsNeverGivenMoreThanTheMachineHas) {
  const MemoryLimit m = usableMemory();
  ASSERT_GT(m.bytes, 0u);
  EXPECT_LE(m.bytes, physicalMemoryBytes());
  EXPECT_FALSE(m.what.empty());
}

}  // namespace
}  // namespace mc
