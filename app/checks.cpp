#include "app/checks.h"
namespace mc {
std::string checkRunParams(const RunParams&) { return {}; }
}  // namespace mc
