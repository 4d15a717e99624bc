/*
 * Reads the system's time sources, or plays back a list of set times.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

namespace mc {

TimeOfDay SystemClock::timeOfDay() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec};
}

uint64_t SystemClock::entropy() {
  uint64_t calendar = static_cast<uint64_t>(std::time(nullptr));
  uint64_t processor = static_cast<uint64_t>(std::clock());
  uint64_t fine = static_cast<uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  // The products wrap modulo 2^64 and are formed before the exclusive or, which carries small
  // counts into the high bits.
  return calendar * 0x9E3779B97F4A7C15ull ^ processor * 0xC2B2AE3D27D4EB4Full ^ fine;
}

TimeOfDay FakeClock::timeOfDay() {
  // With no times the answer is 0:00:00; with two, a and b, the calls give a, b, b.
  if (times_.empty()) return {};
  TimeOfDay t = times_[next_];
  if (next_ + 1 < times_.size()) ++next_;
  return t;
}

}  // namespace mc
