// For the tests of refused memory: a cap on this process's address space (RLIMIT_AS,
// the soft limit only, so that it can be lifted again) a given room above what the
// process maps now, held for the life of the object. The sanitizers reserve terabytes
// of address space, under which no cap can be set: kSanitized tells the tests to skip.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace mc::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

class AddressSpaceCap {
 public:
  explicit AddressSpaceCap(uint64_t room) {
    getrlimit(RLIMIT_AS, &old_);
    uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit capped = old_;
    capped.rlim_cur = static_cast<rlim_t>(pages * static_cast<uint64_t>(sysconf(_SC_PAGE_SIZE)) + room);
    set_ = setrlimit(RLIMIT_AS, &capped) == 0;
  }
  ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &old_); }
  AddressSpaceCap(const AddressSpaceCap&) = delete;
  AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;
  bool set() const { return set_; }

 private:
  rlimit old_{};
  bool set_ = false;
};

}  // namespace mc::testing
