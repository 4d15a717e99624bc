// Which engine carries out a run: the exact sequential one or the parallel block
// engine. Checkpoints record it by these numbers; a run goes on only with the engine
// that began it.
#pragma once

#include <cstdint>
#include <string>

namespace mc {

enum class EngineKind : uint32_t { kExact = 1, kParallel = 2 };

// "exact", "parallel" or "unknown (N)".
std::string engineName(EngineKind kind);

}  // namespace mc
