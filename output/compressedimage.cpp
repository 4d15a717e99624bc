/*
 * Writes the XML head with zeros where each array's offset belongs, then appends the arrays in
 * turn, going back to fill in each offset and each table of block sizes once it is known. FileOut
 * carries all of it and keeps the first error, after which it writes nothing more. The steps
 * therefore run on without checks, and the error is returned at the end. The descriptor must stand
 * at the start of a seekable file, because counted positions serve as file offsets.
 */
#include "output/compressedimage.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "output/compresscells.h"
#include "platform/files.h"

namespace mc {

namespace {

// Holds any non-negative int64_t (at most 19 digits); the fixed width lets an offset be filled in
// without moving the bytes after it.
constexpr int kOffsetDigits = 20;

// Bytes on their way to the file, the small ones through a buffer of 1 MiB; the
// position of every byte written so far is known, so that a place written early can be
// filled in later.
class FileOut {
 public:
  explicit FileOut(int fd) : fd_(fd) {}
  void put(const void* data, std::size_t size) {
    if (!error_.empty()) return;
    // Buffered bytes must go out before a direct write to keep the order: 100 buffered bytes and
    // then a block of 40000 make two writes, 100 first.
    if (buffer_.size() + size > kBuffer || size >= kDirect) flush();
    if (size >= kDirect) {
      // A block goes straight to the file, without a copy into the buffer.
      if (error_.empty() && !writeFully(fd_, data, size)) fail();
    } else {
      const auto* p = static_cast<const char*>(data);
      buffer_.insert(buffer_.end(), p, p + size);
    }
    written_ += static_cast<int64_t>(size);
  }
  void put(std::string_view text) { put(text.data(), text.size()); }
  // Overwrites bytes already put at `at`.
  void fillIn(int64_t at, const void* data, std::size_t size) {
    // The bytes to overwrite may still be in the buffer. pwrite leaves the descriptor's own offset
    // alone, so later appends continue at the end.
    flush();
    if (!error_.empty()) return;
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = ::pwrite(fd_, p, size, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail();
      p += n;
      at += n;
      size -= static_cast<std::size_t>(n);
    }
  }
  void flush() {
    if (!error_.empty() || buffer_.empty()) return;
    if (!writeFully(fd_, buffer_.data(), buffer_.size())) fail();
    buffer_.clear();
  }
  int64_t position() const { return written_; }
  const std::string& error() const { return error_; }

 private:
  static constexpr std::size_t kBuffer = std::size_t{1} << 20;
  static constexpr std::size_t kDirect = std::size_t{32} << 10;
  void fail() {
    if (error_.empty()) error_ = std::string("cannot be written: ") + std::strerror(errno ? errno : EIO);
  }
  int fd_;
  std::vector<char> buffer_;
  int64_t written_ = 0;
  std::string error_;
};

std::string number(double v) {
  char buf[32];
  // The shortest text that reads back as the same float: 0.1f gives "0.1", where the double would
  // give "0.10000000149011612".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v));
  (void)ec;
  return std::string(buf, end);
}

struct ArrayOut {
  const char* name;
  const CellReader* read;
  CellType type;
  int64_t offsetAt = 0;  // where its offset attribute's digits are in the file
};

// One array's header and blocks at the file's position; returns its length.
int64_t putArray(FileOut& out, const ArrayOut& a, int64_t sites, ThreadTeam& team) {
  const int64_t start = out.position();
  const int64_t cell = static_cast<int64_t>(cellBytes(a.type));
  const int64_t blockSites = kImageBlockBytes / cell;
  // Rounded up. For 300000 sites of 2 bytes, blockSites is 131072, so there are 3 blocks, and the
  // last holds 37856 sites, 75712 bytes.
  const int64_t blocks = (sites + blockSites - 1) / blockSites;
  std::vector<uint64_t> header(static_cast<std::size_t>(3 + blocks));
  header[0] = static_cast<uint64_t>(blocks);
  header[1] = static_cast<uint64_t>(blockSites * cell);
  header[2] = static_cast<uint64_t>((sites % blockSites) * cell);
  // The sizes are known once the blocks are made: the header is filled in after them.
  out.put(header.data(), header.size() * sizeof(uint64_t));
  // The sink is called in block order and never twice at once, so it can append to the file and
  // set the header without a lock.
  compressCellBlocks(*a.read, a.type, sites, blockSites, team,
                     [&](int64_t b, std::span<const unsigned char> bytes) {
                       header[static_cast<std::size_t>(3 + b)] = bytes.size();
                       out.put(bytes.data(), bytes.size());
                     });
  out.fillIn(start, header.data(), header.size() * sizeof(uint64_t));
  return out.position() - start;
}

}  // namespace

std::string writeCompressedImage(int fd, const FileCells& cells, float DX, ThreadTeam& team) {
  FileOut out(fd);
  std::vector<ArrayOut> arrays{{"IQ", &cells.orientation, cellTypeFor(cells.orientationMax)}};
  if (cells.grainId) arrays.push_back({"GrainId", &cells.grainId, cellTypeFor(cells.grainIdMax)});
  const std::string extent = "0 " + std::to_string(cells.NX) + " 0 " + std::to_string(cells.NY) + " 0 " +
                             std::to_string(cells.NZ);
  const std::string dx = number(DX);
  out.put("<?xml version=\"1.0\"?>\n"
          "<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\""
          " compressor=\"vtkZLibDataCompressor\">\n");
  out.put("  <ImageData WholeExtent=\"" + extent + "\" Origin=\"0 0 0\" Spacing=\"" + dx + " " + dx + " " + dx +
          "\">\n");
  out.put("    <Piece Extent=\"" + extent + "\">\n");
  out.put("      <PointData>\n      </PointData>\n");
  out.put("      <CellData Scalars=\"IQ\">\n");
  for (ArrayOut& a : arrays) {
    out.put("        <DataArray type=\"" + std::string(vtkTypeName(a.type)) + "\" Name=\"" + a.name +
            "\" format=\"appended\" offset=\"");
    a.offsetAt = out.position();
    out.put(std::string(kOffsetDigits, '0'));
    out.put("\"/>\n");
  }
  out.put("      </CellData>\n    </Piece>\n  </ImageData>\n  <AppendedData encoding=\"raw\">\n   _");
  const int64_t dataStart = out.position();
  for (const ArrayOut& a : arrays) {
    char digits[kOffsetDigits + 1];
    // Taken before the array is put, and counted from the byte after the "_", so the first array's
    // offset is 0.
    std::snprintf(digits, sizeof digits, "%0*lld", kOffsetDigits, static_cast<long long>(out.position() - dataStart));
    out.fillIn(a.offsetAt, digits, kOffsetDigits);
    putArray(out, a, cells.sites(), team);
  }
  out.put("\n  </AppendedData>\n</VTKFile>\n");
  // The closing tags may still be buffered, and a failure to write them shows only after this.
  out.flush();
  return out.error();
}

}  // namespace mc
