#include "output/successlog.h"

#include <string>

#include "ensemble/writeensemblefiles.h"
#include "output/replicafolder.h"
#include "platform/files.h"

namespace mc {

void SuccessLog::runStarted(const RunSnapshot& prog) {
  before_ = prog.run.NSUCC;
  // A continued run keeps the rows up to its checkpoint's step; a fresh one (step 0)
  // starts with the header alone.
  const int32_t after = prog.run.MCSTEP;
  rows_.start(path_, {}, kSuccessesHeader, after > 0 ? after : -1);
}

void SuccessLog::stepDone(const RunSnapshot& prog, int32_t MCSTEP) {
  if (!rows_.open()) return;
  rows_.write(MCSTEP, std::to_string(prog.run.NSUCC - before_));
  before_ = prog.run.NSUCC;
}

}  // namespace mc
