// Command-line options of mcgrain, shared by the batch run and the desktop program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mc {

struct Options {
  bool batch = false;       // --batch: one run without windows
  bool useDefault = false;  // --default: "Run Default" instead of "Run Code"
  bool help = false;        // --help
  bool version = false;     // --version
  bool images = false;      // --images: PNG pictures of the sections and the growth curve
  bool vtk = false;         // --vtk: the lattice as VTK image data at every output step
  std::filesystem::path root = ".";  // --root DIR: stands for the drive and working folder
  std::optional<uint32_t> seed;      // --seed N: reproducible run
  // --set NAME=VALUE and the lines of --params FILE, in the order given.
  std::vector<std::pair<std::string, std::string>> settings;
};

// Parses the arguments (argv[0] is the program). On a bad argument, returns nothing and
// sets `error` to a one-line message.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error);

std::string usageText();

}  // namespace mc
