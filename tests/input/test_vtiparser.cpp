/*
 * Writes one small box as VTK ImageData text in many forms and checks that parseVti gives back the
 * same sites, or refuses with a fitting message. A Form picks the type, encoding, byte order and
 * header width; vti() turns it and a list of values into a whole file, and expectBox() compares
 * the parsed lattice with siteValue(). Other tests edit or cut such a file, or spell out short XML
 * by hand, to reach array choice, pieces and damage.
 */
#include "input/vtiparser.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mc {
namespace {

// A 3 x 2 x 2 box whose values show their site: 1 + x + 3y + 6z (1..12).
constexpr int kNX = 3, kNY = 2, kNZ = 2;
// Coordinates count from 0 here; the last site (2, 1, 1) gives 1 + 2 + 3 + 6 = 12.
int32_t siteValue(int x, int y, int z) { return 1 + x + kNX * y + kNX * kNY * z; }

// Packs three bytes into a 24-bit word and writes it as four 6-bit digits, padding a short last
// group with '='. A 4-byte header thus becomes eight characters ending in "==", while 12 bytes
// fill 16 characters without padding.
std::string base64(const std::vector<uint8_t>& b) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < b.size(); i += 3) {
    uint32_t w = uint32_t{b[i]} << 16;
    if (i + 1 < b.size()) w |= uint32_t{b[i + 1]} << 8;
    if (i + 2 < b.size()) w |= b[i + 2];
    out += k[w >> 18 & 63];
    out += k[w >> 12 & 63];
    out += i + 1 < b.size() ? k[w >> 6 & 63] : '=';
    out += i + 2 < b.size() ? k[w & 63] : '=';
  }
  return out;
}

// Appends the low `size` bytes of v, highest first if `big`: 0x0102 in two bytes is 01 02, or 02
// 01 otherwise. Negative values arrive as two's complement, so -1 in one byte is FF.
void putWord(std::vector<uint8_t>& out, uint64_t v, int size, bool big) {
  for (int n = 0; n < size; ++n) out.push_back(static_cast<uint8_t>(v >> (8 * (big ? size - 1 - n : n))));
}

// `type` is only the name written in the file, while `size` sets the bytes per value, so the two
// must agree. The ascii form writes the values as text and uses neither size nor byte order for
// them.
struct Form {
  const char* type;
  int size;
  enum Encoding { kAscii, kInline, kInlineZlib, kAppendedRaw, kAppendedBase64, kAppendedZlib } encoding;
  bool big = false;
  // Bytes in each word of the header before binary data: 8 is declared as UInt64, any other value
  // as UInt32, so 4 is the other width to use.
  int header = 4;
};

