/*
 * XORs a random-device word with both halves of the clock count, folding 64 bits into 32.
 */
#include "platform/drawseed.h"

#include <chrono>
#include <random>

namespace mc {

uint32_t drawSeed() {
  std::random_device entropy;
  const auto now = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  return entropy() ^ static_cast<uint32_t>(now) ^ static_cast<uint32_t>(now >> 32);
}

}  // namespace mc
