// Whether the report written to standard output reached it: a full disk or a closed
// pipe under standard output is a failed write like any other, not something to end
// with success. Both the C stream and std::cout are flushed, since the run writes both.
#pragma once

#include <string>

namespace mc {

// Flushes standard output; "" when every byte written so far was taken, otherwise the
// system's reason (errno's text, or "a write failed" when it is no longer known).
std::string flushStandardOutput();

}  // namespace mc
