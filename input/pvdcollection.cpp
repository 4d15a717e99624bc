/*
 * Recognises a VTK collection and lists the data files it names with their steps.
 * looksLikeCollection is a cheap look at the first tag, meant to come before parseCollection,
 * which walks the tags with TagReader and throws LatticeFormatError on a bad entry or an empty
 * list. File names are passed on as written; resolving them is left to the caller.
 */
#include "input/pvdcollection.h"

#include <charconv>
#include <string_view>

#include "input/latticeimage.h"
#include "input/xmltags.h"

namespace mc {

namespace {

std::string_view textOf(std::span<const uint8_t> b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

}  // namespace

bool looksLikeCollection(std::span<const uint8_t> bytes) {
  const std::string_view text = textOf(bytes);
  const auto file = text.find("<VTKFile");
  // The tag must start within the first 256 bytes, which leaves room for an XML declaration or a
  // short comment before it.
  if (file == std::string_view::npos || file > 256) return false;
  const auto close = text.find('>', file);
  return close != std::string_view::npos &&
         text.substr(file, close - file).find("type=\"Collection\"") != std::string_view::npos;
}

std::vector<CollectionEntry> parseCollection(std::span<const uint8_t> bytes) {
  TagReader r(textOf(bytes));
  Tag tag;
  std::string_view between;
  bool collection = false;
  std::vector<CollectionEntry> entries;
  while (r.next(tag, between)) {
    if (tag.closing) continue;
    if (tag.name == "VTKFile") {
      if (tag.attribute("type") != "Collection") throw LatticeFormatError("is not a VTK collection");
      collection = true;
    } else if (tag.name == "DataSet" && collection) {
      CollectionEntry e;
      e.file = std::string(tag.attribute("file"));
      if (e.file.empty())
        throw LatticeFormatError("data set " + std::to_string(entries.size() + 1) + " names no file");
      const std::string_view t = tag.attribute("timestep");
      if (!t.empty()) {
        int32_t step = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), step);
        // from_chars must consume the whole text: "20" gives step 20, while "0.5" stops at the
        // point and is refused, as are negative numbers and those beyond 32 bits. A data set
        // without a timestep keeps an empty step.
        if (ec != std::errc() || p != t.data() + t.size() || step < 0)
          throw LatticeFormatError("the timestep \"" + std::string(t.substr(0, 30)) + "\" of " + e.file +
                                   " is not a whole step");
        e.step = step;
      }
      entries.push_back(std::move(e));
    }
  }
  if (!collection) throw LatticeFormatError("is not a VTK collection");
  if (entries.empty()) throw LatticeFormatError("lists no data set");
  return entries;
}

}  // namespace mc
