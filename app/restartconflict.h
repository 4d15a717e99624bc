// The options of a continued run checked against the checkpoint it continues: an
// engine, a boundary, a seed, the built-in table or a setting that would change the run
// is refused, since the files would then no longer be those of one run. The thread
// count of a parallel run may change: the results do not depend on it.
#pragma once

#include <string>

#include "app/options.h"
#include "checkpoint/checkpoint.h"

namespace mc {

// "" when the options agree with the checkpoint `c` (read from `file`); otherwise a
// one-line message naming the option as typed and what the checkpoint holds.
std::string restartConflict(const Options& o, const Checkpoint& c, const std::string& file);

}  // namespace mc
