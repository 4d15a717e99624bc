/*
 * Words a refused allocation as a message, with its size in the largest of three units that fits,
 * and keeps the exact byte count beside it.
 */
#include "platform/allocationerror.h"

#include <cstdio>

namespace mc {

std::string sizeText(uint64_t bytes) {
  char text[48];
  const double b = static_cast<double>(bytes);
  // Limits are inclusive: 1048576 gives "1.0 MiB", 1048575 stays "1048575 bytes".
  if (bytes >= (uint64_t{1} << 30)) std::snprintf(text, sizeof text, "%.1f GiB", b / 1073741824.0);
  else if (bytes >= (uint64_t{1} << 20)) std::snprintf(text, sizeof text, "%.1f MiB", b / 1048576.0);
  else std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  return text;
}

AllocationError::AllocationError(const std::string& what, uint64_t bytes)
    : std::runtime_error("cannot allocate " + sizeText(bytes) + " for " + what +
                         ": the system refused the memory"),
      bytes_(bytes) {}

}  // namespace mc
