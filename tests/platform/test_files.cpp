#include "platform/files.h"

#include <gtest/gtest.h>

#include <functional>

#include "tempdir.h"

namespace mc {
namespace {

using testing::slurp;
using testing::spit;
using testing::TempDir;
namespace fs = std::filesystem;

TEST(PathMapper, DriveCaseAndSeparators) {
  TempDir dir;
  PathMapper paths(dir.path());
  paths.createDirectory("c:\\MC");
  paths.createDirectory("c:\\MC\\orien");
  paths.createDirectory("C:\\mc\\ORIEN");  // exists already in another case
  EXPECT_TRUE(fs::is_directory(dir.path() / "MC" / "orien"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "MC"), fs::directory_iterator()), 1);

  const fs::path expected = dir.path() / "MC" / "orien" / "orienZ1.dat";
  EXPECT_EQ(paths.resolve("c:\\mc\\orien\\orienZ1.dat"), expected);
  EXPECT_EQ(paths.resolve("C:/MC/Orien/orienZ1.dat"), expected);
  EXPECT_EQ(paths.resolve("MC\\orien\\orienZ1.dat"), expected);
  EXPECT_EQ(paths.resolve("fort.1005"), dir.path() / "fort.1005");

  // An existing file is matched whatever the case it is named in.
  spit(dir.path() / "MC" / "Gridindex.dat", "x");
  EXPECT_EQ(paths.resolve("c:\\MC\\gridindex.dat"), dir.path() / "MC" / "Gridindex.dat");

