// The tags of an XML document read in order, as far as the VTK files this program reads
// need them: start, end and empty-element tags with their quoted attributes, comments
// and declarations passed over, and the text between two tags. Malformed markup throws
// LatticeFormatError; nothing past the reader's position is looked at.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace mc {

struct Tag {
  std::string name;
  std::map<std::string, std::string, std::less<>> attributes;
  bool closing = false;  // </name>
  bool empty = false;    // <name ... />
  std::string_view attribute(std::string_view key) const {
    const auto it = attributes.find(key);
    return it == attributes.end() ? std::string_view{} : std::string_view(it->second);
  }
  bool has(std::string_view key) const { return attributes.contains(key); }
};

class TagReader {
 public:
  explicit TagReader(std::string_view text) : s_(text) {}
  // The next tag, with the text since the last one in `between`; false at the end.
  bool next(Tag& tag, std::string_view& between);
  // Just past the last tag read.
  std::size_t position() const { return at_; }

 private:
  std::size_t skipPast(std::size_t from, std::string_view end);
  void readTag(std::size_t lt, Tag& tag);
  std::string_view s_;
  std::size_t at_ = 0;
};

}  // namespace mc
