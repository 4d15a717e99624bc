#include "output/successlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "ensemble/writeensemblefiles.h"
#include "output/replicafolder.h"
#include "platform/files.h"

namespace mc {

SuccessLog::~SuccessLog() {
  if (file_) std::fclose(file_);
}

void SuccessLog::fail() const { throw IoError(path_.string(), std::strerror(errno)); }

void SuccessLog::runStarted(const RunSnapshot& prog) {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  before_ = prog.run.NSUCC;
  const int32_t after = prog.run.MCSTEP;  // the checkpoint's step; 0 for a fresh run
  std::string kept = std::string(kSuccessesHeader) + "\n";
  if (after > 0) {
    // The rows of the steps before the checkpoint, as the earlier process wrote them.
    std::ifstream in(path_);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      int step = 0;
      if (std::sscanf(line.c_str(), "%d,", &step) != 1 || step > after) break;
      kept += line + "\n";
    }
  }
  if (std::string e = replaceFile(path_, kept); !e.empty()) throw IoError(path_.string(), e);
  // Opened anew without following a link: the file was just replaced by a plain one.
  std::string problem;
  const int fd = openBeneath({}, path_, O_WRONLY | O_APPEND, 0, false, problem);
  if (fd < 0) throw IoError(path_.string(), problem);
  file_ = ::fdopen(fd, "a");
  if (!file_) {
    ::close(fd);
    fail();
  }
}

void SuccessLog::stepDone(const RunSnapshot& prog, int32_t MCSTEP) {
  if (!file_) return;
  // Out at every step, so that a checkpoint (taken after the step) never runs ahead
  // of the rows on the disk when the process is killed.
  if (std::fprintf(file_, "%d,%lld\n", static_cast<int>(MCSTEP),
                   static_cast<long long>(prog.run.NSUCC - before_)) < 0 ||
      std::fflush(file_) != 0)
    fail();
  before_ = prog.run.NSUCC;
}

void SuccessLog::close() {
  if (!file_) return;
  std::FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0) fail();
}

void SuccessLog::runAborted(const RunSnapshot&) {
  // Keeps what was written; the run's own fault is the one reported.
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace mc