// The VTK file of the box in the given form, the values written as `values` (x fastest).
std::string vti(const Form& f, const std::vector<int64_t>& values, bool pointData = false) {
  std::vector<uint8_t> data;
  for (int64_t v : values) putWord(data, static_cast<uint64_t>(v), f.size, f.big);
  const bool zlib = f.encoding == Form::kInlineZlib || f.encoding == Form::kAppendedZlib;
  std::vector<uint8_t> head, body;
  if (zlib) {
    // Two blocks of at most 16 bytes' worth, the last one partial, as VTK cuts them.
    const std::size_t block = 16;
    // The number of blocks follows the value size: the 12 values take 12 bytes as UInt8 and make
    // one block, 24 as UInt16 and make two, 96 as Int64 and make six.
    std::vector<std::vector<uint8_t>> parts;
    for (std::size_t at = 0; at < data.size(); at += block) {
      const std::size_t n = std::min(block, data.size() - at);
      // compress2 takes the room available in `size` and leaves the length it wrote there, hence
      // the worst-case buffer first and the cut to length after.
      uLongf size = compressBound(static_cast<uLong>(n));
      std::vector<uint8_t> z(size);
      compress2(z.data(), &size, data.data() + at, static_cast<uLong>(n), 9);
      z.resize(size);
      parts.push_back(z);
    }
    // The header holds the number of blocks, the full block size before compression, the size of a
    // partial last block, then the compressed size of each block.
    putWord(head, parts.size(), f.header, f.big);
    putWord(head, block, f.header, f.big);
    // Zero means that the last block is full: 48 bytes give 0, while 24 bytes give 8.
    putWord(head, data.size() % block, f.header, f.big);
    for (const auto& z : parts) putWord(head, z.size(), f.header, f.big);
    for (const auto& z : parts) body.insert(body.end(), z.begin(), z.end());
  } else {
    // Without compression the header is one word, the number of data bytes that follow.
    putWord(head, data.size(), f.header, f.big);
    body = data;
  }
  // Cells lie between points, so three cells along x need the extent 0 to 3, where three points
  // need 0 to 2.
  std::string extent = pointData ? "0 2 0 1 0 1" : "0 3 0 2 0 2";
  std::string format, content, appended;
  switch (f.encoding) {
    case Form::kAscii:
      format = "ascii";
      for (int64_t v : values) content += std::to_string(v) + " ";
      break;
    case Form::kInline:
    case Form::kInlineZlib:
      format = "binary";
      content = base64(head) + base64(body);  // two streams, as VTK writes them
      break;
    case Form::kAppendedRaw:
    case Form::kAppendedZlib:
      // The embedded quote ends the format attribute and begins an offset attribute, whose closing
      // quote comes from the DataArray text below.
      format = "appended\" offset=\"0";
      // The underscore marks the start of the data, and offset 0 counts from the byte after it.
      // Raw bytes may include '<' or zero, so the strings are built from iterator ranges, not from
      // C strings.
      appended = "<AppendedData encoding=\"raw\">_" + std::string(head.begin(), head.end()) +
                 std::string(body.begin(), body.end()) + "</AppendedData>";
      break;
    case Form::kAppendedBase64:
      format = "appended\" offset=\"0";
      appended = "<AppendedData encoding=\"base64\">\n   _" + base64(head) + base64(body) + "\n</AppendedData>";
      break;
  }
  std::string s = "<?xml version=\"1.0\"?>\n<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"" +
                  std::string(f.big ? "BigEndian" : "LittleEndian") + "\" header_type=\"" +
                  (f.header == 8 ? "UInt64" : "UInt32") + "\"" + (zlib ? " compressor=\"vtkZLibDataCompressor\"" : "") +
                  ">\n<ImageData WholeExtent=\"" + extent + "\" Origin=\"0 0 0\" Spacing=\"1 1 1\">\n<Piece Extent=\"" +
                  extent + "\">\n";
  const std::string array = "<DataArray type=\"" + std::string(f.type) + "\" Name=\"q\" format=\"" + format + "\">" +
                            content + "</DataArray>\n";
  s += pointData ? "<PointData Scalars=\"q\">" + array + "</PointData><CellData/>\n"
                 : "<PointData></PointData><CellData Scalars=\"q\">\n" + array + "</CellData>\n";
  s += "</Piece>\n</ImageData>\n" + appended + "</VTKFile>\n";
  return s;
}

// The order of the loops matters: x runs fastest, then y, then z, so the value at index n is n +
// 1.
std::vector<int64_t> boxValues() {
  std::vector<int64_t> v;
  for (int z = 0; z < kNZ; ++z)
    for (int y = 0; y < kNY; ++y)
      for (int x = 0; x < kNX; ++x) v.push_back(siteValue(x, y, z));
  return v;
}

// An empty `array` leaves the choice of the array to the parser.
LatticeImage parse(const std::string& s, std::string_view array = {}, int32_t maxSide = 100) {
  return parseVti({reinterpret_cast<const uint8_t*>(s.data()), s.size()}, array, maxSide);
}

// The sizes are asserted first, because a failed ASSERT leaves this function before at() is asked
// for sites the box may not have. It does not stop the calling test. at() counts from 1, hence the
// added ones.
void expectBox(const LatticeImage& im) {
  ASSERT_EQ(im.NX, kNX);
  ASSERT_EQ(im.NY, kNY);
  ASSERT_EQ(im.NZ, kNZ);
  for (int z = 0; z < kNZ; ++z)
    for (int y = 0; y < kNY; ++y)
      for (int x = 0; x < kNX; ++x) EXPECT_EQ(im.at(x + 1, y + 1, z + 1), siteValue(x, y, z)) << x << y << z;
  EXPECT_EQ(im.lowest, 1);
  EXPECT_EQ(im.highest, 12);
}

// Every integer type in every encoding reads back as the box, in either byte order and
// with either header width.
TEST(VtiParser, EveryIntegerTypeAndEncoding) {
  const std::pair<const char*, int> types[] = {{"Int8", 1},  {"UInt8", 1},  {"Int16", 2}, {"UInt16", 2},
                                               {"Int32", 4}, {"UInt32", 4}, {"Int64", 8}, {"UInt64", 8}};
  // Eight types, six encodings, two byte orders and two header widths make 192 files; the trace
  // names the one that failed.
  for (auto [type, size] : types)
    for (auto enc : {Form::kAscii, Form::kInline, Form::kInlineZlib, Form::kAppendedRaw, Form::kAppendedBase64,
                     Form::kAppendedZlib})
      for (bool big : {false, true})
        for (int header : {4, 8}) {
          SCOPED_TRACE(std::string(type) + " encoding " + std::to_string(enc) + (big ? " big" : " little") +
                       " header " + std::to_string(header));
          expectBox(parse(vti({type, size, enc, big, header}, boxValues())));
        }
}

