/*
 * Checks how numbers and texts are laid out in a record and how items are read back from text.
 * Fixed tables pin exact columns and digits, then two random tests send floats through writing,
 * ItemReader and parseReal and compare bits. The first takes its expected value from the C
 * library; the second takes it from the round trip itself and holds readBackReal to it. The
 * remaining tests give the readers separators, malformed numbers and dialog texts.
 */
#include "platform/freeform.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace mc {
namespace {

TEST(FreeForm, RealsTakeFifteenColumnsWithSevenDigits) {
  struct Case {
    float value;
    const char* text;
  };
  // Several cases sit where fixed form gives way to an exponent: 9999999 still fits seven digits,
  // 12345678 has eight and becomes 1.234568E+07. The literal 0.099999999f is the same float as
  // 0.1f, while 0.09999999f is a smaller one and needs E-02.
  const Case cases[] = {
      {0.2f, "0.2000000"},        {1.0f, "1.000000"},          {100.0f, "100.0000"},
      {99.99999f, "99.99999"},    {-3.5f, "-3.500000"},        {1234567.0f, "1234567."},
      {0.0f, "0.0000000"},        {1e-6f, "1.000000E-06"},     {2e19f, "2.000000E+19"},
      {0.09999999f, "9.999999E-02"}, {9999999.0f, "9999999."}, {12345678.0f, "1.234568E+07"},
      {0.099999999f, "0.1000000"}, {3.4e38f, "3.400000E+38"},
  };
  for (const auto& c : cases) {
    std::string s = formatReal(c.value);
    ASSERT_EQ(s.size(), 15u) << c.text;
    EXPECT_EQ(s.substr(15 - std::strlen(c.text)), c.text);
    // The suffix match alone would pass a stray sign or digit in front, so the first nonblank must
    // also be where the text starts.
    EXPECT_EQ(s.find_first_not_of(' '), 15 - std::strlen(c.text)) << s;
  }
}

TEST(FreeForm, RecordsBeginWithABlankAndAlignIntegersInTwelveColumns) {
  Record r;
  r.text("Iteration #").integer(10);
  EXPECT_EQ(r.view(), " Iteration #          10");
  r.clear().integer(1).integer(-25);
  EXPECT_EQ(r.view(), "            1         -25");
  r.clear().text("Zone I=").integer(30).text(",J=").integer(20);
  EXPECT_EQ(r.view(), " Zone I=          30,J=          20");
  EXPECT_EQ(Record().view(), " ");
  EXPECT_EQ(formatInteger(int64_t{5000000000}), "  5000000000");
  // Twelve columns are a minimum: -123456789012 takes 13 characters and INT64_MIN takes 20, and
  // neither is cut.
  const std::pair<int64_t, const char*> integers[] = {
      {0, "           0"},           {9, "           9"},          {10, "          10"},
      {-7, "          -7"},          {100, "         100"},        {-2147483648LL, " -2147483648"},
      {123456789012, "123456789012"}, {-123456789012, "-123456789012"},
      {INT64_MIN, "-9223372036854775808"}};
  for (const auto& [v, text] : integers) EXPECT_EQ(formatInteger(v), text);
}

// Reading a written real gives the float nearest its 7-digit decimal rounding.
TEST(FreeForm, WrittenRealsReadBackAsTheirSevenDigitRounding) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<uint32_t> bits;
  for (int i = 0; i < 200000; ++i) {
    // Drawing bit patterns instead of values spreads the floats over all exponents and both signs,
    // subnormals included.
    uint32_t b = bits(gen);
    float x;
    std::memcpy(&x, &b, sizeof x);
    if (!std::isfinite(x)) continue;
    char rounded[32];
    // One digit before the point and six after make the seven; strtof then picks the nearest
    // float.
    std::snprintf(rounded, sizeof rounded, "%.6e", static_cast<double>(x));
    float expected = std::strtof(rounded, nullptr);
    const std::string written = formatReal(x);
    ItemReader items(written);
    auto item = items.next();
    ASSERT_TRUE(item);
    auto back = parseReal(*item);
    ASSERT_TRUE(back) << *item;
    // Comparing bytes tells -0.0 from 0.0, which == would not.
    ASSERT_EQ(std::memcmp(&*back, &expected, sizeof expected), 0)
        << x << " written as " << *item;
  }
  // The rounding is part of the value: the float just above 0.2 is written as
  // 0.2000000 and comes back as 0.2f.
  const float above = std::nextafter(0.2f, 1.0f);
  EXPECT_EQ(formatReal(above), "      0.2000000");
  EXPECT_EQ(parseReal("0.2000000"), 0.2f);
}

