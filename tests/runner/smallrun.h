// A seeded run on a small box, for tests that compare what runs write with and without
// observers watching; and the files below a folder, by their relative names.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runner/grainvort.h"
#include "platform/clock.h"
#include "platform/tempdir.h"
#include "platform/textwindow.h"

namespace mc::testing {

struct FileTree {
  std::map<std::string, std::string> files;  // relative name -> contents
  int pictures = 0;                          // files under MC/images, counted only
};

// Every file below `root`; pictures are counted, lattice exports left out.
inline FileTree filesBelow(const std::filesystem::path& root) {
  FileTree tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = std::filesystem::relative(e.path(), root).generic_string();
    if (rel.find("/images/") != std::string::npos) ++tree.pictures;
    else if (rel.find("lattice") == std::string::npos) tree.files[rel] = slurp(e.path());
  }
  return tree;
}

struct SmallRun {
  std::vector<std::string> lines;
  FileTree tree;
};

// A 12 x 12 x 12 "Run Default" box of 4 steps with output every 2, seed 7, watched by
// `observers`; `afterRun` is called once the run has ended and its files are closed.
inline SmallRun smallRun(std::vector<RunObserver*> observers,
                         const std::function<void()>& afterRun = {}) {
  TempDir dir;
  RecordingTextWindow window;
  FakeClock clock;
  SmallRun out;
  {
    Program prog(window, clock, dir.path(), 7u);
    loadBuiltinTable(prog.params);
    prog.params.param(kNX) = 12;
    prog.params.param(kNY) = 12;
    prog.params.param(kNZ) = 12;
    prog.params.param(kNITER) = 4;
    prog.params.param(kNOUTPUT) = 2;
    prog.params.IPLANE = {4, 4, 4, 8, 8, 8};
    prog.observers = std::move(observers);
    GRAINVORT(false, prog);
    prog.files.closeAll();
    if (afterRun) afterRun();
  }
  out.lines = window.lines();
  out.tree = filesBelow(dir.path());
  return out;
}

}  // namespace mc::testing