  // Missing folders are created as typed when asked for.
  EXPECT_EQ(paths.resolve("c:\\New\\Sub\\f.dat", true), dir.path() / "New" / "Sub" / "f.dat");
  EXPECT_TRUE(fs::is_directory(dir.path() / "New" / "Sub"));
}

TEST(Files, FirstConnectionRestartsReconnectionAppends) {
  TempDir dir;
  spit(dir.path() / "r.dat", "old 1\nold 2\nold 3\n");
  {
    Files files{PathMapper(dir.path())};
    Channel& c = files.connect(5, "c:\\r.dat");
    c.writeLine(" a");
    Channel& again = files.connect(5, "C:\\R.DAT");
    EXPECT_EQ(&again, &c);
    again.writeLine(" b");
    files.flushAll();
    EXPECT_EQ(slurp(dir.path() / "r.dat"), " a\n b\n");

    // Renamed: the old file is closed as it is, the new one starts anew.
    spit(dir.path() / "s.dat", "stale\n");
    files.connect(5, "s.dat").writeLine(" c");
    EXPECT_EQ(slurp(dir.path() / "r.dat"), " a\n b\n");
    files.connect(5, "r.dat").writeLine(" d");
  }  // the destructor flushes and closes everything
  EXPECT_EQ(slurp(dir.path() / "s.dat"), " c\n");
  EXPECT_EQ(slurp(dir.path() / "r.dat"), " d\n");
}

TEST(Files, ReadersKeepContentsAndWritersCutAtTheirPosition) {
  TempDir dir;
  spit(dir.path() / "w.dat", "1\n2\n3\n");
  Files files{PathMapper(dir.path())};
  Channel& c = files.connect(7, "w.dat");
  std::string_view line;
  ASSERT_TRUE(c.readLine(line));
  EXPECT_EQ(line, "1");
  files.close(7);
  EXPECT_EQ(slurp(dir.path() / "w.dat"), "1\n2\n3\n");

  Channel& d = files.connect(7, "w.dat");
  d.writeLine("x");
  d.writeLine("y");
  d.rewind();
  ASSERT_TRUE(d.readLine(line));
  EXPECT_EQ(line, "x");
  ASSERT_TRUE(d.readLine(line));
  EXPECT_EQ(line, "y");
  EXPECT_FALSE(d.readLine(line));
  EXPECT_THROW(d.requireLine("record 3"), IoError);
  d.rewind();
  d.writeLine("z");
  files.close(7);
  EXPECT_EQ(slurp(dir.path() / "w.dat"), "z\n");

  // Ending a file without writing empties it.
  files.connect(7, "w.dat").endFile();
  files.close(7);
  EXPECT_EQ(slurp(dir.path() / "w.dat"), "");
}

TEST(Files, AFolderRemovedBetweenConnectionsIsMadeAgain) {
  TempDir dir;
  Files files{PathMapper(dir.path())};
  files.connect(8, "c:\\MC\\temp\\side.dat").writeLine(" 1 4");
  files.close(8);
  fs::remove_all(dir.path() / "MC");
  files.connect(8, "c:\\MC\\temp\\side.dat").writeLine(" 2 5");
  files.close(8);
  EXPECT_EQ(slurp(dir.path() / "MC" / "temp" / "side.dat"), " 2 5\n");
  EXPECT_FALSE(files.connected(8));
}

TEST(Files, ReadingAndWritingOneChannelInTurn) {
  TempDir dir;
  // A last line without a line feed, a carriage return, a line longer than any buffer.
  const std::string longLine(200000, 'x');
  spit(dir.path() / "m.dat", "a\r\nb\n" + longLine + "\nlast");
  Files files{PathMapper(dir.path())};
  Channel& c = files.connect(9, "m.dat");
  std::string_view line;
  ASSERT_TRUE(c.readLine(line));
  EXPECT_EQ(line, "a");
  ASSERT_TRUE(c.readLine(line));
  EXPECT_EQ(line, "b");
  ASSERT_TRUE(c.readLine(line));
  EXPECT_EQ(line, longLine);
  ASSERT_TRUE(c.readLine(line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(c.readLine(line));

  // A write after reading part of the file goes where the reading stopped and ends
  // the file there.
  c.rewind();
  ASSERT_TRUE(c.readLine(line));
  c.writeLine("B");
  EXPECT_FALSE(c.readLine(line));
  files.close(9);
  EXPECT_EQ(slurp(dir.path() / "m.dat"), "a\r\nB\n");

  // Many lines, more than the buffers hold, read back in order after a rewind.
  Channel& d = files.connect(9, "m.dat");
  for (int i = 0; i < 50000; ++i) d.writeLine(std::to_string(i));
  d.rewind();
  for (int i = 0; i < 50000; ++i) {
    ASSERT_TRUE(d.readLine(line));
    ASSERT_EQ(line, std::to_string(i));
  }
  EXPECT_FALSE(d.readLine(line));
}

TEST(Files, UnnamedUnitsGoToTheirDefaultFile) {
  TempDir dir;
  Files files{PathMapper(dir.path())};
  files.unit(1005).writeLine(" t");
  files.unit(1005).writeLine(" u");
  files.closeAll();
  EXPECT_EQ(slurp(dir.path() / "fort.1005"), " t\n u\n");
}

// Another root: what was written stays complete in the first, and named and unnamed
// units alike go below the second from then on.
TEST(Files, ANewRootTakesEveryUnitFromThenOn) {
  TempDir first, second;
  Files files{PathMapper(first.path())};
  files.connect(9, "c:\\a.dat").writeLine(" one");
  files.unit(1005).writeLine(" t");
  files.setPaths(PathMapper(second.path()));
  EXPECT_EQ(slurp(first.path() / "a.dat"), " one\n");
  EXPECT_EQ(slurp(first.path() / "fort.1005"), " t\n");
  EXPECT_FALSE(files.connected(9));
  files.connect(9, "c:\\a.dat").writeLine(" two");
  files.unit(1005).writeLine(" u");
  files.closeAll();
  EXPECT_EQ(files.paths().root(), second.path());
  EXPECT_EQ(slurp(second.path() / "a.dat"), " two\n");
  EXPECT_EQ(slurp(second.path() / "fort.1005"), " u\n");
  EXPECT_EQ(slurp(first.path() / "a.dat"), " one\n");
}

TEST(Files, FailuresNameTheFileAndTheReason) {
  TempDir dir;
  spit(dir.path() / "blocker", "a file, not a folder");
  Files files{PathMapper(dir.path())};
  try {
    files.connect(3, "c:\\blocker\\x.dat");
    FAIL() << "expected an error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), "c:\\blocker\\x.dat");
    EXPECT_FALSE(e.reason().empty());
    EXPECT_EQ(std::string(e.what()), "c:\\blocker\\x.dat: " + e.reason());
  }
  files.connect(4, "one.dat");
  EXPECT_THROW(files.connect(6, "ONE.dat"), IoError);
}

// What a checkpoint records of the connected files, and a later execution going on from
// it: a written file is cut back to its recorded length and appended to; a file
// connected but not yet written keeps what it held until its first write.
TEST(Files, ConnectedFilesAreResumedAtTheirRecordedLengths) {
  TempDir dir;
  std::vector<ConnectedFile> recorded;
  spit(dir.path() / "old.dat", "from an earlier execution\n");
  {
    Files files{PathMapper(dir.path())};
    files.connect(9, "c:\\MC\\size\\m.dat").writeLine("one");
    files.unit(1005).writeLine("trace");
    files.connect(21, "old.dat");
    files.connect(30, "c:\\MC\\temp\\work.dat").writeLine("w");
    files.close(30);
    recorded = files.connectedFiles();
    // What the run wrote after the checkpoint, then died.
    files.connect(9, "c:\\MC\\size\\m.dat").writeLine("two, lost");
    files.unit(1005).writeLine("lost");
    files.flushAll();
  }
  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_EQ(recorded[0], (ConnectedFile{9, "c:\\MC\\size\\m.dat", 4, true}));
  EXPECT_EQ(recorded[1], (ConnectedFile{21, "old.dat", 0, false}));
  EXPECT_EQ(recorded[2], (ConnectedFile{1005, "fort.1005", 6, true}));

  Files files{PathMapper(dir.path())};
  for (const ConnectedFile& f : recorded) files.resume(f);
  EXPECT_EQ(slurp(dir.path() / "MC" / "size" / "m.dat"), "one\n");  // cut before any write
  EXPECT_EQ(slurp(dir.path() / "old.dat"), "from an earlier execution\n");
  files.connect(9, "c:\\MC\\size\\m.dat").writeLine("two");
  files.unit(1005).writeLine("again");
  files.connect(21, "old.dat").writeLine("new");
  EXPECT_EQ(files.connectedFiles()[0].length, 8u);
  files.syncAll();
  EXPECT_EQ(slurp(dir.path() / "MC" / "size" / "m.dat"), "one\ntwo\n");
  EXPECT_EQ(slurp(dir.path() / "fort.1005"), "trace\nagain\n");
  EXPECT_EQ(slurp(dir.path() / "old.dat"), "new\n");
}

}  // namespace
}  // namespace mc


namespace mc {
namespace {

// Pieces small and large go to the file in order; a producer that fails leaves the old
// file and no part behind.
TEST(ReplaceFile, StreamedPiecesOfAnySizeOrTheOldFileUntouched) {
  testing::TempDir dir;
  const auto file = dir.path() / "lattice.vti";
  testing::spit(file, "old\n");
  std::string expected;
  const std::vector<std::size_t> sizes = {0, 5, (1u << 20) - 3, 7, 3u << 20, 1, 1u << 20};
  EXPECT_EQ(replaceFileStreamed(file,
                                [&](const TextSink& sink) {
                                  char c = 'a';
                                  for (std::size_t n : sizes) {
                                    const std::string piece(n, c++);
                                    expected += piece;
                                    sink(piece);
                                  }
                                }),
            "");
  EXPECT_TRUE(testing::slurp(file) == expected);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "lattice.vti.part"));