// readBackReal gives what a reader of the written value gets, bit for bit, for every
// kind of value a file can hold.
TEST(FreeForm, ReadBackRealIsTheWrittenValueReadAgain) {
  std::mt19937 gen(11);
  std::uniform_int_distribution<uint32_t> bits;
  // Here -1234567.5f lies halfway between two seven-digit numbers, and 9999999.5f is already
  // 10000000 as a float, which has eight digits.
  std::vector<float> values = {0.0f, -0.0f, 0.2f, std::nextafter(0.2f, 1.0f), 3.2f, 1.0E-6f,
                               2.0E19f, -1234567.5f, 9999999.5f, 0.09999999f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::denorm_min()};
  for (int i = 0; i < 50000; ++i) {
    const uint32_t b = bits(gen);
    float x;
    std::memcpy(&x, &b, sizeof x);
    // A NaN's bits need not survive being written as text, so NaN is checked apart, after the
    // loop.
    if (!std::isnan(x)) values.push_back(x);
  }
  for (float x : values) {
    Record written;
    const auto item = ItemReader(written.real(x).view()).next();
    ASSERT_TRUE(item);
    const auto expected = parseReal(*item);
    ASSERT_TRUE(expected) << *item;
    const float back = readBackReal(x);
    ASSERT_EQ(std::memcmp(&back, &*expected, sizeof back), 0) << x << " written as " << *item;
  }
  EXPECT_TRUE(std::isnan(readBackReal(std::nanf(""))));
}

TEST(FreeForm, ItemsAreSeparatedByBlanksAndOneComma) {
  // Blanks around a comma belong to one separator, and the trailing blanks yield no further item.
  ItemReader r("   12,  -3   4.5e1 ,7  ");
  std::vector<std::string> items;
  while (auto i = r.next()) items.emplace_back(*i);
  EXPECT_EQ(items, (std::vector<std::string>{"12", "-3", "4.5e1", "7"}));
  EXPECT_TRUE(r.empty());
}

TEST(FreeForm, NumberItems) {
  EXPECT_EQ(parseInteger("+12"), 12);
  EXPECT_EQ(parseInteger("-3"), -3);
  EXPECT_FALSE(parseInteger("2.9"));
  EXPECT_FALSE(parseInteger("12a"));
  EXPECT_FALSE(parseInteger(""));
  EXPECT_FALSE(parseInteger("99999999999"));
  EXPECT_EQ(parseReal("100"), 100.0f);
  EXPECT_EQ(parseReal("0.8"), 0.8f);
  EXPECT_EQ(parseReal("40e-6"), 40e-6f);
  EXPECT_EQ(parseReal("2.0e19"), 2.0e19f);
  EXPECT_EQ(parseReal("1.5d3"), 1500.0f);
  EXPECT_EQ(parseReal("-.5"), -0.5f);
  EXPECT_FALSE(parseReal("abc"));
  EXPECT_FALSE(parseReal("1e"));
  // strtof would accept this as hexadecimal 16; a real item must be decimal.
  EXPECT_FALSE(parseReal("0x10"));
  EXPECT_FALSE(parseReal("."));
  EXPECT_TRUE(std::isinf(*parseReal("Infinity")));
  EXPECT_TRUE(std::isnan(*parseReal("NaN")));
}

TEST(FreeForm, DialogTextsTakeTheirFirstItem) {
  EXPECT_EQ(firstReal("  2.9  junk"), 2.9f);
  EXPECT_EQ(firstInteger(" 33"), 33);
  // The whole first item has to be an integer: 33.5 is refused, not cut to 33.
  EXPECT_FALSE(firstInteger("33.5"));
  EXPECT_FALSE(firstReal(""));
  EXPECT_FALSE(firstReal("   "));
  // A name ends at the first blank or comma, so a path with a blank in it loses its rest.
  EXPECT_EQ(firstName("  c:\\MC\\my file.dat"), "c:\\MC\\my");
  EXPECT_EQ(firstName("c:\\MC\\a.dat,b"), "c:\\MC\\a.dat");
  EXPECT_EQ(firstName("c:/MC/topol/x.dat"), "c:/MC/topol/x.dat");
  EXPECT_EQ(firstName(std::string(70, 'x')).size(), 60u);
}

}  // namespace
}  // namespace mc
