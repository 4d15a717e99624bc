#include "app/progressline.h"

#include <unistd.h>

#include <cstdio>

namespace mc {

namespace {

// The line after step MCSTEP of NITER; the rate and the time left from the steps this
// process has made in `elapsed` seconds.
std::string progressText(bool terminal, int32_t MCSTEP, int32_t NITER, int64_t steps, double elapsed) {
  const double rate = elapsed > 0 ? static_cast<double>(steps) / elapsed : 0.0;
  const double left = rate > 0 ? static_cast<double>(NITER - MCSTEP) / rate : 0.0;
  char buf[160];
  if (terminal)
    std::snprintf(buf, sizeof buf, "step %d of %d, %.3g steps/s, about %s left", static_cast<int>(MCSTEP),
                  static_cast<int>(NITER), rate, clockText(left).c_str());
  else
    std::snprintf(buf, sizeof buf, "progress: step %d of %d, %s elapsed, about %s left",
                  static_cast<int>(MCSTEP), static_cast<int>(NITER), clockText(elapsed).c_str(),
                  clockText(left).c_str());
  return buf;
}

}  // namespace

std::string clockText(double seconds) {
  const long s = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
  return buf;
}

ProgressLine::ProgressLine(bool terminal, Sink sink, Seconds now)
    : terminal_(terminal), sink_(std::move(sink)), now_(std::move(now)) {}

std::unique_ptr<ProgressLine> ProgressLine::toStandardError() {
  return std::make_unique<ProgressLine>(
      ::isatty(STDERR_FILENO) == 1,
      [](std::string_view bytes) {
        // Unbuffered, and a failed write only loses the progress, never the run.
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
        std::fflush(stderr);
      },
      [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      });
}

void ProgressLine::runStarted(const RunSnapshot&) {
  std::lock_guard lock(mutex_);
  start_ = lastLog_ = now_();
  stepsDone_ = 0;
}

void ProgressLine::stepDone(const RunSnapshot& s, int32_t MCSTEP) {
  std::lock_guard lock(mutex_);
  ++stepsDone_;
  const double now = now_();
  if (terminal_) {
    // Back to the start of the line, the new text, the rest of the old one cleared.
    std::string line = "\r";
    line += progressText(true, MCSTEP, s.params.NITER, stepsDone_, now - start_);
    line += "\x1b[K";
    sink_(line);
    shown_ = true;
  } else if (now - lastLog_ >= kLogInterval && MCSTEP < s.params.NITER) {
    lastLog_ = now;
    sink_(progressText(false, MCSTEP, s.params.NITER, stepsDone_, now - start_) + "\n");
  }
}

void ProgressLine::erase() {
  std::lock_guard lock(mutex_);
  if (!shown_) return;
  sink_("\r\x1b[K");
  shown_ = false;
}

}  // namespace mc
