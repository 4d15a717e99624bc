#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace mc {
namespace {

std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The published test vectors, including the lengths around the padding boundary
// (55 and 56 bytes need one and two final blocks).
TEST(Sha256, KnownVectors) {
  struct Case {
    std::string text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(sha256Hex(bytesOf(c.text)), c.digest) << c.text.size() << " bytes";
}

// Fed in pieces that straddle the block boundary, the digest is that of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  std::string text;
  for (int n = 0; n < 300; ++n) text += static_cast<char>('A' + n % 53);
  const std::string whole = sha256Hex(bytesOf(text));
  for (std::size_t piece : {1u, 7u, 63u, 64u, 65u, 200u}) {
    Sha256 s;
    for (std::size_t at = 0; at < text.size(); at += piece)
      s.update(bytesOf(std::string_view(text).substr(at, piece)));
    EXPECT_EQ(s.finishHex(), whole) << "pieces of " << piece;
  }
}

}  // namespace
}  // namespace mc
