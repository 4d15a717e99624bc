// One gzip member (RFC 1952) of a piece of text, made with zlib. Members written one
// after another form one gzip file that gunzip, zcat and zlib's readers take whole, so
// that pieces of a large file can be compressed on several threads at once. Invariant:
// the bytes depend on the text and the level only (no time stamp, no file name).
#pragma once

#include <string>
#include <string_view>

namespace mc {

// Appends the member of `text` to `out`, deflated at `level` (1 fastest .. 9 smallest).
// Throws std::runtime_error when zlib fails (it does not on valid arguments, bar memory).
void appendGzipMember(std::string_view text, std::string& out, int level = 1);

}  // namespace mc
