/*
 * Writes one line per step with the growth of prog.run.NSUCC since the line before; before_
 * carries the last count seen.
 */
#include "app/successlog.h"

#include <cerrno>
#include <cstring>

#include "ensemble/replicafolder.h"
#include "platform/files.h"

namespace mc {

SuccessLog::~SuccessLog() {
  if (file_) std::fclose(file_);
}

void SuccessLog::fail() const { throw IoError(path_.string(), std::strerror(errno)); }

void SuccessLog::runStarted(const Program& prog) {
  if (file_) std::fclose(file_);
  file_ = std::fopen(path_.c_str(), "w");
  if (!file_) fail();
  // The count may not start at zero: from 500 to 530, the first step must show 30.
  before_ = prog.run.NSUCC;
  if (std::fprintf(file_, "%s\n", kSuccessesHeader) < 0) fail();
}

void SuccessLog::stepDone(const Program& prog, int32_t MCSTEP) {
  if (!file_) return;
  if (std::fprintf(file_, "%d,%lld\n", static_cast<int>(MCSTEP),
                   static_cast<long long>(prog.run.NSUCC - before_)) < 0)
    fail();
  before_ = prog.run.NSUCC;
}

void SuccessLog::close() {
  if (!file_) return;
  std::FILE* f = file_;
  // Cleared before closing, so that a throwing fail leaves the destructor nothing to close twice.
  file_ = nullptr;
  if (std::fclose(f) != 0) fail();
}

void SuccessLog::runAborted(const Program&) {
  // Keeps what was written; the run's own fault is the one reported.
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace mc
