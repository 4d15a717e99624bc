/*
 * Turns the text a user typed into lattice files and reads each into a LatticeImage with a digest
 * of its bytes. latticeSources splits the text through latticeSource and, if the file is a
 * collection, replaces it by the files it lists. readLatticeFile then loads one source whole and
 * picks the HDF5, checkpoint or VTK parser from the leading bytes, not from the file's extension.
 * Trouble with the file or with memory is an IoError that names the file; content that is not a
 * lattice is a LatticeFormatError without the name.
 */
#include "input/latticefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

#include "checkpoint/checkpoint.h"
#include "input/hdf5lattice.h"
#include "input/pvdcollection.h"
#include "input/vtiparser.h"
#include "platform/files.h"
#include "platform/sha256.h"

namespace mc {

LatticeSource latticeSource(std::string_view text) {
  std::error_code ec;
  const std::filesystem::path whole{std::string(text)};
  // The whole text is tried first, so a file whose name contains ':' can be given as it is.
  // symlink_status does not follow links, so a link whose target is gone still counts as a name.
  if (std::filesystem::exists(std::filesystem::symlink_status(whole, ec))) return {whole, {}, {}};
  // The first ':' after which the part before names a file (an HDF5 path may hold more).
  for (auto c = text.find(':'); c != std::string_view::npos; c = text.find(':', c + 1))
    if (c > 0 && std::filesystem::exists(std::filesystem::path(std::string(text.substr(0, c))), ec))
      return {std::filesystem::path(std::string(text.substr(0, c))), std::string(text.substr(c + 1)), {}};
  // No prefix names an existing file, so the last ':' decides: a:b:c gives file a:b and array c.
  // With no ':' or only a leading one, the whole text is the file, and opening it later reports
  // the error.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return {whole, {}, {}};
  return {std::filesystem::path(std::string(text.substr(0, colon))), std::string(text.substr(colon + 1)), {}};
}

namespace {

// The file's bytes; only a regular file is read.
std::vector<uint8_t> readRegularFile(const std::filesystem::path& file) {
  const std::string name = file.string();
  // O_NONBLOCK: opening a pipe without a writer must not wait for one.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw IoError(name, std::string("cannot be opened: ") + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // The check is made on the open descriptor, not on the path, so the file judged here is the one
  // read below even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) throw IoError(name, std::strerror(errno));
  if (!S_ISREG(st.st_mode))
    throw IoError(name, S_ISDIR(st.st_mode)   ? "is a folder, not a lattice file"
                        : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "is a device, not a lattice file"
                                                                     : "is not a regular file");
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    throw IoError(name, "cannot be held in memory (" + std::to_string(st.st_size) + " bytes)");
  }
  // read may return less than asked for, so the loop goes on until the size seen by fstat is
  // filled. Bytes appended to the file after that are not read, and an early end is an error,
  // since the rest of the buffer would be zeros that the file never held.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw IoError(name, std::strerror(errno));
    if (n == 0) throw IoError(name, "became shorter while it was read");
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

// The lattice of a checkpoint, its cells little-endian of their width, x fastest.
LatticeImage checkpointImage(std::span<const uint8_t> bytes, int32_t maxSide) {
  Checkpoint c;
  try {
    c = decodeCheckpoint(bytes);
  } catch (const CheckpointError& e) {
    // Input that is neither HDF5 nor XML ends up here, so a decoder message saying it is no
    // checkpoint is replaced by one that fits any unknown file. Other decoder messages concern a
    // real checkpoint and are passed on.
    if (std::string_view(e.what()).starts_with("not an mcgrain checkpoint"))
      throw LatticeFormatError("is not a lattice file (neither VTK XML image data nor a checkpoint)");
    throw LatticeFormatError(e.what());
  }
  LatticeImage im;
  im.NX = c.cells.NX;
  im.NY = c.cells.NY;
  im.NZ = c.cells.NZ;
  if (std::max({im.NX, im.NY, im.NZ}) > maxSide)
    throw LatticeFormatError("holds a box of " + std::to_string(im.NX) + " x " + std::to_string(im.NY) + " x " +
                             std::to_string(im.NZ) + ", where sides of 1 to " + std::to_string(maxSide) +
                             " are accepted");
  im.cells.resize(c.cells.count());
  im.lowest = INT64_MAX;
  im.highest = INT64_MIN;
  const uint8_t w = c.cells.width;
  for (std::size_t n = 0; n < im.cells.size(); ++n) {
    uint32_t v = 0;
    // Goes from the highest byte down to undo the little-endian order: with width 2, the bytes
    // 0x2C 0x01 give 0x01, then 0x012C = 300.
    for (int b = w - 1; b >= 0; --b) v = (v << 8) | c.cells.bytes[n * w + static_cast<std::size_t>(b)];
    im.cells[n] = static_cast<int32_t>(v);
    im.lowest = std::min<int64_t>(im.lowest, v);
    im.highest = std::max<int64_t>(im.highest, v);
  }
  im.step = c.MCSTEP;
  im.NQ = integerForm(c.params.param(kNQ));
  im.array = "checkpoint";
  return im;
}

}  // namespace

std::vector<LatticeSource> latticeSources(std::string_view text) {
  const LatticeSource one = latticeSource(text);
  std::error_code ec;
  // With an array named, the source is returned as it stands, and so is a path that is no regular
  // file, which readLatticeFile will refuse with its own message.
  if (!one.array.empty() || !std::filesystem::is_regular_file(one.file, ec)) return {one};
  const std::vector<uint8_t> bytes = readRegularFile(one.file);
  if (!looksLikeCollection(bytes)) return {one};
  std::vector<LatticeSource> sources;
  for (const CollectionEntry& e : parseCollection(bytes)) {
    const std::filesystem::path file(e.file);
    // A relative entry is resolved against the collection's folder, not the working directory.
    // Entries carry no array name, and an entry that is itself a collection is not expanded.
    sources.push_back({file.is_absolute() ? file : one.file.parent_path() / file, {}, e.step});
  }
  return sources;
}

LatticeFile readLatticeFile(const LatticeSource& source, int32_t maxSide) {
  const std::vector<uint8_t> bytes = readRegularFile(source.file);
  LatticeFile f;
  try {
    // Skips blanks and the three bytes of a UTF-8 byte order mark, only to find the first telling
    // character; the parsers still get the bytes from the start.
    std::size_t first = 0;
    while (first < bytes.size() && (bytes[first] == ' ' || bytes[first] == '\t' || bytes[first] == '\n' ||
                                    bytes[first] == '\r' || bytes[first] == 0xEF || bytes[first] == 0xBB ||
                                    bytes[first] == 0xBF))
      ++first;
    if (looksLikeHdf5(bytes)) {
      f.image = parseHdf5Lattice(bytes, source.array, maxSide);
    } else if (first == bytes.size() || bytes[first] != '<') {
      if (!source.array.empty()) throw LatticeFormatError("is a checkpoint, which holds no array " + source.array);
      f.image = checkpointImage(bytes, maxSide);
    } else {
      f.image = parseVti(bytes, source.array, maxSide);
    }
  } catch (const std::bad_alloc&) {
    throw IoError(source.file.string(), "its lattice cannot be held in memory");
  }
  // A step found in the file itself wins; the collection's timestep only fills the gap.
  if (!f.image.step) f.image.step = source.step;
  f.sha256 = sha256Hex(bytes);
  return f;
}

}  // namespace mc
