// The options of a continued run checked against the checkpoint it continues: an
// engine, a boundary, a seed, the built-in table or a setting that would change the run
// is refused, since the files would then no longer be those of one run. The thread
// count of a parallel run may change: the results do not depend on it. A larger NITER
// extends the run: then, and only then, NOUTPUT, the exports, the grain
// connectivity and the forms of the grain and lattice files may change too; otherwise the run goes on with those it was writing.
#pragma once

#include <string>

#include "app/options.h"
#include "checkpoint/checkpoint.h"

namespace mc {

// "" when the options agree with the checkpoint `c` (read from `file`); otherwise a
// one-line message naming the option as typed and what the checkpoint holds.
std::string restartConflict(const Options& o, const Checkpoint& c, const std::string& file);

// The checkpoint's record with the NITER and NOUTPUT the settings give (the others are
// the checkpoint's, as restartConflict lets only these two differ).
RunParams continuedRecord(const Options& o, const Checkpoint& c);

// Whether the options extend the run: NITER above the checkpoint's.
bool extendsRun(const Options& o, const Checkpoint& c);

// For an extension, the comment line that run.params records it with (what the run was
// before: its NITER, its NOUTPUT and exports where they change, the step it went on
// from), without a line end; "" for a plain continuation.
std::string extensionNote(const Options& o, const Checkpoint& c);

}  // namespace mc
