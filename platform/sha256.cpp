/*
 * Hashes input in 64-byte blocks: update() passes full blocks to block(), which folds them into
 * h_, and keeps the remainder in pending_ for the next call. finish() pads through update()
 * itself, so it changes the same state and can be called only once per message.
 */
#include "platform/sha256.h"

#include <bit>
#include <cstring>

namespace mc {

namespace {

constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

}  // namespace

Sha256::Sha256()
    : h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::block(const uint8_t* b) {
  std::array<uint32_t, 64> w;
  for (int t = 0; t < 16; ++t)
    w[t] = uint32_t{b[4 * t]} << 24 | uint32_t{b[4 * t + 1]} << 16 | uint32_t{b[4 * t + 2]} << 8 | b[4 * t + 3];
  // Each later word mixes four earlier ones; the unsigned sums wrap modulo 2^32, as the algorithm
  // requires.
  for (int t = 16; t < 64; ++t) {
    const uint32_t s0 = std::rotr(w[t - 15], 7) ^ std::rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
    const uint32_t s1 = std::rotr(w[t - 2], 17) ^ std::rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  uint32_t a = h_[0], b2 = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
  for (int t = 0; t < 64; ++t) {
    const uint32_t t1 = h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                        kRound[t] + w[t];
    const uint32_t t2 = (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b2) ^ (a & c) ^ (b2 & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b2;
    b2 = a;
    a = t1 + t2;
  }
  // Adding to the old h_, rather than replacing it, chains this block to those before it.
  h_[0] += a;
  h_[1] += b2;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
  h_[5] += f;
  h_[6] += g;
  h_[7] += h;
}

void Sha256::update(std::span<const uint8_t> bytes) {
  length_ += bytes.size();
  std::size_t n = 0;
  // Bytes held over go first, to keep the input's order. With 60 held and 100 fed, 4 complete a
  // block, 64 are hashed straight from the input and 32 are kept.
  if (used_ > 0) {
    const std::size_t take = std::min(bytes.size(), pending_.size() - used_);
    std::memcpy(pending_.data() + used_, bytes.data(), take);
    used_ += take;
    n = take;
    if (used_ < pending_.size()) return;
    block(pending_.data());
    used_ = 0;
  }
  for (; n + 64 <= bytes.size(); n += 64) block(bytes.data() + n);
  if (n < bytes.size()) {
    std::memcpy(pending_.data(), bytes.data() + n, bytes.size() - n);
    used_ = bytes.size() - n;
  }
}

std::array<uint8_t, 32> Sha256::finish() {
  // Taken before the padding, because update() counts padding bytes in length_ too.
  const uint64_t bits = length_ * 8;
  const uint8_t one = 0x80;
  // Padding is 0x80, then zeros up to byte 56, leaving 8 bytes for the length. After 3 bytes of
  // input that is 52 zeros; after 60, the zeros fill this block and run on to byte 56 of another.
  update({&one, 1});
  const uint8_t zero = 0;
  while (used_ != 56) update({&zero, 1});
  uint8_t tail[8];
  // Big-endian bit count; these eight bytes fill the block, so update() hashes it and nothing
  // stays pending.
  for (int n = 0; n < 8; ++n) tail[n] = static_cast<uint8_t>(bits >> (56 - 8 * n));
  update(tail);
  std::array<uint8_t, 32> out;
  for (int n = 0; n < 8; ++n)
    for (int m = 0; m < 4; ++m) out[4 * n + m] = static_cast<uint8_t>(h_[n] >> (24 - 8 * m));
  return out;
}

std::string Sha256::finishHex() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : finish()) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

std::string sha256Hex(std::span<const uint8_t> bytes) {
  Sha256 s;
  s.update(bytes);
  return s.finishHex();
}

}  // namespace mc
