/*
 * Maps program file names to paths under one root and does buffered line input and output on them
 * through raw descriptors. PathMapper finds a name in whatever letter case the disk has and
 * refuses one that climbs out of the root; the file is then opened by walking down from the root a
 * component at a time, without following links. Channel keeps a read and a write buffer over one
 * descriptor and must settle one before using the other. Files ties unit numbers to channels and
 * can record their positions for a later resume. Whole-file replacement bypasses channels and ends
 * in a rename.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace mc {
namespace fs = std::filesystem;

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The components of a program name, without its drive prefix.
std::vector<std::string_view> components(std::string_view name) {
  // A drive prefix is dropped, so "C:\data\x.txt" yields "data" and "x.txt" and lands below the
  // root like a relative name.
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
    name.remove_prefix(2);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Running to i == size() closes the last component without needing a trailing separator. Empty
  // parts and "." vanish, so "a//./b" gives "a" and "b"; ".." is kept for rootRelativeKey to
  // judge.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '\\' || name[i] == '/') {
      std::string_view part = name.substr(start, i - start);
      if (!part.empty() && part != ".") parts.push_back(part);
      start = i + 1;
    }
  }
  return parts;
}

// The entry of `dir` that matches `part` in some letter case; the exact spelling wins.
fs::path matchEntry(const fs::path& dir, std::string_view part) {
  fs::path exact = dir / fs::path(std::string(part));
  std::error_code ec;
  if (part == ".." || fs::exists(exact, ec)) return exact;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (sameIgnoringCase(it->path().filename().string(), part)) return it->path();
  }
  // With no match, or an unreadable folder, the name keeps the caller's spelling, which is then
  // the spelling a new file gets.
  return exact;
}

std::string systemReason(int err) { return std::strerror(err); }

// One component `name` (no separator) of the folder `dirfd`, never through a link:
// openat2 confined below the folder where the kernel has it, else openat with
// O_NOFOLLOW (which is enough for a single component).
int openComponent(int dirfd, const char* name, int flags, unsigned mode) {
  flags |= O_NOFOLLOW | O_CLOEXEC;
#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
  open_how how{};
  how.flags = static_cast<uint64_t>(flags);
  // openat2 rejects a nonzero mode when no file is to be created, where openat would ignore it.
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  int fd;
  do {
    fd = static_cast<int>(::syscall(SYS_openat2, dirfd, name, &how, sizeof how));
  } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
  // ENOSYS: an older kernel; EPERM: a sandbox that filters the call.
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
#endif
  int r;
  do {
    r = ::openat(dirfd, name, flags, mode);
  } while (r < 0 && errno == EINTR);
  return r;
}

// True when `name` in `dirfd` is a symbolic link.
bool isLinkAt(int dirfd, const char* name) {
  struct stat st {};
  return fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The anchor and the components below it that lead to `path`; the path's own folder
// and its file name when it does not lie below `anchor`.
std::pair<fs::path, std::vector<std::string>> splitBeneath(const fs::path& anchor,
                                                           const fs::path& path) {
  std::vector<std::string> parts;
  if (!anchor.empty()) {
    // The comparison is on the text alone and does not touch the disk. With anchor "/run", the
    // path "/run/a/../b/c.txt" gives "b" and "c.txt", while "/run/../c.txt" gives a relative path
    // starting with ".." and so does not count as below.
    const fs::path rel = path.lexically_normal().lexically_relative(anchor.lexically_normal());
    bool below = !rel.empty() && rel != ".";
    for (const auto& part : rel)
      if (part == "..") below = false;
    if (below) {
      for (const auto& part : rel)
        if (part != "." && !part.empty()) parts.push_back(part.string());
      return {anchor, parts};
    }
    if (rel == ".") return {anchor, parts};
  }
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (path.has_filename()) parts.push_back(path.filename().string());
  return {dir, parts};
}

// Opens the anchor and walks `count` of `parts` from it; -1 with `problem`.
int walkFolders(const fs::path& anchor, const std::vector<std::string>& parts, std::size_t count,
                bool makeFolders, std::string& problem) {
  // One folder descriptor is held at a time: the next folder is opened relative to it before it is
  // closed, so a folder renamed during the walk cannot divert it. The caller owns the descriptor
  // returned.
  int fd = ::open(anchor.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    problem = systemReason(errno);
    return -1;
  }
  fs::path at = anchor;
  for (std::size_t i = 0; i < count; ++i) {
    const char* name = parts[i].c_str();
    at /= parts[i];
    if (makeFolders && ::mkdirat(fd, name, 0777) != 0 && errno != EEXIST) {
      // Reported by the open below, which fails the same way.
    }
    const int next = openComponent(fd, name, O_RDONLY | O_DIRECTORY, 0);
    // Saved at once, because the link test and the close that follow may both overwrite errno.
    const int err = errno;
    if (next < 0) {
      problem = isLinkAt(fd, name) ? at.string() + " " + kLinkReason : systemReason(err);
      ::close(fd);
      errno = err;
      return -1;
    }
    ::close(fd);
    fd = next;
  }
  return fd;
}

}  // namespace

int openFolderBeneath(const fs::path& anchor, const fs::path& dir, bool makeFolders,
                      std::string& problem) {
  // Without an anchor the folder is opened in one go and makeFolders has no effect.
  if (anchor.empty()) return walkFolders(dir.empty() ? fs::path(".") : dir, {}, 0, false, problem);
  // splitBeneath treats the last component as a file. The placeholder lets `dir` equal the anchor:
  // the parts are then just "x", and after the pop nothing is left to walk, so the anchor itself
  // is opened.
  auto [base, parts] = splitBeneath(anchor, dir / "x");
  parts.pop_back();  // the "x" stands for a file in `dir`
  return walkFolders(base, parts, parts.size(), makeFolders, problem);
}

int openBeneath(const fs::path& anchor, const fs::path& file, int flags, unsigned mode,
                bool makeFolders, std::string& problem) {
  const auto [base, parts] = splitBeneath(anchor, file);
  // Happens when `file` is the anchor itself, or lies outside it and ends in a separator.
  if (parts.empty()) {
    problem = file.string() + ": names a folder, not a file";
    return -1;
  }
  const int dirfd = walkFolders(base, parts, parts.size() - 1, makeFolders, problem);
  if (dirfd < 0) return -1;
  const char* leaf = parts.back().c_str();
  const int fd = openComponent(dirfd, leaf, flags, mode);
  const int err = errno;
  if (fd < 0)
    problem = isLinkAt(dirfd, leaf) ? file.string() + " " + kLinkReason : systemReason(err);
  ::close(dirfd);
  errno = err;
  return fd;
}

// Reduces a name to a key under which spellings of the same place compare equal: "C:\Data\Out.txt"
// and "data/tmp/../out.txt" both give "data/out.txt". A ".." with nothing left to remove gives
// nullopt, as in "a/../../b". An empty name gives an empty key, not nullopt.
std::optional<std::string> rootRelativeKey(std::string_view name) {
  std::vector<std::string> kept;
  for (std::string_view part : components(name)) {
    if (part == "..") {
      if (kept.empty()) return std::nullopt;
      kept.pop_back();
      continue;
    }
    std::string lower(part);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    kept.push_back(std::move(lower));
  }
  std::string key;
  for (const std::string& k : kept) {
    if (!key.empty()) key += '/';
    key += k;
  }
  return key;
}

// write() may take fewer bytes than asked, so the loop goes on from where it stopped. On false,
// errno still holds the reason; a size of zero succeeds without a call.
bool writeFully(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes in place: the old contents are gone as soon as the file opens, so a failure midway leaves
// a short file. Use replaceFile where the old file must survive a failure. An empty return means
// success.
std::string writeFileWhole(const fs::path& file, std::string_view text, const fs::path& root) {
  std::string problem;
  const int fd = openBeneath(root, file, O_WRONLY | O_CREAT | O_TRUNC, 0666, false, problem);
  if (fd < 0) return "cannot be written: " + problem;
  const bool ok = writeFully(fd, text.data(), text.size());
  const int err = errno;
  if (::close(fd) != 0 || !ok) return "cannot be written: " + systemReason(ok ? errno : err);
  return {};
}

std::string replaceFile(const fs::path& file, std::string_view text, const fs::path& root) {
  return replaceFileStreamed(file, [&](const TextSink& sink) { sink(text); }, root);
}

// The new contents go to a file named leaf plus suffix in the same folder, and a rename puts it in
// place, so the target keeps its old contents until the new ones are complete. `produce` writes to
// the descriptor but must not close it, and returns an empty string for success; on any other
// outcome the part is removed.
std::string replaceFileBeneath(const fs::path& root, const fs::path& file, std::string_view suffix,
                               bool sync, const std::function<std::string(int fd)>& produce) {
  std::string problem;
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  const int dirfd = openFolderBeneath(root, dir, false, problem);
  if (dirfd < 0) return "cannot be written: " + problem;
  const std::string leaf = file.filename().string();
  const std::string aside = leaf + std::string(suffix);
  auto done = [&](std::string why) {
    ::close(dirfd);
    return why;
  };
  // A rename would replace the link itself and leave the file it points to unchanged, so a link is
  // refused up front.
  if (isLinkAt(dirfd, leaf.c_str())) return done("cannot be written: " + file.string() + " " + kLinkReason);
  if (isLinkAt(dirfd, aside.c_str())) {
    fs::path shown = file;
    shown += suffix;
    return done("cannot be written: " + shown.string() + " " + kLinkReason);
  }
  // The part is made anew (O_EXCL): an old one, left by a process that died, goes first.
  ::unlinkat(dirfd, aside.c_str(), 0);
  const int fd = openComponent(dirfd, aside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return done("cannot be written: " + systemReason(errno));
  std::string why;
  try {
    why = produce(fd);
  } catch (...) {
    ::close(fd);
    ::unlinkat(dirfd, aside.c_str(), 0);
    ::close(dirfd);
    throw;
  }
  // The data must reach the disk before the rename does; otherwise a crash could leave the final
  // name on incomplete contents. The first failure is the one reported.
  if (why.empty() && sync && ::fsync(fd) != 0) why = "cannot be written: " + systemReason(errno);
  if (::close(fd) != 0 && why.empty()) why = "cannot be written: " + systemReason(errno);
  if (why.empty() && ::renameat(dirfd, aside.c_str(), dirfd, leaf.c_str()) != 0)
    why = "cannot be replaced: " + systemReason(errno);
  if (!why.empty()) {
    ::unlinkat(dirfd, aside.c_str(), 0);
  } else if (sync) {
    ::fsync(dirfd);  // the rename lasts only once the folder is on the disk
  }
  return done(why);
}

std::string replaceFileStreamed(const fs::path& file,
                                const std::function<void(const TextSink&)>& produce,
                                const fs::path& root) {
  return replaceFileBeneath(root, file, ".part", false, [&](int fd) -> std::string {
    constexpr std::size_t kBuffer = std::size_t(1) << 20;
    std::vector<char> buffer;
    int err = 0;  // the first write's failure
    auto put = [&](const char* data, std::size_t size) {
      if (err == 0 && !writeFully(fd, data, size)) err = errno;
    };
    auto drain = [&] {
      put(buffer.data(), buffer.size());
      buffer.clear();
    };
    produce([&](std::string_view piece) {
      if (err != 0) return;
      // Draining before a large piece bypasses the buffer keeps the bytes in order. With 1000000
      // bytes held, a piece of 100000 passes the 1048576 limit, so the buffer is written out first
      // and the piece then starts a new one.
      if (buffer.size() + piece.size() > kBuffer) drain();
      if (piece.size() >= kBuffer) {
        put(piece.data(), piece.size());
      } else {
        buffer.insert(buffer.end(), piece.begin(), piece.end());
      }
    });
    drain();
    // After a failed write the sink drops further pieces but `produce` still runs to its end; the
    // error comes out here, which makes replaceFileBeneath discard the part.
    return err != 0 ? "cannot be written: " + systemReason(err) : std::string();
  });
}

IoError::IoError(std::string file, std::string reason)
    : std::runtime_error(file + ": " + reason), file_(std::move(file)), reason_(std::move(reason)) {}

PathMapper::PathMapper(fs::path root) : root_(std::move(root)) {
  if (root_.empty()) root_ = ".";
}

fs::path PathMapper::resolve(std::string_view name, bool createParents) const {
  // The checks before a run refuse such names with a message of their own; this keeps
  // any other caller from reaching outside the root.
  if (!rootRelativeKey(name)) throw IoError(std::string(name), kLeavesRootReason);
  auto parts = components(name);
  fs::path current = root_;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Matching goes level by level, since the folder to search is the one the previous component
    // really matched. The last component may be a file, so it is not created here.
    current = matchEntry(current, parts[i]);
    if (createParents && i + 1 < parts.size()) {
      // Made one folder at a time from the root, never through a link; a link on the
      // way is reported when the file is opened.
      std::string problem;
      const int fd = openFolderBeneath(root_, current, true, problem);
      if (fd >= 0) ::close(fd);
    }
  }
  return current;
}

int PathMapper::open(const fs::path& path, int flags, std::string& problem) const {
  return openBeneath(root_, path, flags, 0666, true, problem);
}

// Keeps the path found for a spelling, sparing later calls the folder scans. A file that appears
// later in another letter case goes unnoticed until forget() drops the entry.
const fs::path& PathMapper::resolveCached(std::string_view name) {
  auto it = cache_.find(name);
  if (it == cache_.end()) it = cache_.emplace(std::string(name), resolve(name, true)).first;
  return it->second;
}

void PathMapper::forget(std::string_view name) {
  auto it = cache_.find(name);
  if (it != cache_.end()) cache_.erase(it);
}

void PathMapper::createDirectory(std::string_view name) const {
  std::string problem;
  const int fd = openFolderBeneath(root_, resolve(name, true), true, problem);
  if (fd >= 0) ::close(fd);
}

Channel::Channel(std::string name, fs::path path, fs::path root)
    : name_(std::move(name)), path_(std::move(path)), root_(std::move(root)) {}

// Leaves the descriptor alone: a new path takes effect at the next open().
void Channel::retarget(std::string_view name, const fs::path& path) {
  name_.assign(name);
  if (path_ != path) path_ = path;
}

Channel::~Channel() { close(); }

void Channel::fail(const std::string& reason) const { throw IoError(name_, reason); }

// Opens without truncating, because the channel may be read first; old contents go only after a
// write has marked the cut. The channel starts in reading mode at offset 0 with both buffers
// empty. Missing folders are not made here, as resolveCached has made them.
void Channel::open() {
  errno = 0;
  std::string problem;
  fd_ = openBeneath(root_, path_, O_RDWR | O_CREAT, 0666, false, problem);
  if (fd_ < 0) fail(problem);
  // out_ is reserved because its size counts the bytes waiting to be written; in_ is resized
  // because it is fixed space, of which inPos_ to inEnd_ is unread.
  if (out_.capacity() < kBuffer) out_.reserve(kBuffer);
  if (in_.size() < kBuffer) in_.resize(kBuffer);
  out_.clear();
  inPos_ = inEnd_ = 0;
  cutOnWrite_ = true;
  cutPending_ = false;
  writing_ = false;
}

bool Channel::drain() {
  if (!writeFully(fd_, out_.data(), out_.size())) return false;
  out_.clear();
  return true;
}

bool Channel::cutAtPosition() {
  // Old contents past what was written since the connection or rewind go now. Cutting
  // here rather than at the first write avoids truncating to zero length, which makes
  // some file systems force the data to disk on close.
  if (!cutPending_) return true;
  cutPending_ = false;
  // The buffer must be written first, so that the offset is the true end of the new data. With 30
  // bytes written over an old file of 100, the offset is 30 and the file is cut to 30.
  if (!drain()) return false;
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  struct stat st {};
  if (at < 0 || fstat(fd_, &st) != 0) return false;
  return st.st_size <= at || ftruncate(fd_, at) == 0;
}

// Does nothing on a closed channel. The descriptor is released even if the last write fails, and
// the result tells of either failure; the destructor ignores it, so whoever needs to know must
// call this first.
bool Channel::close() {
  if (fd_ < 0) return true;
  bool ok = cutAtPosition() && drain();
  const int err = errno;
  ok = ::close(fd_) == 0 && ok;
  if (!ok && errno == 0) errno = err;
  fd_ = -1;
  return ok;
}

bool Channel::switchTo(bool write) {
  if (write == writing_) return true;
  if (write) {
    // The file's offset runs ahead of the reader by what is still buffered.
    const auto ahead = static_cast<off_t>(inEnd_ - inPos_);
    inPos_ = inEnd_ = 0;
    // After a read of 4096 bytes of which 100 were consumed, the offset goes back by 3996, so a
    // write lands right after the last line taken.
    if (ahead != 0 && ::lseek(fd_, -ahead, SEEK_CUR) < 0) return false;
  } else if (!cutAtPosition() || !drain()) {
    return false;
  }
  writing_ = write;
  return true;
}

void Channel::writeLine(std::string_view line) {
  if (fd_ < 0) fail("file is not open");
  if (!switchTo(true)) fail(systemReason(errno));
  if (cutOnWrite_) {
    // A sequential write ends the file at the written record (done when the channel
    // is next flushed, read, rewound or closed).
    cutOnWrite_ = false;
    cutPending_ = true;
  }
  // The 1 is the line feed. A line larger than the buffer still fits, since out_ grows after the
  // drain.
  if (out_.size() + line.size() + 1 > kBuffer && !drain()) fail(systemReason(errno));
  out_.insert(out_.end(), line.begin(), line.end());
  out_.push_back('\n');
}

// The line is a view into in_, valid until the next read moves or refills the buffer; copy it to
// keep it longer. Carriage returns at its end are stripped, so "ab\r\n" gives "ab" and advances by
// 4. False means the end of the file with nothing left.
bool Channel::readLine(std::string_view& line) {
  if (fd_ < 0) fail("file is not open");
  if (!switchTo(false)) fail(systemReason(errno));
  for (;;) {
    const char* start = in_.data() + inPos_;
    if (const void* nl = std::memchr(start, '\n', inEnd_ - inPos_)) {
      std::size_t n = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
      inPos_ += n + 1;
      while (n > 0 && start[n - 1] == '\r') --n;
      line = std::string_view(start, n);
      return true;
    }
    // No whole line buffered: keep the part line at the front and read more.
    if (inPos_ > 0) {
      std::memmove(in_.data(), in_.data() + inPos_, inEnd_ - inPos_);
      inEnd_ -= inPos_;
      inPos_ = 0;
    }
    if (inEnd_ == in_.size()) in_.resize(in_.size() * 2);  // a line longer than the buffer
    ssize_t n;
    do {
      n = ::read(fd_, in_.data() + inEnd_, in_.size() - inEnd_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) fail(systemReason(errno));
    if (n == 0) {
      if (inEnd_ == 0) {
        line = {};
        return false;
      }
      // The last line of a file without a final line feed.
      std::size_t len = inEnd_;
      // Marks the unterminated line as consumed, so the next call finds an empty buffer, reads
      // zero bytes and returns false.
      inPos_ = inEnd_;
      while (len > 0 && in_[len - 1] == '\r') --len;
      line = std::string_view(in_.data(), len);
      return true;
    }
    inEnd_ += static_cast<std::size_t>(n);
  }
}

std::string_view Channel::requireLine(std::string_view what) {
  std::string_view line;
  if (!readLine(line)) fail("the file ends before " + std::string(what));
  return line;
}

void Channel::rewind() {
  if (fd_ < 0) fail("file is not open");
  // The order matters: unread input is given up, the cut is made at the present offset, and then
  // the seek moves away from it. Seeking first would cut the file at zero.
  if (!switchTo(true) || !cutAtPosition() || !drain() || ::lseek(fd_, 0, SEEK_SET) < 0)
    fail(systemReason(errno));
  // The next write replaces the contents from the start; reading alone leaves them whole.
  cutOnWrite_ = true;
}

// Ends the file at the current position even if nothing was written, for instance after the last
// line read.
void Channel::endFile() {
  if (fd_ < 0) fail("file is not open");
  if (!switchTo(true)) fail(systemReason(errno));
  cutOnWrite_ = false;
  cutPending_ = true;
  if (!cutAtPosition()) fail(systemReason(errno));
}

void Channel::flush() {
  if (fd_ >= 0 && (!cutAtPosition() || !drain())) fail(systemReason(errno));
}

// Gives the position the caller sees, not the descriptor's. Writing, offset 30 with 12 bytes
// buffered is 42; reading, offset 4096 with 3996 unread is 100.
uint64_t Channel::position() {
  if (fd_ < 0) fail("file is not open");
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) fail(systemReason(errno));
  if (writing_) return static_cast<uint64_t>(at) + out_.size();
  return static_cast<uint64_t>(at) - (inEnd_ - inPos_);
}

void Channel::sync() {
  flush();
  if (fd_ >= 0 && ::fsync(fd_) != 0) fail(systemReason(errno));
}

void Channel::resumeAt(uint64_t length, bool written) {
  if (fd_ < 0) fail("file is not open");
  if (!switchTo(true) || !drain()) fail(systemReason(errno));
  const auto at = static_cast<off_t>(length);
  if (::lseek(fd_, at, SEEK_SET) != at) fail(systemReason(errno));
  // A pending cut belonged to the old position and would now cut at the new one regardless of
  // `written`. If the file had been written, it is cut to `length` here and later lines append;
  // otherwise the next write makes the cut.
  cutPending_ = false;
  cutOnWrite_ = !written;
  if (written && ::ftruncate(fd_, at) != 0) fail(systemReason(errno));
}

Files::Files(PathMapper paths) : paths_(std::move(paths)) {}

Files::~Files() { closeAll(); }

// Channels hold the old root, so they are closed and destroyed before it changes. References from
// connect() or unit() are invalid afterwards.
void Files::setPaths(PathMapper paths) {
  closeAll();
  channels_.clear();
  paths_ = std::move(paths);
}

Channel& Files::connect(int unit, std::string_view name) {
  const fs::path& path = paths_.resolveCached(name);
  auto it = channels_.find(unit);
  if (it != channels_.end() && it->second->isOpen()) {
    // Connecting a unit again to the same file keeps its position and buffers; a different file
    // closes the old one first.
    if (it->second->path() == path) return *it->second;
    close(unit);
  }
  // Two channels on one file would have separate offsets and buffers and overwrite each other's
  // data.
  for (const auto& [other, channel] : channels_)
    if (channel->isOpen() && channel->path() == path)
      throw IoError(std::string(name), "already open as another of the run's files");
  // A channel keeps its buffers from one connection to the next.
  if (it == channels_.end())
    it = channels_.emplace(unit, std::make_unique<Channel>(std::string(name), path, paths_.root()))
             .first;
  Channel& channel = *it->second;
  channel.retarget(name, path);
  try {
    channel.open();
  } catch (const IoError&) {
    // A folder may have gone since the name was first looked up: look again (which
    // makes missing folders anew) and try once more.
    paths_.forget(name);
    // `path` refers into the cache entry just erased, so the name is looked up again. A second
    // failure goes to the caller.
    channel.retarget(name, paths_.resolveCached(name));
    channel.open();
  }
  return channel;
}

// A unit used without being connected gets a file by the Fortran convention: unit 7 opens
// "fort.7".
Channel& Files::unit(int unit) {
  auto it = channels_.find(unit);
  if (it != channels_.end() && it->second->isOpen()) return *it->second;
  return connect(unit, "fort." + std::to_string(unit));
}

bool Files::connected(int unit) const {
  auto it = channels_.find(unit);
  return it != channels_.end() && it->second->isOpen();
}

void Files::close(int unit) {
  auto it = channels_.find(unit);
  if (it == channels_.end() || !it->second->isOpen()) return;
  Channel& channel = *it->second;
  // Cleared so that a failure which sets no errno is reported as EIO rather than as an old,
  // unrelated error.
  errno = 0;
  if (!channel.close()) throw IoError(channel.name(), systemReason(errno ? errno : EIO));
}

void Files::flushAll() {
  for (auto& [unit, channel] : channels_) channel->flush();
}

// Unlike close(unit), drops the results, so one failure does not stop the rest from closing and
// the destructor does not throw for it.
void Files::closeAll() {
  for (auto& [unit, channel] : channels_) channel->close();
}

std::vector<ConnectedFile> Files::connectedFiles() {
  std::vector<ConnectedFile> out;
  for (auto& [unit, channel] : channels_) {
    if (!channel->isOpen()) continue;
    // Flushing first, with any pending cut, makes the recorded position match bytes already handed
    // to the system, which resume() relies on.
    channel->flush();
    out.push_back({unit, channel->name(), channel->position(), channel->written()});
  }
  return out;
}

void Files::syncAll() {
  for (auto& [unit, channel] : channels_)
    if (channel->isOpen()) channel->sync();
}

// Works because connecting does not truncate: a written file recorded at 42 is still there, is cut
// to 42 bytes, and the next line starts at byte 42.
Channel& Files::resume(const ConnectedFile& f) {
  Channel& channel = connect(f.unit, f.name);
  channel.resumeAt(f.length, f.written);
  return channel;
}

}  // namespace mc
