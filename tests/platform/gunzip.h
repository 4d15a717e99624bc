// Test helper: the whole text of a gzip file's bytes, every member of it in turn, read
// with zlib's own inflate; nothing (and a failed assertion) when they are no gzip.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <string>
#include <string_view>

namespace mc::testing {

inline std::optional<std::string> gunzip(std::string_view bytes) {
  std::string out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
    z.avail_in = static_cast<uInt>(bytes.size() - at);
    int rc = Z_OK;
    char buf[1 << 16];
    while (rc != Z_STREAM_END) {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) {
        inflateEnd(&z);
        ADD_FAILURE() << "no gzip member at byte " << at << ": zlib says " << rc;
        return std::nullopt;
      }
      out.append(buf, sizeof buf - z.avail_out);
    }
    at = bytes.size() - z.avail_in;
    inflateEnd(&z);
  }
  return out;
}

}  // namespace mc::testing
