/*
 * Parses VTK XML image data into a LatticeImage. readDocument makes one pass over the tags and
 * records the extents, the byte layout and a reference to each data array, without decoding
 * values. parseVti then chooses one array, and for each piece readValues decodes its part, from
 * text, inline base64 or appended data, and hands the values one by one to a callback that places
 * them in the whole box. The references hold views into the file's text, so the input bytes must
 * outlive the Document. Faults throw LatticeFormatError through fault.
 */
#include "input/vtiparser.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "input/xmltags.h"

namespace mc {

namespace {

using Bytes = std::span<const uint8_t>;

[[noreturn]] void fault(const std::string& why) { throw LatticeFormatError(why); }

std::string_view textOf(Bytes b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

enum class Section { kNone, kPoint, kCell, kField };

// One DataArray as declared, its values still encoded. The piece number counts from 0 in the order
// of the Piece tags and ties the array to Document::pieces. An array met before the first Piece
// also gets -1, so it is not offered as an orientation array.
struct ArrayRef {
  Section section;
  int piece;  // -1 for field data
  std::string name, type, format;
  uint64_t offset = 0;
  int components = 1;
  uint64_t tuples = 0;     // field data: NumberOfTuples
  std::string_view text;   // inline content
};

struct Extent {
  std::array<int64_t, 6> e{};
  // An extent numbers points with both ends included, so 0 10 has 11 points but 10 cells between
  // them. A flat axis such as 0 0 still counts as one cell layer, which lets a 2-D image read as a
  // box of thickness 1.
  int64_t side(int axis, bool cells) const {
    const int64_t d = e[2 * axis + 1] - e[2 * axis];
    return cells ? (d < 1 ? 1 : d) : d + 1;
  }
};

Extent readExtent(std::string_view text, const std::string& what) {
  Extent x;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int n = 0; n < 6; ++n) {
    while (p < end && isSpace(*p)) ++p;
    auto [q, ec] = std::from_chars(p, end, x.e[n]);
    // An empty or short attribute is caught here as well, since from_chars then finds no number to
    // read.
    if (ec != std::errc() || q == p) fault(what + " \"" + std::string(text.substr(0, 60)) + "\" is not six integers");
    p = q;
  }
  while (p < end && isSpace(*p)) ++p;
  // A seventh number, or anything else but blanks after the sixth, is refused.
  if (p != end) fault(what + " \"" + std::string(text.substr(0, 60)) + "\" is not six integers");
  for (int a = 0; a < 3; ++a)
    if (x.e[2 * a + 1] < x.e[2 * a]) fault(what + " \"" + std::string(text) + "\" ends before it starts");
  return x;
}

struct TypeInfo {
  int size = 0;
  bool isSigned = false;
};

// The integer types of VTK's XML files; 0 size for a type that holds no integers.
TypeInfo typeInfo(std::string_view type) {
  static const std::map<std::string_view, TypeInfo> kTypes = {
      {"Int8", {1, true}},   {"UInt8", {1, false}},  {"Int16", {2, true}}, {"UInt16", {2, false}},
      {"Int32", {4, true}},  {"UInt32", {4, false}}, {"Int64", {8, true}}, {"UInt64", {8, false}},
  };
  const auto it = kTypes.find(type);
  return it == kTypes.end() ? TypeInfo{} : it->second;
}

// The defaults hold when the VTKFile tag leaves the matching attribute out. The same byte order
// applies to the header words and to the values.
struct Layout {
  bool bigEndian = false;
  int headerSize = 4;  // UInt32 or UInt64 words in the binary headers
  bool compressed = false;
};

// Assembles the word from its most significant byte down, whatever the order in the file: the
// little-endian bytes 0x2C 0x01 0x00 0x00 are taken from the last to the first and give 300. Does
// no bounds check, so the caller must know that at + size lies inside the buffer.
uint64_t readWord(Bytes b, std::size_t at, int size, bool bigEndian) {
  uint64_t v = 0;
  for (int n = 0; n < size; ++n) {
    const uint8_t byte = b[at + static_cast<std::size_t>(bigEndian ? n : size - 1 - n)];
    v = (v << 8) | byte;
  }
  return v;
}

int64_t valueAt(Bytes b, std::size_t n, TypeInfo t, bool bigEndian) {
  const uint64_t raw = readWord(b, n * static_cast<std::size_t>(t.size), t.size, bigEndian);
  if (!t.isSigned) {
    // An unsigned 64-bit value above the signed range is held at the largest int64, so it still
    // shows up as far too high in highest instead of turning negative.
    if (raw > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(raw);
  }
  const int bits = 8 * t.size;
  if (bits == 64) return static_cast<int64_t>(raw);
  const uint64_t sign = uint64_t{1} << (bits - 1);
  // Sign extension: flipping the sign bit and subtracting it maps the upper half to negatives. For
  // Int8, 0xFF becomes 255 ^ 128 = 127, and 127 - 128 = -1; 0x05 becomes 133 - 128 = 5.
  return static_cast<int64_t>(raw ^ sign) - static_cast<int64_t>(sign);
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Base64 read four characters at a time, each group with its own padding, so that a
// header and a data block encoded one after the other read as their concatenation.
// Stops at the first character that is neither base64 nor blank (the '<' that ends
// appended data), or once `limit` bytes are decoded.
std::vector<uint8_t> decodeBase64(std::string_view text, std::size_t limit = std::numeric_limits<std::size_t>::max()) {
  std::vector<uint8_t> out;
  out.reserve(std::min(limit, text.size() / 4 * 3));
  int group[4];
  int have = 0, pad = 0;
  for (char c : text) {
    if (out.size() >= limit) break;
    if (isSpace(c)) continue;
    if (c == '=') {
      // A group needs two real characters to make up its first byte, so '=' may only be the third
      // or fourth; once one is seen, the rest of the group must be padding too.
      if (have < 2) fault("the base64 data has padding in the wrong place");
      ++pad;
      group[have++] = 0;
    } else {
      const int v = base64Value(c);
      if (v < 0) {
        if (c == '<') break;
        fault(std::string("the base64 data holds the character '") + c + "'");
      }
      if (pad) fault("the base64 data has padding in the wrong place");
      group[have++] = v;
    }
    if (have == 4) {
      // Four 6-bit values make 24 bits, and each '=' drops one byte from the end. "TQ==" has the
      // values 19, 16, 0, 0, so w is 0x4D0000 and only the byte 0x4D is written.
      const uint32_t w = static_cast<uint32_t>(group[0]) << 18 | static_cast<uint32_t>(group[1]) << 12 |
                         static_cast<uint32_t>(group[2]) << 6 | static_cast<uint32_t>(group[3]);
      out.push_back(static_cast<uint8_t>(w >> 16));
      if (pad < 2) out.push_back(static_cast<uint8_t>(w >> 8));
      if (pad < 1) out.push_back(static_cast<uint8_t>(w));
      have = pad = 0;
    }
  }
  if (have != 0 && out.size() < limit) fault("the base64 data ends inside a group of four characters");
  return out;
}

// The values' bytes of one binary block (the header and what follows it, from its first
// byte on): `bytes` values of the declared type. Throws when the block does not hold them.
std::vector<uint8_t> readBlock(Bytes b, const Layout& L, uint64_t bytes, const std::string& name) {
  const auto need = [&](uint64_t end) {
    if (end > b.size()) fault("the array " + name + " ends before its data does");
  };
  const int hs = L.headerSize;
  if (!L.compressed) {
    need(static_cast<uint64_t>(hs));
    const uint64_t n = readWord(b, 0, hs, L.bigEndian);
    // An uncompressed block starts with its length in bytes, which must match the extent exactly:
    // 24 Int32 values need 96. As n then equals bytes, the copy below has the size the caller will
    // index.
    if (n != bytes)
      fault("the array " + name + " holds " + std::to_string(n) + " bytes where its extent needs " +
            std::to_string(bytes));
    need(hs + n);
    return {b.begin() + hs, b.begin() + static_cast<std::ptrdiff_t>(hs + n)};
  }
  need(3u * hs);
  const uint64_t blocks = readWord(b, 0, hs, L.bigEndian);
  const uint64_t blockSize = readWord(b, hs, hs, L.bigEndian);
  const uint64_t last = readWord(b, 2u * hs, hs, L.bigEndian);
  // The last block may be partial, and a last size of 0 means that it is full. With 3 blocks of
  // 100 bytes, a last size of 20 gives 220 in total, and 0 gives 300.
  const uint64_t total = blocks == 0 ? 0 : (blocks - 1) * blockSize + (last == 0 ? blockSize : last);
  // These checks come before the output is allocated, so its size is the one the extent asks for
  // and not one claimed by the header.
  if (blocks > b.size() || (blocks > 0 && blockSize == 0) || total != bytes)
    fault("the compressed array " + name + " holds " + std::to_string(total) + " bytes where its extent needs " +
          std::to_string(bytes));
  need((3 + blocks) * hs);
  std::vector<uint8_t> out(bytes);
  // The data starts after the three leading words and one compressed size for each block: with 3
  // blocks and 4-byte words, at byte 24. From there, at moves through the compressed input and
  // done through the output.
  uint64_t at = (3 + blocks) * hs, done = 0;
  for (uint64_t n = 0; n < blocks; ++n) {
    const uint64_t size = readWord(b, static_cast<std::size_t>((3 + n) * hs), hs, L.bigEndian);
    need(at + size);
    const uint64_t want = (n + 1 == blocks && last != 0) ? last : blockSize;
    uLongf got = static_cast<uLongf>(want);
    // got goes in as the room for this block and comes back as the bytes written. A block that
    // would inflate to more fails in zlib, and one that gives less is caught by comparing got with
    // want, so no gap is left in the output.
    if (uncompress(out.data() + done, &got, b.data() + at, static_cast<uLong>(size)) != Z_OK || got != want)
      fault("block " + std::to_string(n + 1) + " of the compressed array " + name + " does not inflate to " +
            std::to_string(want) + " bytes");
    at += size;
    done += want;
  }
  return out;
}

// Everything readDocument learns in its single pass. The indexes of pieces, the piece numbers in
// arrays and the keys of the scalar maps are the same numbering, so pieces must stay in file
// order.
struct Document {
  Layout layout;
  bool hasImage = false;
  Extent whole;
  std::vector<Extent> pieces;
  std::vector<ArrayRef> arrays;
  std::map<int, std::string> cellScalars, pointScalars;  // by piece
  std::optional<std::size_t> appended;  // the first byte after '_'
  bool appendedBase64 = false;
};

Document readDocument(std::string_view text) {
  Document d;
  TagReader r(text);
  Tag tag;
  std::string_view between;
  bool sawFile = false;
  Section section = Section::kNone;
  // Points at the array whose closing tag is awaited. It points into d.arrays, which is not added
  // to while it is set, because any opening tag inside an array is a fault.
  ArrayRef* open = nullptr;
  std::size_t openIndex = 0;
  while (r.next(tag, between)) {
    if (open && !tag.closing) fault("the array " + open->name + " holds a tag <" + tag.name + ">");
    if (tag.closing) {
      if (tag.name == "DataArray" && open) {
        // The inline content is the text between the opening and the closing tag, so it is known
        // only now, when the closing tag arrives.
        d.arrays[openIndex].text = between;
        open = nullptr;
      } else if (tag.name == "PointData" || tag.name == "CellData" || tag.name == "FieldData") {
        section = Section::kNone;
      }
      continue;
    }
    if (tag.name == "VTKFile") {
      sawFile = true;
      if (tag.attribute("type") != "ImageData")
        fault("is VTK " + std::string(tag.has("type") ? tag.attribute("type") : "data of no type") +
              ", not ImageData");
      const std::string_view order = tag.attribute("byte_order");
      if (order == "BigEndian") d.layout.bigEndian = true;
      else if (!order.empty() && order != "LittleEndian") fault("has the byte order \"" + std::string(order) + "\"");
      const std::string_view header = tag.attribute("header_type");
      if (header == "UInt64") d.layout.headerSize = 8;
      else if (!header.empty() && header != "UInt32") fault("has the header type \"" + std::string(header) + "\"");
      const std::string_view compressor = tag.attribute("compressor");
      if (compressor == "vtkZLibDataCompressor") d.layout.compressed = true;
      else if (!compressor.empty())
        fault("is compressed with " + std::string(compressor) + "; only vtkZLibDataCompressor is read");
    } else if (!sawFile) {
      fault("is XML but not a VTK file (it starts with <" + tag.name + ">)");
    } else if (tag.name == "ImageData") {
      d.hasImage = true;
      d.whole = readExtent(tag.attribute("WholeExtent"), "the WholeExtent");
    } else if (tag.name == "Piece") {
      d.pieces.push_back(readExtent(tag.attribute("Extent"), "the extent of piece " + std::to_string(d.pieces.size() + 1)));
    } else if (tag.name == "PointData" || tag.name == "CellData" || tag.name == "FieldData") {
      section = tag.name == "PointData" ? Section::kPoint : tag.name == "CellData" ? Section::kCell : Section::kField;
      const int piece = static_cast<int>(d.pieces.size()) - 1;
      if (tag.has("Scalars")) (tag.name == "CellData" ? d.cellScalars : d.pointScalars)[piece] = tag.attribute("Scalars");
      // A tag closed in itself has no closing tag to end the section, so it is ended here;
      // otherwise later arrays would be taken for its members.
      if (tag.empty) section = Section::kNone;
    } else if (tag.name == "DataArray") {
      if (section == Section::kNone) continue;  // the points or coordinates of other kinds of data
      ArrayRef a;
      a.section = section;
      a.piece = section == Section::kField ? -1 : static_cast<int>(d.pieces.size()) - 1;
      a.name = tag.attribute("Name");
      a.type = tag.attribute("type");
      a.format = tag.attribute("format");
      if (a.format.empty()) a.format = "ascii";
      const auto number = [&](std::string_view key, uint64_t fallback) {
        const std::string_view v = tag.attribute(key);
        if (v.empty()) return fallback;
        uint64_t x = 0;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
        // A sign, a fraction or trailing text is refused; only a missing or empty attribute takes
        // the fallback.
        if (ec != std::errc() || p != v.data() + v.size())
          fault("the " + std::string(key) + " \"" + std::string(v.substr(0, 60)) + "\" of the array " + a.name +
                " is not a whole number");
        return x;
      };
      // Capped before the cast to int: 4294967297 would otherwise wrap to 1 and pass for a single
      // component, while the capped value is still refused later.
      a.components = static_cast<int>(std::min<uint64_t>(number("NumberOfComponents", 1), 1u << 20));
      a.tuples = number("NumberOfTuples", 0);
      a.offset = number("offset", 0);
      d.arrays.push_back(std::move(a));
      if (!tag.empty) {
        open = &d.arrays.back();
        openIndex = d.arrays.size() - 1;
      }
    } else if (tag.name == "AppendedData") {
      const std::string_view enc = tag.attribute("encoding");
      if (enc == "base64") d.appendedBase64 = true;
      else if (enc != "raw") fault("has appended data in the encoding \"" + std::string(enc) + "\"");
      // The mark is sought from the reader's position on, since an '_' may well occur earlier in
      // the file. The array offsets count from the byte after it.
      const auto mark = text.find('_', r.position());
      if (mark == std::string_view::npos) fault("has appended data without its '_' mark");
      d.appended = mark + 1;
      break;  // what follows is data, not XML
    }
  }
  // These checks come after the loop because a file may end anywhere; parseVti relies on at least
  // one piece and a WholeExtent.
  if (!sawFile) fault("is not a VTK XML file");
  if (!d.hasImage) fault("holds no ImageData");
  if (d.pieces.empty()) fault("holds no piece of image data");
  return d;
}

// Calls put(n, value) for the `count` values of array `a`, n from 0.
template <class Put>
void readValues(std::string_view text, const Document& d, const ArrayRef& a, uint64_t count, Put put) {
  const TypeInfo t = typeInfo(a.type);
  // The type is checked before the format, so reals are refused by name whether they are stored as
  // text or in binary.
  if (t.size == 0) {
    if (a.type.starts_with("Float"))
      fault("the array " + a.name + " holds " + a.type + " values, not integer orientations");
    fault("the array " + a.name + " has the type \"" + a.type + "\", which holds no integer orientations");
  }
  if (a.format == "ascii") {
    const char* p = a.text.data();
    const char* end = a.text.data() + a.text.size();
    for (uint64_t n = 0; n < count; ++n) {
      while (p < end && isSpace(*p)) ++p;
      int64_t v = 0;
      auto [q, ec] = std::from_chars(p, end, v);
      if (ec == std::errc::result_out_of_range) fault("the array " + a.name + " holds a value beyond 64 bits");
      // The number must end at a blank or at the end of the text, so "1.5" is refused and not read
      // as 1 followed by ".5". Running out of text before count values are read also ends here,
      // without a quoted excerpt.
      if (ec != std::errc() || q == p || (q < end && !isSpace(*q)))
        fault("value " + std::to_string(n + 1) + " of the array " + a.name + " is not an integer" +
              (p < end ? " (\"" + std::string(p, static_cast<std::size_t>(std::min<std::ptrdiff_t>(end - p, 20))) + "\")" : ""));
      put(n, v);
      p = q;
    }
    while (p < end && isSpace(*p)) ++p;
    if (p != end) fault("the array " + a.name + " holds more than the " + std::to_string(count) + " values of its extent");
    return;
  }
  const uint64_t bytes = count * static_cast<uint64_t>(t.size);
  std::vector<uint8_t> values;
  if (a.format == "binary") {
    const std::vector<uint8_t> raw = decodeBase64(a.text);
    values = readBlock(raw, d.layout, bytes, a.name);
  } else if (a.format == "appended") {
    if (!d.appended) fault("the array " + a.name + " is appended, but the file has no appended data");
    if (d.appendedBase64) {
      // The offset counts encoded characters, so it is applied before decoding. Decoding then runs
      // on to the '<' that ends the section, and readBlock takes from the result only what its own
      // header claims.
      const std::size_t from = *d.appended + a.offset;
      if (from > text.size()) fault("the array " + a.name + " starts beyond the end of the file");
      const std::vector<uint8_t> raw = decodeBase64(text.substr(from));
      values = readBlock(raw, d.layout, bytes, a.name);
    } else {
      const uint64_t from = *d.appended + a.offset;
      if (from > text.size()) fault("the array " + a.name + " starts beyond the end of the file");
      const Bytes all(reinterpret_cast<const uint8_t*>(text.data()), text.size());
      // The span reaches to the end of the file, since the length of the block is known only from
      // its header, which readBlock reads first.
      values = readBlock(all.subspan(static_cast<std::size_t>(from)), d.layout, bytes, a.name);
    }
  } else {
    fault("the array " + a.name + " has the format \"" + a.format + "\"");
  }
  for (uint64_t n = 0; n < count; ++n) put(n, valueAt(values, static_cast<std::size_t>(n), t, d.layout.bigEndian));
}

std::string namesOf(const std::vector<const ArrayRef*>& arrays) {
  std::string s;
  for (const ArrayRef* a : arrays) s += (s.empty() ? "" : ", ") + a->name;
  return s;
}

}  // namespace

LatticeImage parseVti(std::span<const uint8_t> bytes, std::string_view array, int32_t maxSide) {
  const std::string_view text = textOf(bytes);
  std::size_t start = 0;
  if (text.starts_with("\xEF\xBB\xBF")) start = 3;
  while (start < text.size() && isSpace(text[start])) ++start;
  // Skipping the byte order mark and blanks serves only this test; readDocument gets the whole
  // text, so its positions count from the start of the file.
  if (start >= text.size() || text[start] != '<') fault("is not a VTK XML image file");
  const Document d = readDocument(text);

  // The array of the first piece, then the same name in every other piece.
  std::vector<const ArrayRef*> candidates;
  for (const ArrayRef& a : d.arrays)
    if (a.piece == 0) candidates.push_back(&a);
  const ArrayRef* chosen = nullptr;
  if (!array.empty()) {
    // Point and cell arrays may share a name; without a break, the one that comes last in the file
    // is taken.
    for (const ArrayRef* a : candidates)
      if (a->name == array) chosen = a;
    if (!chosen)
      fault("has no point or cell array " + std::string(array) +
            (candidates.empty() ? " (it holds none)" : " (it holds " + namesOf(candidates) + ")"));
  } else if (candidates.size() == 1) {
    chosen = candidates.front();
  } else if (candidates.empty()) {
    fault("holds no point or cell array");
  } else {
    // With several arrays, the one marked as active scalars is taken, the cell data's mark before
    // the point data's. The section is compared too, so that an array of the same name in the
    // other section is not picked.
    for (const auto* scalars : {&d.cellScalars, &d.pointScalars}) {
      const auto it = scalars->find(0);
      if (chosen || it == scalars->end()) continue;
      for (const ArrayRef* a : candidates)
        if (a->name == it->second && a->section == (scalars == &d.cellScalars ? Section::kCell : Section::kPoint))
          chosen = a;
    }
    // This program's own lattice files name their orientations IQ.
    for (const ArrayRef* a : candidates)
      if (!chosen && a->name == "IQ") chosen = a;
    if (!chosen) fault("holds several arrays (" + namesOf(candidates) + "): name one as FILE:ARRAY");
  }
  if (chosen->components != 1)
    fault("the array " + chosen->name + " has " + std::to_string(chosen->components) +
          " components; orientations have one");
  // Decides how extents are counted from here on: WholeExtent 0 10 gives a side of 10 for a cell
  // array and 11 for a point array.
  const bool cells = chosen->section == Section::kCell;

  LatticeImage image;
  image.array = chosen->name;
  int64_t side[3];
  for (int a = 0; a < 3; ++a) {
    side[a] = d.whole.side(a, cells);
    if (side[a] > maxSide)
      fault("has " + std::to_string(side[a]) + " " + (cells ? "cells" : "points") + " along " + "xyz"[a] +
            ", where sides of 1 to " + std::to_string(maxSide) + " are accepted");
  }
  image.NX = static_cast<int32_t>(side[0]);
  image.NY = static_cast<int32_t>(side[1]);
  image.NZ = static_cast<int32_t>(side[2]);
  const uint64_t sites = static_cast<uint64_t>(side[0]) * static_cast<uint64_t>(side[1]) * static_cast<uint64_t>(side[2]);
  image.cells.assign(sites, 0);
  // One flag for each site, which finds both overlaps and gaps. The cells themselves could not
  // show this, as the 0 they start with may also be a stored value.
  std::vector<uint8_t> seen(sites, 0);
  image.lowest = std::numeric_limits<int64_t>::max();
  image.highest = std::numeric_limits<int64_t>::min();

  for (std::size_t piece = 0; piece < d.pieces.size(); ++piece) {
    const ArrayRef* a = nullptr;
    for (const ArrayRef& x : d.arrays)
      if (x.piece == static_cast<int>(piece) && x.name == chosen->name && x.section == chosen->section) a = &x;
    // The array is looked up anew for each piece by name and section, so its type, format and
    // offset may differ from piece to piece.
    if (!a) fault("piece " + std::to_string(piece + 1) + " has no array " + chosen->name);
    const Extent& e = d.pieces[piece];
    int64_t lo[3], n[3];
    for (int ax = 0; ax < 3; ++ax) {
      // Relative to the start of the WholeExtent, which need not be 0: in a whole of 10 20, a
      // piece of 15 20 starts at 5 and has 5 cells, ending at side 10.
      lo[ax] = e.e[2 * ax] - d.whole.e[2 * ax];
      n[ax] = e.side(ax, cells);
      if (lo[ax] < 0 || lo[ax] + n[ax] > side[ax])
        fault("piece " + std::to_string(piece + 1) + " lies outside the WholeExtent");
    }
    const uint64_t count = static_cast<uint64_t>(n[0] * n[1] * n[2]);
    // The values come in order, x fastest: the site follows them without a division.
    int64_t x = 0, y = 0, z = 0;
    readValues(text, d, *a, count, [&](uint64_t, int64_t v) {
      // Must be computed before the counters advance. In a box of 4 x 3 x 2 with a piece starting
      // at x = 2, the local site (1, 1, 1) is ((0 + 1) * 3 + 0 + 1) * 4 + 2 + 1 = 19.
      const std::size_t s = static_cast<std::size_t>(((lo[2] + z) * side[1] + lo[1] + y) * side[0] + lo[0] + x);
      if (++x == n[0]) {
        x = 0;
        if (++y == n[1]) {
          y = 0;
          ++z;
        }
      }
      if (seen[s]) fault("piece " + std::to_string(piece + 1) + " overlaps another piece");
      seen[s] = 1;
      // Taken before the clamp below: a stored 1099511627776 leaves 2147483647 in the cell but
      // stays whole in highest.
      image.lowest = std::min(image.lowest, v);
      image.highest = std::max(image.highest, v);
      image.cells[s] = static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                                std::numeric_limits<int32_t>::max()));
    });
  }
  // Together with the overlap check, this ensures that each site got exactly one value.
  for (std::size_t s = 0; s < sites; ++s)
    if (!seen[s]) fault("its pieces leave sites of the WholeExtent without a value");

  for (const ArrayRef& a : d.arrays) {
    if (a.section != Section::kField || a.name != "step") continue;
    if (typeInfo(a.type).size == 0) fault("its field step is of type " + a.type + ", not an integer");
    // NumberOfTuples may be left out, which reads as 0 and counts as one tuple here. An image
    // without a step field leaves image.step empty for the caller to fill.
    if (a.components * std::max<uint64_t>(a.tuples, 1) != 1) fault("its field step holds more than one value");
    readValues(text, d, a, 1, [&](uint64_t, int64_t v) {
      if (v < 0 || v > std::numeric_limits<int32_t>::max()) fault("its field step " + std::to_string(v) + " is not a step");
      image.step = static_cast<int32_t>(v);
    });
  }
  return image;
}

}  // namespace mc
