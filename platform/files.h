// Sequential text files connected to numbered channels, with the semantics the run
// relies on: a file is started anew at its first connection and keeps its position when
// connected again under the same name, so result files grow over output steps and runs.
// Names are written in the drive form ("c:\MC\orien\OrienX33.dat"); PathMapper turns
// them into paths below the run's root folder, matching each component without regard
// to letter case.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/freeform.h"

namespace mc {

// A file that could not be opened, read or written. what() reads
// "<file>: <reason>", the file as the program names it.
class IoError : public std::runtime_error {
 public:
  IoError(std::string file, std::string reason);
  const std::string& file() const { return file_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string file_;
  std::string reason_;
};

// A connected file as a checkpoint records it: the unit, the program name, the offset
// the run has reached and whether it has written since connecting (or rewinding): a
// written file ends at that offset; an unwritten one keeps its old contents until the
// first write cuts them off there.
struct ConnectedFile {
  int32_t unit = 0;
  std::string name;
  uint64_t length = 0;
  bool written = false;
  bool operator==(const ConnectedFile&) const = default;
};

// A program name as a key below the root: its components after the drive prefix, "."
// dropped and ".." taken back lexically, in lower case, joined by "/". Two names with
// the same key stand for the same file. Nothing when a ".." would climb above the
// root: such a name must not be used.
std::optional<std::string> rootRelativeKey(std::string_view name);
inline constexpr const char* kLeavesRootReason =
    "the name leads outside the root folder (a \"..\" climbs above it)";

// The opening of files and folders below a folder chosen by the user (the run's root):
// the anchor itself is opened as named, and from there every folder on the way and the
// file itself one component at a time without following a symbolic link (openat with
// O_NOFOLLOW; openat2 with RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS where the kernel has
// it), so that a link planted inside the root can never send a write outside it. A
// path that does not lie below `anchor` (or an empty anchor) has its own folder as
// anchor. A link met on the way is refused with kLinkReason, naming it.
inline constexpr const char* kLinkReason =
    "is a symbolic link, and links inside the root folder are not followed";
// The folder `dir` below `anchor` as a descriptor (O_DIRECTORY); with makeFolders the
// missing folders on the way are made. -1 with `problem` set ("<path> is a symbolic
// link, ..." or the system's reason).
int openFolderBeneath(const std::filesystem::path& anchor, const std::filesystem::path& dir,
                      bool makeFolders, std::string& problem);
// The file `file` below `anchor`, opened with `flags` | O_NOFOLLOW | O_CLOEXEC (`mode`
// for a file made); missing folders on the way made with makeFolders. -1 with `problem`.
int openBeneath(const std::filesystem::path& anchor, const std::filesystem::path& file,
                int flags, unsigned mode, bool makeFolders, std::string& problem);

// Writes all `size` bytes to the descriptor, going on after interrupted and partial
// writes; false with errno set when the system refuses.
bool writeFully(int fd, const void* data, std::size_t size);

// Writes `text` as the whole of `file` (created, or emptied first) and closes it,
// opened below `root` as openBeneath does. "" or the system's reason, as "cannot be
// written: <reason>".
std::string writeFileWhole(const std::filesystem::path& file, std::string_view text,
                           const std::filesystem::path& root = {});

// Replaces `file` by `text` in one step: written aside as `file`.part (made anew, never
// through an old part), then renamed over it, so a reader sees the old file or the new
// one, never a part. On failure the part is removed and `file` is as it was; a `file`
// or a part that is a symbolic link is refused. Folders are opened below `root` as openBeneath
// does. "" or the system's reason.
std::string replaceFile(const std::filesystem::path& file, std::string_view text,
                        const std::filesystem::path& root = {});

// Takes the pieces of a file's text in order.
using TextSink = std::function<void(std::string_view)>;
// As replaceFile with the text handed out by `produce` piece by piece; the pieces go to
// the part through a 1 MiB buffer, so a big file is never held whole in memory. Once a
// write fails the rest is passed over. When `produce` throws, the part is removed and
// the exception goes on.
std::string replaceFileStreamed(const std::filesystem::path& file,
                                const std::function<void(const TextSink&)>& produce,
                                const std::filesystem::path& root = {});

// Writes the file aside as `file` + `suffix` and renames it over `file`, as
// replaceFileStreamed; the bytes come from `produce`, which writes them to the
// descriptor and returns "" or its reason; with `sync` the data and the folder are
// forced to the disk.
std::string replaceFileBeneath(const std::filesystem::path& root, const std::filesystem::path& file,
                               std::string_view suffix, bool sync,
                               const std::function<std::string(int fd)>& produce);

class PathMapper {
 public:
  explicit PathMapper(std::filesystem::path root);
  const std::filesystem::path& root() const { return root_; }
  // The path a program name stands for. A drive prefix ("c:", any case) and a name
  // without drive are both relative to the root; "\" and "/" both separate; every
  // component that exists in some letter case is taken as it exists. With
  // createParents, missing directories on the way are created as typed.
  std::filesystem::path resolve(std::string_view name, bool createParents = false) const;
  // As resolve with createParents, remembered by name, so that a name connected again
  // and again is looked up once.
  const std::filesystem::path& resolveCached(std::string_view name);
  void forget(std::string_view name);
  // Creates the directory a name stands for; failure is ignored.
  void createDirectory(std::string_view name) const;
  // Opens a path below the root (as resolve gives it) as openBeneath does, making the
  // missing folders on the way. -1 with `problem` set.
  int open(const std::filesystem::path& path, int flags, std::string& problem) const;

