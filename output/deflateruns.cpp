#include "output/deflateruns.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

namespace mc {

namespace {

constexpr int kLiteralCodes = 286;  // 0..255 bytes, 256 the end of the block, 257..285 lengths
constexpr int kEndOfBlock = 256;
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kStoredMax = 65535;

// The lengths of a copy: codes 257..285 start at these lengths, with so many extra bits.
constexpr std::array<uint16_t, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
static_assert(kLengthBase[28] == 258 && kLengthBase[27] + (1 << kLengthExtra[27]) == 259 &&
              kLengthBase[15] + (1 << kLengthExtra[15]) == kLengthBase[16]);

// The code of every copy length 0..258 (those below 3 unused).
struct LengthCodes {
  std::array<uint16_t, kMaxMatch + 1> code{};
  constexpr LengthCodes() {
    int c = 0;
    for (std::size_t L = kMinMatch; L <= kMaxMatch; ++L) {
      while (c + 1 < static_cast<int>(kLengthBase.size()) && kLengthBase[static_cast<std::size_t>(c + 1)] <= L) ++c;
      code[L] = static_cast<uint16_t>(257 + c);
    }
  }
};
constexpr LengthCodes kLengthCodes;
static_assert(kLengthCodes.code[3] == 257 && kLengthCodes.code[10] == 264 && kLengthCodes.code[11] == 265 &&
              kLengthCodes.code[257] == 284 && kLengthCodes.code[258] == 285);

// Bits on their way out, the first bit the lowest, as deflate sends them.
class BitOut {
 public:
  explicit BitOut(unsigned char* out) : p_(out) {}
  // Up to 32 bits.
  void put(uint32_t bits, int count) {
    acc_ |= static_cast<uint64_t>(bits) << filled_;
    filled_ += count;
    if (filled_ >= 32) {
      const auto word = static_cast<uint32_t>(acc_);
      std::memcpy(p_, &word, 4);  // little-endian, as the stream's bytes are
      p_ += 4;
      acc_ >>= 32;
      filled_ -= 32;
    }
  }
  // Pads to a whole byte; returns where the next byte goes.
  unsigned char* align() {
    while (filled_ > 0) {
      *p_++ = static_cast<unsigned char>(acc_);
      acc_ >>= 8;
      filled_ = std::max(0, filled_ - 8);
    }
    acc_ = 0;
    return p_;
  }