  EXPECT_THROW(replaceFileStreamed(file,
                                   [&](const TextSink& sink) {
                                     sink(std::string(3u << 20, 'x'));
                                     throw IoError("x", "stopped");
                                   }),
               IoError);
  EXPECT_TRUE(testing::slurp(file) == expected);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "lattice.vti.part"));

  EXPECT_EQ(replaceFileStreamed(dir.path() / "no" / "folder.vti", [](const TextSink&) {}),
            "cannot be written: No such file or directory");
}

// Every writer of the file layer refuses a link below the root, at the file or at any
// folder on the way, naming it; the place the link points at stays as it was. The
// root itself may be a link.
TEST(FilesBelowRoot, NoWriterFollowsALink) {
  TempDir dir;
  const fs::path real = dir.path() / "real";
  fs::create_directories(real / "MC" / "size");
  fs::create_symlink(real, dir.path() / "root");  // the root as a link: followed
  const fs::path root = dir.path() / "root";
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(outside);
  spit(outside / "f", "canary\n");
  fs::create_symlink(outside, root / "MC" / "out");         // a folder link
  fs::create_symlink(outside / "f", root / "MC" / "f.dat");  // a file link
  fs::create_symlink(outside / "g", root / "MC" / "g.dat.part");  // a part planted
  const std::string linkSaid = " is a symbolic link, and links inside the root folder are not followed";
  PathMapper paths(root);
  struct Case {
    const char* what;
    std::function<std::string()> write;  // "" or the refusal
    fs::path link;
  };
  auto channel = [&](const char* name) {
    return [&paths, name]() -> std::string {
      Files files(paths);
      try {
        files.connect(1, name).writeLine("x");
        files.closeAll();
      } catch (const IoError& e) {
        return e.reason();
      }
      return {};
    };
  };
  const Case cases[] = {
      {"channel through a folder link", channel("c:\\MC\\out\\x.dat"), root / "MC" / "out"},
      {"channel making folders below a link", channel("c:\\MC\\OUT\\new\\x.dat"), root / "MC" / "out"},
      {"channel at a file link", channel("c:\\MC\\f.dat"), root / "MC" / "f.dat"},
      {"replaceFile at a file link",
       [&] { return replaceFile(paths.resolve("c:\\MC\\f.dat"), "new\n", root); }, root / "MC" / "f.dat"},
      {"replaceFile through a folder link",
       [&] { return replaceFile(paths.resolve("c:\\MC\\out\\f"), "new\n", root); }, root / "MC" / "out"},
      {"replaceFile at a planted part",
       [&] { return replaceFile(paths.resolve("c:\\MC\\g.dat"), "new\n", root); },
       root / "MC" / "g.dat.part"},
      {"writeFileWhole at a file link",
       [&] { return writeFileWhole(paths.resolve("c:\\MC\\f.dat"), "new\n", root); }, root / "MC" / "f.dat"},
      {"writeFileWhole through a folder link",
       [&] { return writeFileWhole(paths.resolve("c:\\MC\\out\\f"), "new\n", root); },
       root / "MC" / "out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string why = c.write();
    EXPECT_NE(why.find(c.link.string() + linkSaid), std::string::npos) << why;
    EXPECT_EQ(slurp(outside / "f"), "canary\n");
    EXPECT_FALSE(fs::exists(outside / "g"));
    EXPECT_FALSE(fs::exists(outside / "new"));
    EXPECT_FALSE(fs::exists(outside / "x.dat"));
  }
  // Below the linked root, plain files and folders are written as before.
  Files files(paths);
  files.connect(1, "c:\\MC\\size\\new\\a.dat").writeLine("a");
  files.closeAll();
  EXPECT_EQ(slurp(real / "MC" / "size" / "new" / "a.dat"), "a\n");
  EXPECT_EQ(replaceFile(paths.resolve("c:\\MC\\size\\b.dat"), "b\n", root), "");
  EXPECT_EQ(slurp(real / "MC" / "size" / "b.dat"), "b\n");
}

}  // namespace
}  // namespace mc
