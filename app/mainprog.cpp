/*
 * Makes the root folder directly on disk and the working tree through the run's path mapper, and
 * composes the About text.
 */
#include "app/mainprog.h"

namespace mc {

void createWorkingDirectories(const Files& files) {
  for (std::string_view dir : kWorkingDirectories) files.paths().createDirectory(dir);
}

std::string prepareRoot(const std::filesystem::path& root) {
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (std::filesystem::is_directory(root)) return {};
  // Covers a path that is not a folder although create_directories reported no error, so that the
  // message still has a reason.
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  return "cannot use the folder " + root.string() + ": " + ec.message();
}

std::string aboutText() {
  return "Monte Carlo Simulation of Grain Growth\n"
         "mcgrain " MCGRAIN_VERSION "\n"
         "Three-dimensional Potts model of normal grain growth at constant temperature,\n"
         "with mean grain size, plane sections and their topology.\n"
         "An open-source program.";
}

}  // namespace mc