 private:
  std::filesystem::path root_;
  std::map<std::string, std::filesystem::path, std::less<>> cache_;
};

// One connected file. Writing after a connection or a rewind first cuts the file off
// at the current position, as a sequential write does.
class Channel {
 public:
  // `root`: the folder below which the file is opened without following links.
  Channel(std::string name, std::filesystem::path path, std::filesystem::path root = {});
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  const std::string& name() const { return name_; }
  const std::filesystem::path& path() const { return path_; }
  bool isOpen() const { return fd_ >= 0; }

  void write(const Record& r) { writeLine(r.view()); }
  void writeLine(std::string_view line);
  // The next line without its line feed; false at the end of the file. The view
  // stays valid until the next call on this channel.
  bool readLine(std::string_view& line);
  // As readLine, but the end of the file is an error naming the file and `what`.
  std::string_view requireLine(std::string_view what);
  void rewind();
  // Ends the file at the current position, even when nothing was written since the
  // connection (the old contents after it go).
  void endFile();
  void flush();
  // The offset the next read or write starts at (buffered lines counted).
  uint64_t position();
  // True once the channel has written since it was connected or rewound.
  bool written() const { return !cutOnWrite_; }
  // Writes buffered lines and forces the file's data to the disk.
  void sync();

 private:
  friend class Files;
  // Goes to `length`; with `written`, the file ends there and the next write appends.
  void resumeAt(uint64_t length, bool written);
  void retarget(std::string_view name, const std::filesystem::path& path);
  void open();
  bool close();  // false when buffered data could not be written (errno says why)
  bool cutAtPosition();
  bool drain();
  bool switchTo(bool write);
  [[noreturn]] void fail(const std::string& reason) const;

  static constexpr std::size_t kBuffer = 1 << 16;
  std::string name_;
  std::filesystem::path path_;
  std::filesystem::path root_;
  int fd_ = -1;
  bool cutOnWrite_ = true;
  bool cutPending_ = false;
  bool writing_ = false;
  std::vector<char> out_;  // lines not yet written to the file
  std::vector<char> in_;   // lines read ahead: [inPos_, inEnd_)
  std::size_t inPos_ = 0, inEnd_ = 0;
};

class Files {
 public:
  explicit Files(PathMapper paths);
  ~Files();
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  const PathMapper& paths() const { return paths_; }
  // Every channel closed and forgotten; the files go below another root from here on.
  void setPaths(PathMapper paths);

  // Connects `unit` to the file `name`, creating it (and missing folders) if absent.
  // Already connected to the same file: nothing changes, the position stays. Connected
  // to another file: that one is closed first. A new connection starts at the
  // beginning of the file; its old contents go from the first write on.
  Channel& connect(int unit, std::string_view name);
  // The channel of `unit`; a unit never connected by name gets the default file
  // "fort.<unit>" in the root folder.
  Channel& unit(int unit);
  bool connected(int unit) const;
  void close(int unit);
  void flushAll();
  void closeAll();

  // Every open channel as it stands now, by unit (buffered lines are written first).
  std::vector<ConnectedFile> connectedFiles();
  // flushAll, then every open file's data forced to the disk.
  void syncAll();
  // Connects f.unit to f.name again and goes on where `f` was taken: a written file is
  // cut back to f.length and appended to from there.
  Channel& resume(const ConnectedFile& f);

 private:
  PathMapper paths_;
  std::map<int, std::unique_ptr<Channel>> channels_;
};

}  // namespace mc
