#include "platform/gzipmember.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace mc {

void appendGzipMember(std::string_view text, std::string& out, int level) {
  z_stream z{};
  // 15 window bits, plus 16 for the gzip wrapper; its header is zlib's default one, with
  // a zero time stamp and no name.
  if (deflateInit2(&z, std::clamp(level, 1, 9), Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("cannot start the compression");
  const std::size_t start = out.size();
  // A piece of uInt bytes at most at a time, so that a text beyond 4 GiB goes whole.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  std::size_t done = 0;
  out.resize(start + deflateBound(&z, static_cast<uLong>(std::min(text.size(), kPiece))) + 64);
  z.next_out = reinterpret_cast<Bytef*>(out.data() + start);
  z.avail_out = static_cast<uInt>(out.size() - start);
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0 && done < text.size()) {
      const std::size_t n = std::min(text.size() - done, kPiece);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + done));
      z.avail_in = static_cast<uInt>(n);
      done += n;
    }
    if (z.avail_out == 0) {
      const std::size_t used = out.size();
      out.resize(used + std::max<std::size_t>(used - start, 1 << 16));
      z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
      z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - used, kPiece));
    }
    rc = deflate(&z, done == text.size() ? Z_FINISH : Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      deflateEnd(&z);
      throw std::runtime_error("the compression failed");
    }
  }
  out.resize(static_cast<std::size_t>(reinterpret_cast<char*>(z.next_out) - out.data()));
  deflateEnd(&z);
}

}  // namespace mc
