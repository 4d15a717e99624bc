// Reading a lattice file: the VTK image data parser on a 128^3 or 256^3 box of grains
// (cubes of 8 sites, 48 orientations) as ASCII Int32, one line per x row, and
// as zlib-compressed appended UInt16 in VTK's block layout (32 KiB blocks). The file's
// bytes are in memory; the time is that of the parse and decompression alone.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "input/vtiparser.h"

namespace {

// The cells are appended with i fastest and k slowest, the order in which VTK stores image data.
// Values stay within 1 to 48, and cubes that share a face differ because 7, 13 and 29 are no
// multiples of 48: the cube at i = 8, j = k = 0 gets 1 + 7 = 8, its neighbour at the origin 1.
std::vector<int32_t> grainBox(int32_t n) {
  std::vector<int32_t> box;
  box.reserve(static_cast<std::size_t>(n) * n * n);
  for (int32_t k = 0; k < n; ++k)
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i) box.push_back(1 + (i / 8 * 7 + j / 8 * 13 + k / 8 * 29) % 48);
  return box;
}

// Extents count points, so 0 to n spans n cells per axis. CellData, Piece, ImageData and VTKFile
// are left open for the caller to close; compressor is pasted in as a whole attribute and must
// bring its own leading space.
std::string header(int32_t n, const char* compressor) {
  const std::string extent = "0 " + std::to_string(n) + " 0 " + std::to_string(n) + " 0 " + std::to_string(n);
  return std::string("<VTKFile type=\"ImageData\" byte_order=\"LittleEndian\" header_type=\"UInt32\"") + compressor +
         "><ImageData WholeExtent=\"" + extent + "\"><Piece Extent=\"" + extent + "\"><CellData Scalars=\"q\">";
}

std::string asciiFile(const std::vector<int32_t>& box, int32_t n) {
  std::string s = header(n, "") + "<DataArray type=\"Int32\" Name=\"q\" format=\"ascii\">\n";
  for (std::size_t at = 0; at < box.size(); ++at) {
    s += std::to_string(box[at]);
    s += (at + 1) % static_cast<std::size_t>(n) == 0 ? '\n' : ' ';
  }
  return s + "</DataArray></CellData></Piece></ImageData></VTKFile>\n";
}

std::string compressedFile(const std::vector<int32_t>& box, int32_t n) {
  std::vector<uint8_t> raw;
  for (int32_t v : box) {
    // Low byte first, to agree with the LittleEndian the header declares.
    raw.push_back(static_cast<uint8_t>(v));
    raw.push_back(static_cast<uint8_t>(v >> 8));
  }
  const std::size_t block = 32768;
  std::vector<uint32_t> sizes;
  std::string data;
  for (std::size_t at = 0; at < raw.size(); at += block) {
    const std::size_t len = std::min(block, raw.size() - at);
    // compressBound gives the worst case for the buffer; compress2 then overwrites size with the
    // length really used, to which z is cut.
    uLongf size = compressBound(static_cast<uLong>(len));
    std::string z(size, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &size, raw.data() + at, static_cast<uLong>(len), 6);
    z.resize(size);
    sizes.push_back(static_cast<uint32_t>(size));
    data += z;
  }
  std::string head;
  auto word = [&](uint32_t v) {
    for (int b = 0; b < 4; ++b) head += static_cast<char>(v >> (8 * b));
  };
  // The block table comes before the data as UInt32 words, matching header_type: block count, full
  // block size, size of a partial last block, then each compressed size. For n = 128 the 4194304
  // raw bytes make exactly 128 blocks, so the third word is 0, meaning no partial block.
  word(static_cast<uint32_t>(sizes.size()));
  word(static_cast<uint32_t>(block));
  word(static_cast<uint32_t>(raw.size() % block));
  for (uint32_t s : sizes) word(s);
  // Offset 0 counts from the byte after the underscore, so the table must follow it directly.
  return header(n, " compressor=\"vtkZLibDataCompressor\"") +
         "<DataArray type=\"UInt16\" Name=\"q\" format=\"appended\" offset=\"0\"/>"
         "</CellData></Piece></ImageData><AppendedData encoding=\"raw\">_" + head + data + "</AppendedData></VTKFile>";
}

void parseFile(benchmark::State& state, const std::string& file) {
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  for (auto _ : state) {
    mc::LatticeImage im = mc::parseVti(bytes, {}, 2048);
    benchmark::DoNotOptimize(im.cells.data());
  }
  state.counters["file MB"] = static_cast<double>(file.size()) / 1e6;
  // The rate counts bytes of the file, not of decoded cells, so the ASCII and zlib rates are not
  // directly comparable.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}

void BM_ParseAsciiInt32(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  parseFile(state, asciiFile(grainBox(n), n));
}
BENCHMARK(BM_ParseAsciiInt32)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_ParseZlibUInt16(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  parseFile(state, compressedFile(grainBox(n), n));
}
BENCHMARK(BM_ParseZlibUInt16)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
