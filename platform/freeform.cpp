#include "platform/freeform.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace mc {
namespace {

constexpr std::size_t kIntWidth = 12;
constexpr std::size_t kRealWidth = 15;

// Writes v right-aligned in 12 columns (more when it needs them) into out, which has
// room for 24 characters; returns the characters used. Most values have a few digits:
// they go from the right end of a blank field, two at a time, and every copy has a
// fixed size, so none becomes a library call. Longer values take std::to_chars.
std::size_t putInteger(char* out, int64_t v) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  if (m < 10000000000ull) {  // at most ten digits and a sign: the 12 columns hold it
    std::memset(out, ' ', kIntWidth);
    char* p = out + kIntWidth;
    while (m >= 100) {
      const auto pair = static_cast<std::size_t>(m % 100) * 2;
      m /= 100;
      *--p = kPairs[pair + 1];
      *--p = kPairs[pair];
    }
    if (m >= 10) {
      *--p = kPairs[m * 2 + 1];
      *--p = kPairs[m * 2];
    } else {
      *--p = static_cast<char>('0' + m);
    }
    if (v < 0) *--p = '-';
    return kIntWidth;
  }
  char digits[24];
  const auto n = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, v).ptr - digits);
  if (n > kIntWidth) {
    std::memcpy(out, digits, n);
    return n;
  }
  std::memset(out, ' ', kIntWidth);
  std::memcpy(out + (kIntWidth - n), digits, n);
  return kIntWidth;
}

std::size_t copyText(char* out, std::string_view s) {
  std::memcpy(out, s.data(), s.size());
  return s.size();
}

// The real in 7 significant digits, without padding. The digits come from one exact
// decimal rounding, so fixed and exponent forms show the same rounded value.
std::size_t realText(char* out, float value) {
  double v = value;
  if (std::isnan(v)) return copyText(out, "NaN");
  if (std::isinf(v)) return copyText(out, v < 0 ? "-Infinity" : "Infinity");
  if (v == 0.0) return copyText(out, std::signbit(v) ? "-0.0000000" : "0.0000000");
  char e[32];
  // [-]d.dddddde[+-]XX
  char* end = std::to_chars(e, e + sizeof e, v, std::chars_format::scientific, 6).ptr;
  *end = '\0';
  const char* p = e;
  bool negative = *p == '-';
  if (negative) ++p;
  char digits[7];
  digits[0] = p[0];
  std::memcpy(digits + 1, p + 2, 6);
  int exponent = 0;
  std::from_chars(p + 10, end, exponent);
  if (p[9] == '-') exponent = -exponent;
  std::size_t n = 0;
  if (negative) out[n++] = '-';
  if (exponent >= -1 && exponent <= 6) {
    if (exponent == -1) {
      out[n++] = '0';
      out[n++] = '.';
      std::memcpy(out + n, digits, 7);
      n += 7;
    } else {
      int whole = exponent + 1;
      std::memcpy(out + n, digits, static_cast<std::size_t>(whole));
      n += static_cast<std::size_t>(whole);
      out[n++] = '.';
      std::memcpy(out + n, digits + whole, static_cast<std::size_t>(7 - whole));
      n += static_cast<std::size_t>(7 - whole);
    }
  } else {
    out[n++] = digits[0];
    out[n++] = '.';
    std::memcpy(out + n, digits + 1, 6);
    n += 6;
    int magnitude = exponent < 0 ? -exponent : exponent;
    out[n++] = 'E';
    out[n++] = exponent < 0 ? '-' : '+';
    out[n++] = static_cast<char>('0' + magnitude / 10);
    out[n++] = static_cast<char>('0' + magnitude % 10);
  }
  return n;
}

