/*
 * Turns a RANK:STEP:KIND text into a hook and sets it off when process and step both match. Text
 * that does not parse gives a default hook, whose kind kNone makes fire return at once.
 */
#include "mpi/faulthook.h"

#include <signal.h>

#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/allocationerror.h"

namespace mc {

namespace {

// Accepts only a whole, non-negative number: "3x", "-1" and an empty text are all refused.
bool readNumber(std::string_view text, int32_t& out) {
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end && out >= 0;
}

}  // namespace

FaultHook parseFaultHook(std::string_view text) {
  const std::size_t a = text.find(':');
  const std::size_t b = a == std::string_view::npos ? a : text.find(':', a + 1);
  if (b == std::string_view::npos) return {};
  FaultHook h;
  int32_t rank = 0;
  if (!readNumber(text.substr(0, a), rank) || !readNumber(text.substr(a + 1, b - a - 1), h.step)) return {};
  // The kind is everything after the second colon, so "1:5:kill:x" matches no kind and plants
  // nothing.
  const std::string_view kind = text.substr(b + 1);
  h.kind = kind == "kill" ? FaultHook::Kind::kKill
           : kind == "alloc" ? FaultHook::Kind::kAlloc
           : kind == "throw" ? FaultHook::Kind::kThrow
                             : FaultHook::Kind::kNone;
  h.rank = rank;
  return h.kind == FaultHook::Kind::kNone ? FaultHook{} : h;
}

FaultHook faultHookFromEnvironment() {
  const char* text = std::getenv("MCGRAIN_TEST_FAULT");
  return text ? parseFaultHook(text) : FaultHook{};
}

void FaultHook::fire(int rankNow, int32_t stepNow) const {
  if (kind == Kind::kNone || rankNow != rank || stepNow != step) return;
  switch (kind) {
    case Kind::kKill:
      // SIGKILL cannot be caught, so the process ends without unwinding or any MPI shutdown.
      raise(SIGKILL);
      break;
    case Kind::kAlloc:
      throw AllocationError("the test's planted allocation", uint64_t{1} << 40);
    case Kind::kThrow:
      throw std::runtime_error("the test's planted fault at step " + std::to_string(stepNow));
    case Kind::kNone:
      break;
  }
}

}  // namespace mc
