// The run-only zlib streams of lattice cells: every kind of input inflates back to
// itself with zlib, within the bound, and lattice-like cells come out as small as
// zlib's own run search makes them.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "output/deflateruns.h"

namespace mc {
namespace {

std::vector<unsigned char> inflated(const std::vector<unsigned char>& stream, std::size_t expected) {
  std::vector<unsigned char> out(expected + 16);
  uLongf size = static_cast<uLongf>(out.size());
  const int status = uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size()));
  EXPECT_EQ(status, Z_OK);
  out.resize(status == Z_OK ? size : 0);
  return out;
}

std::vector<unsigned char> deflated(const std::vector<unsigned char>& in, std::size_t width, DeflateRunsScratch& s) {
  std::vector<unsigned char> out(deflateRunsBound(in.size()));
  out.resize(deflateRuns(in.data(), in.size(), width, out.data(), s));
  return out;
}

// Cells of `width` bytes in runs of lengths drawn from [1, longest] of values in [0, values).
std::vector<unsigned char> runs(std::size_t cells, std::size_t width, int longest, uint32_t values, uint32_t seed) {
  std::mt19937 g(seed);
  std::vector<unsigned char> out;
  while (out.size() < cells * width) {
    const uint32_t v = static_cast<uint32_t>(g() % values);
    for (int r = static_cast<int>(g() % static_cast<uint32_t>(longest)) + 1; r > 0 && out.size() < cells * width; --r)
      for (std::size_t b = 0; b < width; ++b) out.push_back(static_cast<unsigned char>(v >> (8 * b)));
  }
  return out;
}

TEST(DeflateRuns, EveryInputInflatesToItself) {
  struct Case {
    std::string what;
    std::size_t width;
    std::vector<unsigned char> in;
  };
  std::vector<Case> cases{
      {"empty", 1, {}},
      {"one byte", 1, {7}},
      {"one 32-bit cell", 4, {1, 2, 3, 4}},
      {"one long run", 1, std::vector<unsigned char>(1 << 18, 42)},
      {"a long run of 16-bit cells", 2, runs(1 << 17, 2, 1 << 20, 1, 1)},
      {"random bytes (stored)", 1, runs(100000, 1, 1, 256, 2)},
      {"8-bit grains", 1, runs(1 << 18, 1, 12, 48, 3)},
      {"16-bit grains", 2, runs(1 << 17, 2, 12, 1000, 4)},
      {"32-bit grains", 4, runs(1 << 16, 4, 12, 70000, 5)},
      {"16-bit cells whose two bytes match", 2, runs(5000, 2, 9, 1, 6)},
  };
  // Runs of every length about the longest copy, which a run's copies must split.
  std::vector<unsigned char> edges;
  for (int r = 250; r <= 530; ++r) edges.insert(edges.end(), static_cast<std::size_t>(r), static_cast<unsigned char>(r));
  cases.push_back({"runs about the longest copy", 1, edges});
  std::vector<unsigned char> edges4;
  for (int r = 60; r <= 70; ++r)
    for (int k = 0; k < r; ++k) edges4.insert(edges4.end(), {static_cast<unsigned char>(r), 0, 1, 0});
  cases.push_back({"32-bit runs about the longest copy", 4, edges4});
  // Counts of Fibonacci size: the best code would be deeper than deflate allows.
  std::vector<unsigned char> deep;
  for (uint64_t a = 1, b = 1, v = 0; v < 26; ++v, b = a + b, a = b - a)
    for (uint64_t k = 0; k < a; ++k) deep.push_back(static_cast<unsigned char>(v * 9));
  std::shuffle(deep.begin(), deep.end(), std::mt19937(7));
  cases.push_back({"a code too deep", 1, deep});

  DeflateRunsScratch scratch;  // one for all, as a thread keeps it
  for (const Case& c : cases) {
    const std::vector<unsigned char> stream = deflated(c.in, c.width, scratch);
    EXPECT_LE(stream.size(), deflateRunsBound(c.in.size())) << c.what;
    EXPECT_EQ(inflated(stream, c.in.size()), c.in) << c.what;
  }
}

TEST(DeflateRuns, GrainLikeCellsAsSmallAsZlibsRunSearch) {
  struct Case {
    std::size_t width;
    int longest;
    uint32_t values;
  };
  DeflateRunsScratch scratch;
  for (const Case& c : {Case{1, 3, 48}, Case{1, 12, 48}, Case{1, 40, 255}, Case{2, 12, 1000}}) {
    const std::vector<unsigned char> in = runs((1 << 18) / c.width, c.width, c.longest, c.values, 11);
    std::vector<unsigned char> z(compressBound(static_cast<uLong>(in.size())));
    uLongf zsize = static_cast<uLongf>(z.size());
    z_stream s{};
    ASSERT_EQ(deflateInit2(&s, Z_BEST_SPEED, Z_DEFLATED, 15, 9, Z_RLE), Z_OK);
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = z.data();
    s.avail_out = static_cast<uInt>(zsize);
    ASSERT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    zsize = s.total_out;
    deflateEnd(&s);
    const std::size_t ours = deflated(in, c.width, scratch).size();
    EXPECT_LE(static_cast<double>(ours), 1.02 * static_cast<double>(zsize))
        << c.width << "-byte cells, runs up to " << c.longest << ": " << ours << " against " << zsize;
  }
}

}  // namespace
}  // namespace mc
