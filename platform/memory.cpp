#include "platform/memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

namespace mc {

namespace {

constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();
// Version 1 of the cgroups writes "no limit" as a number near 2^63.
constexpr uint64_t kUnlimitedAbove = uint64_t{1} << 62;

std::optional<std::string> slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return std::move(s).str();
}

std::optional<uint64_t> leadingNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  return v;
}

// The value in kB of the /proc/meminfo field `name` ("MemAvailable:"), in bytes.
std::optional<uint64_t> meminfoBytes(std::string_view meminfo, std::string_view name) {
  for (std::size_t at = 0; at < meminfo.size();) {
    const std::size_t nl = meminfo.find('\n', at);
    const std::string_view line = meminfo.substr(at, nl == std::string_view::npos ? nl : nl - at);
    if (line.substr(0, name.size()) == name)
      if (const auto kB = leadingNumber(line.substr(name.size()))) return *kB * 1024;
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return std::nullopt;
}

// The room below one group's limit: limit less usage; kNoLimit without a limit.
uint64_t groupLeft(const std::filesystem::path& dir, const char* limitFile, const char* usageFile) {
  const auto limitText = slurp(dir / limitFile);
  if (!limitText) return kNoLimit;
  const auto limit = leadingNumber(*limitText);  // "max" reads as none
  if (!limit || *limit >= kUnlimitedAbove) return kNoLimit;
  const auto usageText = slurp(dir / usageFile);
  const auto usage = usageText ? leadingNumber(*usageText) : std::nullopt;
  return usage && *usage < *limit ? *limit - *usage : (usage ? 0 : *limit);
}

// The least room below the limits of the process's cgroup and those above it.
uint64_t cgroupLeft() {
  const auto groups = slurp("/proc/self/cgroup");
  if (!groups) return kNoLimit;
  uint64_t least = kNoLimit;
  std::istringstream lines(*groups);
  for (std::string line; std::getline(lines, line);) {
    // "0::/path" (version 2) or "4:memory:/path" (version 1).
    const auto first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const bool v2 = controllers.empty();
    if (!v2 && controllers != "memory") continue;
    const std::filesystem::path mount = v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
    const char* limitFile = v2 ? "memory.max" : "memory.limit_in_bytes";
    const char* usageFile = v2 ? "memory.current" : "memory.usage_in_bytes";
    // The group as seen from a namespace may lie outside the mount: then the mount's
    // own root is the group.
    std::filesystem::path group = std::filesystem::path(line.substr(second + 1)).relative_path();
    if (!std::filesystem::is_directory(mount / group)) group.clear();
    for (std::filesystem::path g = group;; g = g.parent_path()) {
      least = std::min(least, groupLeft(mount / g, limitFile, usageFile));
      if (g.empty()) break;
    }
  }
  return least;
}

// The address space left below RLIMIT_AS: the limit less what the process maps now.
uint64_t addressSpaceLeft() {
  rlimit r{};
  if (getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return kNoLimit;
  const auto statm = slurp("/proc/self/statm");
  const auto pages = statm ? leadingNumber(*statm) : std::nullopt;
  const long page = sysconf(_SC_PAGE_SIZE);
  const uint64_t mapped = pages && page > 0 ? *pages * static_cast<uint64_t>(page) : 0;
  const uint64_t limit = static_cast<uint64_t>(r.rlim_cur);
  return mapped < limit ? limit - mapped : 0;
}

}  // namespace

uint64_t physicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long size = sysconf(_SC_PAGE_SIZE);
  // sysconf gives -1 on failure, which the casts would turn huge.
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

MemoryLimit smallestMemoryLimit(std::string_view meminfo, uint64_t cgroupLeft, uint64_t addressLeft) {
  MemoryLimit m;
  if (const auto available = meminfoBytes(meminfo, "MemAvailable:")) {
    m = {*available, "available memory (MemAvailable)"};
  } else if (const uint64_t physical = physicalMemoryBytes(); physical > 0) {
    m = {physical, "memory"};
  }
  const bool known = !m.what.empty();
  // A limit already reached leaves one byte, so that it refuses every run rather than
  // read as "not known".
  if (cgroupLeft != kNoLimit && (!known || cgroupLeft < m.bytes))
    m = {std::max<uint64_t>(cgroupLeft, 1), "memory left below the cgroup's limit (memory.max)"};
  if (addressLeft != kNoLimit && (m.what.empty() || addressLeft < m.bytes))
    m = {std::max<uint64_t>(addressLeft, 1), "address space left below the limit (RLIMIT_AS)"};
  return m;
}

MemoryLimit usableMemory() {
  return smallestMemoryLimit(slurp("/proc/meminfo").value_or(""), cgroupLeft(), addressSpaceLeft());
}

}  // namespace mc
