// SHA-256 (FIPS 180-4) of a byte sequence, fed in pieces of any size: a run records
// the digest of the file it started from. Feeding the same bytes in any split gives
// the same digest.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace mc {

class Sha256 {
 public:
  Sha256();
  void update(std::span<const uint8_t> bytes);
  // The digest of everything fed; the object is spent afterwards.
  std::array<uint8_t, 32> finish();
  // finish() as 64 lower-case hexadecimal digits.
  std::string finishHex();

 private:
  void block(const uint8_t* b);
  std::array<uint32_t, 8> h_;
  std::array<uint8_t, 64> pending_{};
  std::size_t used_ = 0;
  uint64_t length_ = 0;  // bytes fed
};

// The digest of `bytes` as 64 hexadecimal digits.
std::string sha256Hex(std::span<const uint8_t> bytes);

}  // namespace mc
