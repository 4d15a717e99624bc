#include "checkpoint/checkpointfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/files.h"

namespace mc {

namespace {

// Call it before close or unlink in a failure path, since they may overwrite errno.
std::string reason() { return std::strerror(errno); }


}  // namespace

void writeCheckpointFile(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         const std::string& name, const std::filesystem::path& root) {
  writeCheckpointFile(path, [&](const ByteSink& sink) { sink(bytes); }, name, root);
}

void writeCheckpointFile(const std::filesystem::path& path,
                         const std::function<void(const ByteSink&)>& produce,
                         const std::string& name, const std::filesystem::path& root) {
  std::string thrown;  // what `produce` threw, passed on as the file's error
  const std::string problem = replaceFileBeneath(root, path, ".new", true, [&](int fd) {
    constexpr std::size_t kBuffer = 1 << 20;
    std::vector<uint8_t> buffer;
    buffer.reserve(kBuffer);
    std::string why;
    auto put = [&](const uint8_t* data, std::size_t size) {
      if (why.empty() && !writeFully(fd, data, size)) why = reason();
    };
    try {
      produce([&](std::span<const uint8_t> piece) {
        if (!why.empty()) return;
        if (buffer.size() + piece.size() > kBuffer) {
          put(buffer.data(), buffer.size());
          buffer.clear();
        }
        if (piece.size() >= kBuffer) put(piece.data(), piece.size());
        else buffer.insert(buffer.end(), piece.begin(), piece.end());
      });
    } catch (const std::exception& e) {
      thrown = e.what();
      return thrown;
    }
    put(buffer.data(), buffer.size());
    return why;
  });
  if (!problem.empty()) throw IoError(name, problem);
}

namespace {

// Opens a checkpoint for reading; refuses anything but a regular file. Returns the
// descriptor and sets `size`. The file is looked at before it is opened, and opened
// without blocking, so that a pipe or a device named as a checkpoint is refused at once
// instead of holding the program in open() where no stop signal reaches it.
int openRegularFile(const std::filesystem::path& path, const std::string& name,
                    std::size_t& size) {
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) throw IoError(name, reason());
  if (!S_ISREG(before.st_mode)) throw IoError(name, "not a regular file");
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw IoError(name, reason());
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const std::string why = reason();
    ::close(fd);
    throw IoError(name, why);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw IoError(name, "not a regular file");
  }
  size = static_cast<std::size_t>(st.st_size);
  return fd;
}

}  // namespace

std::vector<uint8_t> readCheckpointFile(const std::filesystem::path& path, const std::string& name) {
  std::size_t size = 0;
  const int fd = openRegularFile(path, name, size);
  std::vector<uint8_t> bytes(size);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // read may return less than asked for, hence the loop.
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string why = reason();
      ::close(fd);
      throw IoError(name, why);
    }
    if (n == 0) break;  // the file shrank while being read: what there is is decoded
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  ::close(fd);
  return bytes;
}

MappedCheckpoint::MappedCheckpoint(const std::filesystem::path& path, const std::string& name)
    : name_(name) {
  const int fd = openRegularFile(path, name, size_);
  // mmap refuses a length of 0, so an empty file stays unmapped and bytes() is empty, which
  // decoding then rejects.
  if (size_ > 0) {
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      const std::string why = reason();
      ::close(fd);
      throw IoError(name, why);
    }
    ::madvise(p, size_, MADV_SEQUENTIAL);
    data_ = static_cast<const uint8_t*>(p);
    mapped_ = true;
  }
  ::close(fd);  // the mapping stays valid without the descriptor
}

void MappedCheckpoint::release(std::size_t begin, std::size_t end) const {
  if (!mapped_) return;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Both ends round down. With 4096-byte pages, 5000 to 13000 gives back 4096 to 12288. The page
  // holding `end` is kept, as the pass may still be reading it; the next call starts from it.
  const std::size_t first = begin / page * page;
  const std::size_t last = (end < size_ ? end : size_) / page * page;
  if (last > first) ::madvise(const_cast<uint8_t*>(data_) + first, last - first, MADV_DONTNEED);
}

// Spans taken from bytes() dangle from here on.
MappedCheckpoint::~MappedCheckpoint() {
  if (mapped_) ::munmap(const_cast<uint8_t*>(data_), size_);
}

Checkpoint loadCheckpoint(const std::filesystem::path& path, const std::string& name,
                          bool withCells) {
  const MappedCheckpoint file(path, name);
  try {
    // The result holds its own copies, so it outlives the mapping. The cells' span is not
    // requested, because it would point into pages unmapped on return.
    return decodeCheckpoint(file.bytes(), withCells);
  } catch (const CheckpointError& e) {
    throw IoError(name, e.what());
  }
}

}  // namespace mc
