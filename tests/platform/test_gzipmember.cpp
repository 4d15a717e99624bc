// Gzip members: each is a whole gzip stream, members one after another read back as the
// concatenated texts, and the bytes depend on nothing but the text and the level.
#include <gtest/gtest.h>

#include <string>

#include "platform/gunzip.h"
#include "platform/gzipmember.h"

namespace mc {
namespace {

TEST(GzipMember, MembersInTurnReadBackAsTheirTextsInTurn) {
  std::string lines;
  for (int i = 0; i < 50000; ++i) lines += std::to_string(i * 7919 % 100003) + ",1,0.5\n";
  const std::string texts[] = {"", "x", lines, std::string(300000, 'a')};
  std::string all, expected;
  for (const std::string& t : texts) {
    SCOPED_TRACE(t.size());
    std::string one;
    appendGzipMember(t, one);
    // The gzip magic, deflate, no flags, no time stamp.
    ASSERT_GE(one.size(), 18u);
    EXPECT_EQ(one.substr(0, 8), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8));
    EXPECT_EQ(testing::gunzip(one), t);
    std::string again = "kept";
    appendGzipMember(t, again);
    EXPECT_EQ(again, "kept" + one);  // appended, and the same bytes every time
    all += one;
    expected += t;
  }
  EXPECT_EQ(testing::gunzip(all), expected);
  // Compressed at all: repetitive text shrinks well below its size.
  std::string packed;
  appendGzipMember(lines, packed, 1);
  EXPECT_LT(packed.size(), lines.size() / 2);
}

}  // namespace
}  // namespace mc