// A point array sets the box from the point extent (0..2 is three points).
TEST(VtiParser, PointArraysCountPoints) { expectBox(parse(vti({"UInt16", 2, Form::kInlineZlib}, boxValues(), true))); }

// Negative and wide values reach the range check as stored, not wrapped.
TEST(VtiParser, ValuesKeepTheirSign) {
  std::vector<int64_t> v = boxValues();
  v[4] = -3;
  // This needs more than 32 bits: cut to an int32_t it would become 0, and the highest value would
  // no longer show that it is out of range.
  v[5] = int64_t{1} << 40;
  for (auto enc : {Form::kAscii, Form::kAppendedZlib}) {
    const LatticeImage im = parse(vti({"Int64", 8, enc}, v));
    EXPECT_EQ(im.lowest, -3);
    EXPECT_EQ(im.highest, int64_t{1} << 40);
  }
  v = boxValues();
  // Read as unsigned, this byte would be 255 and the lowest value would be 2.
  v[0] = -1;  // 0xFF as Int8
  EXPECT_EQ(parse(vti({"Int8", 1, Form::kInline}, v)).lowest, -1);
}

// Several arrays: the named one, else the cell data's scalars; the step field is read.
TEST(VtiParser, ChoosesTheArrayAndReadsTheStep) {
  // The text stops inside the CellData tag, so that a Scalars attribute can be put in before
  // `arrays` closes it. The extent 0 2 0 1 0 1 is two cells, one for each of the two values.
  const std::string head =
      "<VTKFile type=\"ImageData\" byte_order=\"LittleEndian\"><ImageData WholeExtent=\"0 2 0 1 0 1\">"
      "<FieldData><DataArray type=\"Int32\" Name=\"step\" NumberOfTuples=\"1\" format=\"ascii\">40</DataArray></FieldData>"
      "<Piece Extent=\"0 2 0 1 0 1\"><CellData";
  const std::string arrays =
      "><DataArray type=\"UInt8\" Name=\"GrainId\" format=\"ascii\">7 8</DataArray>"
      "<DataArray type=\"UInt8\" Name=\"Orientation\" format=\"ascii\">3 4</DataArray></CellData></Piece></ImageData></VTKFile>";
  const LatticeImage byScalars = parse(head + " Scalars=\"Orientation\"" + arrays);
  EXPECT_EQ(byScalars.array, "Orientation");
  EXPECT_EQ(byScalars.cells, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(byScalars.step, 40);
  EXPECT_EQ(parse(head + arrays, "GrainId").cells, (std::vector<int32_t>{7, 8}));
  // Two arrays, no name asked for and no Scalars attribute: neither can be preferred, so the file
  // is refused rather than one of them guessed.
  EXPECT_THROW(parse(head + arrays), LatticeFormatError);
  // Without scalars, the program's own name for the orientations.
  std::string ownNames = head + arrays;
  // 13 is the length of Orientation with its two quotes. There is no Scalars attribute in this
  // text, so the first match is the array's Name.
  ownNames.replace(ownNames.find("\"Orientation\""), 13, "\"IQ\"");
  EXPECT_EQ(parse(ownNames).cells, (std::vector<int32_t>{3, 4}));
}

// Two pieces that tile the extent along z make one box.
TEST(VtiParser, PiecesTileTheBox) {
  const std::vector<int64_t> v = boxValues();
  std::string lo, hi;
  for (int n = 0; n < 6; ++n) lo += std::to_string(v[n]) + " ";
  for (int n = 6; n < 12; ++n) hi += std::to_string(v[n]) + " ";
  // The upper layer (z 1 to 2, values 7 to 12) comes first in the file, so pieces have to be
  // placed by their extent; joining them in file order would swap the layers.
  const std::string s =
      "<VTKFile type=\"ImageData\"><ImageData WholeExtent=\"0 3 0 2 0 2\">"
      "<Piece Extent=\"0 3 0 2 1 2\"><CellData><DataArray type=\"Int32\" Name=\"q\" format=\"ascii\">" + hi +
      "</DataArray></CellData></Piece><Piece Extent=\"0 3 0 2 0 1\"><CellData><DataArray type=\"Int32\" Name=\"q\" "
      "format=\"ascii\">" + lo + "</DataArray></CellData></Piece></ImageData></VTKFile>";
  expectBox(parse(s));
}

// What is not a lattice of integer orientations is refused, saying what is wrong.
TEST(VtiParser, Refusals) {
  const std::string good = vti({"Int32", 4, Form::kAscii}, boxValues());
  // Twelve 2-byte values make 24 bytes, thus two compressed blocks behind a header of five 4-byte
  // words.
  const std::string zlib = vti({"UInt16", 2, Form::kAppendedZlib}, boxValues());
  // Changes the first match. The check catches a pattern that vti() no longer writes, which would
  // otherwise leave a case testing something else.
  auto replace = [](std::string s, const std::string& from, const std::string& to) {
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  struct Case {
    std::string name, text, array, says;
    int32_t maxSide = 100;
  };
  // Each case differs from a readable file in one respect, so that the message can be tied to it.
  // The truncated data keeps 19 bytes after the underscore, one short of the 20-byte header. The
  // corrupt block has its last four bytes overwritten, which are the checksum that ends the second
  // zlib stream, so the first block still inflates. The side limit of 2 is refused because the box
  // has 3 cells along x.
  const Case cases[] = {
      {"not XML", "P3 3 2 255", "", "not a VTK XML"},
      {"other XML", "<html><body/></html>", "", "not a VTK file"},
      {"other VTK data", replace(good, "\"ImageData\"", "\"PolyData\""), "", "not ImageData"},
      {"float array", replace(good, "\"Int32\"", "\"Float32\""), "", "Float32 values, not integer"},
      {"unknown type", replace(good, "\"Int32\"", "\"Bits\""), "", "\"Bits\""},
      {"too few values", replace(good, "12 ", ""), "", "not an integer"},
      {"too many values", replace(good, "12 ", "12 13 "), "", "more than the 12 values"},
      {"a real among the values", replace(good, " 5 ", " 5.5 "), "", "value 5 of the array q is not an integer"},
      {"no such array", good, "IQ", "has no point or cell array IQ (it holds q)"},
      {"three components", replace(good, "Name=\"q\"", "Name=\"q\" NumberOfComponents=\"3\""), "", "3 components"},
      {"too large a side", good, "", "has 3 cells along x, where sides of 1 to 2 are accepted", 2},
      {"bad extent", replace(good, "WholeExtent=\"0 3", "WholeExtent=\"3 0"), "", "ends before it starts"},
      {"other compressor", replace(zlib, "vtkZLibDataCompressor", "vtkLZ4DataCompressor"), "", "vtkLZ4DataCompressor"},
      {"truncated appended data", zlib.substr(0, zlib.find("raw\">_") + 25), "", "ends before its data does"},
      {"corrupt block", zlib.substr(0, zlib.find("</AppendedData>") - 4) + "\x01\x01\x01\x01" + zlib.substr(zlib.find("</AppendedData>")), "", "block 2 of the compressed array q does not inflate"},
      {"ends in a tag", good.substr(0, good.find("Spacing")), "", "ends inside the tag"},
      {"no piece", replace(good, "<Piece", "<Peace"), "", "no piece"},
  };
  for (const Case& c : cases) {
    try {
      parse(c.text, c.array, c.maxSide);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const LatticeFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

// A file cut short anywhere, or with any byte of its data changed, is read or refused,
// never read outside its bytes (the sanitizer build catches that) nor taken in part.
TEST(VtiParser, DamagedFilesAreReadOrRefusedWhole) {
  for (auto enc : {Form::kAscii, Form::kInline, Form::kInlineZlib, Form::kAppendedRaw, Form::kAppendedBase64,
                   Form::kAppendedZlib}) {
    SCOPED_TRACE(enc);
    // 8-byte header words put more bytes of sizes and counts into the file, and so more places to
    // damage.
    const std::string whole = vti({"UInt16", 2, enc, false, 8}, boxValues());
    // A cut that loses no data, such as one before the final line break, may still be read, but
    // then the whole box must come out; a partial lattice fails in expectBox.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
      const std::string part = whole.substr(0, cut);
      try {
        expectBox(parse(part));
      } catch (const LatticeFormatError&) {
      }
    }
    // Changes start at the piece, leaving the declarations before it, such as whole extent, byte
    // order and compressor, as they were.
    const std::size_t from = whole.find("<Piece");
    for (std::size_t at = from; at < whole.size(); ++at)
      for (char c : {'\0', '\xff', '<', 'A'}) {
        std::string bad = whole;
        bad[at] = c;
        try {
          const LatticeImage im = parse(bad);
          // A changed byte can turn one valid value into another, so the values cannot be
          // compared; a file that is accepted must still fill all 12 sites.
          EXPECT_EQ(im.cells.size(), 12u);
        } catch (const LatticeFormatError&) {
        }
      }
  }
}

}  // namespace
}  // namespace mc
