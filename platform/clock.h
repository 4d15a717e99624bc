// The clock: local time of day for the run report, and fresh entropy for seeding the
// random generator. Tests substitute a fake with set times.
#pragma once

#include <cstdint>
#include <vector>

namespace mc {

struct TimeOfDay {
  int32_t h = 0, m = 0, s = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay timeOfDay() = 0;
  // A value mixing calendar time, processor time and a high-resolution clock.
  virtual uint64_t entropy() = 0;
};

class SystemClock final : public Clock {
 public:
  TimeOfDay timeOfDay() override;
  uint64_t entropy() override;
};

// Returns the given times in turn (the last one again when used up).
class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::vector<TimeOfDay> times = {{12, 0, 0}}) : times_(std::move(times)) {}
  TimeOfDay timeOfDay() override;
  uint64_t entropy() override { return 12345; }

 private:
  std::vector<TimeOfDay> times_;
  std::size_t next_ = 0;
};

}  // namespace mc
