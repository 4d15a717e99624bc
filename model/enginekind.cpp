/*
 * Turns an engine kind into text, keeping the number of an unlisted value: 7 gives "unknown (7)".
 */
#include "model/enginekind.h"

namespace mc {

std::string engineName(EngineKind kind) {
  switch (kind) {
    case EngineKind::kExact: return "exact";
    case EngineKind::kParallel: return "parallel";
  }
  return "unknown (" + std::to_string(static_cast<uint32_t>(kind)) + ")";
}

}  // namespace mc