 private:
  unsigned char* p_;
  uint64_t acc_ = 0;
  int filled_ = 0;
};

uint32_t reversed(uint32_t code, int bits) {
  uint32_t r = 0;
  for (int b = 0; b < bits; ++b, code >>= 1) r = (r << 1) | (code & 1u);
  return r;
}

// Huffman code lengths for freq[0, n), none above maxBits, 0 for an unused symbol. When
// the best code is too deep, the counts are halved (none below 1) until it is not.
template <std::size_t N>
void codeLengths(const std::array<uint32_t, N>& freq, int n, int maxBits, std::array<uint8_t, N>& length) {
  std::array<uint64_t, N> f{};
  std::copy(freq.begin(), freq.begin() + n, f.begin());
  std::fill(length.begin(), length.end(), uint8_t{0});
  std::array<int, N> leaf{};
  std::array<uint64_t, 2 * N> weight{};
  std::array<int, 2 * N> parent{};
  std::array<int, 2 * N> depth{};
  for (;;) {
    int m = 0;
    for (int s = 0; s < n; ++s)
      if (f[static_cast<std::size_t>(s)] > 0) leaf[static_cast<std::size_t>(m++)] = s;
    if (m == 0) return;
    if (m == 1) {
      length[static_cast<std::size_t>(leaf[0])] = 1;
      return;
    }
    std::sort(leaf.begin(), leaf.begin() + m, [&](int a, int b) {
      const uint64_t fa = f[static_cast<std::size_t>(a)], fb = f[static_cast<std::size_t>(b)];
      return fa != fb ? fa < fb : a < b;
    });
    for (int k = 0; k < m; ++k) weight[static_cast<std::size_t>(k)] = f[static_cast<std::size_t>(leaf[static_cast<std::size_t>(k)])];
    // The leaves in order of weight and the inner nodes in the order they are made are
    // both sorted: the two lightest are always at the heads of the two queues.
    int nextLeaf = 0, nextInner = m, made = m;
    auto lightest = [&] {
      if (nextLeaf < m && (nextInner >= made || weight[static_cast<std::size_t>(nextLeaf)] <= weight[static_cast<std::size_t>(nextInner)]))
        return nextLeaf++;
      return nextInner++;
    };
    while (made < 2 * m - 1) {
      const int a = lightest(), b = lightest();
      weight[static_cast<std::size_t>(made)] = weight[static_cast<std::size_t>(a)] + weight[static_cast<std::size_t>(b)];
      parent[static_cast<std::size_t>(a)] = parent[static_cast<std::size_t>(b)] = made;
      ++made;
    }
    depth[static_cast<std::size_t>(made - 1)] = 0;
    int deepest = 0;
    for (int k = made - 2; k >= 0; --k) {
      depth[static_cast<std::size_t>(k)] = depth[static_cast<std::size_t>(parent[static_cast<std::size_t>(k)])] + 1;
      if (k < m) deepest = std::max(deepest, depth[static_cast<std::size_t>(k)]);
    }
    if (deepest <= maxBits) {
      for (int k = 0; k < m; ++k)
        length[static_cast<std::size_t>(leaf[static_cast<std::size_t>(k)])] = static_cast<uint8_t>(depth[static_cast<std::size_t>(k)]);
      return;
    }
    for (int s = 0; s < n; ++s)
      if (f[static_cast<std::size_t>(s)] > 0) f[static_cast<std::size_t>(s)] = (f[static_cast<std::size_t>(s)] + 1) / 2;
  }
}

// The canonical codes of those lengths, bit-reversed for BitOut.
void canonicalCodes(std::span<const uint8_t> length, std::span<uint32_t> code) {
  std::array<uint32_t, 16> count{}, next{};
  for (const uint8_t bits : length) ++count[bits & 15u];
  count[0] = 0;
  uint32_t c = 0;
  for (std::size_t bits = 1; bits <= 15; ++bits) {
    c = (c + count[bits - 1]) << 1;
    next[bits] = c;
  }
  for (std::size_t s = 0; s < length.size(); ++s) {
    const unsigned bits = length[s] & 15u;
    code[s] = bits ? reversed(next[bits]++, static_cast<int>(bits)) : 0;
  }
}

template <std::size_t W>
uint32_t cellAt(const unsigned char* in, std::size_t i) {
  uint32_t v = 0;
  std::memcpy(&v, in + i * W, W);
  return v;
}

// The end of the run of cells equal to cell i.
template <std::size_t W>
std::size_t runEnd(const unsigned char* in, std::size_t i, std::size_t cells) {
  std::size_t j = i + 1;
  if constexpr (W == 1) {
    // Eight cells at a time: the first that differs is the lowest byte of the difference.
    const uint64_t v = in[i] * 0x0101010101010101ull;
    for (; j + 8 <= cells; j += 8) {
      uint64_t x;
      std::memcpy(&x, in + j, 8);
      if ((x ^= v) != 0) return j + static_cast<std::size_t>(__builtin_ctzll(x) / 8);
    }
  }
  const uint32_t v = cellAt<W>(in, i);
  while (j < cells && cellAt<W>(in, j) == v) ++j;
  return j;
}

// The symbols of the input: a byte as itself, a copy of L bytes as 256 + L. Counts
// their codes in freq; adds the copies' extra bits to `extra`.
template <std::size_t W>
std::size_t runSymbols(const unsigned char* in, std::size_t bytes, uint16_t* symbol,
                       std::array<uint32_t, kLiteralCodes>& freq, uint64_t& extra, uint64_t& copies) {
  const std::size_t cells = bytes / W;
  std::size_t n = 0;
  for (std::size_t i = 0; i < cells;) {
    const std::size_t j = runEnd<W>(in, i, cells);
    const unsigned char* cell = in + i * W;
    for (std::size_t b = 0; b < W; ++b) {
      symbol[n++] = cell[b];
      ++freq[cell[b]];
    }
    std::size_t left = (j - i - 1) * W;  // the bytes that repeat the cell before
    if (left >= kMinMatch) {
      while (left > 0) {
        std::size_t L = std::min(left, kMaxMatch);
        if (left > kMaxMatch && left - kMaxMatch < kMinMatch) L = left - kMinMatch;
        const uint16_t code = kLengthCodes.code[L];
        symbol[n++] = static_cast<uint16_t>(256 + L);
        ++freq[code];
        extra += kLengthExtra[static_cast<std::size_t>(code - 257)];
        ++copies;
        left -= L;
      }
    } else {
      for (std::size_t k = 0; k < left; ++k) {
        symbol[n++] = cell[k % W];
        ++freq[cell[k % W]];
      }
    }
    i = j;
  }
  return n;
}

std::size_t storedBytes(std::size_t bytes) { return bytes + 5 * std::max<std::size_t>(1, (bytes + kStoredMax - 1) / kStoredMax); }

// The stored blocks of the input at a byte boundary.
unsigned char* putStored(unsigned char* out, const unsigned char* in, std::size_t bytes) {
  std::size_t done = 0;
  do {
    const std::size_t n = std::min(kStoredMax, bytes - done);
    *out++ = done + n == bytes ? 1 : 0;  // the last block, stored
    const auto len = static_cast<uint16_t>(n), nlen = static_cast<uint16_t>(~len);
    const unsigned char head[4] = {static_cast<unsigned char>(len), static_cast<unsigned char>(len >> 8),
                                   static_cast<unsigned char>(nlen), static_cast<unsigned char>(nlen >> 8)};
    std::memcpy(out, head, 4);
    out += 4;
    if (n > 0) std::memcpy(out, in + done, n);
    out += n;
    done += n;
  } while (done < bytes);
  return out;
}

constexpr std::array<uint8_t, 19> kLengthCodeOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

}  // namespace

std::size_t deflateRunsBound(std::size_t bytes) { return 2 + storedBytes(bytes) + 4 + 8; }

std::size_t deflateRuns(const unsigned char* in, std::size_t bytes, std::size_t width, unsigned char* out,
                        DeflateRunsScratch& scratch) {
  unsigned char* const start = out;
  *out++ = 0x78;  // deflate, a window of 32 KiB
  *out++ = 0x01;  // the fastest level; the two bytes a multiple of 31

  if (scratch.symbols.size() < bytes) scratch.symbols.resize(bytes);
  std::array<uint32_t, kLiteralCodes> freq{};
  uint64_t extra = 0, copies = 0;
  std::size_t symbols = 0;
  int distanceCode = 0;  // a copy is of the cell before: 1, 2 or 4 bytes back
  switch (width) {
    case 2:
      symbols = runSymbols<2>(in, bytes, scratch.symbols.data(), freq, extra, copies);
      distanceCode = 1;
      break;
    case 4:
      symbols = runSymbols<4>(in, bytes, scratch.symbols.data(), freq, extra, copies);
      distanceCode = 3;
      break;
    default: symbols = runSymbols<1>(in, bytes, scratch.symbols.data(), freq, extra, copies); break;
  }
  freq[kEndOfBlock] = 1;

  std::array<uint8_t, kLiteralCodes> litLength{};
  codeLengths(freq, kLiteralCodes, 15, litLength);
  int literalCodes = kLiteralCodes;
  while (literalCodes > 257 && litLength[static_cast<std::size_t>(literalCodes - 1)] == 0) --literalCodes;
  // The distance code has two symbols of one bit, the one used and another, so that it
  // is complete as every reader accepts it.
  const int distanceCodes = std::max(distanceCode + 1, 2);
  std::array<uint8_t, 30> distLength{};
  distLength[static_cast<std::size_t>(distanceCode)] = 1;
  distLength[distanceCode == 0 ? 1 : 0] = 1;

  // The two codes' lengths in one sequence, runs of them as repeats (16) and zeros (17,
  // 18), and the code of that sequence.
  std::array<uint8_t, kLiteralCodes + 30> lengths{};
  std::copy(litLength.begin(), litLength.begin() + literalCodes, lengths.begin());
  std::copy(distLength.begin(), distLength.begin() + distanceCodes, lengths.begin() + literalCodes);
  const int all = literalCodes + distanceCodes;
  std::array<uint16_t, kLiteralCodes + 30> clSymbol{};  // symbol | extra value << 5
  int clCount = 0;
  std::array<uint32_t, 19> clFreq{};
  auto cl = [&](int s, int value) {
    clSymbol[static_cast<std::size_t>(clCount++)] = static_cast<uint16_t>(s | value << 5);
    ++clFreq[static_cast<std::size_t>(s)];
  };
  for (int i = 0; i < all;) {
    const uint8_t v = lengths[static_cast<std::size_t>(i)];
    int r = 1;
    while (i + r < all && lengths[static_cast<std::size_t>(i + r)] == v) ++r;
    int left = r;
    if (v == 0) {
      for (; left >= 11; left -= std::min(left, 138)) cl(18, std::min(left, 138) - 11);
      if (left >= 3) {
        cl(17, left - 3);
        left = 0;
      }
    } else {
      cl(v, 0);
      for (--left; left >= 3; left -= std::min(left, 6)) cl(16, std::min(left, 6) - 3);
    }
    for (; left > 0; --left) cl(v, 0);
    i += r;
  }
  std::array<uint8_t, 19> clLength{};
  if (std::count_if(clFreq.begin(), clFreq.end(), [](uint32_t f) { return f > 0; }) == 1)
    ++clFreq[clFreq[0] > 0 ? 1 : 0];  // a code of one symbol is incomplete: a second one, unused
  codeLengths(clFreq, 19, 7, clLength);
  int clSent = 19;
  while (clSent > 4 && clLength[kLengthCodeOrder[static_cast<std::size_t>(clSent - 1)]] == 0) --clSent;

  // The Huffman block's size in bits, against the input stored.
  uint64_t bits = 3 + 5 + 5 + 4 + 3 * static_cast<uint64_t>(clSent) + extra + copies;
  for (int k = 0; k < clCount; ++k) {
    const int s = clSymbol[static_cast<std::size_t>(k)] & 31;
    bits += clLength[static_cast<std::size_t>(s)] + (s == 16 ? 2 : s == 17 ? 3 : s == 18 ? 7 : 0);
  }
  for (int s = 0; s < kLiteralCodes; ++s) bits += static_cast<uint64_t>(freq[static_cast<std::size_t>(s)]) * litLength[static_cast<std::size_t>(s)];

  if (bytes == 0 || bits > 8 * static_cast<uint64_t>(storedBytes(bytes))) {
    out = putStored(out, in, bytes);
  } else {
    std::array<uint32_t, kLiteralCodes> litCode{};
    canonicalCodes(litLength, litCode);
    std::array<uint32_t, 30> distCode{};
    canonicalCodes(std::span<const uint8_t>(distLength).first(static_cast<std::size_t>(distanceCodes)), distCode);
    std::array<uint32_t, 19> clCode{};
    canonicalCodes(clLength, clCode);

    BitOut bitsOut(out);
    bitsOut.put(1, 1);  // the last block
    bitsOut.put(2, 2);  // Huffman codes of its own
    bitsOut.put(static_cast<uint32_t>(literalCodes - 257), 5);
    bitsOut.put(static_cast<uint32_t>(distanceCodes - 1), 5);
    bitsOut.put(static_cast<uint32_t>(clSent - 4), 4);
    for (int k = 0; k < clSent; ++k) bitsOut.put(clLength[kLengthCodeOrder[static_cast<std::size_t>(k)]], 3);
    for (int k = 0; k < clCount; ++k) {
      const int s = clSymbol[static_cast<std::size_t>(k)] & 31, value = clSymbol[static_cast<std::size_t>(k)] >> 5;
      bitsOut.put(clCode[static_cast<std::size_t>(s)], clLength[static_cast<std::size_t>(s)]);
      if (s >= 16) bitsOut.put(static_cast<uint32_t>(value), s == 16 ? 2 : s == 17 ? 3 : 7);
    }
    // Every symbol's bits, a copy's as its length code, the length's extra bits and the
    // one-bit distance, at most 21 bits, with their count above them.
    const uint32_t copyCode = distCode[static_cast<std::size_t>(distanceCode)];
    std::array<uint32_t, 256 + kMaxMatch + 1> bitsOf{};
    for (std::size_t b = 0; b < 256; ++b) bitsOf[b] = litCode[b] | static_cast<uint32_t>(litLength[b]) << 24;
    for (std::size_t L = kMinMatch; L <= kMaxMatch; ++L) {
      const uint16_t code = kLengthCodes.code[L];
      const int length = litLength[code];
      const std::size_t c = code - 257u;
      const int more = kLengthExtra[c];
      const auto value = static_cast<uint32_t>(L - kLengthBase[c]);
      bitsOf[256 + L] = (litCode[code] | value << length | copyCode << (length + more)) |
                     static_cast<uint32_t>(length + more + 1) << 24;
    }
    const uint16_t* symbol = scratch.symbols.data();
    for (std::size_t k = 0; k < symbols; ++k) {
      const uint32_t p = bitsOf[symbol[k]];
      bitsOut.put(p & 0xFFFFFFu, static_cast<int>(p >> 24));
    }
    bitsOut.put(litCode[kEndOfBlock], litLength[kEndOfBlock]);
    out = bitsOut.align();
  }
  const auto check = static_cast<uint32_t>(adler32_z(adler32(0L, Z_NULL, 0), in, bytes));
  const unsigned char tail[4] = {static_cast<unsigned char>(check >> 24), static_cast<unsigned char>(check >> 16),
                                 static_cast<unsigned char>(check >> 8), static_cast<unsigned char>(check)};
  std::memcpy(out, tail, 4);
  out += 4;
  return static_cast<std::size_t>(out - start);
}

}  // namespace mc