std::size_t putReal(char* out, float v) {
  char text[32];
  std::size_t n = realText(text, v);
  std::size_t pad = n < kRealWidth ? kRealWidth - n : 0;
  std::memset(out, ' ', pad);
  std::memcpy(out + pad, text, n);
  return pad + n;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

Record& Record::clear() {
  buf_[0] = ' ';
  len_ = 1;
  return *this;
}

Record& Record::text(std::string_view s) {
  std::size_t n = std::min(s.size(), kCapacity - len_);
  std::memcpy(buf_.data() + len_, s.data(), n);
  len_ += n;
  return *this;
}

Record& Record::integer(int64_t v) {
  if (kCapacity - len_ >= 24) len_ += putInteger(buf_.data() + len_, v);
  return *this;
}

Record& Record::real(float v) {
  if (kCapacity - len_ >= 32) len_ += putReal(buf_.data() + len_, v);
  return *this;
}

std::string formatInteger(int64_t v) {
  char out[32];
  return std::string(out, putInteger(out, v));
}

std::string formatReal(float v) {
  char out[48];
  return std::string(out, putReal(out, v));
}

float readBackReal(float v) {
  char text[32];
  const std::size_t n = realText(text, v);
  // The written forms always read back; the fallback only keeps the compiler content.
  return parseReal(std::string_view(text, n)).value_or(v);
}

std::optional<std::string_view> ItemReader::next() {
  const char* p = rest_.data();
  const char* end = p + rest_.size();
  // Fields are mostly right-aligned numbers: skip leading blanks eight at a time.
  while (end - p >= 8 && std::memcmp(p, "        ", 8) == 0) p += 8;
  while (p != end && isBlank(*p)) ++p;
  if (p != end && *p == ',') {
    ++p;
    while (p != end && isBlank(*p)) ++p;
  }
  if (p == end) {
    rest_ = {};
    return std::nullopt;
  }
  const char* start = p;
  while (p != end && !isBlank(*p) && *p != ',') ++p;
  rest_ = std::string_view(p, static_cast<std::size_t>(end - p));
  return std::string_view(start, static_cast<std::size_t>(p - start));
}

bool ItemReader::empty() const {
  for (char c : rest_)
    if (!isBlank(c) && c != ',') return false;
  return true;
}

std::optional<int32_t> parseInteger(std::string_view item) {
  if (!item.empty() && item.front() == '+') item.remove_prefix(1);
  if (item.empty()) return std::nullopt;
  int32_t v = 0;
  auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
  if (ec != std::errc() || end != item.data() + item.size()) return std::nullopt;
  return v;
}

std::optional<float> parseReal(std::string_view item) {
  if (item.empty() || item.size() > 63) return std::nullopt;
  // The forms the writer uses for values that are not finite.
  if (item == "NaN") return std::nanf("");
  if (item == "Infinity" || item == "+Infinity") return HUGE_VALF;
  if (item == "-Infinity") return -HUGE_VALF;
  char buf[64];
  std::size_t n = 0;
  bool digit = false;
  for (char c : item) {
    if (c >= '0' && c <= '9') digit = true;
    // A 'd' exponent is the double-precision form of 'e'.
    buf[n++] = (c == 'd' || c == 'D') ? 'e' : c;
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' ||
          c == 'E' || c == 'd' || c == 'D'))
      return std::nullopt;
  }
  if (!digit) return std::nullopt;
  const char* first = buf[0] == '+' ? buf + 1 : buf;
  float v = 0.0f;
  auto [end, ec] = std::from_chars(first, buf + n, v);
  if (end != buf + n) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Beyond the float range: the nearest representable value, as a decimal reader gives.
    buf[n] = '\0';
    v = std::strtof(buf, nullptr);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return v;
}

std::optional<int32_t> firstInteger(std::string_view text) {
  auto item = ItemReader(text).next();
  if (!item) return std::nullopt;
  return parseInteger(*item);
}

std::optional<float> firstReal(std::string_view text) {
  auto item = ItemReader(text).next();
  if (!item) return std::nullopt;
  return parseReal(*item);
}

std::string firstName(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  std::size_t start = i;
  while (i < text.size() && !isBlank(text[i]) && text[i] != ',') ++i;
  return std::string(text.substr(start, std::min<std::size_t>(i - start, 60)));
}

}  // namespace mc
